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

/// Why a camera could not be opened or stopped streaming, as far as the platform can tell.
enum class CameraFailureCause {
    /// Nothing more is known than that it failed.
    unknown,
    /// Another application holds the camera.
    inUse,
    /// The camera is no longer connected.
    disconnected,
    /// The camera offers no picture format that can be shown.
    noUsableFormat,
    /// The system does not let this user open the camera (device permissions, a policy).
    accessDenied,
};

/// A camera's failure as the platform reports it: the cause it could make out, and its own words,
/// which are for the log.
struct CameraFailure {
    CameraFailureCause cause = CameraFailureCause::unknown;
    QString detail;

    friend bool operator==(const CameraFailure &, const CameraFailure &) = default;
};

/// What the person sees about cause and what they can do about it, translated: the secondary text of
/// the error view. A general line for unknown.
QString failureAdvice(CameraFailureCause cause);
/// The cause's own name, as the log shows it ("inUse").
QString caseName(CameraFailureCause cause);
