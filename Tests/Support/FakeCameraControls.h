// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControlsPlatform.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class FakeCameraControls;

/// Cameras with scripted controls, as a unit test needs them: each camera keeps its values across
/// opens, as a real one does until it is unplugged, and records every write in order.
///
/// Like a camera, a write is clamped to the range and snapped to the step, a menu value outside
/// the menu and a write to a read-only or grabbed control fail, and switching an auto mode marks
/// the manual controls under it inactive or active. For one thread: the test's.
class FakeCameraControlsPlatform final : public CameraControlsPlatform
{
public:
    FakeCameraControlsPlatform();
    ~FakeCameraControlsPlatform() override;

    std::variant<std::unique_ptr<CameraControls>, CameraControlError>
    open(const CameraControlsAddress &address) override;

    /// Plugs in a camera at node with these controls (described through the catalog, inactive flags
    /// set from their auto modes), replacing what was there: a replug brings back the defaults
    /// the test passes.
    void addCamera(const QString &node, const QList<CameraControl> &controls);
    /// Unplugs the camera: its open controls report disconnected and fail from then on.
    void removeCamera(const QString &node);
    /// The next open of node fails with error.
    void failNextOpen(const QString &node, const CameraControlError &error);

    /// Another process sets a control, as a meeting app's reset does: the value is kept as the
    /// camera would keep it and every open controls object of the camera announces it.
    void changeElsewhere(const QString &node, quint32 id, qint64 value);
    /// The control as the camera holds it now.
    CameraControl control(const QString &node, quint32 id) const;
    /// Every write through an opened controls object, as "key=value" in order, since addCamera.
    QStringList writes(const QString &node) const;
    /// How many opened controls objects of the camera are alive.
    int openCount(const QString &node) const;

    /// A control as a camera reports it; the catalog fills in key and auto mode.
    static CameraControl makeControl(quint32 id, CameraControlType type, qint64 minimum, qint64 maximum, qint64 step,
                                     qint64 defaultValue, CameraControl::Flags flags = {});

private:
    friend class FakeCameraControls;
    struct Camera {
        QList<CameraControl> controls;
        QStringList writes;
        QList<QPointer<FakeCameraControls>> opened;
        bool present = true;
    };
    CameraControlWriteResult write(Camera &camera, quint32 id, qint64 value);

    QHash<QString, std::shared_ptr<Camera>> m_cameras;
    QHash<QString, CameraControlError> m_openFailures;
};
