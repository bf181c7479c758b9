// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/StringEnum.h"

/// Whether the application starts when the user logs in.
enum class LaunchAtLoginState { enabled, disabled, requiresApproval, unavailable, failed };

template <>
struct StringEnumTraits<LaunchAtLoginState> {
    static constexpr const char *context = "LaunchAtLoginState";
    static constexpr std::array<StringEnumCase<LaunchAtLoginState>, 5> cases{{
        {LaunchAtLoginState::enabled, "enabled", QT_TRANSLATE_NOOP("LaunchAtLoginState", "Enabled")},
        {LaunchAtLoginState::disabled, "disabled", QT_TRANSLATE_NOOP("LaunchAtLoginState", "Disabled")},
        {LaunchAtLoginState::requiresApproval, "requiresApproval",
         QT_TRANSLATE_NOOP("LaunchAtLoginState", "Requires Approval")},
        {LaunchAtLoginState::unavailable, "unavailable", QT_TRANSLATE_NOOP("LaunchAtLoginState", "Unavailable")},
        {LaunchAtLoginState::failed, "failed", QT_TRANSLATE_NOOP("LaunchAtLoginState", "Failed")},
    }};
};

/// What the platform's login-item service reports for the application.
enum class LoginItemStatus : int { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

/// The state a platform status stands for; not found, and any status this table does not know, is
/// unavailable.
constexpr LaunchAtLoginState map(LoginItemStatus status)
{
    switch (status) {
    case LoginItemStatus::notRegistered:
        return LaunchAtLoginState::disabled;
    case LoginItemStatus::enabled:
        return LaunchAtLoginState::enabled;
    case LoginItemStatus::requiresApproval:
        return LaunchAtLoginState::requiresApproval;
    case LoginItemStatus::notFound:
        break;
    }
    return LaunchAtLoginState::unavailable;
}
