// SPDX-License-Identifier: MIT
#pragma once

#include "Services/LaunchAtLoginState.h"

/// The desktop's record of the applications started at login, for this application. It is the
/// truth about launching at login; the application keeps no copy of its own.
class LoginItemService
{
public:
    LoginItemService() = default;
    virtual ~LoginItemService() = default;
    LoginItemService(const LoginItemService &) = delete;
    LoginItemService &operator=(const LoginItemService &) = delete;

    /// What the desktop has on record now.
    virtual LoginItemStatus status() const = 0;
    /// Has the application started at login. False when that could not be recorded.
    virtual bool registerItem() = 0;
    /// Stops the application starting at login. False when that could not be recorded.
    virtual bool unregisterItem() = 0;
};
