// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/SerialTaskQueue.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/// A serial queue on one worker thread of its own. Destroying it runs what is still queued and
/// joins the thread.
class WorkerThreadTaskQueue final : public SerialTaskQueue
{
public:
    /// label names the thread, for debuggers and the process listing (cut to 15 bytes there).
    explicit WorkerThreadTaskQueue(const QString &label);
    ~WorkerThreadTaskQueue() override;

    void submit(Task task) override;

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    QString m_label;
    std::thread m_thread;
};
