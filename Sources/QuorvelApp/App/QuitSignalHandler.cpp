// SPDX-License-Identifier: MIT
#include "App/QuitSignalHandler.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};

/// The signals that end the process as a person or the system asks it to: kill's default, Ctrl+C,
/// the terminal or session going away, and Ctrl+\. Each default action would skip the quit sequence.
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

/// Whether the process was started with signalNumber ignored: "nohup quorvel" asks to outlive its
/// terminal, and is taken at its word.
bool ignoredFromTheStart(int signalNumber)
{
    struct sigaction current {
    };
    return signalNumber == SIGHUP && sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void onSignal(int signalNumber)
{
    // Only async-signal-safe work here: one write, errors ignored (a full socket already has news).
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

} // namespace

QuitSignalHandler::QuitSignalHandler(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalHandler::onSocketReadable);
    for (const int signalNumber : quitSignals) {
        if (ignoredFromTheStart(signalNumber))
            continue;
        setHandler(signalNumber, &onSignal);
        m_handledSignals.append(signalNumber);
    }
}

QuitSignalHandler::~QuitSignalHandler()
{
    if (!m_notifier)
        return;
    for (const int signalNumber : std::as_const(m_handledSignals))
        setHandler(signalNumber, SIG_DFL);
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void QuitSignalHandler::onSocketReadable()
{
    unsigned char byte = 0;
    while (::read(signalSockets[1], &byte, 1) == 1)
        Q_EMIT quitRequested(byte);
}
