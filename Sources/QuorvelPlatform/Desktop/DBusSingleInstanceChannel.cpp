// SPDX-License-Identifier: MIT
#include "Desktop/DBusSingleInstanceChannel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

/// The object later launches call. Its slots run on the GUI thread, from the bus's dispatch.
class DBusSingleInstanceChannel::Adaptor final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quorvel.Quorvel")

public:
    explicit Adaptor(std::function<void(Request)> handler) : m_handler(std::move(handler)) {}

public Q_SLOTS:
    Q_SCRIPTABLE void ShowPreview() { deliver(Request::showPreview); }
    Q_SCRIPTABLE void TogglePreview() { deliver(Request::togglePreview); }

private:
    void deliver(Request request)
    {
        // Answer the caller first; the request is acted on in a later turn of the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, request] {
                if (m_handler)
                    m_handler(request);
            },
            Qt::QueuedConnection);
    }

    std::function<void(Request)> m_handler;
};

DBusSingleInstanceChannel::DBusSingleInstanceChannel(const QString &serviceName, QObject *parent)
    : QObject(parent),
      m_serviceName(serviceName)
{}

DBusSingleInstanceChannel::~DBusSingleInstanceChannel()
{
    if (!m_claimed)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(objectPath());
    bus.unregisterService(m_serviceName);
}

SingleInstanceChannel::Claim DBusSingleInstanceChannel::claim(std::function<void(Request)> handler)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::unavailable;
    m_adaptor = std::make_unique<Adaptor>(std::move(handler));
    if (!bus.registerObject(objectPath(), m_adaptor.get(), QDBusConnection::ExportScriptableSlots)) {
        m_adaptor.reset();
        return Claim::unavailable;
    }
    // Without queueing or replacement: the first instance keeps the name until it exits.
    if (!bus.registerService(m_serviceName)) {
        bus.unregisterObject(objectPath());
        m_adaptor.reset();
        const QDBusConnectionInterface *busInterface = bus.interface();
        const bool taken = busInterface && busInterface->isServiceRegistered(m_serviceName).value();
        return taken ? Claim::alreadyRunning : Claim::unavailable;
    }
    m_claimed = true;
    return Claim::claimed;
}

bool DBusSingleInstanceChannel::send(Request request)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_serviceName, objectPath(), interfaceName(),
        request == Request::togglePreview ? QStringLiteral("TogglePreview") : QStringLiteral("ShowPreview"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

#include "DBusSingleInstanceChannel.moc"
