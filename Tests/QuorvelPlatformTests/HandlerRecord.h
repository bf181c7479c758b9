// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <functional>

/// Counts a shortcut handler's calls and whether they all ran on the GUI thread.
struct HandlerRecord {
    std::function<void()> handler()
    {
        return [this] {
            ++calls;
            onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }

    int calls = 0;
    bool onGuiThread = true;
};
