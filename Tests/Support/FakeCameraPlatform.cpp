// SPDX-License-Identifier: MIT
#include "FakeCameraPlatform.h"

#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

// The spelling used in the call log, which tests compare as text. A value outside the enumerators
// gives an empty name.
QString presetName(CameraPreset preset)
{
    switch (preset) {
    case CameraPreset::low:
        return QStringLiteral("low");
    case CameraPreset::medium:
        return QStringLiteral("medium");
    case CameraPreset::high:
        return QStringLiteral("high");
    }
    return QString();
}

} // namespace

// One record for the platform and whatever it hands out. Except for openInputs, the fields are
// read and written under the mutex. It is not recursive, so code that holds it must not call a
// platform or session method that locks it again.
struct FakeCameraPlatform::Shared {
    mutable std::mutex mutex;

    QList<CameraDevice> devices;
    bool listed = true;
    std::optional<CameraDevice> defaultDevice;
    // A camera with no entry supports every preset, while one with an empty list supports none.
    QHash<QString, QList<CameraPreset>> supportedPresets;
    QHash<QString, CameraFailure> createInputFailures;
    QSet<QString> addInputFailures;
    QHash<QString, CameraFailure> startFailures;
    QHash<QString, QList<CameraControlsAddress>> controlsAddresses;

    CameraSession::RuntimeErrorHandler runtimeErrorHandler;
    // Runs while the mutex is held, so it must not call back into the platform or a session.
    std::function<bool()> isSessionWork;

    QStringList log;
    QStringList callsOffSessionQueue;

    // The first entry counts as the camera being streamed: the start failures, the runtime errors
    // and the check for a lost camera look only at it.
    QList<std::shared_ptr<CameraInput>> attached;
    std::optional<CameraPreset> preset;
    bool running = false;
    int liveSessions = 0;

    // Counted without the mutex: the last owner of an input may be releasing it under the mutex.
    std::atomic<int> openInputs{0};

    /// Mutex held. A stream stops when its camera goes, whether or not anyone is told.
    void stopIfCameraGone()
    {
        if (attached.isEmpty())
            return;
        const QString deviceID = attached.first()->deviceID();
        if (std::none_of(devices.cbegin(), devices.cend(),
                         [&](const CameraDevice &each) { return each.id == deviceID; }))
            running = false;
    }

    /// Mutex held.
    void sessionCall(const QString &call, bool listed = true)
    {
        // Unlisted calls stay out of the log but still go through the check below.
        if (listed)
            log.append(call);
        // With no check installed, no call counts as off the queue.
        if (isSessionWork && !isSessionWork())
            callsOffSessionQueue.append(call);
    }
};

namespace {

class FakeCameraInput final : public CameraInput
{
public:
    FakeCameraInput(std::shared_ptr<FakeCameraPlatform::Shared> shared, const QString &deviceID)
        : m_shared(std::move(shared)),
          m_deviceID(deviceID)
    {
        ++m_shared->openInputs;
    }
    ~FakeCameraInput() override { --m_shared->openInputs; }

    QString deviceID() const override { return m_deviceID; }

private:
    std::shared_ptr<FakeCameraPlatform::Shared> m_shared;
    QString m_deviceID;
};

class FakeCameraSession final : public CameraSession
{
public:
    // Starts the shared readings afresh, so a new session does not inherit the inputs, preset or
    // running flag of an earlier one. Scripted failures and supported presets stay, as they belong
    // to the cameras.
    explicit FakeCameraSession(std::shared_ptr<FakeCameraPlatform::Shared> shared) : m_shared(std::move(shared))
    {
        const std::lock_guard lock(m_shared->mutex);
        ++m_shared->liveSessions;
        m_shared->attached.clear();
        m_shared->preset.reset();
        m_shared->running = false;
    }

    ~FakeCameraSession() override
    {
        // Released outside the mutex, since an input that goes counts itself out.
        QList<std::shared_ptr<CameraInput>> released;
        {
            const std::lock_guard lock(m_shared->mutex);
            --m_shared->liveSessions;
            m_shared->running = false;
            // A runtime error still waiting in the event loop then finds no handler and is
            // dropped, instead of calling into an owner that may be gone.
            m_shared->runtimeErrorHandler = {};
            released = std::exchange(m_shared->attached, {});
        }
    }

    std::shared_ptr<CameraInput> createInput(const CameraDevice &device, CameraFailure *errorText) override
    {
        const std::lock_guard lock(m_shared->mutex);
        // Logged before the failure lookup, so failed attempts appear in the log too.
        m_shared->sessionCall(QStringLiteral("createInput ") + device.id);
        const auto failure = m_shared->createInputFailures.constFind(device.id);
        if (failure != m_shared->createInputFailures.cend()) {
            // A caller that does not want the reason may pass null.
            if (errorText)
                *errorText = *failure;
            return nullptr;
        }
        // Creating the input under the mutex works because its constructor touches only the atomic
        // count. It counts as open from here on, but is not attached until addInput.
        return std::make_shared<FakeCameraInput>(m_shared, device.id);
    }

    // Only logs. Changes made between begin and commit take effect at once, and commit merely
    // settles whether the session keeps running.
    void beginConfiguration() override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("begin"));
    }

    void commitConfiguration() override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("commit"));
        // A reconfigured session runs on only with a camera to run from.
        if (m_shared->attached.isEmpty())
            m_shared->running = false;
    }

    // Answers for the camera of the given input, which need not be attached yet.
    bool canSetPreset(CameraPreset preset, const CameraInput &input) const override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("canSetPreset ") + presetName(preset));
        const auto supported = m_shared->supportedPresets.constFind(input.deviceID());
        return supported == m_shared->supportedPresets.cend() || supported->contains(preset);
    }

    // Stores the preset without checking it against the supported ones; asking canSetPreset first
    // is up to the caller.
    void setPreset(CameraPreset preset) override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("setPreset ") + presetName(preset));
        m_shared->preset = preset;
    }

    bool canAddInput(const CameraInput &input) const override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("canAddInput"), false);
        return !m_shared->addInputFailures.contains(input.deviceID());
    }

    // Does not consult the refusals set by failAddInput. They show only in canAddInput, so a
    // caller that skips the question gets the input attached.
    void addInput(const std::shared_ptr<CameraInput> &input) override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("addInput ") + input->deviceID());
        m_shared->attached.append(input);
    }

    void removeInput(const CameraInput &input) override
    {
        // Declared before the lock so that it is destroyed after it: if this was the last owner,
        // the input is released with the mutex free.
        std::shared_ptr<CameraInput> removed;
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("removeInput ") + input.deviceID());
        auto &attached = m_shared->attached;
        // Matched by address rather than by device id, so two inputs of the same camera stay
        // distinct. An input that is not attached is ignored, though the call is still logged.
        const auto found = std::find_if(attached.begin(), attached.end(),
                                        [&](const std::shared_ptr<CameraInput> &each) { return each.get() == &input; });
        if (found != attached.end()) {
            removed = *found;
            attached.erase(found);
        }
    }

    bool isRunning() const override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("isRunning"), false);
        return m_shared->running;
    }

    // Fails only when the first attached input belongs to a camera with a scripted start failure;
    // with no input attached it succeeds. A failed start also clears the running flag of a session
    // that was already running.
    bool startRunning(CameraFailure *errorText) override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("start"));
        if (!m_shared->attached.isEmpty()) {
            const auto failure = m_shared->startFailures.constFind(m_shared->attached.first()->deviceID());
            if (failure != m_shared->startFailures.cend()) {
                if (errorText)
                    *errorText = *failure;
                m_shared->running = false;
                return false;
            }
        }
        m_shared->running = true;
        return true;
    }

    void stopRunning() override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->sessionCall(QStringLiteral("stop"));
        m_shared->running = false;
    }

    // No frames are produced here, so the sink and the size are dropped, and neither call is
    // logged or checked.
    void setFrameSink(const std::weak_ptr<VideoFrameSink> &) override {}
    void setPreferredFrameSize(int, int) override {}

    // Neither logged nor put through the session work check. The handler is looked up when an
    // error is delivered, so one set after emitRuntimeError but before the event loop turns still
    // receives it.
    void setRuntimeErrorHandler(RuntimeErrorHandler handler) override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->runtimeErrorHandler = std::move(handler);
    }

private:
    std::shared_ptr<FakeCameraPlatform::Shared> m_shared;
};

} // namespace

FakeCameraPlatform::FakeCameraPlatform() : m_shared(std::make_shared<Shared>()) {}

FakeCameraPlatform::~FakeCameraPlatform() = default;

QList<CameraDevice> FakeCameraPlatform::discoverDevices() const
{
    const std::lock_guard lock(m_shared->mutex);
    // Appended directly rather than through sessionCall: looking for cameras is not session work,
    // so it may happen on any thread without showing in callsOffSessionQueue.
    m_shared->log.append(QStringLiteral("discover"));
    return m_shared->devices;
}

bool FakeCameraPlatform::hasListedDevices() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->listed;
}

void FakeCameraPlatform::rescanDevices()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->log.append(QStringLiteral("rescan"));
}

void FakeCameraPlatform::finishListing(const QList<CameraDevice> &devices)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->devices = devices;
        m_shared->listed = true;
    }
    notifyDeviceChange();
}

void FakeCameraPlatform::setListing()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->listed = false;
}

std::optional<CameraDevice> FakeCameraPlatform::defaultDevice() const
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->log.append(QStringLiteral("default"));
    return m_shared->defaultDevice;
}

QList<CameraControlsAddress> FakeCameraPlatform::controlsAddresses(const QString &deviceID) const
{
    const std::lock_guard lock(m_shared->mutex);
    // The addresses stay stored while the camera is unlisted, so a camera that is removed and
    // added again under the same id has them back.
    const bool listed = std::any_of(m_shared->devices.cbegin(), m_shared->devices.cend(),
                                    [&deviceID](const CameraDevice &device) { return device.id == deviceID; });
    if (!listed)
        return {};
    return m_shared->controlsAddresses.value(deviceID);
}

void FakeCameraPlatform::setControlsAddresses(const QString &deviceID, const QList<CameraControlsAddress> &addresses)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->controlsAddresses.insert(deviceID, addresses);
}

std::unique_ptr<CameraSession> FakeCameraPlatform::createSession()
{
    // The session gets the shared record and not the platform itself, so it can be used and
    // destroyed after the platform is gone.
    return std::make_unique<FakeCameraSession>(m_shared);
}

void FakeCameraPlatform::setDevices(const QList<CameraDevice> &devices)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->devices = devices;
    // Must follow the new list, which it searches for the attached camera. The input stays
    // attached; only the running flag falls.
    m_shared->stopIfCameraGone();
}

void FakeCameraPlatform::addDevice(const CameraDevice &device)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        // Ids are not checked for duplicates: adding the same one twice lists it twice, and
        // removeDevice then takes out both.
        m_shared->devices.append(device);
    }
    notifyDeviceChange();
}

void FakeCameraPlatform::removeDevice(const QString &deviceID)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->devices.removeIf([&](const CameraDevice &device) { return device.id == deviceID; });
        m_shared->stopIfCameraGone();
    }
    // Sent even when no camera had this id.
    notifyDeviceChange();
}

void FakeCameraPlatform::setDefaultDevice(const std::optional<CameraDevice> &device)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->defaultDevice = device;
}

void FakeCameraPlatform::setSupportedPresets(const QString &deviceID, const QList<CameraPreset> &presets)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->supportedPresets.insert(deviceID, presets);
}

void FakeCameraPlatform::failCreateInput(const QString &deviceID, const QString &errorText, CameraFailureCause cause)
{
    const std::lock_guard lock(m_shared->mutex);
    // Stays in force for each attempt until clearFailures; a second call for the same camera
    // replaces the error.
    m_shared->createInputFailures.insert(deviceID, CameraFailure{cause, errorText});
}

void FakeCameraPlatform::failAddInput(const QString &deviceID)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->addInputFailures.insert(deviceID);
}

void FakeCameraPlatform::failStartRunning(const QString &deviceID, const QString &errorText, CameraFailureCause cause)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->startFailures.insert(deviceID, CameraFailure{cause, errorText});
}

// Lifts the three kinds of scripted failure. Devices, supported presets, controls addresses and
// the log are left alone.
void FakeCameraPlatform::clearFailures()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->createInputFailures.clear();
    m_shared->addInputFailures.clear();
    m_shared->startFailures.clear();
}

void FakeCameraPlatform::emitRuntimeError(const QString &deviceID, const QString &message, CameraFailureCause cause)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        // The session stops right away, before the report is delivered, so a test can read
        // isRunning as false without turning the event loop.
        if (!m_shared->attached.isEmpty() && m_shared->attached.first()->deviceID() == deviceID)
            m_shared->running = false;
    }
    // Queued to the platform's thread, so the handler never runs inside this call. The report is
    // dropped if the platform is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [shared = m_shared, deviceID, failure = CameraFailure{cause, message}] {
            CameraSession::RuntimeErrorHandler handler;
            {
                const std::lock_guard lock(shared->mutex);
                // Copied so that it can be called with the mutex free, since a handler may well
                // call a session method, which would otherwise deadlock.
                handler = shared->runtimeErrorHandler;
            }
            if (handler)
                handler(deviceID, failure);
        },
        Qt::QueuedConnection);
}

void FakeCameraPlatform::setSessionWorkCheck(std::function<bool()> isSessionWork)
{
    const std::lock_guard lock(m_shared->mutex);
    // Replaces the earlier check; an empty function turns checking off. Calls already recorded as
    // off the queue stay recorded.
    m_shared->isSessionWork = std::move(isSessionWork);
}

QStringList FakeCameraPlatform::log() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->log;
}

QStringList FakeCameraPlatform::takeLog()
{
    const std::lock_guard lock(m_shared->mutex);
    // Read and cleared under one lock, so a call logged meanwhile by a worker thread lands either
    // in this result or in the next, and is never lost.
    return std::exchange(m_shared->log, {});
}

QStringList FakeCameraPlatform::callsOffSessionQueue() const
{
    const std::lock_guard lock(m_shared->mutex);
    // Also holds canAddInput and isRunning calls, which the log leaves out. takeLog does not clear
    // it.
    return m_shared->callsOffSessionQueue;
}

bool FakeCameraPlatform::isRunning() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->running;
}

std::optional<QString> FakeCameraPlatform::attachedDeviceID() const
{
    const std::lock_guard lock(m_shared->mutex);
    if (m_shared->attached.isEmpty())
        return std::nullopt;
    return m_shared->attached.first()->deviceID();
}

int FakeCameraPlatform::attachedInputCount() const
{
    const std::lock_guard lock(m_shared->mutex);
    return static_cast<int>(m_shared->attached.size());
}

std::optional<CameraPreset> FakeCameraPlatform::preset() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->preset;
}

int FakeCameraPlatform::openInputCount() const
{
    // Needs no mutex, as the count is atomic. It can exceed attachedInputCount, for example when
    // an input was created but not yet added, or was removed but is still held.
    return m_shared->openInputs.load();
}

int FakeCameraPlatform::liveSessionCount() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->liveSessions;
}

bool FakeCameraPlatform::hasDeviceChangeHandler() const
{
    // Asks Qt whether the signal has a connection, so it turns false again once the last listener
    // disconnects or is destroyed.
    return isSignalConnected(QMetaMethod::fromSignal(&CameraPlatform::devicesChanged));
}

// Each call queues its own notice, so two quick changes give two. They arrive only when the event
// loop of the platform's thread runs, so a test has to process events before expecting a reaction.
void FakeCameraPlatform::notifyDeviceChange()
{
    // Whoever listens when the notice arrives hears it, as with the real platform.
    QMetaObject::invokeMethod(this, &CameraPlatform::devicesChanged, Qt::QueuedConnection);
}
