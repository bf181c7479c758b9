// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/StringEnum.h"

/// The user's camera authorization.
enum class CameraPermissionState { authorized, notDetermined, denied, restricted };

template <>
struct StringEnumTraits<CameraPermissionState> {
    static constexpr const char *context = "CameraPermissionState";
    static constexpr std::array<StringEnumCase<CameraPermissionState>, 4> cases{{
        {CameraPermissionState::authorized, "authorized", QT_TRANSLATE_NOOP("CameraPermissionState", "Allowed")},
        {CameraPermissionState::notDetermined, "notDetermined",
         QT_TRANSLATE_NOOP("CameraPermissionState", "Not Requested")},
        {CameraPermissionState::denied, "denied", QT_TRANSLATE_NOOP("CameraPermissionState", "Denied")},
        {CameraPermissionState::restricted, "restricted", QT_TRANSLATE_NOOP("CameraPermissionState", "Restricted")},
    }};
};

/// The authorization status a platform backend reports, numbered as the backends number it.
enum class CameraAuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

/// Maps a platform status to a permission state; a value the table does not know is restricted,
/// never notDetermined, so an unknown answer never looks like an invitation to ask.
constexpr CameraPermissionState permissionState(CameraAuthorizationStatus status)
{
    switch (status) {
    case CameraAuthorizationStatus::notDetermined:
        return CameraPermissionState::notDetermined;
    case CameraAuthorizationStatus::denied:
        return CameraPermissionState::denied;
    case CameraAuthorizationStatus::authorized:
        return CameraPermissionState::authorized;
    case CameraAuthorizationStatus::restricted:
        break;
    }
    return CameraPermissionState::restricted;
}
