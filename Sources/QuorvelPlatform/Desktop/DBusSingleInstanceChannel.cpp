// SPDX-License-Identifier: MIT
#include "Desktop/DBusSingleInstanceChannel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

// Claims a name on the bus and passes later launches' requests to the first one's handler. claim()
// exports an Adaptor and then takes the name; send() in another process calls the matching slot
// there, which unpacks the token and queues the handler. Both sides share this key, the object
// path and the interface name. m_claimed records that the destructor has registrations to take
// back.
const QString activationTokenKey = QStringLiteral("activation-token");

} // namespace

/// The object later launches call. Its slots run on the GUI thread, from the bus's dispatch.
class DBusSingleInstanceChannel::Adaptor final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quorvel.Quorvel")

public:
    explicit Adaptor(std::function<void(Request, const QString &)> handler) : m_handler(std::move(handler)) {}

public Q_SLOTS:
    Q_SCRIPTABLE void ShowPreview(const QVariantMap &platformData) { deliver(Request::showPreview, platformData); }
    Q_SCRIPTABLE void TogglePreview(const QVariantMap &platformData) { deliver(Request::togglePreview, platformData); }

private:
    // The adaptor is the queued call's context object, so Qt drops a request still pending when
    // the adaptor is destroyed.
    void deliver(Request request, const QVariantMap &platformData)
    {
        // Anything but a string is no token.
        const QVariant token = platformData.value(activationTokenKey);
        const QString activationToken = token.typeId() == QMetaType::QString ? token.toString() : QString();
        // Answer the caller first; the request is acted on in a later turn of the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, request, activationToken] {
                if (m_handler)
                    m_handler(request, activationToken);
            },
            Qt::QueuedConnection);
    }

    std::function<void(Request, const QString &)> m_handler;
};

DBusSingleInstanceChannel::DBusSingleInstanceChannel(const QString &serviceName, const QString &connectionName,
                                                     QObject *parent)
    : QObject(parent),
      m_serviceName(serviceName),
      m_connectionName(connectionName)
{}

DBusSingleInstanceChannel::~DBusSingleInstanceChannel()
{
    // A launch that only sent, or whose claim() failed, has nothing registered here.
    if (!m_claimed)
        return;
    QDBusConnection connection = bus();
    connection.unregisterObject(objectPath());
    connection.unregisterService(m_serviceName);
}

QDBusConnection DBusSingleInstanceChannel::bus() const
{
    // A connection name must belong to a connection already opened under it; otherwise the result
    // is not connected, and claim() and send() give up early.
    return m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
}

SingleInstanceChannel::Claim
DBusSingleInstanceChannel::claim(std::function<void(Request, const QString &activationToken)> handler)
{
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return Claim::unavailable;
    m_adaptor = std::make_unique<Adaptor>(std::move(handler));
    // Exported before the name is taken: a later launch that finds the name owned can call the
    // object straight away.
    if (!connection.registerObject(objectPath(), m_adaptor.get(), QDBusConnection::ExportScriptableSlots)) {
        m_adaptor.reset();
        return Claim::unavailable;
    }
    // Without queueing or replacement: the first instance keeps the name until it exits.
    if (!connection.registerService(m_serviceName)) {
        connection.unregisterObject(objectPath());
        m_adaptor.reset();
        const QDBusConnectionInterface *busInterface = connection.interface();
        // Tells a name held by another process from a bus that refused the request. A failed query
        // yields false, and so unavailable.
        const bool taken = busInterface && busInterface->isServiceRegistered(m_serviceName).value();
        return taken ? Claim::alreadyRunning : Claim::unavailable;
    }
    m_claimed = true;
    return Claim::claimed;
}

bool DBusSingleInstanceChannel::send(Request request, const QString &activationToken)
{
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_serviceName, objectPath(), interfaceName(),
        request == Request::togglePreview ? QStringLiteral("TogglePreview") : QStringLiteral("ShowPreview"));
    QVariantMap platformData;
    if (!activationToken.isEmpty())
        platformData.insert(activationTokenKey, activationToken);
    call << platformData;
    // Blocks for up to 5000 ms without running the event loop. A timeout or a missing service
    // comes back as an error message, hence false; true means that the request was accepted, not
    // that the handler has run.
    const QDBusMessage reply = connection.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

#include "DBusSingleInstanceChannel.moc"
