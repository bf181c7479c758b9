// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/TrayHostWatching.h"

#include <memory>

class QDBusServiceWatcher;
class X11TrayManagerWatch;

/// Notices tray hosts from the events they send anyway, without polling: an XEmbed tray on X11
/// through X11TrayManagerWatch, and on D-Bus a StatusNotifierItem host, reached through the
/// org.kde.StatusNotifierWatcher name, which appears when the watcher starts or restarts. Each half
/// is inert where its transport is missing (no X11 connection, no session bus).
///
/// On Wayland the icon waits for a host: Qt 6.4 decides once, at the first tray icon made (or the
/// first QSystemTrayIcon::isSystemTrayAvailable()), whether icons are StatusNotifierItems, and only
/// when the watcher has a host registered then; otherwise it falls back to XEmbed, which Wayland
/// lacks, for the rest of the run. There a host counts once the watcher says it has one (asked when
/// its name appears, and at start) or announces one registering.
///
/// Lives on the GUI thread and must be created after the QGuiApplication.
class TrayHostWatcher final : public TrayHostWatching
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayHostWatcher)

public:
    explicit TrayHostWatcher(QObject *parent = nullptr);
    ~TrayHostWatcher() override;

    /// Several announcements in one turn of the event loop are one hostAppeared(), in a later turn.
    /// Where the icon waits for a host, one known already is announced to a new listener too.
    bool iconWaitsForHost() const override { return m_iconWaitsForHost; }

    /// Whether each half found its transport (for tests and diagnostics).
    bool watchesX11() const;
    bool watchesDBus() const { return m_serviceWatcher != nullptr; }

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void watchDBus();
    void onWatcherOwnerChanged(const QString &newOwner);
    /// Asks the watcher, without waiting, whether a host has registered with it.
    void askWatcherForHost();
    void onHostFound();
    void scheduleNotification();
    void notify();

    std::unique_ptr<X11TrayManagerWatch> m_x11;
    bool m_notificationPending = false;
    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    const bool m_iconWaitsForHost;
    /// Where the icon waits: the watcher that is up now has a host.
    bool m_hostKnown = false;
};
