// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>
#include <thread>

/// Runs last steps when the process ends through exit() while the guard lives, which skips the
/// quit sequence: Qt's xcb layer calls exit(1) on the GUI thread when the X server goes away.
///
/// The steps run from an exit handler, at most once, and only when exit() was called on the thread
/// that made the guard. Calling exit() again from there is undefined, so they must not reach the
/// window system (Qt's xcb code ends the process that way), nor run the event loop. Only one guard
/// lives at a time.
class UnexpectedExitGuard final
{
    Q_DISABLE_COPY_MOVE(UnexpectedExitGuard)

public:
    explicit UnexpectedExitGuard(std::function<void()> lastSteps);
    ~UnexpectedExitGuard();

private:
    static void runArmedGuard();

    std::function<void()> m_lastSteps;
    std::thread::id m_thread;
};
