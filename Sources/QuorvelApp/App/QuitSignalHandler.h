// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

/// Turns SIGTERM, SIGINT, SIGHUP and SIGQUIT into an ordinary quit, so that the quit sequence runs:
/// the panel's size is saved and the camera stops. A SIGHUP ignored from the start (nohup) stays
/// ignored. The signal handler only writes a byte to a socket; the quit happens on the GUI thread
/// when the socket is read.
class QuitSignalHandler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitSignalHandler)

public:
    explicit QuitSignalHandler(QObject *parent = nullptr);
    ~QuitSignalHandler() override;

Q_SIGNALS:
    /// A quit signal arrived; emitted on the GUI thread.
    void quitRequested(int signalNumber);

private:
    void onSocketReadable();

    QSocketNotifier *m_notifier = nullptr;
    /// The signals given to this handler, and given back to their default action when it goes.
    QList<int> m_handledSignals;
};
