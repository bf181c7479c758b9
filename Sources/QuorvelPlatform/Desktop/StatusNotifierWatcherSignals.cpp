// SPDX-License-Identifier: MIT
#include "Desktop/StatusNotifierWatcherSignals.h"

// Hands the fixed path and interface to Qt's D-Bus proxy base, which relays matching bus signals
// to the declared Qt signal.
StatusNotifierWatcherSignals::StatusNotifierWatcherSignals(const QDBusConnection &bus, QObject *parent)
    : QDBusAbstractInterface(QString(), QStringLiteral("/StatusNotifierWatcher"), "org.kde.StatusNotifierWatcher", bus,
                             parent)
{}

StatusNotifierWatcherSignals::~StatusNotifierWatcherSignals() = default;
