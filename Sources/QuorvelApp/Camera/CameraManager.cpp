// SPDX-License-Identifier: MIT
#include "Camera/CameraManager.h"

#include "Camera/CameraAuthorizing.h"
#include "Camera/CameraDeviceSelector.h"
#include "Camera/CameraPlatform.h"
#include "Camera/CameraSession.h"
#include "Camera/CameraSessionError.h"
#include "Settings/SettingsService.h"
#include "Utilities/AppLogger.h"
#include "Utilities/SerialTaskQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <future>
#include <utility>

namespace {

bool containsDevice(const QList<CameraDevice> &devices, const QString &deviceID)
{
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const CameraDevice &device) { return device.id == deviceID; });
}

/// The error view's message: what went wrong in words the person can act on, or a general line.
CameraSessionState failedState(CameraFailureCause cause)
{
    return CameraSessionState::failed(failureAdvice(cause));
}

/// The state that explains why a permission allows no camera, or none when it allows one.
std::optional<CameraSessionState::Kind> stateExplaining(CameraPermissionState permission)
{
    switch (permission) {
    case CameraPermissionState::authorized:
        return std::nullopt;
    case CameraPermissionState::notDetermined:
        return CameraSessionState::Kind::requestingPermission;
    case CameraPermissionState::denied:
        return CameraSessionState::Kind::permissionDenied;
    case CameraPermissionState::restricted:
        return CameraSessionState::Kind::permissionRestricted;
    }
    return CameraSessionState::Kind::permissionRestricted;
}

} // namespace

CameraManager::CameraManager(SettingsService &settings, CameraPlatform &platform, CameraAuthorizing &authorization,
                             std::unique_ptr<SerialTaskQueue> sessionQueue, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_platform(platform),
      m_authorization(authorization),
      m_session(platform.createSession()),
      m_sessionQueue(std::move(sessionQueue))
{
    Q_ASSERT(m_session);
    Q_ASSERT(m_sessionQueue);

    // The session's errors arrive on the GUI thread, but may still be on their way while the
    // manager is being destroyed.
    const std::weak_ptr<int> lifetime = m_lifetime;
    m_session->setRuntimeErrorHandler([this, lifetime](const QString &deviceID, const CameraFailure &failure) {
        if (lifetime.lock())
            handleSessionError(deviceID, failure);
    });
    connect(&m_platform, &CameraPlatform::devicesChanged, this, &CameraManager::handleDeviceChange);

    refreshDevices();
}

CameraManager::~CameraManager()
{
    disconnect(&m_platform, nullptr, this, nullptr);
    m_lifetime.reset();
    // Runs what is still queued, which now finds the manager gone, and waits for the work in
    // progress; its hand-back is never delivered, since this object is going away.
    m_sessionQueue.reset();
    m_currentInput.reset();
    m_session.reset();
}

void CameraManager::refreshDevices()
{
    const CameraSessionState::Kind before = m_state.kind();
    const bool wasForbidden = before == CameraSessionState::Kind::requestingPermission ||
                              before == CameraSessionState::Kind::permissionDenied ||
                              before == CameraSessionState::Kind::permissionRestricted;
    setState(CameraSessionState::Kind::discoveringDevices);
    // The platform's first look for cameras is never waited for here: its notice comes back.
    if (!m_platform.hasListedDevices())
        return;
    setDevices(m_platform.discoverDevices());
    if (m_devices.isEmpty()) {
        setState(CameraSessionState::Kind::noDevice);
        return;
    }
    if (m_state.kind() != CameraSessionState::Kind::discoveringDevices)
        return;
    // While the desktop forbids the camera, a panel on screen keeps saying so: a new list changes
    // nothing about that.
    if (m_wantsRunning || m_previewRequested) {
        if (const std::optional<CameraSessionState::Kind> forbidden = forbiddingPermission()) {
            setState(*forbidden);
            return;
        }
    }
    if (m_sessionRunning && m_wantsRunning) {
        setState(CameraSessionState::Kind::running);
        return;
    }
    // The camera may be used now, but nothing was started while it could not be: the next start is
    // a whole start, rather than one that finds a start already wanted and waits for it.
    if (wasForbidden)
        m_wantsRunning = false;
    setState(CameraSessionState::Kind::idle);
}

void CameraManager::rescanDevices()
{
    m_platform.rescanDevices();
    refreshDevices();
}

std::optional<CameraSessionState::Kind> CameraManager::forbiddingPermission() const
{
    return stateExplaining(m_authorization.currentState());
}

void CameraManager::start()
{
    m_previewRequested = true;
    if (m_wantsRunning)
        return;
    m_wantsRunning = true;
    m_restartedAfterError = false;

    // Without permission the wish stays, and the panel explains; asking is left to the permission
    // view, where the user sees why the prompt appears.
    if (const std::optional<CameraSessionState::Kind> forbidden = forbiddingPermission())
        setState(*forbidden);
    else
        startAuthorized();
}

void CameraManager::requestPermissionAndStart()
{
    setState(CameraSessionState::Kind::requestingPermission);

    // The answer may come on any thread and after the manager is gone: it travels to the GUI thread
    // by way of the application object, and is only applied there if the manager still exists.
    const QPointer<CameraManager> guard(this);
    m_authorization.requestAccess([guard](CameraPermissionState answer) {
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [guard, answer] {
                    if (guard)
                        guard->applyPermissionAnswer(answer);
                },
                Qt::QueuedConnection);
        }
    });
}

void CameraManager::applyPermissionAnswer(CameraPermissionState answer)
{
    if (const std::optional<CameraSessionState::Kind> refused = stateExplaining(answer)) {
        m_wantsRunning = false;
        setState(*refused);
        return;
    }
    // Onboarding asks for access with no panel open: the camera list is worth having, an open
    // camera that nobody looks at is not. A panel on screen wants its picture, also when an earlier
    // answer was no.
    if (m_wantsRunning || m_previewRequested)
        startAuthorized();
    else
        refreshDevices();
}

void CameraManager::switchCamera(const QString &deviceID)
{
    m_settings.setSelectedCameraID(deviceID);
    if (!m_wantsRunning && !m_previewRequested) {
        setActiveDeviceID(deviceID);
        return;
    }
    // The choice is kept for when the camera may be used; until then the panel goes on explaining.
    if (const std::optional<CameraSessionState::Kind> forbidden = forbiddingPermission()) {
        setState(*forbidden);
        return;
    }
    // A preview on screen that shows an error or no camera wants the camera just picked.
    m_wantsRunning = true;
    setState(CameraSessionState::Kind::switchingDevice);
    configureAndStart(deviceID);
}

void CameraManager::stop()
{
    m_wantsRunning = false;
    m_previewRequested = false;
    m_restartedAfterError = false;
    m_startAwaitsListing = false;
    setState(CameraSessionState::Kind::stopping);
    submitSessionWork([this] {
        detachInput();
        handBack([this, running = m_session->isRunning()] {
            m_sessionRunning = running;
            setActiveDeviceID(std::nullopt);
            setState(CameraSessionState::Kind::idle);
        });
    });
}

bool CameraManager::stopAndWait(std::chrono::milliseconds timeout)
{
    m_wantsRunning = false;
    m_previewRequested = false;
    auto off = std::make_shared<std::promise<void>>();
    std::future<void> done = off->get_future();
    m_sessionQueue->submit([this, lifetime = std::weak_ptr<int>(m_lifetime), off] {
        if (lifetime.lock())
            detachInput();
        off->set_value();
    });
    return done.wait_for(timeout) == std::future_status::ready;
}

void CameraManager::startAuthorized()
{
    refreshDevices();
    // Leaving the permission view, the refresh let go of the wish this start is for.
    m_wantsRunning = true;
    if (!m_platform.hasListedDevices()) {
        // Shown while the platform still looks for cameras: the end of its look starts the camera.
        m_startAwaitsListing = true;
        return;
    }
    if (!m_devices.isEmpty()) {
        setState(CameraSessionState::Kind::starting);
        configureAndStart(m_settings.selectedCameraID());
    } else {
        m_wantsRunning = false;
        setState(CameraSessionState::Kind::noDevice);
    }
}

void CameraManager::configureAndStart(const std::optional<QString> &selectedID)
{
    // Every road to an open camera passes here: none is taken against the desktop's policy.
    if (const std::optional<CameraSessionState::Kind> forbidden = forbiddingPermission()) {
        setState(*forbidden);
        return;
    }
    const std::optional<CameraDevice> target =
        CameraDeviceSelector::preferredDevice(m_devices, selectedID, m_settings.reopenLastSelectedCamera());
    const std::optional<QString> targetID = target ? std::optional<QString>(target->id) : std::nullopt;
    const CameraPreset requested = preset(m_settings.preferredQuality());

    // Each request is configured in turn, none is dropped: the last one submitted decides.
    ++m_pendingConfigurations;
    submitSessionWork([this, targetID, requested] { configureSession(targetID, requested); });
}

void CameraManager::handleDeviceChange()
{
    m_restartedAfterError = false;
    if (m_startAwaitsListing && m_platform.hasListedDevices()) {
        m_startAwaitsListing = false;
        if (m_wantsRunning) {
            startAuthorized();
            return;
        }
    }
    const QString activeName = activeDeviceName();
    refreshDevices();
    if (!m_wantsRunning || !m_activeDeviceID)
        return;
    if (containsDevice(m_devices, *m_activeDeviceID))
        return;
    setState(CameraSessionState::Kind::switchingDevice);
    announceLossOfActiveDevice(activeName);
    configureAndStart(std::nullopt);
}

void CameraManager::announceLossOfActiveDevice(const QString &deviceName)
{
    // The loss may be seen twice, by the stream's error and by the device notice, in either order.
    if (m_lossAnnounced == m_activeDeviceID)
        return;
    m_lossAnnounced = m_activeDeviceID;
    Q_EMIT activeDeviceDisconnected(deviceName);
}

QString CameraManager::activeDeviceName() const
{
    if (!m_activeDeviceID)
        return QString();
    const auto found = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                    [&](const CameraDevice &device) { return device.id == *m_activeDeviceID; });
    return found != m_devices.cend() ? found->name : QString();
}

void CameraManager::handleSessionError(const QString &deviceID, const CameraFailure &failure)
{
    // An input that has been replaced since says nothing about the session as it is now.
    if (m_activeDeviceID != deviceID)
        return;
    m_sessionRunning = false;
    if (!m_wantsRunning) {
        // Nothing to recover, but a refresh may have claimed a picture on the strength of the old flag.
        if (m_state.kind() == CameraSessionState::Kind::running)
            setState(CameraSessionState::Kind::idle);
        return;
    }
    // A configuration under way replaces the input that stopped with a new one; its own result
    // settles the state.
    if (m_pendingConfigurations > 0)
        return;

    qCCritical(AppLogger::camera, "Camera stopped: %s", qUtf8Printable(failure.detail));
    const QString activeName = activeDeviceName();
    refreshDevices();

    if (!containsDevice(m_devices, deviceID)) {
        // The camera went away before its disconnect notice arrived: the same as an unplug.
        setState(CameraSessionState::Kind::switchingDevice);
        announceLossOfActiveDevice(activeName);
        configureAndStart(std::nullopt);
        return;
    }
    if (!m_restartedAfterError) {
        // Still listed: pulled out and plugged in again faster than the notices could tell, or a
        // stream that broke once. It gets one new start; stopping again after that is a failure.
        m_restartedAfterError = true;
        setState(CameraSessionState::Kind::switchingDevice);
        configureAndStart(deviceID);
        return;
    }

    m_wantsRunning = false;
    setActiveDeviceID(std::nullopt);
    setState(failedState(failure.cause));
    // Release the camera now rather than at the next stop, so that other applications can have it.
    submitSessionWork([this, cause = failure.cause] {
        detachInput();
        handBack([this, cause, running = m_session->isRunning()] {
            m_sessionRunning = running;
            // A configuration queued before the failure may have reported running meanwhile; the
            // teardown has undone it, so the failure stands, unless a new start is already under way.
            if (!m_wantsRunning && m_state.kind() == CameraSessionState::Kind::running)
                setState(failedState(cause));
        });
    });
}

void CameraManager::submitSessionWork(std::function<void()> work)
{
    m_sessionQueue->submit([lifetime = std::weak_ptr<int>(m_lifetime), work = std::move(work)] {
        const std::shared_ptr<int> alive = lifetime.lock();
        if (!alive)
            return;
        work();
    });
}

void CameraManager::handBack(std::function<void()> result)
{
    // Queued events to one receiver are delivered in the order they were posted, which is the order
    // in which the queue ran the work.
    QMetaObject::invokeMethod(this, std::move(result), Qt::QueuedConnection);
}

void CameraManager::configureSession(const std::optional<QString> &targetID, CameraPreset requested)
{
    // The camera may have gone between the choice on the GUI thread and now.
    std::optional<CameraDevice> device;
    if (targetID) {
        const QList<CameraDevice> present = m_platform.discoverDevices();
        const auto found = std::find_if(present.cbegin(), present.cend(),
                                        [&](const CameraDevice &candidate) { return candidate.id == *targetID; });
        if (found != present.cend())
            device = *found;
    }
    if (!device)
        device = m_platform.defaultDevice();
    if (!device) {
        // Whatever ran before is not what the preview asked for; it does not go on behind the view.
        detachInput();
        handBack([this, running = m_session->isRunning()] {
            m_sessionRunning = running;
            if (!settleUnsuccessfulConfiguration())
                return;
            setState(CameraSessionState::Kind::noDevice);
            // The list here may have caught a camera that the queue's look came too early for; a
            // preview on screen is then offered it, as for a camera plugged in.
            if (m_previewRequested && !m_platform.discoverDevices().isEmpty())
                refreshDevices();
        });
        return;
    }

    CameraFailure openFailure;
    const std::shared_ptr<CameraInput> input = m_session->createInput(*device, &openFailure);
    if (!input) {
        // Nothing has been touched yet, so a camera that was running keeps running.
        failConfiguration(openFailure);
        return;
    }

    m_session->beginConfiguration();
    m_session->setPreset(m_session->canSetPreset(requested, *input) ? requested : fallbackPreset);
    if (m_currentInput)
        m_session->removeInput(*m_currentInput);
    if (!m_session->canAddInput(*input)) {
        m_session->commitConfiguration();
        // m_currentInput still names the input just removed; the next configuration removes it
        // again before adding its own.
        failConfiguration(CameraFailure{CameraFailureCause::unknown, caseName(CameraSessionError::cannotAddInput)});
        return;
    }
    m_session->addInput(input);
    m_currentInput = input;
    m_session->commitConfiguration();

    if (!m_session->isRunning()) {
        CameraFailure startError;
        if (!m_session->startRunning(&startError)) {
            failConfiguration(startError);
            return;
        }
    }

    handBack([this, deviceID = device->id, running = m_session->isRunning()] {
        --m_pendingConfigurations;
        m_sessionRunning = running;
        setActiveDeviceID(deviceID);
        m_settings.setSelectedCameraID(deviceID);
        setState(CameraSessionState::Kind::running);
    });
}

void CameraManager::failConfiguration(const CameraFailure &failure)
{
    qCCritical(AppLogger::camera, "Camera start failed: %s", qUtf8Printable(failure.detail));
    // The error view shows no picture, so no camera may go on running behind it: the one that ran
    // before the failed switch is released too.
    detachInput();
    // The user sees the cause in plain words and what to do about it; the platform's own words are
    // for the log.
    handBack([this, cause = failure.cause, running = m_session->isRunning()] {
        m_sessionRunning = running;
        if (!settleUnsuccessfulConfiguration())
            return;
        setState(failedState(cause));
    });
}

bool CameraManager::settleUnsuccessfulConfiguration()
{
    --m_pendingConfigurations;
    // The camera named over the picture is the one whose picture shows: none now.
    setActiveDeviceID(std::nullopt);
    if (m_pendingConfigurations > 0)
        return false;
    m_wantsRunning = false;
    return true;
}

void CameraManager::detachInput()
{
    if (m_session->isRunning())
        m_session->stopRunning();
    m_session->beginConfiguration();
    if (m_currentInput) {
        m_session->removeInput(*m_currentInput);
        m_currentInput.reset();
    }
    m_session->commitConfiguration();
}

void CameraManager::setState(const CameraSessionState &state)
{
    m_state = state;
    Q_EMIT stateChanged();
}

void CameraManager::setDevices(const QList<CameraDevice> &devices)
{
    m_devices = devices;
    Q_EMIT devicesChanged();
}

void CameraManager::setActiveDeviceID(const std::optional<QString> &deviceID)
{
    if (deviceID != m_activeDeviceID)
        m_lossAnnounced.reset();
    m_activeDeviceID = deviceID;
    Q_EMIT activeDeviceIDChanged();
}
