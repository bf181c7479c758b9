// SPDX-License-Identifier: MIT
#include "X11/X11Connection.h"

#include <QGuiApplication>

namespace X11Connection {

// The cast yields null for a plain QCoreApplication as well as for none at all, and the native
// interface is null off X11. A connection that broke keeps its pointer, so it is tested for errors
// too.
xcb_connection_t *application()
{
    const auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    const auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    return connection;
}

int screenNumber()
{
    char *host = nullptr;
    int display = 0;
    int number = 0;
    // A null name makes xcb read DISPLAY: ":0.1" gives 1, ":0" gives 0. A failed parse returns 0.
    if (!xcb_parse_display(nullptr, &host, &display, &number))
        number = 0;
    std::free(host);
    return number;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    const int screenNumber = X11Connection::screenNumber();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    xcb_window_t first = XCB_WINDOW_NONE;
    for (int index = 0; screens.rem > 0; xcb_screen_next(&screens), ++index) {
        if (first == XCB_WINDOW_NONE)
            first = screens.data->root;
        if (index == screenNumber)
            return screens.data->root;
    }
    // A screen number past the last screen falls back to the first root; a setup without screens
    // yields XCB_WINDOW_NONE.
    return first;
}

} // namespace X11Connection
