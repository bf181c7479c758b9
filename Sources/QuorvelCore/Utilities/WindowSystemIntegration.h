// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

/// What the window system can do for the floating panel beyond what Qt offers portably.
/// Windows are named by their native id (QWindow::winId()).
class WindowSystemIntegration
{
public:
    WindowSystemIntegration() = default;
    virtual ~WindowSystemIntegration() = default;
    WindowSystemIntegration(const WindowSystemIntegration &) = delete;
    WindowSystemIntegration &operator=(const WindowSystemIntegration &) = delete;

    /// Keeps a mapped window above others, or not, without unmapping it. False when this window
    /// system cannot (the caller then falls back to Qt's window flag, which re-shows the window).
    virtual bool setKeepAbove(quintptr windowId, bool above) = 0;
    /// Shows a window on every workspace. False when this window system cannot.
    virtual bool setOnAllWorkspaces(quintptr windowId) = 0;
    /// Whether a window hidden and shown again is a new window to the window system, which places
    /// it afresh (as Wayland does, where hiding a window destroys its surface's role).
    virtual bool recreatesHiddenWindows() const = 0;
    /// Whether a compositor blends windows with what lies under them, so that transparent pixels
    /// of a window are see-through. Window systems that always composite keep this default.
    virtual bool composites() { return true; }
};
