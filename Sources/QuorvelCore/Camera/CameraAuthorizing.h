// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraPermissionState.h"

#include <functional>

/// Reads and requests the user's permission to use the camera.
class CameraAuthorizing
{
public:
    using Completion = std::function<void(CameraPermissionState)>;

    CameraAuthorizing() = default;
    virtual ~CameraAuthorizing() = default;
    CameraAuthorizing(const CameraAuthorizing &) = delete;
    CameraAuthorizing &operator=(const CameraAuthorizing &) = delete;

    /// The permission as it stands now. Does not block for long.
    virtual CameraPermissionState currentState() const = 0;
    /// Asks for access, where the platform may show its consent prompt, and calls completion exactly
    /// once with the outcome, on a thread of the platform's choosing.
    virtual void requestAccess(Completion completion) = 0;
};
