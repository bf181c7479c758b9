// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControlsModel.h"

#include <QStringList>

/// A model of the camera's controls that holds what the test gives it and records what the view
/// asks of it ("set 0x00980900 128", "reset"). Writes change nothing by themselves: the test
/// answers them (or not) with the notices the real model sends.
class ScriptedCameraControlsModel final : public CameraControlsModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScriptedCameraControlsModel)

public:
    explicit ScriptedCameraControlsModel(QObject *parent = nullptr);
    ~ScriptedCameraControlsModel() override;

    Availability availability() const override { return m_availability; }
    QString cameraID() const override { return m_cameraID; }
    QList<CameraControl> controls() const override { return m_controls; }
    QString errorText() const override { return m_errorText; }
    bool canResetToDefaults() const override { return m_canReset; }

    void setValue(quint32 id, qint64 value) override;
    void resetToDefaults() override;

    /// Becomes ready with controls for cameraID, and announces it.
    void showControls(const QList<CameraControl> &controls, const QString &cameraID = QStringLiteral("camera"));
    /// Takes availability (with no controls unless ready) and announces it.
    void showAvailability(Availability availability, const QString &errorText = QString());
    /// Replaces the control of the same id, and announces it, as a change read back or made elsewhere.
    void changeControl(const CameraControl &control);
    void setError(const QString &errorText);
    void setCanResetToDefaults(bool canReset);

    /// Every call the view made, in order.
    QStringList calls;

private:
    Availability m_availability = Availability::noCamera;
    QString m_cameraID;
    QList<CameraControl> m_controls;
    QString m_errorText;
    bool m_canReset = false;
};
