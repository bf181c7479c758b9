// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControl.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

/// Where a camera's controls are reached: the V4L2 device node the platform names for the camera
/// (its device.path / api.v4l2.path), or the PipeWire node of a camera that reaches us only
/// through PipeWire.
struct CameraControlsAddress final {
    enum class Kind { v4l2Node, pipeWireNode };
    Kind kind = Kind::v4l2Node;
    /// A node path ("/dev/video2") or a PipeWire node name or serial.
    QString node;

    friend bool operator==(const CameraControlsAddress &, const CameraControlsAddress &) = default;
};

/// Why a control could not be read or written.
struct CameraControlError final {
    enum class Code {
        /// The camera has no such control.
        unknownControl,
        /// Read-only, or a button written with a value.
        notWritable,
        /// Taken by a stream (another application's) until it stops.
        busy,
        /// The camera is gone.
        disconnected,
        failed,
    };
    Code code = Code::failed;
    /// The platform's own words (an errno text), for the log.
    QString detail;

    friend bool operator==(const CameraControlError &, const CameraControlError &) = default;
};

/// The value the camera kept (drivers clamp and round), or why it kept none.
using CameraControlWriteResult = std::variant<qint64, CameraControlError>;

/// The open controls of one camera. Holding it keeps the device open without streaming, so the
/// camera light stays off.
///
/// The calls wait for the camera (a USB round trip each): make them on the camera's worker queue,
/// never on the GUI thread. The notice is emitted on the thread the object lives on.
class CameraControls : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraControls)

public:
    explicit CameraControls(QObject *parent = nullptr) : QObject(parent) {}
    ~CameraControls() override = default;

    /// Every control the camera reports, described (key and auto mode filled in), with its value
    /// and flags now, in the camera's order. Empty for a camera without controls.
    virtual QList<CameraControl> controls() = 0;
    /// Writes one control; a button is pressed whatever the value. Answers the value the camera
    /// kept, read back.
    virtual CameraControlWriteResult setValue(quint32 id, qint64 value) = 0;

Q_SIGNALS:
    /// Another process changed a control's value (a control event that this object's own writes
    /// do not raise); control is the control as it stands after the change.
    void changedElsewhere(const CameraControl &control);
    /// The camera went away; every later call fails with disconnected.
    void disconnected();
};

/// Opens the controls of cameras.
class CameraControlsPlatform
{
public:
    CameraControlsPlatform() = default;
    virtual ~CameraControlsPlatform() = default;
    CameraControlsPlatform(const CameraControlsPlatform &) = delete;
    CameraControlsPlatform &operator=(const CameraControlsPlatform &) = delete;

    /// The controls of the camera at address, with control events subscribed, or the reason it
    /// cannot be opened. Waits for the device: call on the camera's worker queue.
    virtual std::variant<std::unique_ptr<CameraControls>, CameraControlError>
    open(const CameraControlsAddress &address) = 0;
};
