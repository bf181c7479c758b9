// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/// A PipeWire daemon of a test's own, with no session manager, in a runtime directory of its own:
/// only what a client's connection, streams and their nodes need.
class PrivatePipeWireDaemon final
{
public:
    PrivatePipeWireDaemon();
    /// Kills the daemon, stopped or not.
    ~PrivatePipeWireDaemon();
    PrivatePipeWireDaemon(const PrivatePipeWireDaemon &) = delete;
    PrivatePipeWireDaemon &operator=(const PrivatePipeWireDaemon &) = delete;

    /// Starts the daemon and waits for its socket; false when it did not come up.
    bool start();
    void kill();
    /// SIGSTOP or SIGCONT: a daemon that accepts connections and never answers.
    void freeze(bool frozen);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    /// The runtime directory, as XDG_RUNTIME_DIR for the daemon's clients.
    QString runtimeDirectory() const { return m_runtime.path(); }
    QString socketPath() const;
    /// The environment for a client process of this daemon.
    QProcessEnvironment clientEnvironment() const;

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
};
