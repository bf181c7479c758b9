// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/WindowSystemIntegration.h"

#include <memory>

struct xcb_connection_t;

/// The window-manager hints of the Extended Window Manager Hints on the application's own X11
/// connection: restacking a mapped window above others and putting it on every workspace, both by
/// client messages to the root window, which the window manager acts on without the window being
/// unmapped. Off X11 (Wayland, offscreen) every call answers false.
class X11WindowSystemIntegration final : public WindowSystemIntegration
{
public:
    X11WindowSystemIntegration();
    ~X11WindowSystemIntegration() override;

    bool setKeepAbove(quintptr windowId, bool above) override;
    bool setOnAllWorkspaces(quintptr windowId) override;
    /// True on Wayland; X11 and the offscreen platform keep a window that is shown again.
    bool recreatesHiddenWindows() const override;
    /// On X11, whether a compositing manager owns the _NET_WM_CM_S selection of the default
    /// screen, asked anew on every call (a compositor may start or stop at any time). True off X11.
    bool composites() override;

private:
    struct Names;

    /// The application's connection with the atoms and root window it needs, looked up once;
    /// none without a usable X11 connection.
    const Names *names();
    void sendStateMessage(const Names &names, quintptr windowId, bool add, quint32 state);

    std::unique_ptr<Names> m_names;
    bool m_lookedUp = false;
    /// The compositing manager's selection on the default screen, once looked up.
    quint32 m_compositorSelection = 0;
};
