// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

/// Tells when a system tray host appears: started after the application, or restarted. Qt does not
/// put an existing tray icon into a host that comes later, so the icon is shown again then.
class TrayHostWatching
{
public:
    TrayHostWatching() = default;
    virtual ~TrayHostWatching() = default;
    TrayHostWatching(const TrayHostWatching &) = delete;
    TrayHostWatching &operator=(const TrayHostWatching &) = delete;

    /// handler runs on the GUI thread each time a tray host appears. Nothing is polled.
    virtual void setHostAppearedHandler(std::function<void()> handler) = 0;
    /// Whether a tray icon must not be made before a host is there: made early, it would never
    /// show, whatever host comes later. Where this is true, a host found running at start is
    /// announced through the handler too, so that the icon is made then. Fixed for the run.
    virtual bool iconWaitsForHost() const { return false; }
};
