// SPDX-License-Identifier: MIT
#include "ScriptedCameraControlsModel.h"

ScriptedCameraControlsModel::ScriptedCameraControlsModel(QObject *parent) : CameraControlsModel(parent) {}

ScriptedCameraControlsModel::~ScriptedCameraControlsModel() = default;

void ScriptedCameraControlsModel::setValue(quint32 id, qint64 value)
{
    // The id is padded to eight lowercase hex digits, so id 0x1a with value 5 is recorded as "set
    // 0x0000001a 5", and tests must compare against that exact text.
    calls.append(QStringLiteral("set 0x%1 %2").arg(id, 8, 16, QLatin1Char('0')).arg(value));
}

void ScriptedCameraControlsModel::resetToDefaults()
{
    calls.append(QStringLiteral("reset"));
}

void ScriptedCameraControlsModel::showControls(const QList<CameraControl> &controls, const QString &cameraID)
{
    m_availability = Availability::ready;
    m_cameraID = cameraID;
    m_controls = controls;
    Q_EMIT controlsChanged();
}

void ScriptedCameraControlsModel::showAvailability(Availability availability, const QString &errorText)
{
    m_availability = availability;
    // Going to ready keeps the controls already held; any other availability empties the list
    // before listeners are told.
    if (availability != Availability::ready)
        m_controls.clear();
    m_cameraID = availability == Availability::noCamera ? QString() : QStringLiteral("camera");
    // Compared before the assignment, so errorChanged goes out only for a different text, while
    // controlsChanged goes out on each call.
    const bool errorChanges = m_errorText != errorText;
    m_errorText = errorText;
    Q_EMIT controlsChanged();
    if (errorChanges)
        Q_EMIT errorChanged();
}

void ScriptedCameraControlsModel::changeControl(const CameraControl &control)
{
    // An id that is not in the list changes nothing here, yet controlChanged is still sent with
    // that control.
    for (CameraControl &each : m_controls) {
        if (each.id == control.id)
            each = control;
    }
    Q_EMIT controlChanged(control);
}

void ScriptedCameraControlsModel::setError(const QString &errorText)
{
    m_errorText = errorText;
    Q_EMIT errorChanged();
}

void ScriptedCameraControlsModel::setCanResetToDefaults(bool canReset)
{
    m_canReset = canReset;
    Q_EMIT controlsChanged();
}
