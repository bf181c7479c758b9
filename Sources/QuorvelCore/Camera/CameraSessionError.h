// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/// What can go wrong while starting the camera, with the texts the user sees.
enum class CameraSessionError {
    permissionDenied,
    permissionRestricted,
    noCameraAvailable,
    deviceUnavailable,
    cannotCreateInput,
    cannotAddInput,
    configurationFailed,
};

/// The user-facing, translated description. Every case has one.
QString errorDescription(CameraSessionError error);
/// The case's own name, as the log shows it ("cannotAddInput").
QString caseName(CameraSessionError error);
