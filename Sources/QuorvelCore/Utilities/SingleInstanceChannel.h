// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

/// One instance per user session: the first launch claims the session's name, later launches hand
/// it their request and exit. A request carries the window activation token that the later
/// launch's launcher gave it, if any, so that the instance can bring its window forward with it.
class SingleInstanceChannel
{
public:
    enum class Request { showPreview, togglePreview };
    enum class Claim {
        /// This process is the session's instance; later launches' requests reach the handler.
        claimed,
        /// Another instance holds the name.
        alreadyRunning,
        /// There is no session bus (or it refused): this process runs on its own.
        unavailable,
    };

    SingleInstanceChannel() = default;
    virtual ~SingleInstanceChannel() = default;
    SingleInstanceChannel(const SingleInstanceChannel &) = delete;
    SingleInstanceChannel &operator=(const SingleInstanceChannel &) = delete;

    /// Tries to become the session's instance. handler is called on the GUI thread for each request
    /// of a later launch, with its activation token (empty when it had none).
    virtual Claim claim(std::function<void(Request, const QString &activationToken)> handler) = 0;
    /// Hands request to the running instance; false when none took it.
    virtual bool send(Request request, const QString &activationToken = QString()) = 0;
};
