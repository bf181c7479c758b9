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
#include <utility>

namespace {

bool containsDevice(const QList<CameraDevice> &devices, const QString &deviceID)
{
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const CameraDevice &device) { return device.id == deviceID; });
}

CameraSessionState failedState()
{
    return CameraSessionState::failed(errorDescription(CameraSessionError::configurationFailed));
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

    // Both handlers arrive on the GUI thread, but may still be on their way while the manager is
    // being destroyed.
    const std::weak_ptr<int> lifetime = m_lifetime;
    m_session->setRuntimeErrorHandler([this, lifetime](const QString &deviceID, const QString &message) {
        if (lifetime.lock())
            handleSessionError(deviceID, message);
    });
    m_platform.setDeviceChangeHandler([this, lifetime] {
        if (lifetime.lock())
            handleDeviceChange();
    });

    refreshDevices();
}

CameraManager::~CameraManager()
{
    m_platform.setDeviceChangeHandler({});
    m_lifetime.reset();
    // Runs what is still queued, which now finds the manager gone, and waits for the work in
    // progress; its hand-back is never delivered, since this object is going away.
    m_sessionQueue.reset();
    m_currentInput.reset();
    m_session.reset();
}

void CameraManager::refreshDevices()
{
    setState(CameraSessionState::Kind::discoveringDevices);
    setDevices(m_platform.discoverDevices());
    if (m_devices.isEmpty())
        setState(CameraSessionState::Kind::noDevice);
    else if (m_state.kind() == CameraSessionState::Kind::discoveringDevices)
        setState(m_sessionRunning ? CameraSessionState::Kind::running : CameraSessionState::Kind::idle);
}

void CameraManager::start()
{
    if (m_wantsRunning)
        return;
    m_wantsRunning = true;

    switch (m_authorization.currentState()) {
    case CameraPermissionState::authorized:
        startAuthorized();
        break;
    case CameraPermissionState::notDetermined:
        // Asking is left to the permission view, where the user sees why the prompt appears.
        setState(CameraSessionState::Kind::requestingPermission);
        break;
    case CameraPermissionState::denied:
        setState(CameraSessionState::Kind::permissionDenied);
        break;
    case CameraPermissionState::restricted:
        setState(CameraSessionState::Kind::permissionRestricted);
        break;
    }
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
    switch (answer) {
    case CameraPermissionState::authorized:
        // Onboarding asks for access with no panel open: the camera list is worth having, an open
        // camera that nobody looks at is not.
        if (m_wantsRunning)
            startAuthorized();
        else
            refreshDevices();
        return;
    case CameraPermissionState::notDetermined:
        m_wantsRunning = false;
        setState(CameraSessionState::Kind::requestingPermission);
        return;
    case CameraPermissionState::denied:
        m_wantsRunning = false;
        setState(CameraSessionState::Kind::permissionDenied);
        return;
    case CameraPermissionState::restricted:
        m_wantsRunning = false;
        setState(CameraSessionState::Kind::permissionRestricted);
        return;
    }
}

void CameraManager::switchCamera(const QString &deviceID)
{
    m_settings.setSelectedCameraID(deviceID);
    if (m_wantsRunning) {
        setState(CameraSessionState::Kind::switchingDevice);
        configureAndStart(deviceID);
    } else {
        setActiveDeviceID(deviceID);
    }
}

void CameraManager::stop()
{
    m_wantsRunning = false;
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

void CameraManager::startAuthorized()
{
    refreshDevices();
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
    const std::optional<CameraDevice> target =
        CameraDeviceSelector::preferredDevice(m_devices, selectedID, m_settings.reopenLastSelectedCamera());
    const std::optional<QString> targetID = target ? std::optional<QString>(target->id) : std::nullopt;
    const CameraPreset requested = preset(m_settings.preferredQuality());

    // Each request is configured in turn, none is dropped: the last one submitted decides.
    submitSessionWork([this, targetID, requested] { configureSession(targetID, requested); });
}

void CameraManager::handleDeviceChange()
{
    refreshDevices();
    if (!m_wantsRunning || !m_activeDeviceID)
        return;
    if (containsDevice(m_devices, *m_activeDeviceID))
        return;
    setState(CameraSessionState::Kind::switchingDevice);
    configureAndStart(std::nullopt);
}

void CameraManager::handleSessionError(const QString &deviceID, const QString &message)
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
    // A reconfiguration under way replaces the input that stopped; its own result settles the state.
    if (m_state.kind() == CameraSessionState::Kind::starting ||
        m_state.kind() == CameraSessionState::Kind::switchingDevice)
        return;

    qCCritical(AppLogger::camera, "Camera stopped: %s", qUtf8Printable(message));
    refreshDevices();

    if (!containsDevice(m_devices, deviceID)) {
        // The camera went away before its disconnect notice arrived: the same as an unplug.
        setState(CameraSessionState::Kind::switchingDevice);
        configureAndStart(std::nullopt);
        return;
    }

    m_wantsRunning = false;
    setState(failedState());
    // Release the camera now rather than at the next stop, so that other applications can have it.
    submitSessionWork([this] {
        detachInput();
        handBack([this, running = m_session->isRunning()] {
            m_sessionRunning = running;
            // A configuration queued before the failure may have reported running meanwhile; the
            // teardown has undone it, so the failure stands, unless a new start is already under way.
            if (!m_wantsRunning && m_state.kind() == CameraSessionState::Kind::running)
                setState(failedState());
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
        handBack([this, running = m_session->isRunning()] {
            m_sessionRunning = running;
            m_wantsRunning = false;
            setState(CameraSessionState::Kind::noDevice);
        });
        return;
    }

    QString errorText;
    const std::shared_ptr<CameraInput> input = m_session->createInput(*device, &errorText);
    if (!input) {
        // Nothing has been touched yet, so a camera that was running keeps running.
        failConfiguration(errorText);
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
        failConfiguration(caseName(CameraSessionError::cannotAddInput));
        return;
    }
    m_session->addInput(input);
    m_currentInput = input;
    m_session->commitConfiguration();

    if (!m_session->isRunning()) {
        QString startError;
        if (!m_session->startRunning(&startError)) {
            failConfiguration(startError);
            return;
        }
    }

    handBack([this, deviceID = device->id, running = m_session->isRunning()] {
        m_sessionRunning = running;
        setActiveDeviceID(deviceID);
        m_settings.setSelectedCameraID(deviceID);
        setState(CameraSessionState::Kind::running);
    });
}

void CameraManager::failConfiguration(const QString &reason)
{
    qCCritical(AppLogger::camera, "Camera start failed: %s", qUtf8Printable(reason));
    // The user sees one fixed text whatever went wrong; the platform's words are for the log.
    handBack([this, running = m_session->isRunning()] {
        m_sessionRunning = running;
        m_wantsRunning = false;
        setState(failedState());
    });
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
    m_activeDeviceID = deviceID;
    Q_EMIT activeDeviceIDChanged();
}
