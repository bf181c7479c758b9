// SPDX-License-Identifier: MIT
#include "Desktop/TrayHostWatcher.h"

#include "Desktop/StatusNotifierWatcherSignals.h"

#include "X11/X11TrayManagerWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaObject>

#include <utility>

namespace {

// Serves twice: as the bus name to watch and call, and as the interface name in the property
// query.
const QString statusNotifierWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString statusNotifierWatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

TrayHostWatcher::TrayHostWatcher(QObject *parent)
    : TrayHostWatching(parent),
      m_iconWaitsForHost(QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
{
    // The callback captures this, which holds because the watch is owned here and goes away with
    // this object.
    m_x11 = std::make_unique<X11TrayManagerWatch>([this] { scheduleNotification(); });
    watchDBus();
}

// Defaulted here, where X11TrayManagerWatch is a complete type; the header only forward-declares
// it, and unique_ptr needs the full type to delete it.
TrayHostWatcher::~TrayHostWatcher() = default;

bool TrayHostWatcher::watchesX11() const
{
    return m_x11->isWatching();
}

void TrayHostWatcher::connectNotify(const QMetaMethod &signal)
{
    // Covers a listener that connects after the host was found. The signal goes to every listener,
    // so earlier ones hear it again. Off Wayland m_hostKnown stays false and nothing is repeated.
    if (signal == QMetaMethod::fromSignal(&TrayHostWatching::hostAppeared) && m_hostKnown)
        scheduleNotification();
}

void TrayHostWatcher::watchDBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus m_serviceWatcher stays null, which is what watchesDBus() reports.
    if (!bus.isConnected())
        return;
    // Registration and owner changes both: a watcher that restarts may hand its name straight over.
    m_serviceWatcher =
        new QDBusServiceWatcher(statusNotifierWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { onWatcherOwnerChanged(newOwner); });
    if (!m_iconWaitsForHost)
        return;
    // Connected before the question is sent, so a host that registers while the reply is under way
    // is still noticed.
    auto *watcherSignals = new StatusNotifierWatcherSignals(bus, this);
    connect(watcherSignals, &StatusNotifierWatcherSignals::StatusNotifierHostRegistered, this,
            &TrayHostWatcher::onHostFound);
    // A watcher that was up before us announces nothing: it is asked.
    askWatcherForHost();
}

void TrayHostWatcher::onWatcherOwnerChanged(const QString &newOwner)
{
    // Off Wayland the watcher's name gaining an owner is enough to notify. An empty newOwner means
    // that the name was given up.
    if (!m_iconWaitsForHost) {
        if (!newOwner.isEmpty())
            scheduleNotification();
        return;
    }
    // What was known belonged to the previous owner, so it is forgotten before the new one is
    // asked.
    m_hostKnown = false;
    if (!newOwner.isEmpty())
        askWatcherForHost();
}

void TrayHostWatcher::askWatcherForHost()
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(statusNotifierWatcherService, statusNotifierWatcherPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << statusNotifierWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Nothing is started for the question: a watcher that is not running has no host.
    get.setAutoStartService(false);
    auto *pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error reply or a false answer changes nothing; a later registration signal can still
        // report the host.
        if (reply.isValid() && reply.value().variant().toBool())
            onHostFound();
    });
}

void TrayHostWatcher::onHostFound()
{
    m_hostKnown = true;
    scheduleNotification();
}

void TrayHostWatcher::scheduleNotification()
{
    // Never from inside the event dispatch: a listener re-creates tray windows, and Qt has yet to
    // see this event itself.
    if (m_notificationPending)
        return;
    m_notificationPending = true;
    QMetaObject::invokeMethod(this, &TrayHostWatcher::notify, Qt::QueuedConnection);
}

void TrayHostWatcher::notify()
{
    // Cleared before the signal goes out, so a request made by a listener during it queues another
    // notification instead of being dropped.
    m_notificationPending = false;
    Q_EMIT hostAppeared();
}
