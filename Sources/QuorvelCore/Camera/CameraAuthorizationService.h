// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraAuthorizing.h"

class CameraAuthorizationPlatform;

/// The permission rules over a platform backend: statuses mapped to states, and a granted answer
/// trusted even when the status read right after it still lags behind.
class CameraAuthorizationService final : public CameraAuthorizing
{
public:
    /// platform must outlive the service and every request made through it.
    explicit CameraAuthorizationService(CameraAuthorizationPlatform &platform);

    CameraPermissionState currentState() const override;
    void requestAccess(Completion completion) override;

private:
    CameraAuthorizationPlatform &m_platform;
};
