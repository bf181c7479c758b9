// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraPlatform.h"

#include <QObject>

#include <memory>

class GStreamerDeviceRegistry;
class PipeWireDaemonWatch;

/// The machine's cameras through GStreamer: its device monitor for discovery and a pipeline for
/// the session.
class GStreamerCameraPlatform final : public CameraPlatform
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GStreamerCameraPlatform)

public:
    /// Create on the GUI thread: change notices are delivered to the thread the platform lives in.
    /// Starts looking for cameras at once, in the background.
    explicit GStreamerCameraPlatform(QObject *parent = nullptr);
    ~GStreamerCameraPlatform() override;

    QList<CameraDevice> discoverDevices() const override;
    bool hasListedDevices() const override;
    /// Every device provider is started again.
    void rescanDevices() override;
    /// The first camera found.
    std::optional<CameraDevice> defaultDevice() const override;
    std::unique_ptr<CameraSession> createSession() override;
    /// The camera's V4L2 node as the provider names it, then for a camera PipeWire reports its
    /// PipeWire node; from what has been listed so far.
    QList<CameraControlsAddress> controlsAddresses(const QString &deviceID) const override;

    /// Reaches PipeWire through fd, the camera portal's remote (a sandbox has no other way to it),
    /// from now on; -1 changes nothing. The platform then no longer follows the session's daemon.
    void usePipeWireRemote(int fd);

private:
    std::unique_ptr<GStreamerDeviceRegistry> m_registry;
    /// Where GStreamer reaches PipeWire: its provider tells neither that the daemon went nor that it
    /// came back, so the platform follows the daemon itself.
    std::unique_ptr<PipeWireDaemonWatch> m_pipeWireWatch;
};
