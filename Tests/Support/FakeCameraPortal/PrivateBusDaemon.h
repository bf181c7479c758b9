// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/// A session bus daemon of the test's own, with no services to start: nothing on it answers but
/// what the test runs there, so no desktop portal of the machine can ever step in. The test's
/// connection to it goes by connectionName().
class PrivateBusDaemon final
{
public:
    PrivateBusDaemon();
    ~PrivateBusDaemon();
    PrivateBusDaemon(const PrivateBusDaemon &) = delete;
    PrivateBusDaemon &operator=(const PrivateBusDaemon &) = delete;

    /// Whether the daemon runs and the test's connection to it is open.
    bool isConnected() const;
    QString address() const { return m_address; }
    static QString connectionName() { return QStringLiteral("quorvel-private-bus"); }
    QDBusConnection connection() const;

private:
    QTemporaryDir m_directory;
    QProcess m_daemon;
    QString m_address;
};
