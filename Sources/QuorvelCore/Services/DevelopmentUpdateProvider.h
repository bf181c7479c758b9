// SPDX-License-Identifier: MIT
#pragma once

#include "Services/UpdateProviding.h"

/// The provider of builds without an update framework: answers disabled at once.
class DevelopmentUpdateProvider final : public UpdateProviding
{
public:
    DevelopmentUpdateProvider() = default;

    void checkForUpdates(Completion completion) override;
};
