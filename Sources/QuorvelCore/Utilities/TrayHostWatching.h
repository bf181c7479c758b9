// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

/// Tells when a system tray host appears: started after the application, or restarted. Qt does not
/// put an existing tray icon into a host that comes later, so the icon is shown again then.
class TrayHostWatching : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayHostWatching)

public:
    explicit TrayHostWatching(QObject *parent = nullptr) : QObject(parent) {}
    ~TrayHostWatching() override = default;

    /// Whether a tray icon must not be made before a host is there: made early, it would never
    /// show, whatever host comes later. Where this is true, a host found running at start is
    /// announced to whoever starts listening, so that the icon is made then. Fixed for the run.
    virtual bool iconWaitsForHost() const { return false; }

Q_SIGNALS:
    /// A tray host appeared, on the GUI thread. Nothing is polled.
    void hostAppeared();
};
