// SPDX-License-Identifier: MIT
#include "X11/X11WindowSystemIntegration.h"

#include "X11/X11Connection.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>

namespace {

/// _NET_WM_STATE actions.
constexpr quint32 stateRemove = 0;
constexpr quint32 stateAdd = 1;
/// The source indication of a request from an ordinary application.
constexpr quint32 sourceApplication = 1;
/// The _NET_WM_DESKTOP value meaning every desktop.
constexpr quint32 allDesktops = 0xFFFFFFFF;

} // namespace

// What names() looks up once and the setters then reuse: the connection, the root window that
// requests are sent to, and the atoms. It is stored only when every atom and the root were found,
// so a caller that gets a pointer need not test single fields.
struct X11WindowSystemIntegration::Names {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t wmStateAbove = XCB_ATOM_NONE;
    xcb_atom_t wmStateSticky = XCB_ATOM_NONE;
    xcb_atom_t wmDesktop = XCB_ATOM_NONE;
};

X11WindowSystemIntegration::X11WindowSystemIntegration() = default;

// Defined here, after Names, because destroying m_names needs the complete type.
X11WindowSystemIntegration::~X11WindowSystemIntegration() = default;

// Asks the window manager by message and waits for no answer: true means that the request was
// sent, not that it was honoured. False means that there is no usable X11 connection or no window.
bool X11WindowSystemIntegration::setKeepAbove(quintptr windowId, bool above)
{
    const Names *x11 = names();
    if (!x11 || windowId == 0)
        return false;
    sendStateMessage(*x11, windowId, above, x11->wmStateAbove);
    // No reply is awaited that would push the request out, so without the flush it could stay in
    // xcb's buffer.
    xcb_flush(x11->connection);
    return true;
}

bool X11WindowSystemIntegration::setOnAllWorkspaces(quintptr windowId)
{
    const Names *x11 = names();
    if (!x11 || windowId == 0)
        return false;
    const auto window = static_cast<xcb_window_t>(windowId);

    // The property covers a window that the window manager has not taken over yet, which reads it
    // when it does; the message moves one that it already manages.
    xcb_change_property(x11->connection, XCB_PROP_MODE_REPLACE, window, x11->wmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // This names the window to change; the event itself is sent to the root, where the window
    // manager listens.
    message.window = window;
    message.type = x11->wmDesktop;
    message.data.data32[0] = allDesktops;
    message.data.data32[1] = sourceApplication;
    xcb_send_event(x11->connection, false, x11->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));

    // The sticky state is asked for in addition to the desktop value, in a second message.
    sendStateMessage(*x11, windowId, true, x11->wmStateSticky);
    xcb_flush(x11->connection);
    return true;
}

bool X11WindowSystemIntegration::composites()
{
    xcb_connection_t *connection = X11Connection::application();
    // Without an X11 connection, compositing is taken as given.
    if (!connection)
        return true;
    if (m_compositorSelection == XCB_ATOM_NONE) {
        // The selection is per screen: screen 0 has _NET_WM_CM_S0. Its atom is kept after the
        // first success, while a failed request leaves it unset, so the next call asks again.
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(X11Connection::screenNumber());
        const auto reply = X11Connection::takeReply(
            connection, xcb_intern_atom(connection, false, static_cast<quint16>(name.size()), name.constData()),
            xcb_intern_atom_reply);
        if (!reply)
            return false;
        m_compositorSelection = reply->atom;
    }
    // The owner is asked for on every call, at the cost of a round trip, so a compositor that
    // starts or quits later is noticed.
    const auto owner = X11Connection::takeReply(connection, xcb_get_selection_owner(connection, m_compositorSelection),
                                                xcb_get_selection_owner_reply);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11WindowSystemIntegration::recreatesHiddenWindows() const
{
    // The prefix also matches platform names such as "wayland-egl".
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

const X11WindowSystemIntegration::Names *X11WindowSystemIntegration::names()
{
    // The outcome of the one lookup stands, even when it failed and m_names is empty.
    if (m_lookedUp)
        return m_names.get();
    xcb_connection_t *connection = X11Connection::application();
    if (!connection)
        return nullptr;
    // Set only once there is a connection, so a call made too early does not rule out a later
    // lookup.
    m_lookedUp = true;

    // One round trip for all of them: every request goes out before the first reply is awaited.
    static constexpr std::array<const char *, 4> atomNames{"_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                                           "_NET_WM_STATE_STICKY", "_NET_WM_DESKTOP"};
    std::array<xcb_intern_atom_cookie_t, atomNames.size()> cookies{};
    for (std::size_t index = 0; index < atomNames.size(); ++index)
        cookies[index] =
            xcb_intern_atom(connection, false, static_cast<quint16>(qstrlen(atomNames[index])), atomNames[index]);
    std::array<xcb_atom_t, atomNames.size()> atoms{};
    bool complete = true;
    // The loop runs on after a missing atom, so that every reply is collected and freed.
    for (std::size_t index = 0; index < atomNames.size(); ++index) {
        const X11Connection::ReplyHandle<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[index], nullptr));
        atoms[index] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        complete = complete && atoms[index] != XCB_ATOM_NONE;
    }

    const xcb_window_t root = X11Connection::rootWindow(connection);
    if (!complete || root == XCB_WINDOW_NONE)
        return nullptr;
    // The atoms are passed by position: atomNames and the fields of Names must keep the same
    // order.
    m_names = std::make_unique<Names>(Names{connection, root, atoms[0], atoms[1], atoms[2], atoms[3]});
    return m_names.get();
}

// Sends a _NET_WM_STATE request for one state. Taking keep-above off, for example, sends 0, the
// atom of the above state, 0 and 1: remove, this state, no second state, from an application.
void X11WindowSystemIntegration::sendStateMessage(const Names &names, quintptr windowId, bool add, quint32 state)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(windowId);
    message.type = names.wmState;
    message.data.data32[0] = add ? stateAdd : stateRemove;
    message.data.data32[1] = state;
    message.data.data32[2] = 0;
    message.data.data32[3] = sourceApplication;
    xcb_send_event(names.connection, false, names.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}
