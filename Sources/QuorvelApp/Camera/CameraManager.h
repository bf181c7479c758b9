// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraDevice.h"
#include "Camera/CameraPermissionState.h"
#include "Camera/CameraPreset.h"
#include "Camera/CameraSessionError.h"
#include "Camera/CameraSessionState.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CameraAuthorizing;
class CameraInput;
class CameraPlatform;
class CameraSession;
class SerialTaskQueue;
class SettingsService;

/// Owns the one capture session and walks it through its states: finds the cameras, checks and
/// asks for permission, picks the camera, configures and starts the session with the preferred
/// quality, stops it, follows cameras being plugged in and out, and remembers the camera in use.
///
/// Confined to the GUI thread: every public call is made there and every published value changes
/// there. Work on the session itself runs on the session queue, one task at a time in submission
/// order, and each task hands its result back to the GUI thread, where results apply in the order
/// the tasks ran.
class CameraManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraManager)

public:
    /// settings, platform and authorization must outlive the manager. The session comes from
    /// platform; sessionQueue runs all session work. Builds the camera list at once.
    CameraManager(SettingsService &settings, CameraPlatform &platform, CameraAuthorizing &authorization,
                  std::unique_ptr<SerialTaskQueue> sessionQueue, QObject *parent = nullptr);
    /// Stops the device notices, lets queued session work run out without effect, then releases
    /// the session, so that no camera is left open and no thread left running.
    ~CameraManager() override;

    const CameraSessionState &state() const { return m_state; }
    const QList<CameraDevice> &devices() const { return m_devices; }
    const std::optional<QString> &activeDeviceID() const { return m_activeDeviceID; }
    /// The session whose frames the preview shows. Only its frame sink and frame size may be set
    /// from the GUI thread.
    CameraSession &session() const { return *m_session; }

    /// Lists the cameras and settles the state that the list, the permission and the session call for.
    /// While the platform's first look for cameras is under way, the state says the cameras are being
    /// discovered, and the look's end settles it.
    void refreshDevices();
    /// What the user's "Refresh" asks for: the platform looks for cameras afresh, and the list is
    /// refreshed now and again when the look finds a change.
    void rescanDevices();
    void start();
    void requestPermissionAndStart();
    void switchCamera(const QString &deviceID);
    void stop();
    /// Stops the camera and waits up to timeout for it to be off, for the ends of the process that
    /// never return to the event loop (the display connection lost). Returns whether it is off.
    bool stopAndWait(std::chrono::milliseconds timeout);

Q_SIGNALS:
    /// Each is emitted on every assignment of its value, changed or not.
    void stateChanged();
    void devicesChanged();
    void activeDeviceIDChanged();
    /// The camera in use went away while its picture was wanted, and another is being started in its
    /// place (or none is left, which the state then says). deviceName is the camera that went.
    void activeDeviceDisconnected(const QString &deviceName);

private:
    void startAuthorized();
    /// The state that explains why no camera may be opened now, or none when the camera may be used.
    std::optional<CameraSessionState::Kind> forbiddingPermission() const;
    void configureAndStart(const std::optional<QString> &selectedID);
    void handleDeviceChange();
    /// The name of the camera in use as the last list named it, or an empty string.
    QString activeDeviceName() const;
    /// Emits activeDeviceDisconnected once for each camera in use that goes.
    void announceLossOfActiveDevice(const QString &deviceName);
    void handleSessionError(const QString &deviceID, const CameraFailure &failure);
    void applyPermissionAnswer(CameraPermissionState answer);

    /// Queues work that runs only while the manager still exists.
    void submitSessionWork(std::function<void()> work);
    /// From the session queue: applies result on the GUI thread, after every earlier result.
    void handBack(std::function<void()> result);
    /// Session queue only.
    void configureSession(const std::optional<QString> &targetID, CameraPreset preset);
    void failConfiguration(const CameraFailure &failure);
    /// GUI thread: applies the end of a configuration that left no camera running. Returns false when
    /// a later configuration is already on its way, which then decides.
    bool settleUnsuccessfulConfiguration();
    void detachInput();

    void setState(const CameraSessionState &state);
    void setDevices(const QList<CameraDevice> &devices);
    void setActiveDeviceID(const std::optional<QString> &deviceID);

    SettingsService &m_settings;
    CameraPlatform &m_platform;
    CameraAuthorizing &m_authorization;

    CameraSessionState m_state;
    QList<CameraDevice> m_devices;
    std::optional<QString> m_activeDeviceID;
    /// The camera in use whose loss has been announced, until another is in use.
    std::optional<QString> m_lossAnnounced;
    bool m_wantsRunning = false;
    /// From start until stop: someone is looking at the preview, whether or not a camera could be
    /// started for it. A camera picked meanwhile is started at once.
    bool m_previewRequested = false;
    /// A start came while the platform's first look for cameras was under way; its end starts it.
    bool m_startAwaitsListing = false;
    /// Configurations submitted whose results have not been applied yet.
    int m_pendingConfigurations = 0;
    /// Whether the camera in use has been restarted once after it stopped on its own, since the last
    /// camera notice; a camera that stops again is a failure, not a loop.
    bool m_restartedAfterError = false;
    /// Whether the session ran when the last session work finished, as that work reported it: the
    /// GUI thread never asks the session itself, which belongs to the queue.
    bool m_sessionRunning = false;

    std::unique_ptr<CameraSession> m_session;
    /// Touched only by session work, on the queue.
    std::shared_ptr<CameraInput> m_currentInput;
    /// Session work holds this weakly: once the manager is going, queued work does nothing.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>();
    /// Declared last so that it is destroyed first, while the session still exists.
    std::unique_ptr<SerialTaskQueue> m_sessionQueue;
};
