// SPDX-License-Identifier: MIT
#include "X11/X11TrayManagerWatch.h"

#include "X11/X11Connection.h"

#include <QByteArray>
#include <QCoreApplication>

#include <xcb/xcb.h>

#include <utility>
#include <vector>

namespace {

xcb_intern_atom_cookie_t internAtom(xcb_connection_t *connection, const QByteArray &name)
{
    return xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
}

xcb_atom_t atomFrom(xcb_connection_t *connection, xcb_intern_atom_cookie_t cookie)
{
    const X11Connection::ReplyHandle<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

X11TrayManagerWatch::X11TrayManagerWatch(std::function<void()> announced) : m_announced(std::move(announced))
{
    xcb_connection_t *connection = X11Connection::application();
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
        const X11Connection::ReplyHandle<xcb_get_window_attributes_reply_t> attributes(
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
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11TrayManagerWatch::~X11TrayManagerWatch()
{
    if (isWatching() && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11TrayManagerWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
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
            m_announced();
            break;
        }
    }
    // Qt watches the same message for its own bookkeeping: let it through.
    return false;
}
