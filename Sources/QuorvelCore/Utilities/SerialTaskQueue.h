// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

/// Runs submitted tasks one at a time, in the order they were submitted, off the caller's thread.
class SerialTaskQueue
{
public:
    using Task = std::function<void()>;

    SerialTaskQueue() = default;
    /// Runs the tasks still queued, then returns: nothing is left running afterwards.
    virtual ~SerialTaskQueue() = default;
    SerialTaskQueue(const SerialTaskQueue &) = delete;
    SerialTaskQueue &operator=(const SerialTaskQueue &) = delete;

    /// Queues task after every task submitted before it. Never blocks.
    virtual void submit(Task task) = 0;
};
