// SPDX-License-Identifier: MIT
// One instance per session, on the private session bus this test runs on. The instance's side
// runs on the test's GUI thread as in the application; a later launch's side runs on a thread of
// its own over a connection of its own, since it waits for the instance's answer.
#include "Desktop/DBusSingleInstanceChannel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFuture>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <vector>

namespace {

using Request = SingleInstanceChannel::Request;
using Claim = SingleInstanceChannel::Claim;

// Each test claims this same name, so a channel has to give it up on destruction before the next
// test can get Claim::claimed.
const QString serviceName = QStringLiteral("app.quorvel.QuorvelTest");
// Qt looks connections up by this name across the whole process. A LaterLaunchConnection must
// therefore be alive wherever the name is passed to a channel or to QDBusConnection.
const QString laterLaunch = QStringLiteral("later-launch");

struct Received {
    Request request;
    QString activationToken;
};

/// A connection of a later launch, with a unique name of its own on the session bus.
class LaterLaunchConnection final
{
public:
    // The returned connection can be dropped because Qt keeps it under its name until
    // disconnectFromBus. A shared sessionBus() would not do, as both sides would then have one
    // unique name on the bus.
    LaterLaunchConnection() { QDBusConnection::connectToBus(QDBusConnection::SessionBus, laterLaunch); }
    ~LaterLaunchConnection() { QDBusConnection::disconnectFromBus(laterLaunch); }
    LaterLaunchConnection(const LaterLaunchConnection &) = delete;
    LaterLaunchConnection &operator=(const LaterLaunchConnection &) = delete;

    bool isConnected() const { return QDBusConnection(laterLaunch).isConnected(); }
};

/// Sends as a later launch does, while the test's event loop keeps serving the instance.
bool sendFromLaterLaunch(Request request, const QString &activationToken)
{
    // The arguments are captured by value because the lambda runs on a pool thread. The channel is
    // made there too, so its wait for an answer blocks that thread and not the instance's.
    QFuture<bool> sent = QtConcurrent::run([request, activationToken] {
        DBusSingleInstanceChannel channel(serviceName, laterLaunch);
        return channel.send(request, activationToken);
    });
    // Going straight to result() would block the thread on which the instance answers, and the
    // send could not succeed. Waiting in 5 ms slices keeps its event loop running.
    while (!sent.isFinished())
        QTest::qWait(5);
    return sent.result();
}

} // namespace

class tst_DBusSingleInstanceChannel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestsReachTheInstanceWithTheirToken_data();
    void requestsReachTheInstanceWithTheirToken();
    void aTokenThatIsNoStringIsNone();
    void aSecondClaimFindsTheInstanceRunning();
    void sendingWithoutAnInstanceFails();
};

void tst_DBusSingleInstanceChannel::requestsReachTheInstanceWithTheirToken_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QString>("activationToken");

    QTest::newRow("toggle, with a token") << Request::togglePreview << QStringLiteral("token-1:launcher_TIME4");
    QTest::newRow("toggle, without") << Request::togglePreview << QString();
    QTest::newRow("show, with a token") << Request::showPreview << QStringLiteral("f00/ba-r");
    QTest::newRow("show, without") << Request::showPreview << QString();
}

void tst_DBusSingleInstanceChannel::requestsReachTheInstanceWithTheirToken()
{
    QFETCH(Request, request);
    QFETCH(QString, activationToken);

    std::vector<Received> received;
    DBusSingleInstanceChannel instance(serviceName);
    // The handler writes to received by reference, so received is declared before the channel and
    // outlives it.
    QCOMPARE(instance.claim([&](Request later, const QString &token) {
        received.push_back({later, token});
    }),
             Claim::claimed);
    LaterLaunchConnection connection;
    QVERIFY(connection.isConnected());

    QVERIFY(sendFromLaterLaunch(request, activationToken));
    // The send's result and the handler's call are checked separately. Waiting for a size of
    // exactly 1 also fails if the request has been delivered twice by then.
    QTRY_COMPARE(received.size(), size_t(1));
    QCOMPARE(received.front().request, request);
    QCOMPARE(received.front().activationToken, activationToken);
}

void tst_DBusSingleInstanceChannel::aTokenThatIsNoStringIsNone()
{
    std::optional<Received> received;
    DBusSingleInstanceChannel instance(serviceName);
    QCOMPARE(instance.claim([&](Request later, const QString &token) {
        received = Received{later, token};
    }),
             Claim::claimed);
    LaterLaunchConnection connection;

    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, DBusSingleInstanceChannel::objectPath(),
                                       DBusSingleInstanceChannel::interfaceName(), QStringLiteral("TogglePreview"));
    // The token is an integer where a string belongs. The call must still get a normal reply and
    // toggle the preview, with the token read as empty.
    call << QVariantMap{{QStringLiteral("activation-token"), 42}};
    // The blocking call, limited to 5000 ms, runs on a pool thread for the same reason as in
    // sendFromLaterLaunch: this thread has to serve it.
    QFuture<QDBusMessage> reply =
        QtConcurrent::run([call] { return QDBusConnection(laterLaunch).call(call, QDBus::Block, 5000); });
    while (!reply.isFinished())
        QTest::qWait(5);
    QCOMPARE(reply.result().type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(received.has_value());
    QCOMPARE(received->request, Request::togglePreview);
    QCOMPARE(received->activationToken, QString());
}

void tst_DBusSingleInstanceChannel::aSecondClaimFindsTheInstanceRunning()
{
    LaterLaunchConnection connection;
    {
        // The inner scope ends the first instance's life before the last claim. Inside it the
        // second channel claims over the other connection, so the bus sees two different owners
        // competing for the name.
        DBusSingleInstanceChannel instance(serviceName);
        QCOMPARE(instance.claim([](Request, const QString &) {}), Claim::claimed);
        DBusSingleInstanceChannel second(serviceName, laterLaunch);
        QCOMPARE(second.claim([](Request, const QString &) {}), Claim::alreadyRunning);
    }
    // Released with the instance.
    DBusSingleInstanceChannel next(serviceName, laterLaunch);
    QCOMPARE(next.claim([](Request, const QString &) {}), Claim::claimed);
}

void tst_DBusSingleInstanceChannel::sendingWithoutAnInstanceFails()
{
    LaterLaunchConnection connection;
    // Nobody has claimed the name here, so send has to report false; a later launch can tell from
    // this that its request reached no one.
    QVERIFY(!sendFromLaterLaunch(Request::togglePreview, QStringLiteral("token")));
}

QTEST_GUILESS_MAIN(tst_DBusSingleInstanceChannel)
#include "tst_DBusSingleInstanceChannel.moc"
