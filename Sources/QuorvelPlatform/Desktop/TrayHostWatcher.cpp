// SPDX-License-Identifier: MIT
#include "Desktop/TrayHostWatcher.h"

#include "Desktop/StatusNotifierWatcherSignals.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString statusNotifierWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString statusNotifierWatcherPath = QStringLiteral("/StatusNotifierWatcher");

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};

/// An xcb reply, which the caller owns and frees with free().
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, FreeDeleter>;

xcb_intern_atom_cookie_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    return xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
}

xcb_atom_t atomFrom(xcb_connection_t *connection, xcb_intern_atom_cookie_t cookie)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

TrayHostWatcher::TrayHostWatcher(QObject *parent)
    : QObject(parent),
      m_iconWaitsForHost(QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
{
    watchX11();
    watchDBus();
}

TrayHostWatcher::~TrayHostWatcher()
{
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TrayHostWatcher::setHostAppearedHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
    if (m_handler && m_hostKnown)
        scheduleNotification();
}

void TrayHostWatcher::watchX11()
{
    auto *guiApplication = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = guiApplication ? guiApplication->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;

    // Every request goes out before the first reply is awaited: one round trip in all. Each screen
    // has a tray selection of its own; Qt docks on one of them, but watching all costs nothing.
    struct Pending {
        xcb_window_t root;
        xcb_intern_atom_cookie_t selection;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Pending> pending;
    const xcb_intern_atom_cookie_t managerCookie = internAtom(connection, QByteArrayLiteral("MANAGER"));
    int screenNumber = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it), ++screenNumber) {
        const QByteArray selectionName = QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber);
        pending.push_back({it.data->root, internAtom(connection, selectionName),
                           xcb_get_window_attributes(connection, it.data->root)});
    }

    m_managerAtom = atomFrom(connection, managerCookie);
    for (const Pending &screen : pending) {
        const xcb_atom_t selection = atomFrom(connection, screen.selection);
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, screen.attributes, nullptr));
        if (selection == XCB_ATOM_NONE || !attributes)
            continue;
        // The MANAGER message goes to clients that select StructureNotify on the root. The event mask
        // is per client, and Qt has set its own on the root already: add to it, never replace it.
        const uint32_t mask = attributes->your_event_mask;
        if (!(mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
            const uint32_t value = mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(connection, screen.root, XCB_CW_EVENT_MASK, &value);
        }
        m_trayScreens.append({screen.root, selection});
    }
    if (m_managerAtom == XCB_ATOM_NONE || m_trayScreens.isEmpty()) {
        m_trayScreens.clear();
        return;
    }
    xcb_flush(connection);
    guiApplication->installNativeEventFilter(this);
    m_filterInstalled = true;
}

void TrayHostWatcher::watchDBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Registration and owner changes both: a watcher that restarts may hand its name straight over.
    m_serviceWatcher =
        new QDBusServiceWatcher(statusNotifierWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { onWatcherOwnerChanged(newOwner); });
    if (!m_iconWaitsForHost)
        return;
    auto *watcherSignals = new StatusNotifierWatcherSignals(bus, this);
    connect(watcherSignals, &StatusNotifierWatcherSignals::StatusNotifierHostRegistered, this,
            &TrayHostWatcher::onHostFound);
    // A watcher that was up before us announces nothing: it is asked.
    askWatcherForHost();
}

void TrayHostWatcher::onWatcherOwnerChanged(const QString &newOwner)
{
    if (!m_iconWaitsForHost) {
        if (!newOwner.isEmpty())
            scheduleNotification();
        return;
    }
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
        if (reply.isValid() && reply.value().variant().toBool())
            onHostFound();
    });
}

void TrayHostWatcher::onHostFound()
{
    m_hostKnown = true;
    scheduleNotification();
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *clientMessage = reinterpret_cast<const xcb_client_message_event_t *>(event);
    if (clientMessage->type != m_managerAtom || clientMessage->format != 32)
        return false;
    // data32: the time, the selection now owned, the owner window.
    for (const TrayScreen &screen : std::as_const(m_trayScreens)) {
        if (clientMessage->window == screen.root && clientMessage->data.data32[1] == screen.selection) {
            scheduleNotification();
            break;
        }
    }
    // Qt watches the same message for its own bookkeeping: let it through.
    return false;
}

void TrayHostWatcher::scheduleNotification()
{
    // Never from inside the event dispatch: the handler re-creates tray windows, and Qt has yet to
    // see this event itself.
    if (m_notificationPending)
        return;
    m_notificationPending = true;
    QMetaObject::invokeMethod(this, &TrayHostWatcher::notify, Qt::QueuedConnection);
}

void TrayHostWatcher::notify()
{
    m_notificationPending = false;
    if (m_handler)
        m_handler();
}
