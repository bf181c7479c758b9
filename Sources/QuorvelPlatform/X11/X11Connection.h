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
/// An xcb reply, freed as xcb asks.
template <typename Reply>
using ReplyHandle = std::unique_ptr<Reply, FreeReply>;

/// Qt's connection; none off X11 (Wayland, offscreen), without an application, or once broken.
xcb_connection_t *application();
/// The root window of the screen that the display name asks for, as Qt's own connection uses it.
xcb_window_t rootWindow(xcb_connection_t *connection);

} // namespace X11Connection
