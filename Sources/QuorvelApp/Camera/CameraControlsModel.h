// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControl.h"

#include <QList>
#include <QObject>
#include <QString>

/// The controls of the camera in use, as the picture controls beside the preview show them and
/// change them. Confined to the GUI thread; every call returns at once, and the camera's answers
/// arrive later as the notices below.
class CameraControlsModel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraControlsModel)

public:
    enum class Availability {
        /// No camera is in use.
        noCamera,
        /// The controls of the camera in use are being read.
        loading,
        /// The camera reports no controls, or none that can be reached (a camera without a device
        /// node or PipeWire node to reach them through).
        noControls,
        /// controls() holds the camera's controls.
        ready,
        /// The controls could not be opened; errorText() says why and what to do.
        failed,
    };

    explicit CameraControlsModel(QObject *parent = nullptr) : QObject(parent) {}
    ~CameraControlsModel() override = default;

    virtual Availability availability() const = 0;
    /// The id of the camera whose controls these are, or empty.
    virtual QString cameraID() const = 0;
    /// The camera's controls in display order (CameraControlCatalog::inDisplayOrder), writable
    /// or not, as last read or written; empty unless ready.
    virtual QList<CameraControl> controls() const = 0;
    /// While failed, or after a write failed: a sentence that says what went wrong and what to do.
    virtual QString errorText() const = 0;

    /// The person set a control. Applied live: a control being dragged is written at most every
    /// few tens of milliseconds, and the last value is always written. The value the camera keeps
    /// is stored as the person's value for this camera.
    virtual void setValue(quint32 id, qint64 value) = 0;
    /// Puts every writable control back at the camera's default, auto modes first, and forgets
    /// the values stored for the camera.
    virtual void resetToDefaults() = 0;
    /// Whether any writable control holds another value than its default, or values are stored.
    virtual bool canResetToDefaults() const = 0;

Q_SIGNALS:
    /// availability(), cameraID() or the whole list changed (another camera, the controls read).
    void controlsChanged();
    /// One control changed: its value read back after a write, a change made by another
    /// application, or its flags (an auto mode switched makes its manual controls inactive).
    void controlChanged(const CameraControl &control);
    /// errorText() changed.
    void errorChanged();
};
