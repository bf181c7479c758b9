// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraPlatform.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

/// Cameras and a capture session as the test scripts them, recording every session call in order.
///
/// The session (FakeCameraSession, handed out by createSession) opens no camera: it keeps its
/// attached inputs, preset and running flag where the platform can show them. Like a real one it
/// stays running across a reconfiguration that leaves it an input, and stops without one. The
/// readings describe the most recent session. Safe to drive from the test thread while a session
/// queue's worker thread calls in.
class FakeCameraPlatform final : public CameraPlatform
{
    Q_OBJECT

public:
    FakeCameraPlatform();
    ~FakeCameraPlatform() override;

    QList<CameraDevice> discoverDevices() const override;
    /// True unless setListing was called, until finishListing.
    bool hasListedDevices() const override;
    /// Logged as "rescan"; changes nothing by itself.
    void rescanDevices() override;
    std::optional<CameraDevice> defaultDevice() const override;
    /// What setControlsAddresses gave the camera, while it is listed.
    QList<CameraControlsAddress> controlsAddresses(const QString &deviceID) const override;
    std::unique_ptr<CameraSession> createSession() override;

    /// Replaces the cameras without a change notice, as if they had changed behind the
    /// application's back. A session streaming from a camera that is gone stops.
    void setDevices(const QList<CameraDevice> &devices);
    /// Connects a camera, then notifies on a later turn of the event loop, as the platform does.
    void addDevice(const CameraDevice &device);
    /// Disconnects a camera, then notifies on a later turn of the event loop. A session streaming
    /// from it stops, but keeps the input attached and reports the loss only through
    /// emitRuntimeError.
    void removeDevice(const QString &deviceID);
    /// The platform is still on its first look for cameras, as at its start.
    void setListing();
    /// Ends the first look with these cameras, then notifies on a later turn of the event loop.
    void finishListing(const QList<CameraDevice> &devices);
    /// What defaultDevice answers; none until set.
    void setDefaultDevice(const std::optional<CameraDevice> &device);
    /// The presets the camera can give; every preset unless set.
    void setSupportedPresets(const QString &deviceID, const QList<CameraPreset> &presets);
    /// Where the camera's controls are reached; none unless set.
    void setControlsAddresses(const QString &deviceID, const QList<CameraControlsAddress> &addresses);

    /// createInput for the camera fails with the platform's errorText and the cause it made out.
    void failCreateInput(const QString &deviceID, const QString &errorText,
                         CameraFailureCause cause = CameraFailureCause::unknown);
    /// The session refuses the camera's input.
    void failAddInput(const QString &deviceID);
    /// startRunning fails with errorText and cause while the camera's input is attached.
    void failStartRunning(const QString &deviceID, const QString &errorText,
                          CameraFailureCause cause = CameraFailureCause::unknown);
    void clearFailures();
    /// The session stops on its own, if deviceID is attached, and reports it on a later turn of the
    /// event loop to the session's error handler, whichever camera deviceID names.
    void emitRuntimeError(const QString &deviceID, const QString &message,
                          CameraFailureCause cause = CameraFailureCause::unknown);

    /// Decides, for each session call, whether it was made where session work belongs (inside a
    /// queue task, off the GUI thread); the calls for which it said no are callsOffSessionQueue().
    void setSessionWorkCheck(std::function<bool()> isSessionWork);

    /// Calls in order: "discover", "default", "createInput A", "begin", "canSetPreset low",
    /// "setPreset medium", "removeInput A", "addInput B", "commit", "start", "stop". canAddInput and
    /// isRunning are asked too often to be worth listing.
    QStringList log() const;
    QStringList takeLog();
    QStringList callsOffSessionQueue() const;

    bool isRunning() const;
    /// The camera of the first attached input.
    std::optional<QString> attachedDeviceID() const;
    int attachedInputCount() const;
    std::optional<CameraPreset> preset() const;
    /// Inputs that still exist, attached or held by anyone: an input is an open camera.
    int openInputCount() const;
    int liveSessionCount() const;
    /// Whether anyone listens to the change notices.
    bool hasDeviceChangeHandler() const;

    /// The state the platform shares with the sessions and inputs it hands out, which may outlive it.
    struct Shared;

private:
    void notifyDeviceChange();

    std::shared_ptr<Shared> m_shared;
};
