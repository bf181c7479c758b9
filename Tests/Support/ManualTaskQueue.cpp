// SPDX-License-Identifier: MIT
#include "ManualTaskQueue.h"

#include <utility>

namespace {

thread_local int runningTaskDepth = 0;

} // namespace

ManualTaskQueue::~ManualTaskQueue()
{
    runAll();
}

void ManualTaskQueue::submit(Task task)
{
    m_tasks.push_back(std::move(task));
}

bool ManualTaskQueue::runNext()
{
    if (m_tasks.empty())
        return false;
    // Taken off the queue first: the task may submit more work.
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    ++runningTaskDepth;
    task();
    --runningTaskDepth;
    return true;
}

void ManualTaskQueue::runAll()
{
    while (runNext()) {
    }
}

bool ManualTaskQueue::isRunningTaskOnThisThread()
{
    return runningTaskDepth > 0;
}
