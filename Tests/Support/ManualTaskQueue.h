// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/SerialTaskQueue.h"

#include <deque>

/// A serial queue that runs nothing until the test says so, on the test's own thread, so that a
/// test can stop between a piece of work being submitted and it running. Used from one thread.
class ManualTaskQueue final : public SerialTaskQueue
{
public:
    ManualTaskQueue() = default;
    /// Runs what is left, as every queue does when it goes away.
    ~ManualTaskQueue() override;

    void submit(Task task) override;

    int pendingCount() const { return static_cast<int>(m_tasks.size()); }
    /// Runs the oldest task; false when there was none.
    bool runNext();
    /// Runs tasks until none is left, including those submitted meanwhile.
    void runAll();

    /// Whether the calling thread is inside a task of some ManualTaskQueue: what a fake checks to
    /// tell queue work from calls made directly on the GUI thread.
    static bool isRunningTaskOnThisThread();

private:
    std::deque<Task> m_tasks;
};
