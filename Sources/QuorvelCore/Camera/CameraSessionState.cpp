// SPDX-License-Identifier: MIT
#include "Camera/CameraSessionState.h"

// Builds the failed state together with its message, and decides which kinds count as active.
CameraSessionState CameraSessionState::failed(const QString &message)
{
    CameraSessionState state(Kind::failed);
    state.m_message = message;
    return state;
}

bool CameraSessionState::isActive() const
{
    switch (m_kind) {
    case Kind::starting:
    case Kind::running:
    case Kind::switchingDevice:
        return true;
    // Asking for permission, discovering devices and stopping count as inactive too.
    default:
        return false;
    }
}
