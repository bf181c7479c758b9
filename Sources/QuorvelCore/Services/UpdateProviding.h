// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

/// The answer of an update check.
class UpdateCheckResult final
{
public:
    enum class Kind { upToDate, updateAvailable, disabled, failed };

    static UpdateCheckResult upToDate() { return UpdateCheckResult(Kind::upToDate, {}); }
    static UpdateCheckResult updateAvailable(const QString &version) { return {Kind::updateAvailable, version}; }
    static UpdateCheckResult disabled() { return UpdateCheckResult(Kind::disabled, {}); }
    static UpdateCheckResult failed(const QString &message) { return {Kind::failed, message}; }

    Kind kind() const { return m_kind; }
    /// The version of updateAvailable, the message of failed; empty otherwise.
    const QString &payload() const { return m_payload; }

    friend bool operator==(const UpdateCheckResult &, const UpdateCheckResult &) = default;

private:
    UpdateCheckResult(Kind kind, const QString &payload) : m_kind(kind), m_payload(payload) {}

    Kind m_kind;
    QString m_payload;
};

/// Finds out whether a newer version exists.
class UpdateProviding
{
public:
    using Completion = std::function<void(const UpdateCheckResult &)>;

    UpdateProviding() = default;
    virtual ~UpdateProviding() = default;
    UpdateProviding(const UpdateProviding &) = delete;
    UpdateProviding &operator=(const UpdateProviding &) = delete;

    /// Calls completion once with the answer, on the thread that asked. It may be called before
    /// checkForUpdates returns.
    virtual void checkForUpdates(Completion completion) = 0;
};
