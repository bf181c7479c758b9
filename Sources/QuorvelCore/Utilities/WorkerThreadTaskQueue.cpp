// SPDX-License-Identifier: MIT
#include "Utilities/WorkerThreadTaskQueue.h"

#include <pthread.h>

// Hands tasks from submitting threads to one worker through a deque guarded by m_mutex, with
// m_wakeUp signalling each change. The thread starts in the initializer list, so m_thread stays
// the last member: run() uses all the others.
WorkerThreadTaskQueue::WorkerThreadTaskQueue(const QString &label) : m_label(label), m_thread([this] { run(); }) {}

WorkerThreadTaskQueue::~WorkerThreadTaskQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wakeUp.notify_one();
    m_thread.join();
}

void WorkerThreadTaskQueue::submit(Task task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wakeUp.notify_one();
}

void WorkerThreadTaskQueue::run()
{
    // The kernel keeps 15 bytes of a thread name; the end of the label tells the queues apart.
    const QByteArray name = m_label.toUtf8().right(15);
    pthread_setname_np(pthread_self(), name.constData());

    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            // The predicate is checked before sleeping, so a notification sent while a task was
            // running is not lost.
            m_wakeUp.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Run with the mutex released, so a task may itself call submit().
        task();
    }
}
