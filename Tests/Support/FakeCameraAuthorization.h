// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraAuthorizing.h"

/// Camera permission as the test scripts it. A request is held until the test answers it, on the
/// test's thread or on a thread of its own, as a platform's consent prompt would.
class FakeCameraAuthorization final : public CameraAuthorizing
{
public:
    FakeCameraAuthorization() = default;

    CameraPermissionState currentState() const override { return m_state; }
    void requestAccess(Completion completion) override;

    void setState(CameraPermissionState state) { m_state = state; }
    int requestCount() const { return m_requestCount; }
    bool hasPendingRequest() const { return static_cast<bool>(m_pending); }

    /// Makes state the current permission, as the user's answer does, then completes the pending
    /// request with it on the calling thread. False when no request was pending.
    bool answer(CameraPermissionState state);
    /// As answer(), but completes from a new thread, which has ended when this returns.
    bool answerFromThread(CameraPermissionState state);

private:
    Completion takePending(CameraPermissionState state);

    CameraPermissionState m_state = CameraPermissionState::authorized;
    Completion m_pending;
    int m_requestCount = 0;
};
