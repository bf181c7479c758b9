// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraPermissionState.h"
#include "Settings/SettingsForm.h"

class DesktopWorkspace;
class QLabel;
struct AppEnvironment;

/// The "Privacy" page: the camera permission as last read, what the preview does with camera
/// frames, and ways to the desktop's privacy settings and to the privacy policy.
class PrivacySettingsView final : public SettingsFormPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrivacySettingsView)

public:
    /// Builds the page and reads the camera permission once; only "Refresh Status" reads it again.
    explicit PrivacySettingsView(AppEnvironment &environment, QWidget *parent = nullptr);
    ~PrivacySettingsView() override;

    /// The permission the page shows.
    CameraPermissionState permissionState() const { return m_permissionState; }

    /// Hands address to workspace when it is an http or https address with a host; anything else
    /// (the placeholder, other schemes, text that is not an address) opens nothing. True when it
    /// was handed over.
    static bool openPrivacyPolicy(DesktopWorkspace &workspace, const QString &address);

private:
    void refreshPermission();

    AppEnvironment &m_environment;
    CameraPermissionState m_permissionState;
    QLabel *m_permissionValue;
    QLabel *m_noSystemSettings;
    QWidget *m_noSystemSettingsRow;
};
