// SPDX-License-Identifier: MIT
#include "PrivatePipeWireDaemon.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>

namespace {

// The core name has to match the file name in socketPath, since start waits for that socket. The
// client-node module is what lets another process, such as a test camera, publish a node of its
// own.
constexpr char daemonConfig[] = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
}
context.spa-libs = {
    support.* = support/libspa-support
    video.convert.* = videoconvert/libspa-videoconvert
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
]
)";

} // namespace

// The daemon gets the same environment as its clients, so both sides agree on the private runtime
// directory.
PrivatePipeWireDaemon::PrivatePipeWireDaemon()
{
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setProcessEnvironment(clientEnvironment());
}

PrivatePipeWireDaemon::~PrivatePipeWireDaemon()
{
    kill();
}

QString PrivatePipeWireDaemon::socketPath() const
{
    return m_runtime.filePath(QStringLiteral("pipewire-0"));
}

// Starts from the caller's environment and drops the two variables that could direct a client to a
// different daemon or socket directory.
QProcessEnvironment PrivatePipeWireDaemon::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    environment.remove(QStringLiteral("PIPEWIRE_RUNTIME_DIR"));
    return environment;
}

// Can be called again after kill: the directory and its config file are reused, so the socket path
// stays the same.
bool PrivatePipeWireDaemon::start()
{
    const QString pipewire = QStandardPaths::findExecutable(QStringLiteral("pipewire"));
    if (pipewire.isEmpty() || !m_runtime.isValid())
        return false;
    const QString configPath = m_runtime.filePath(QStringLiteral("daemon.conf"));
    QFile config(configPath);
    if (!config.exists()) {
        if (!config.open(QIODevice::WriteOnly) || config.write(daemonConfig) < 0)
            return false;
        config.close();
    }
    m_process.start(pipewire, {QStringLiteral("-c"), configPath});
    if (!m_process.waitForStarted())
        return false;
    const QDeadlineTimer deadline(10000);
    // The socket's appearance is the sign of readiness, polled every 20 ms for up to 10 seconds. A
    // daemon that exits early ends the wait at once.
    while (!QFile::exists(socketPath())) {
        if (deadline.hasExpired() || !isRunning())
            return false;
        QThread::msleep(20);
    }
    return true;
}

void PrivatePipeWireDaemon::kill()
{
    if (!isRunning())
        return;
    ::kill(pid_t(m_process.processId()), SIGCONT);
    m_process.kill();
    // Waiting first makes sure the old process is gone before its socket files are removed.
    m_process.waitForFinished();
    // A daemon that is killed leaves its socket behind; the next one binds it again.
    QFile::remove(socketPath());
    QFile::remove(socketPath() + QStringLiteral(".lock"));
}

// SIGSTOP suspends the daemon with its socket and connections still open, so clients see silence
// rather than a disconnect.
void PrivatePipeWireDaemon::freeze(bool frozen)
{
    if (isRunning())
        ::kill(pid_t(m_process.processId()), frozen ? SIGSTOP : SIGCONT);
}
