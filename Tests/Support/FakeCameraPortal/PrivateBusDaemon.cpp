// SPDX-License-Identifier: MIT
#include "PrivateBusDaemon.h"

#include <QFile>

// Starts a dbus-daemon with a configuration written to a temporary directory, reads the address it
// prints and connects to it under a fixed name. Each step needs the one before: the daemon reads
// the finished file, and the connection needs the printed address. If the daemon cannot be
// started, m_address stays empty and isConnected() is false.
PrivateBusDaemon::PrivateBusDaemon()
{
    const QString configuration = m_directory.filePath(QStringLiteral("bus.conf"));
    QFile file(configuration);
    if (!m_directory.isValid() || !file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                   .arg(m_directory.path())
                   .toUtf8());
    // Closing writes out what QFile still buffers, before the daemon reads the file.
    file.close();
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configuration,
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    // Waits for a whole line, so that a partly printed address is not taken.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (!m_address.isEmpty())
        QDBusConnection::connectToBus(m_address, connectionName());
}

PrivateBusDaemon::~PrivateBusDaemon()
{
    // Instances share this name, so it is released for a later one.
    QDBusConnection::disconnectFromBus(connectionName());
    m_daemon.terminate();
    m_daemon.waitForFinished(30000);
}

bool PrivateBusDaemon::isConnected() const
{
    return !m_address.isEmpty() && connection().isConnected();
}

QDBusConnection PrivateBusDaemon::connection() const
{
    return QDBusConnection(connectionName());
}
