// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraDevice.h"
#include "Camera/CameraPreset.h"
#include "Camera/CameraSessionError.h"
#include "Camera/VideoFrame.h"

#include <QString>

#include <functional>
#include <memory>

/// A camera opened for capture, ready to be attached to a session.
class CameraInput
{
public:
    CameraInput() = default;
    virtual ~CameraInput() = default;
    CameraInput(const CameraInput &) = delete;
    CameraInput &operator=(const CameraInput &) = delete;

    /// The unique id of the camera this input captures from.
    virtual QString deviceID() const = 0;
};

/// The one capture session: a camera input, a preset, and the frames it produces.
///
/// Configuration and the running state belong to one thread at a time, the camera manager's session
/// queue: createInput, the configuration calls, and start and stop may block (a camera opening, a
/// pipeline changing state) and are never called on the GUI thread. Only the frame sink, the frame
/// size hint and the error handler may be set from any thread.
class CameraSession
{
public:
    using RuntimeErrorHandler = std::function<void(const QString &deviceID, const CameraFailure &failure)>;

    CameraSession() = default;
    virtual ~CameraSession() = default;
    CameraSession(const CameraSession &) = delete;
    CameraSession &operator=(const CameraSession &) = delete;

    /// Opens the camera. On failure returns null and puts the cause and the platform's error text in
    /// failure.
    virtual std::shared_ptr<CameraInput> createInput(const CameraDevice &device, CameraFailure *failure) = 0;

    /// Changes between begin and commit apply together, when committing. A running session that is
    /// reconfigured runs again after the commit when it can.
    virtual void beginConfiguration() = 0;
    virtual void commitConfiguration() = 0;

    /// Whether the camera of input offers a mode in the preset's class.
    virtual bool canSetPreset(CameraPreset preset, const CameraInput &input) const = 0;
    virtual void setPreset(CameraPreset preset) = 0;

    virtual bool canAddInput(const CameraInput &input) const = 0;
    virtual void addInput(const std::shared_ptr<CameraInput> &input) = 0;
    /// Detaches input; an input that is not attached is left alone.
    virtual void removeInput(const CameraInput &input) = 0;

    /// Whether frames flow. Like the configuration calls, read only on the session queue.
    virtual bool isRunning() const = 0;
    /// Starts the frames flowing. On failure (the camera busy with another application, say) the
    /// session is not running and failure holds the cause and the platform's error text.
    virtual bool startRunning(CameraFailure *failure) = 0;
    virtual void stopRunning() = 0;

    /// Where frames go, from a streaming thread; null detaches. Only the latest sink receives frames.
    /// The session holds the sink weakly, so a sink that is destroyed simply stops receiving.
    virtual void setFrameSink(const std::weak_ptr<VideoFrameSink> &sink) = 0;
    /// The size in pixels the frames will be shown at, so that the session can scale them early and
    /// cheaply; an empty size asks for the camera's own size.
    virtual void setPreferredFrameSize(int width, int height) = 0;

    /// Called on the GUI thread when a running session stops on its own: the camera was unplugged,
    /// or the stream failed, with the cause as far as it is known. Set once, on the GUI thread, before
    /// the session is used.
    virtual void setRuntimeErrorHandler(RuntimeErrorHandler handler) = 0;
};
