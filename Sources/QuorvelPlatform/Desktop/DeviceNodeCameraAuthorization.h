// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraAuthorizationPlatform.h"

#include <QString>

/// Camera permission for an application outside a sandbox: the camera is its device nodes.
/// Authorized when the user can open them (or there are none, so that discovery can say no camera
/// is connected); denied when nodes exist and none opens for reading and writing (the user is not
/// in the video group, say); restricted when the desktop's privacy policy turns cameras off
/// (GNOME's org.gnome.desktop.privacy disable-camera, read only where that schema is installed).
/// Nothing is ever undecided, so asking for access just reads the state again.
class DeviceNodeCameraAuthorization final : public CameraAuthorizationPlatform
{
public:
    /// Whether the user may open the node at path for reading and writing.
    using AccessCheck = std::function<bool(const QString &path)>;

    /// deviceDirectory holds the video4linux nodes; tests give their own, and an access check that
    /// does not depend on who runs them (root may open everything).
    explicit DeviceNodeCameraAuthorization(const QString &deviceDirectory = QStringLiteral("/dev"),
                                           AccessCheck canOpen = {});

    CameraAuthorizationStatus authorizationStatus() const override;
    /// Answers at once, on the calling thread.
    void requestAccess(std::function<void(bool granted)> granted) override;

    /// Whether the desktop's policy forbids cameras; false where the policy is unknown.
    static bool desktopDisablesCamera();

private:
    QString m_deviceDirectory;
    AccessCheck m_canOpen;
};
