// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraPermissionState.h"

#include <functional>

/// The platform's camera authorization, as the authorization service needs it.
class CameraAuthorizationPlatform
{
public:
    CameraAuthorizationPlatform() = default;
    virtual ~CameraAuthorizationPlatform() = default;
    CameraAuthorizationPlatform(const CameraAuthorizationPlatform &) = delete;
    CameraAuthorizationPlatform &operator=(const CameraAuthorizationPlatform &) = delete;

    /// The camera authorization status at once.
    virtual CameraAuthorizationStatus authorizationStatus() const = 0;
    /// Requests access and calls granted once, on any thread, with whether access was granted.
    virtual void requestAccess(std::function<void(bool granted)> granted) = 0;
};
