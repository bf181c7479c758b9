// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

/// Follows the session's PipeWire daemon from a connection of its own: says when the connection
/// breaks (the daemon quit or was restarted), and when a daemon answers again after one was missing,
/// so that what PipeWire served can be forgotten with it and looked for anew.
///
/// After a loss it tries again for a while, less and less often; without a daemon it waits for the
/// daemon's socket to appear, which costs no wakeups. A daemon that accepts the connection but
/// never answers (stopped) is neither lost nor back.
class PipeWireDaemonWatch final
{
public:
    struct Handlers {
        /// The connection to a daemon that answered broke.
        std::function<void()> lost;
        /// A daemon answers after none did (since the watch began, or since it was lost).
        std::function<void()> back;
    };

    /// The handlers are called on the watch's own thread.
    explicit PipeWireDaemonWatch(Handlers handlers);
    /// Never waits on the daemon.
    ~PipeWireDaemonWatch();
    PipeWireDaemonWatch(const PipeWireDaemonWatch &) = delete;
    PipeWireDaemonWatch &operator=(const PipeWireDaemonWatch &) = delete;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
