// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsForm.h"

class QCheckBox;
class ElidingComboBox;
class QComboBox;
class QPushButton;
struct AppEnvironment;

/// The "Camera" page: which camera to open by default and how the preview is shaped. Its rows read
/// and write the settings directly and follow the camera manager's list of cameras.
class CameraSettingsView final : public SettingsFormPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraSettingsView)

public:
    /// Builds the page over environment's settings and camera manager, which must outlive it.
    explicit CameraSettingsView(AppEnvironment &environment, QWidget *parent = nullptr);
    ~CameraSettingsView() override;

private:
    void refreshCameraPicker();
    void refreshFromSettings();
    void onCameraChosen(int index);

    AppEnvironment &m_environment;
    ElidingComboBox *m_cameraPicker;
    QCheckBox *m_mirrorSwitch;
    QComboBox *m_aspectRatioPicker;
    QComboBox *m_qualityPicker;
    QCheckBox *m_cameraNameSwitch;
    QCheckBox *m_framingGuidesSwitch;
    QCheckBox *m_lightingHintsSwitch;
    QCheckBox *m_keepCameraControlsSwitch;
    QPushButton *m_refreshButton;
};
