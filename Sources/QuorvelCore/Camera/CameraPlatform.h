// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControlsPlatform.h"
#include "Camera/CameraDevice.h"
#include "Camera/CameraSession.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

/// The machine's cameras: discovery, the default camera, change notices, and the capture session.
/// Lives on the GUI thread, where its notices are emitted.
class CameraPlatform : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraPlatform)

public:
    explicit CameraPlatform(QObject *parent = nullptr) : QObject(parent) {}
    ~CameraPlatform() override = default;

    /// The cameras present now, in the platform's order, each once. Safe on any thread; it may wait
    /// for the platform's first listing, and is immediate afterwards.
    virtual QList<CameraDevice> discoverDevices() const = 0;
    /// Whether the platform's first listing is over, so that discoverDevices answers at once. Until
    /// then a camera that is present may be missing; a change notice follows the end of the listing.
    /// Never waits.
    virtual bool hasListedDevices() const = 0;
    /// Looks for cameras afresh, in the background, rather than trusting what the platform was told
    /// so far; a change notice follows any change it finds.
    virtual void rescanDevices() = 0;
    /// The camera to use when no other choice stands, or none. Safe on any thread.
    virtual std::optional<CameraDevice> defaultDevice() const = 0;

    /// Where the controls of the camera with this id are reached, in the order to try them (its
    /// V4L2 device node first, then its PipeWire node); empty for a camera that is not listed or
    /// whose controls cannot be reached. Safe on any thread; never waits.
    virtual QList<CameraControlsAddress> controlsAddresses(const QString &deviceID) const
    {
        Q_UNUSED(deviceID)
        return {};
    }

    /// A new capture session. The caller owns it; it must be destroyed before the platform.
    virtual std::unique_ptr<CameraSession> createSession() = 0;

Q_SIGNALS:
    /// A camera was connected or disconnected, or the list changed otherwise (a first listing
    /// ended, a look afresh found something): emitted on the GUI thread, on a later turn of the
    /// event loop than the change itself.
    void devicesChanged();
};
