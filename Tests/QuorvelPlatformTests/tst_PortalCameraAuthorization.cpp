// SPDX-License-Identifier: MIT
// Camera permission through the desktop portal's Camera interface, against the fake camera portal
// of the test support: a program of its own on a bus daemon this test starts, with no services to
// start, so that no portal of the machine ever answers in its place.
#include "Portal/PortalCameraAuthorization.h"

#include "CameraAuthorizationStatusPrinting.h"
#include "FakeCameraPortalProcess.h"
#include "PrivateBusDaemon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

const QString accessCamera = QStringLiteral("AccessCamera");
const QString openRemote = QStringLiteral("OpenPipeWireRemote");
const QString closeRequest = QStringLiteral("Close");
const QRegularExpression unavailableLine(QStringLiteral("camera portal \\(xdg-desktop-portal\\) is not available"));

/// GNOME's privacy schema, cut down to the one key the application reads.
constexpr const char *privacySchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <schema id="org.gnome.desktop.privacy" path="/org/gnome/desktop/privacy/">
    <key name="disable-camera" type="b">
      <default>false</default>
    </key>
  </schema>
</schemalist>
)";

void setDesktopDisablesCamera(bool disabled)
{
    GSettings *settings = g_settings_new("org.gnome.desktop.privacy");
    g_settings_set_boolean(settings, "disable-camera", disabled);
    g_object_unref(settings);
}

/// Counts a request's answers.
struct Answers {
    std::function<void(bool)> callback()
    {
        return [this](bool granted) { values.append(granted); };
    }
    QList<bool> values;
};

/// The socket's identity, to tell whether a descriptor number still names it.
std::optional<ino_t> inodeOf(int fd)
{
    struct stat status {
    };
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return std::nullopt;
    return status.st_ino;
}

/// A listening socket standing for PipeWire's, accepting one client.
class ListeningSocket final
{
public:
    ~ListeningSocket()
    {
        for (const int fd : {m_listener, m_client}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool listen(const QString &path)
    {
        const QByteArray encoded = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (encoded.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_listener >= 0 &&
               ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
               ::listen(m_listener, 4) == 0;
    }

    /// The client that connected, within 30 s.
    int accept()
    {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, 30000) == 1)
            m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client;
    }

private:
    int m_listener = -1;
    int m_client = -1;
};

/// What the fake's end of a socket-pair remote said, read without waiting.
QByteArray greetingOf(int fd)
{
    QByteArray buffer(128, '\0');
    const ssize_t length = ::recv(fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT | MSG_PEEK);
    return length > 0 ? buffer.left(length).trimmed() : QByteArray();
}

} // namespace

class tst_PortalCameraAuthorization final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void requestEndsOnceWithThePortalsAnswer_data();
    void requestEndsOnceWithThePortalsAnswer();
    void answersInARow_data();
    void answersInARow();
    void ignoresAResponseFromAnotherSender();
    void requestsUnderWayShareTheAnswer();
    void destroyingAnswersAndClosesTheRequest();

    void missingPortalIsRestrictedAndSaysSo_data();
    void missingPortalIsRestrictedAndSaysSo();
    void portalStartedLaterLiftsTheRestriction();
    void earlierAnswerIsFoundWithoutAsking_data();
    void earlierAnswerIsFoundWithoutAsking();
    void desktopPolicyRestrictsWithoutAsking();

    void grantOpensThePipeWireRemote_data();
    void grantOpensThePipeWireRemote();
    void freshRemoteReplacesTheOld();

private:
    /// The platform on the private bus, answering dialogs within timeout.
    std::unique_ptr<PortalCameraAuthorization> makePlatform(std::chrono::milliseconds timeout = 60s)
    {
        return std::make_unique<PortalCameraAuthorization>(PrivateBusDaemon::connectionName(), timeout);
    }

    QTemporaryDir m_schemaDirectory;
    std::unique_ptr<PrivateBusDaemon> m_bus;
};

void tst_PortalCameraAuthorization::initTestCase()
{
    QVERIFY(m_schemaDirectory.isValid());
    QFile schema(m_schemaDirectory.filePath(QStringLiteral("org.gnome.desktop.privacy.gschema.xml")));
    QVERIFY(schema.open(QIODevice::WriteOnly));
    QVERIFY(schema.write(privacySchema) > 0);
    schema.close();
    QProcess compiler;
    compiler.start(QStringLiteral("glib-compile-schemas"), {m_schemaDirectory.path()});
    QVERIFY2(compiler.waitForFinished(), "glib-compile-schemas did not run");
    QVERIFY2(compiler.exitStatus() == QProcess::NormalExit && compiler.exitCode() == 0,
             compiler.readAllStandardError().constData());
    // Before anything touches GSettings: GLib reads both once per process.
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(m_schemaDirectory.path()));

    m_bus = std::make_unique<PrivateBusDaemon>();
    QVERIFY(m_bus->isConnected());
}

void tst_PortalCameraAuthorization::cleanup()
{
    setDesktopDisablesCamera(false);
    // The next test's fake takes the name only once this one's has let it go.
    QDBusConnectionInterface *bus = m_bus->connection().interface();
    QTRY_VERIFY(!bus->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value());
}

void tst_PortalCameraAuthorization::requestEndsOnceWithThePortalsAnswer_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<CameraAuthorizationStatus>("status");
    QTest::addColumn<bool>("closesTheRequest");

    using Status = CameraAuthorizationStatus;
    QTest::newRow("granted") << QStringLiteral("grant") << true << Status::authorized << false;
    QTest::newRow("refused") << QStringLiteral("deny") << false << Status::denied << false;
    // The user may ask again.
    QTest::newRow("dismissed") << QStringLiteral("cancel") << false << Status::notDetermined << false;
    // A dialog left open is taken down, and the user may ask again.
    QTest::newRow("never answered") << QStringLiteral("silent") << false << Status::notDetermined << true;
    QTest::newRow("portal gone before it answered")
        << QStringLiteral("vanish") << false << Status::notDetermined << false;
    QTest::newRow("portal allows no camera") << QStringLiteral("notAllowed") << false << Status::restricted << false;
}

void tst_PortalCameraAuthorization::requestEndsOnceWithThePortalsAnswer()
{
    QFETCH(QString, outcome);
    QFETCH(bool, granted);
    QFETCH(CameraAuthorizationStatus, status);
    QFETCH(bool, closesTheRequest);

    FakeCameraPortalProcess portal(*m_bus);
    QVERIFY(portal.waitUntilReady());
    QVERIFY(portal.setOutcome(outcome));
    // Only the unanswered dialog waits for the timeout; the others would fail the test by it.
    Answers answers;
    const auto platform = makePlatform(outcome == QLatin1StringView("silent") ? 300ms : 60s);
    QCOMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::notDetermined);

    platform->requestAccess(answers.callback());
    QCOMPARE(answers.values, QList<bool>());
    QTRY_COMPARE(answers.values, QList<bool>{granted});
    QCOMPARE(platform->authorizationStatus(), status);

    // The Request is the one the token names, on this connection.
    const QList<QJsonObject> requests = portal.calls(accessCamera);
    QCOMPARE(requests.size(), 1);
    const QString token = requests.first().value(QStringLiteral("token")).toString();
    QVERIFY(token.startsWith(QStringLiteral("quorvel")));
    QCOMPARE(requests.first().value(QStringLiteral("sender")).toString(), m_bus->connection().baseService());
    if (outcome != QLatin1StringView("notAllowed")) {
        QCOMPARE(portal.lastHandle(),
                 QStringLiteral("/org/freedesktop/portal/desktop/request/") +
                     m_bus->connection().baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) +
                     QLatin1Char('/') + token);
    }
    QStringList closed;
    for (const QJsonObject &call : portal.calls(closeRequest))
        closed.append(call.value(QStringLiteral("path")).toString());
    QCOMPARE(closed, closesTheRequest ? QStringList{portal.lastHandle()} : QStringList());

    // Nothing answers a second time: not a late timer, not the portal's going.
    QTest::qWait(400);
    QCOMPARE(answers.values, QList<bool>{granted});
}

void tst_PortalCameraAuthorization::answersInARow_data()
{
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QList<CameraAuthorizationStatus>>("statuses");

    using Status = CameraAuthorizationStatus;
    // The real portal stores a dismissal as a refusal, and answers the next request with a dismissal
    // at once: that one is the stored refusal, which only the settings undo.
    QTest::newRow("dismissed, then dismissed") << QStringList{QStringLiteral("cancel"), QStringLiteral("cancel")}
                                               << QList<Status>{Status::notDetermined, Status::denied};
    QTest::newRow("dismissed, then granted") << QStringList{QStringLiteral("cancel"), QStringLiteral("grant")}
                                             << QList<Status>{Status::notDetermined, Status::authorized};
    QTest::newRow("granted, then dismissed (revoked in the settings)")
        << QStringList{QStringLiteral("grant"), QStringLiteral("cancel")}
        << QList<Status>{Status::authorized, Status::notDetermined};
    QTest::newRow("dismissed, refused, dismissed")
        << QStringList{QStringLiteral("cancel"), QStringLiteral("deny"), QStringLiteral("cancel")}
        << QList<Status>{Status::notDetermined, Status::denied, Status::notDetermined};
}

void tst_PortalCameraAuthorization::answersInARow()
{
    QFETCH(QStringList, outcomes);
    QFETCH(QList<CameraAuthorizationStatus>, statuses);

    FakeCameraPortalProcess portal(*m_bus);
    QVERIFY(portal.waitUntilReady());
    // One answer at a time: each request ends before the next begins.
    Answers answers;
    const auto platform = makePlatform();
    QList<CameraAuthorizationStatus> seen;
    for (const QString &outcome : outcomes) {
        QVERIFY(portal.setOutcome(outcome));
        platform->requestAccess(answers.callback());
        QTRY_COMPARE(answers.values.size(), seen.size() + 1);
        seen.append(platform->authorizationStatus());
    }
    QCOMPARE(seen, statuses);
    QCOMPARE(portal.count(accessCamera), outcomes.size());
}

void tst_PortalCameraAuthorization::ignoresAResponseFromAnotherSender()
{
    FakeCameraPortalProcess portal(*m_bus);
    QVERIFY(portal.waitUntilReady());
    QVERIFY(portal.setOutcome(QStringLiteral("deny")));
    QVERIFY(portal.holdResponses(true));
    Answers answers;
    const auto platform = makePlatform();
    platform->requestAccess(answers.callback());
    QTRY_VERIFY(!portal.lastHandle().isEmpty());
    // The call's reply has come back once the fake recorded the call and one more round trip ends.
    portal.calls();
    QTest::qWait(50);

    // Another client on the bus answers "granted" on the Request's path, straight to the platform.
    const QString spoofer = QStringLiteral("spoofer");
    QDBusConnection other = QDBusConnection::connectToBus(m_bus->address(), spoofer);
    QVERIFY(other.isConnected());
    QDBusMessage forged = QDBusMessage::createTargetedSignal(m_bus->connection().baseService(), portal.lastHandle(),
                                                             QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
    forged << 0U << QVariantMap();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not the desktop's portal")));
    QVERIFY(other.send(forged));
    QVERIFY(other.interface()->isServiceRegistered(other.baseService()).value());
    portal.calls();
    QTest::qWait(100);
    QCOMPARE(answers.values, QList<bool>());
    QCOMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::notDetermined);
    QDBusConnection::disconnectFromBus(spoofer);

    // The portal's own answer still counts.
    QVERIFY(portal.holdResponses(false));
    QTRY_COMPARE(answers.values, QList<bool>{false});
    QCOMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::denied);
}

void tst_PortalCameraAuthorization::requestsUnderWayShareTheAnswer()
{
    FakeCameraPortalProcess portal(*m_bus);
    QVERIFY(portal.waitUntilReady());
    QVERIFY(portal.holdResponses(true));
    Answers first;
    Answers second;
    const auto platform = makePlatform();
    // The onboarding's button and the panel's, one after the other.
    platform->requestAccess(first.callback());
    platform->requestAccess(second.callback());
    QTRY_VERIFY(!portal.lastHandle().isEmpty());

    QVERIFY(portal.holdResponses(false));
    QTRY_COMPARE(first.values, QList<bool>{true});
    QTRY_COMPARE(second.values, QList<bool>{true});
    QCOMPARE(portal.count(accessCamera), 1);
}

void tst_PortalCameraAuthorization::destroyingAnswersAndClosesTheRequest()
{
    FakeCameraPortalProcess portal(*m_bus);
    QVERIFY(portal.waitUntilReady());
    QVERIFY(portal.setOutcome(QStringLiteral("silent")));
    Answers answers;
    auto platform = makePlatform();
    platform->requestAccess(answers.callback());
    QTRY_VERIFY(!portal.lastHandle().isEmpty());
    // The call's reply, which names the Request, has reached the platform.
    QTest::qWait(100);

    platform.reset();
    QCOMPARE(answers.values, QList<bool>{false});
    QTRY_COMPARE(portal.count(closeRequest), 1);
    QCOMPARE(portal.calls(closeRequest).first().value(QStringLiteral("path")).toString(), portal.lastHandle());
}

void tst_PortalCameraAuthorization::missingPortalIsRestrictedAndSaysSo_data()
{
    QTest::addColumn<bool>("portalRuns");

    QTest::newRow("no portal on the bus") << false;
    QTest::newRow("a portal without the Camera interface") << true;
}

void tst_PortalCameraAuthorization::missingPortalIsRestrictedAndSaysSo()
{
    QFETCH(bool, portalRuns);
    std::optional<FakeCameraPortalProcess> portal;
    if (portalRuns) {
        portal.emplace(*m_bus, QStringList{QStringLiteral("--without-camera")});
        QVERIFY(portal->waitUntilReady());
    }
    QTest::ignoreMessage(QtCriticalMsg, unavailableLine);
    Answers answers;
    const auto platform = makePlatform();
    QSignalSpy changes(platform.get(), &PortalCameraAuthorization::authorizationStatusChanged);
    // Nothing is known before the portal's answer.
    QCOMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::notDetermined);
    QTRY_COMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::restricted);
    QCOMPARE(changes.size(), 1);

    // Asked anyway (the onboarding asks whatever the panel says), it says so again and refuses.
    QTest::ignoreMessage(QtCriticalMsg, unavailableLine);
    platform->requestAccess(answers.callback());
    QTRY_COMPARE(answers.values, QList<bool>{false});
    QCOMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::restricted);
    QCOMPARE(platform->pipeWireRemoteFd(), -1);
}

void tst_PortalCameraAuthorization::portalStartedLaterLiftsTheRestriction()
{
    QTest::ignoreMessage(QtCriticalMsg, unavailableLine);
    Answers answers;
    const auto platform = makePlatform();
    QTRY_COMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::restricted);

    FakeCameraPortalProcess portal(*m_bus);
    QVERIFY(portal.waitUntilReady());
    QTRY_COMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::notDetermined);
    platform->requestAccess(answers.callback());
    QTRY_COMPARE(answers.values, QList<bool>{true});
    QCOMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::authorized);
}

void tst_PortalCameraAuthorization::earlierAnswerIsFoundWithoutAsking_data()
{
    QTest::addColumn<QString>("permission");
    QTest::addColumn<CameraAuthorizationStatus>("status");

    // The portal hands out a remote only where it let the application use the camera; a refusal
    // and no answer at all look the same from here.
    QTest::newRow("allowed on an earlier run") << QStringLiteral("yes") << CameraAuthorizationStatus::authorized;
    QTest::newRow("refused on an earlier run") << QStringLiteral("no") << CameraAuthorizationStatus::notDetermined;
    QTest::newRow("never asked") << QStringLiteral("unset") << CameraAuthorizationStatus::notDetermined;
}

void tst_PortalCameraAuthorization::earlierAnswerIsFoundWithoutAsking()
{
    QFETCH(QString, permission);
    QFETCH(CameraAuthorizationStatus, status);

    FakeCameraPortalProcess portal(*m_bus, {QStringLiteral("--permission"), permission});
    QVERIFY(portal.waitUntilReady());
    const auto platform = makePlatform();
    QTRY_COMPARE(portal.count(openRemote), 1);
    portal.calls();
    QTest::qWait(50);
    QTRY_COMPARE(platform->authorizationStatus(), status);
    QCOMPARE(platform->pipeWireRemoteFd() >= 0, status == CameraAuthorizationStatus::authorized);
    QCOMPARE(portal.count(accessCamera), 0);
}

void tst_PortalCameraAuthorization::desktopPolicyRestrictsWithoutAsking()
{
    FakeCameraPortalProcess portal(*m_bus);
    QVERIFY(portal.waitUntilReady());
    Answers granted;
    Answers refused;
    const auto platform = makePlatform();
    platform->requestAccess(granted.callback());
    QTRY_COMPARE(granted.values, QList<bool>{true});

    // GNOME's switch wins over the portal's grant, and the portal is not asked past it.
    setDesktopDisablesCamera(true);
    QCOMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::restricted);
    platform->requestAccess(refused.callback());
    QCOMPARE(refused.values, QList<bool>{false});
    QCOMPARE(portal.count(accessCamera), 1);

    setDesktopDisablesCamera(false);
    QCOMPARE(platform->authorizationStatus(), CameraAuthorizationStatus::authorized);
}

void tst_PortalCameraAuthorization::grantOpensThePipeWireRemote_data()
{
    QTest::addColumn<bool>("pipeWireRuns");

    QTest::newRow("a socket pair where no PipeWire runs") << false;
    QTest::newRow("PipeWire's socket") << true;
}

void tst_PortalCameraAuthorization::grantOpensThePipeWireRemote()
{
    QFETCH(bool, pipeWireRuns);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    ListeningSocket pipeWire;
    if (pipeWireRuns)
        QVERIFY(pipeWire.listen(runtime.filePath(QStringLiteral("pipewire-0"))));

    FakeCameraPortalProcess portal(*m_bus, {}, runtime.path());
    QVERIFY(portal.waitUntilReady());
    Answers answers;
    auto platform = makePlatform();
    QSignalSpy remoteChanges(platform.get(), &PortalCameraAuthorization::pipeWireRemoteChanged);
    // Refused before the grant.
    QTRY_COMPARE(portal.count(openRemote), 1);
    QCOMPARE(platform->pipeWireRemoteFd(), -1);

    platform->requestAccess(answers.callback());
    QTRY_COMPARE(answers.values, QList<bool>{true});
    QTRY_COMPARE(remoteChanges.size(), 1);
    const int remote = platform->pipeWireRemoteFd();
    QVERIFY(remote >= 0);
    QCOMPARE(portal.count(openRemote), 2);
    if (pipeWireRuns) {
        const int client = pipeWire.accept();
        QVERIFY(client >= 0);
        // What the platform holds is the other end of that connection.
        QCOMPARE(::write(client, "hello", 5), ssize_t(5));
        QTRY_COMPARE(greetingOf(remote), QByteArray("hello"));
    } else {
        QCOMPARE(greetingOf(remote), QByteArray("quorvel-fake-pipewire-remote 1"));
    }
    const std::optional<ino_t> socket = inodeOf(remote);
    QVERIFY(socket);

    platform.reset();
    QVERIFY(inodeOf(remote) != socket);
}

void tst_PortalCameraAuthorization::freshRemoteReplacesTheOld()
{
    FakeCameraPortalProcess portal(*m_bus, {QStringLiteral("--permission"), QStringLiteral("yes")});
    QVERIFY(portal.waitUntilReady());
    const auto platform = makePlatform();
    QSignalSpy remoteChanges(platform.get(), &PortalCameraAuthorization::pipeWireRemoteChanged);
    QTRY_COMPARE(remoteChanges.size(), 1);
    const int first = platform->pipeWireRemoteFd();
    const std::optional<ino_t> firstSocket = inodeOf(first);
    QCOMPARE(greetingOf(first), QByteArray("quorvel-fake-pipewire-remote 1"));

    platform->reopenPipeWireRemote();
    QTRY_COMPARE(remoteChanges.size(), 2);
    QCOMPARE(greetingOf(platform->pipeWireRemoteFd()), QByteArray("quorvel-fake-pipewire-remote 2"));
    // The old one is closed, whatever number the new one got.
    QVERIFY(platform->pipeWireRemoteFd() == first || inodeOf(first) != firstSocket);
    QVERIFY(inodeOf(platform->pipeWireRemoteFd()) != firstSocket);
}

QTEST_GUILESS_MAIN(tst_PortalCameraAuthorization)

#include "tst_PortalCameraAuthorization.moc"
