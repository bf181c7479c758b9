// SPDX-License-Identifier: MIT
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

/// The application's own X11 connection, as Qt's xcb platform opened it, and what every X11 backend
/// needs with it.
namespace X11Connection {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
/// An xcb reply, or an error xcb hands over, freed as xcb asks.
template <typename Reply>
using ReplyHandle = std::unique_ptr<Reply, FreeReply>;

/// Waits for the reply to cookie through fetch (xcb_get_modifier_mapping_reply, say). An error is
/// taken and dropped here, so that it does not reach Qt's event queue as a stray X error; the
/// reply is then none.
template <typename Reply, typename Cookie>
ReplyHandle<Reply> takeReply(xcb_connection_t *connection, Cookie cookie,
                             Reply *(*fetch)(xcb_connection_t *, Cookie, xcb_generic_error_t **))
{
    xcb_generic_error_t *error = nullptr;
    ReplyHandle<Reply> reply(fetch(connection, cookie, &error));
    const ReplyHandle<xcb_generic_error_t> dropped(error);
    return reply;
}

/// Qt's connection; none off X11 (Wayland, offscreen), without an application, or once broken.
xcb_connection_t *application();
/// The root window of the screen that the display name asks for, as Qt's own connection uses it.
xcb_window_t rootWindow(xcb_connection_t *connection);

/// The number of the screen that DISPLAY names; 0 when it names none.
int screenNumber();

} // namespace X11Connection
