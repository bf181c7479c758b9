// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusAbstractInterface>

/// The signals of the StatusNotifierWatcher (org.kde.StatusNotifierWatcher at /StatusNotifierWatcher)
/// as Qt signals. Made without a service name: Qt then neither asks the bus who owns the watcher's
/// name, which would block, nor loses the signals when a restarted watcher takes the name under a
/// new owner. Only the watcher sends them on its path and interface.
class StatusNotifierWatcherSignals final : public QDBusAbstractInterface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusNotifierWatcherSignals)

public:
    explicit StatusNotifierWatcherSignals(const QDBusConnection &bus, QObject *parent = nullptr);
    ~StatusNotifierWatcherSignals() override;

Q_SIGNALS:
    /// A tray host registered with the watcher. Named as on the bus, which is how Qt relays it.
    void StatusNotifierHostRegistered();
};
