// SPDX-License-Identifier: MIT
#include "Camera/CameraAuthorizationService.h"

#include "Camera/CameraAuthorizationPlatform.h"

#include <atomic>
#include <memory>

CameraAuthorizationService::CameraAuthorizationService(CameraAuthorizationPlatform &platform) : m_platform(platform) {}

CameraPermissionState CameraAuthorizationService::currentState() const
{
    return permissionState(m_platform.authorizationStatus());
}

void CameraAuthorizationService::requestAccess(Completion completion)
{
    // The platform promises one answer; the flag makes that hold even for a backend that calls twice.
    auto answered = std::make_shared<std::atomic_bool>(false);
    // The answer may come after this service is gone (a caller may make one just for the request),
    // so the callback holds only the platform, which outlives every request made through it.
    CameraAuthorizationPlatform &platform = m_platform;
    platform.requestAccess([&platform, answered, completion = std::move(completion)](bool granted) {
        if (answered->exchange(true))
            return;
        const CameraPermissionState readBack = permissionState(platform.authorizationStatus());
        if (completion)
            completion(granted ? CameraPermissionState::authorized : readBack);
    });
}
