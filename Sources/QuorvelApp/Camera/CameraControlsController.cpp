// SPDX-License-Identifier: MIT
#include "Camera/CameraControlsController.h"

#include "Camera/CameraAuthorizing.h"
#include "Camera/CameraControlCatalog.h"
#include "Camera/CameraControlRestore.h"
#include "Camera/CameraManager.h"
#include "Camera/CameraPlatform.h"
#include "Settings/SettingsService.h"
#include "Utilities/AppLogger.h"
#include "Utilities/SerialTaskQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Nothing in a control itself marks it as an auto mode: it is one when another control in the list
// names it in autoModeId. A control without an autoModeId matches no id.
bool isAutoMode(const QList<CameraControl> &controls, quint32 id)
{
    return std::any_of(controls.cbegin(), controls.cend(),
                       [id](const CameraControl &control) { return control.autoModeId == id; });
}

// The pointer leads into the caller's list, so it holds only until that list is changed or goes
// away. Null when the id is not listed.
const CameraControl *findControl(const QList<CameraControl> &controls, quint32 id)
{
    const auto found = std::find_if(controls.cbegin(), controls.cend(),
                                    [id](const CameraControl &control) { return control.id == id; });
    return found != controls.cend() ? &*found : nullptr;
}

QString describe(const CameraControlError &error)
{
    return error.detail.isEmpty() ? QStringLiteral("code %1").arg(int(error.code)) : error.detail;
}

} // namespace

// m_keep starts as the setting's present value, so that onSettingsChanged() can tell a switch of
// keeping from the other settings notices. The GUI thread owns m_held; device work goes out
// through submit() and its results come back through handBack().
CameraControlsController::CameraControlsController(SettingsService &settings, CameraManager &cameraManager,
                                                   CameraPlatform &cameraPlatform, CameraAuthorizing &authorization,
                                                   CameraControlsPlatform &controlsPlatform,
                                                   std::unique_ptr<SerialTaskQueue> controlsQueue, QObject *parent)
    : CameraControlsModel(parent),
      m_settings(settings),
      m_cameraManager(cameraManager),
      m_cameraPlatform(cameraPlatform),
      m_authorization(authorization),
      m_controlsPlatform(controlsPlatform),
      m_keep(settings.keepCameraControls()),
      m_queue(std::move(controlsQueue))
{
    Q_ASSERT(m_queue);
    connect(&m_cameraManager, &CameraManager::stateChanged, this, &CameraControlsController::onCameraChanged);
    connect(&m_cameraManager, &CameraManager::activeDeviceIDChanged, this, &CameraControlsController::onCameraChanged);
    connect(&m_cameraManager, &CameraManager::devicesChanged, this, &CameraControlsController::onDevicesChanged);
    connect(&m_settings, &SettingsService::changed, this, &CameraControlsController::onSettingsChanged);
    // The cameras present at the start are not plugged in: they are restored when the panel or
    // keeping opens them.
    onDevicesChanged();
    // Comes after the listing, and covers a camera that was already running before the signals
    // were connected.
    onCameraChanged();
}

CameraControlsController::~CameraControlsController()
{
    // The sources of new work are cut first, so that nothing is queued while the rest is taken
    // apart.
    disconnect(&m_cameraManager, nullptr, this, nullptr);
    disconnect(&m_settings, nullptr, this, nullptr);
    // Must go before the queue: tasks still waiting check this token in submit() and return
    // without touching the controller.
    m_lifetime.reset();
    // Runs what is still queued, which finds the controller gone, and waits for the work in progress.
    m_queue.reset();
    // The hand-backs still on their way hold controls; they are dropped now rather than by QObject.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // Work may have left the controls objects alive beyond their entries, so their notices are cut
    // before the entries go.
    for (const std::shared_ptr<Held> &held : std::as_const(m_held)) {
        if (held->controls)
            disconnect(held->controls.get(), nullptr, this, nullptr);
    }
    m_held.clear();
    // Released controls wait for a deferred delete that no event loop may run any more.
    const std::lock_guard lock(m_openedMutex);
    // Clearing m_held only asked for deleteLater(). Deleting here also cancels that request, and a
    // QPointer whose object is already gone is null, which delete ignores.
    for (const QPointer<CameraControls> &opened : std::as_const(m_opened))
        delete opened.data();
}

// The order of the tests matters. An entry with controls is ready, or noControls if the camera
// reported none. Without controls, a camera that offered no address has noControls, while one
// whose address refused to open has failed.
CameraControlsModel::Availability CameraControlsController::availability() const
{
    const std::optional<QString> id = panelCameraID();
    if (!id)
        return Availability::noCamera;
    const std::shared_ptr<Held> held = m_held.value(*id);
    if (!held || held->opening)
        return Availability::loading;
    if (held->controls)
        return held->reported.isEmpty() ? Availability::noControls : Availability::ready;
    if (!held->reachable)
        return Availability::noControls;
    return Availability::failed;
}

QString CameraControlsController::cameraID() const
{
    return panelCameraID().value_or(QString());
}

// Display order is made on each call from the order the camera reported. Ready implies that the
// panel's entry exists, so panelHeld() is not null here.
QList<CameraControl> CameraControlsController::controls() const
{
    if (availability() != Availability::ready)
        return {};
    return CameraControlCatalog::inDisplayOrder(panelHeld()->reported);
}

QString CameraControlsController::errorText() const
{
    return m_errorText;
}

// A request that does not fit the last report is dropped without an error text. An accepted one
// changes neither the reported nor the stored value yet: applyWrite() does that once the camera
// has answered.
void CameraControlsController::setValue(quint32 id, qint64 value)
{
    const std::shared_ptr<Held> held = panelHeld();
    if (!held || !held->controls)
        return;
    const CameraControl *control = findControl(held->reported, id);
    if (!control)
        return;
    // A button holds no value and is pressed whatever the value.
    const bool button = control->type == CameraControlType::button;
    if (!button && (!control->isWritable() || !control->validated(value)))
        return;
    // Marked as the person's choice, so that the value is stored once the camera takes it.
    queueWrite(held, id, value, true);
}

// Clears the stored values, then writes the defaults as values that are not the person's, so that
// applyWrite() does not store them again.
void CameraControlsController::resetToDefaults()
{
    if (availability() != Availability::ready)
        return;
    const std::shared_ptr<Held> held = panelHeld();
    m_settings.setCameraControlValues(held->deviceID, {});
    held->keeper.reset();
    // A writeRestores() already scheduled then finds nothing to put back over the defaults.
    held->restores.clear();
    // A manual value is written after its auto mode and only where the default auto mode lets it
    // take effect: a camera ignores, and some refuse, a manual value under an auto mode.
    QHash<quint32, qint64> finalValues;
    // The values expected after the reset: the default for a writable control, the present value
    // for one that cannot be written. The test of manual controls below needs the auto modes'
    // future values, not their present ones.
    for (const CameraControl &control : std::as_const(held->reported))
        finalValues.insert(control.id, control.isWritable() ? control.defaultValue : control.value);
    // These pointers lead into ordered, which must stay unchanged until the writes are queued.
    QList<const CameraControl *> autoModes;
    QList<const CameraControl *> others;
    const QList<CameraControl> ordered = CameraControlCatalog::inDisplayOrder(held->reported);
    for (const CameraControl &control : ordered) {
        if (!control.isWritable() || control.type == CameraControlType::button)
            continue;
        if (isAutoMode(held->reported, control.id)) {
            autoModes.append(&control);
            continue;
        }
        // For example, when an auto mode's default is automatic, its manual control is left out,
        // even if it is writable at this moment because the mode is manual now.
        if (control.autoModeId && finalValues.contains(*control.autoModeId) &&
            !CameraControlCatalog::manualTakesEffect(*control.autoModeId, finalValues.value(*control.autoModeId)))
            continue;
        others.append(&control);
    }
    for (const QList<const CameraControl *> &group : {autoModes, others}) {
        for (const CameraControl *control : group) {
            // A control already at its default costs no write, except a volatile one, whose last
            // reported value may no longer be the camera's.
            if (control->value != control->defaultValue || control->flags.testFlag(CameraControl::volatileValue))
                queueWrite(held, control->id, control->defaultValue, false);
        }
    }
    setErrorText({});
}

// Stored values alone are reason enough, even with the camera at its defaults, since the next open
// would put them back.
bool CameraControlsController::canResetToDefaults() const
{
    if (availability() != Availability::ready)
        return false;
    const std::shared_ptr<Held> held = panelHeld();
    if (!m_settings.cameraControlValues(held->deviceID).isEmpty())
        return true;
    // Inactive controls do not count: a manual value left under an auto mode would otherwise keep
    // the reset on offer after it was done.
    return std::any_of(held->reported.cbegin(), held->reported.cend(), [](const CameraControl &control) {
        return control.isWritable() && control.type != CameraControlType::button &&
               !control.flags.testFlag(CameraControl::inactive) && control.value != control.defaultValue;
    });
}

// Cameras whose open is still running count as held; dead entries, kept to remember a failure, do
// not.
QStringList CameraControlsController::heldCameraIDs() const
{
    QStringList ids;
    for (const std::shared_ptr<Held> &held : std::as_const(m_held)) {
        if (held->opening || held->controls)
            ids.append(held->deviceID);
    }
    ids.sort();
    return ids;
}

// Both the state and the active device lead here, often for one change. m_shownID tells whether
// the panel's camera really differs; if not, a reconcile() is enough.
void CameraControlsController::onCameraChanged()
{
    const std::optional<QString> panelID = panelCameraID();
    if (panelID != m_shownID) {
        // A camera the panel comes back to is tried afresh: it may have been plugged in again
        // faster than the list could tell.
        if (panelID) {
            const std::shared_ptr<Held> held = m_held.value(*panelID);
            // A dead entry stops reconcile() from opening the camera again; without it,
            // reconcile() makes a new one and tries.
            if (held && held->dead)
                m_held.remove(*panelID);
        }
        m_shownID = panelID;
        setErrorText({});
        reconcile();
        Q_EMIT controlsChanged();
        return;
    }
    reconcile();
}

// Compares the new listing with the last one by id. From {A, B} to {B, C}, A is closed and C, if
// it has stored values and access is granted, is opened to restore them. A notice that leaves the
// ids alone only reconciles.
void CameraControlsController::onDevicesChanged()
{
    QSet<QString> listed;
    for (const CameraDevice &device : m_cameraManager.devices())
        listed.insert(device.id);
    // A list that is empty because the platform has not looked yet must not become the baseline,
    // or the cameras present at the start would count as plugged in.
    if (!m_listSeen) {
        // The platform's first listing names the cameras that were there before Quorvel.
        if (!m_cameraPlatform.hasListedDevices())
            return;
        m_listSeen = true;
        m_listedIDs = listed;
        reconcile();
        return;
    }
    const QSet<QString> gone = m_listedIDs - listed;
    const QSet<QString> appeared = listed - m_listedIDs;
    // Updated before the loops, because wantedPurposes() reads it while they close and open
    // cameras.
    m_listedIDs = listed;
    for (const QString &id : gone) {
        qCInfo(AppLogger::camera, "Camera %s unplugged", qUtf8Printable(id));
        // An open still in progress for this camera loses its entry here, and its result is then
        // dropped.
        close(id);
    }
    for (const QString &id : appeared) {
        if (m_settings.cameraControlValues(id).isEmpty() || !accessGranted())
            continue;
        qCInfo(AppLogger::camera, "Camera %s plugged in: putting its controls back", qUtf8Printable(id));
        std::shared_ptr<Held> held = m_held.value(id);
        // An entry that is open or opening is left alone; a dead one is replaced, since the camera
        // is back.
        if (!held || held->dead) {
            held = std::make_shared<Held>();
            held->deviceID = id;
            m_held.insert(id, held);
            // Nothing else raises this purpose. It holds the entry until applyOpen() clears it,
            // after which the camera closes unless the panel or keeping wants it.
            held->purposes = forRestore;
            open(held);
        }
    }
    reconcile();
}

// When keeping is switched, the keepers forget what they have seen, so that old changes do not
// weigh on later decisions. The reconcile() then opens the cameras to keep, or closes those held
// for nothing else.
void CameraControlsController::onSettingsChanged()
{
    const bool keep = m_settings.keepCameraControls();
    if (keep != m_keep) {
        m_keep = keep;
        for (const std::shared_ptr<Held> &held : std::as_const(m_held))
            held->keeper.reset();
        qCInfo(AppLogger::camera, keep ? "Keeping the cameras' controls" : "No longer keeping the cameras' controls");
    } else if (!keep) {
        // Only keeping follows the stored values; every other notice (a value stored while a
        // control is dragged among them) changes nothing here.
        return;
    }
    reconcile();
}

// Once access is lost no purpose is left, so open cameras close now and those being opened close
// in applyOpen().
void CameraControlsController::cameraAccessChanged()
{
    reconcile();
}

bool CameraControlsController::accessGranted() const
{
    return m_authorization.currentState() == CameraPermissionState::authorized;
}

// Has a value only while the session is running; a camera that is starting or has failed is not
// the panel's yet.
std::optional<QString> CameraControlsController::panelCameraID() const
{
    if (m_cameraManager.state().kind() != CameraSessionState::Kind::running)
        return std::nullopt;
    return m_cameraManager.activeDeviceID();
}

// Returns a set of bits, 0 meaning that the camera should be closed. A shown camera with stored
// values while keeping is on gets forPanel and forKeeping; when the preview stops, forKeeping
// remains and the controls stay open.
int CameraControlsController::wantedPurposes(const QString &deviceID, bool accessGranted) const
{
    if (!accessGranted)
        return 0;
    int purposes = 0;
    if (panelCameraID() == deviceID)
        purposes |= forPanel;
    if (m_keep && m_listedIDs.contains(deviceID) && !m_settings.cameraControlValues(deviceID).isEmpty())
        purposes |= forKeeping;
    // Carried over, never raised here, so that a reconcile() during a restore does not cancel it.
    if (const std::shared_ptr<Held> held = m_held.value(deviceID))
        purposes |= held->purposes & forRestore;
    return purposes;
}

// Brings m_held in line with what is wanted now. It can be called after any change: a camera
// already held for the right reasons is left as it is, and a dead entry still wanted is not opened
// again.
void CameraControlsController::reconcile()
{
    const Availability before = availability();
    // A copy of the ids, because the loop inserts into m_held and close() removes from it.
    QSet<QString> candidates(m_held.keyBegin(), m_held.keyEnd());
    if (const std::optional<QString> panelID = panelCameraID())
        candidates.insert(*panelID);
    if (m_keep)
        candidates.unite(m_listedIDs);
    // Asked once per pass: outside a sandbox the answer reads the desktop's settings and /dev.
    const bool granted = accessGranted();
    for (const QString &id : std::as_const(candidates)) {
        const int purposes = wantedPurposes(id, granted);
        std::shared_ptr<Held> held = m_held.value(id);
        if (!held) {
            if (purposes == 0)
                continue;
            held = std::make_shared<Held>();
            held->deviceID = id;
            held->purposes = purposes;
            m_held.insert(id, held);
            open(held);
            continue;
        }
        held->purposes = purposes;
        // A camera being opened is closed once its open is over.
        if (purposes == 0 && !held->opening)
            close(id);
    }
    if (availability() != before)
        Q_EMIT controlsChanged();
}

// Addresses and stored values are read here on the GUI thread and copied into the task, which then
// opens the device, restores the values and reports back without touching the settings or the
// entry.
void CameraControlsController::open(const std::shared_ptr<Held> &held)
{
    held->opening = true;
    const QList<CameraControlsAddress> addresses = m_cameraPlatform.controlsAddresses(held->deviceID);
    const CameraControlValues stored = m_settings.cameraControlValues(held->deviceID);
    QThread *const guiThread = thread();
    // A weak reference, so that a task waiting in the queue does not keep the entry of an
    // unplugged camera alive.
    submit([this, weakHeld = std::weak_ptr<Held>(held), deviceID = held->deviceID, addresses, stored, guiThread] {
        OpenResult result;
        result.reachable = !addresses.isEmpty();
        std::unique_ptr<CameraControls> opened;
        // The first address that opens is used. If the first fails and the second opens, the
        // failure is logged and then cleared; if all fail, the last error is the one reported.
        for (const CameraControlsAddress &address : addresses) {
            auto answer = m_controlsPlatform.open(address);
            if (auto *error = std::get_if<CameraControlError>(&answer)) {
                qCWarning(AppLogger::camera, "Camera %s: could not open the controls at %s: %s",
                          qUtf8Printable(deviceID), qUtf8Printable(address.node), qUtf8Printable(describe(*error)));
                result.error = *error;
                continue;
            }
            opened = std::move(std::get<std::unique_ptr<CameraControls>>(answer));
            break;
        }
        if (opened) {
            result.error.reset();
            // Its notices are for the GUI thread, where the controller takes them.
            opened->moveToThread(guiThread);
            {
                // The list is shared between the queue's work and the destructor, which deletes
                // what is left in it.
                const std::lock_guard lock(m_openedMutex);
                m_opened.removeAll(QPointer<CameraControls>());
                m_opened.append(opened.get());
            }
            // Released through the GUI thread's event loop, so that work still queued keeps it alive
            // and no notice is delivered to a deleted object.
            result.controls.reset(opened.release(), [](CameraControls *controls) { controls->deleteLater(); });
            result.reported = result.controls->controls();
            // The restore is planned from what this camera reports now, and carried out before the
            // result goes back, so the panel first sees the restored state.
            const QList<CameraControlWrite> writes = CameraControlRestore::plan(stored, result.reported);
            for (const CameraControlWrite &write : writes) {
                const CameraControlWriteResult written = result.controls->setValue(write.id, write.value);
                // One refused value does not stop the others.
                if (const auto *error = std::get_if<CameraControlError>(&written)) {
                    qCWarning(AppLogger::camera, "Camera %s: could not put %s back: %s", qUtf8Printable(deviceID),
                              qUtf8Printable(write.key), qUtf8Printable(describe(*error)));
                }
            }
            if (!writes.isEmpty()) {
                qCInfo(AppLogger::camera, "Camera %s: %lld control values put back", qUtf8Printable(deviceID),
                       static_cast<long long>(writes.size()));
                // Read again, because the writes may have changed other controls too, such as
                // manual ones under an auto mode.
                result.reported = result.controls->controls();
            }
        }
        handBack([this, weakHeld, result] {
            if (const std::shared_ptr<Held> alive = weakHeld.lock())
                applyOpen(alive, result);
        });
    });
}

void CameraControlsController::applyOpen(const std::shared_ptr<Held> &held, const OpenResult &result)
{
    // The camera may have been unplugged and plugged in again meanwhile, which puts a new entry
    // under the same id. This result belongs to the old one; dropping its last reference releases
    // the controls.
    if (m_held.value(held->deviceID) != held)
        return;
    const QString deviceID = held->deviceID;
    held->opening = false;
    held->purposes &= ~forRestore;
    held->reachable = result.reachable;
    held->openError = result.error;
    if (result.controls) {
        held->controls = result.controls;
        held->reported = result.reported;
        // The connections carry the id rather than the entry, so they do not keep it alive; the
        // handlers look it up again.
        connect(held->controls.get(), &CameraControls::changedElsewhere, this,
                [this, deviceID](const CameraControl &control) { onChangedElsewhere(deviceID, control); });
        connect(held->controls.get(), &CameraControls::disconnected, this,
                [this, deviceID] { onDisconnected(deviceID); });
    } else {
        // The failed entry stays while it is wanted, so that reconcile() does not try again on
        // each notice.
        held->dead = true;
    }
    if (held->purposes & forPanel) {
        // A camera without any address simply has no controls, which is not an error to show.
        if (!result.controls && result.reachable) {
            const bool busy = result.error && result.error->code == CameraControlError::Code::busy;
            setErrorText(busy ? tr("Another application is using the camera's controls. Try again when it has "
                                   "closed the camera.")
                              : tr("Quorvel could not reach the controls of this camera. Plug the camera in "
                                   "again, then reopen the preview."));
        }
        Q_EMIT controlsChanged();
    }
    // What was wanted may have changed during the open, and the restore is over, so the purposes
    // are worked out afresh.
    held->purposes = wantedPurposes(deviceID, accessGranted());
    if (held->purposes == 0)
        close(deviceID);
}

// Taken out of m_held before anything is signalled, so that listeners and late results no longer
// find the entry. Does nothing for an unknown id.
void CameraControlsController::close(const QString &deviceID)
{
    const std::shared_ptr<Held> held = m_held.take(deviceID);
    if (!held)
        return;
    if (held->controls) {
        // A write in progress may hold the controls a while longer; their notices must not reach
        // the controller any more.
        disconnect(held->controls.get(), nullptr, this, nullptr);
        held->controls.reset();
    }
    if (panelCameraID() == deviceID)
        Q_EMIT controlsChanged();
}

// The report is updated whether or not keeping is on, so the panel follows other applications.
// With keeping on, the keeper then compares the change with the stored values and decides whether
// to leave, restore or adopt it.
void CameraControlsController::onChangedElsewhere(const QString &deviceID, const CameraControl &control)
{
    const std::shared_ptr<Held> held = m_held.value(deviceID);
    if (!held || !held->controls)
        return;
    updateControl(*held, control);
    if (!m_keep)
        return;
    const CameraControlKeeper::Decision decision = held->keeper.onChangedElsewhere(
        control, m_settings.cameraControlValues(deviceID), CameraControlKeeper::Clock::now());
    switch (decision.action) {
    case CameraControlKeeper::Decision::Action::leave:
        return;
    case CameraControlKeeper::Decision::Action::restore:
        qCInfo(AppLogger::camera, "Camera %s: another application reset %s; putting it back", qUtf8Printable(deviceID),
               qUtf8Printable(control.key));
        // One value per control: a later decision replaces an earlier one that has not been
        // written.
        held->restores.insert(control.id, decision.value);
        // A reset moves several controls at once: they are written together, auto modes first.
        if (!held->restoreScheduled) {
            held->restoreScheduled = true;
            QTimer::singleShot(0, this, [this, deviceID] { writeRestores(deviceID); });
        }
        return;
    case CameraControlKeeper::Decision::Action::adopt:
        qCInfo(AppLogger::camera, "Camera %s: %s was changed in another application; keeping the new value",
               qUtf8Printable(deviceID), qUtf8Printable(control.key));
        // A restore still waiting would undo the value just adopted.
        held->restores.remove(control.id);
        m_settings.setCameraControlValue(deviceID, control.key, decision.value);
        return;
    }
}

// Runs from a timer, so the camera may have been closed or keeping switched off since the restores
// were gathered; both are checked before writing.
void CameraControlsController::writeRestores(const QString &deviceID)
{
    const std::shared_ptr<Held> held = m_held.value(deviceID);
    if (!held)
        return;
    held->restoreScheduled = false;
    // Auto modes first, then in display order, as a restore on open writes them.
    QList<quint32> ids;
    const QList<CameraControl> ordered = CameraControlCatalog::inDisplayOrder(held->reported);
    for (const bool autoModes : {true, false}) {
        for (const CameraControl &control : ordered) {
            if (held->restores.contains(control.id) && isAutoMode(held->reported, control.id) == autoModes)
                ids.append(control.id);
        }
    }
    // Emptied even when nothing is written below, so that old values do not turn up in a later
    // batch.
    const QHash<quint32, qint64> restores = std::exchange(held->restores, {});
    if (!held->controls || !m_keep)
        return;
    // Not the person's: these values come from the keeper and need no storing again.
    for (const quint32 id : std::as_const(ids))
        queueWrite(held, id, restores.value(id), false);
}

// Unlike close(), this leaves a dead entry behind while the camera is still wanted, so that it is
// not reopened at once. Plugging it in again or coming back to it in the panel starts afresh.
void CameraControlsController::onDisconnected(const QString &deviceID)
{
    const std::shared_ptr<Held> held = m_held.value(deviceID);
    if (!held)
        return;
    qCInfo(AppLogger::camera, "Camera %s: its controls went away", qUtf8Printable(deviceID));
    if (held->controls) {
        disconnect(held->controls.get(), nullptr, this, nullptr);
        // The controls are the sender of this notice; their deleter defers the deletion, so they
        // outlast the call.
        held->controls.reset();
    }
    held->dead = true;
    // Makes availability() answer noControls rather than failed.
    held->reachable = false;
    held->reported.clear();
    if (held->purposes & forPanel)
        Q_EMIT controlsChanged();
    if (wantedPurposes(deviceID, accessGranted()) == 0)
        m_held.remove(deviceID);
}

// Each control has one slot holding just the newest value. With 10 in flight, 11 and then 12 leave
// only 12 waiting, so a dragged slider does not build up a backlog.
void CameraControlsController::queueWrite(const std::shared_ptr<Held> &held, quint32 id, qint64 value, bool persons)
{
    WriteSlot &slot = held->writes[id];
    slot.pending = value;
    slot.pendingIsPersons = persons;
    // Otherwise applyWrite() or the timer already set will pick up the pending value.
    if (!slot.inFlight && !slot.flushScheduled)
        flushWrite(held->deviceID, id);
}

// Sends the pending value if no write of this control is in flight and the last began at least
// writeInterval ago. It looks the entry up by id because a timer may call it after the camera has
// closed.
void CameraControlsController::flushWrite(const QString &deviceID, quint32 id)
{
    const std::shared_ptr<Held> held = m_held.value(deviceID);
    if (!held || !held->controls)
        return;
    WriteSlot &slot = held->writes[id];
    slot.flushScheduled = false;
    if (slot.inFlight || !slot.pending)
        return;
    if (slot.sinceLastWrite.isValid()) {
        // With an interval of 50 ms and 20 ms gone, say, the timer waits the remaining 30 ms;
        // values arriving meanwhile replace the pending one.
        const auto elapsed = std::chrono::milliseconds(slot.sinceLastWrite.elapsed());
        if (elapsed < writeInterval) {
            slot.flushScheduled = true;
            QTimer::singleShot(writeInterval - elapsed, this, [this, deviceID, id] { flushWrite(deviceID, id); });
            return;
        }
    }
    // Emptied before the write starts, so that a value found there when the answer comes is known
    // to be newer.
    const qint64 value = *std::exchange(slot.pending, std::nullopt);
    const bool persons = slot.pendingIsPersons;
    slot.inFlight = true;
    slot.sinceLastWrite.start();
    const bool rereadAll = isAutoMode(held->reported, id);
    // The task shares ownership of the controls, so they live until the write is over even if the
    // camera is closed; the entry is held weakly.
    submit([this, weakHeld = std::weak_ptr<Held>(held), controls = held->controls, id, value, persons, rereadAll] {
        const CameraControlWriteResult result = controls->setValue(id, value);
        // An auto mode switched makes its manual controls active or inactive.
        const QList<CameraControl> reread =
            rereadAll && std::holds_alternative<qint64>(result) ? controls->controls() : QList<CameraControl>{};
        handBack([this, weakHeld, id, persons, result, reread] {
            if (const std::shared_ptr<Held> alive = weakHeld.lock())
                applyWrite(alive, id, persons, result, reread);
        });
    });
}

// Back on the GUI thread with the camera's answer. A refusal changes no reported or stored value
// and only shows a text if the panel has this camera; a success updates the report and, for the
// person's values, the settings.
void CameraControlsController::applyWrite(const std::shared_ptr<Held> &held, quint32 id, bool persons,
                                          const CameraControlWriteResult &result, const QList<CameraControl> &reread)
{
    WriteSlot &slot = held->writes[id];
    slot.inFlight = false;
    const bool current = m_held.value(held->deviceID) == held;
    if (const auto *error = std::get_if<CameraControlError>(&result)) {
        const CameraControl *control = findControl(held->reported, id);
        // The id in hexadecimal stands in when the control is no longer reported.
        const QString key = control ? control->key : QString::number(id, 16);
        qCWarning(AppLogger::camera, "Camera %s: could not write %s: %s", qUtf8Printable(held->deviceID),
                  qUtf8Printable(key), qUtf8Printable(describe(*error)));
        if (current && (held->purposes & forPanel)) {
            switch (error->code) {
            case CameraControlError::Code::busy:
                setErrorText(tr("Another application is using this control. Try again when it has closed the camera."));
                break;
            case CameraControlError::Code::disconnected:
                setErrorText(tr("The camera was disconnected."));
                break;
            case CameraControlError::Code::notWritable:
            case CameraControlError::Code::unknownControl:
                setErrorText(tr("The camera does not let this control be changed."));
                break;
            case CameraControlError::Code::failed:
                setErrorText(tr("The camera did not take the change. Try again, or plug the camera in again."));
                break;
            }
        }
    } else if (current) {
        // The value the write reports, which may differ from the one asked for: if 47 was asked
        // and 45 came back, 45 is stored and shown.
        const qint64 kept = std::get<qint64>(result);
        if (const CameraControl *known = findControl(held->reported, id)) {
            CameraControl control = *known;
            if (control.type != CameraControlType::button) {
                control.value = kept;
                // Defaults written by a reset must not come back as stored values, and restored
                // ones are stored already.
                if (persons)
                    m_settings.setCameraControlValue(held->deviceID, control.key, kept);
            }
            if (persons && (held->purposes & forPanel))
                setErrorText({});
            // A newer value on its way answers for itself; reporting this one would move a slider
            // that is still being dragged back.
            if (!slot.pending) {
                if (reread.isEmpty())
                    updateControl(*held, control);
                else
                    updateAll(*held, reread);
            }
        }
    }
    // Sends what arrived during the write, after a failure too. Without it a last value from a
    // drag would stay in the slot until the next request.
    if (current && slot.pending && !slot.flushScheduled)
        flushWrite(held->deviceID, id);
}

// Keeps the report current for any held camera, but signals only for the panel's. A notice that
// repeats what is known, or names a control not in the report, ends here silently.
void CameraControlsController::updateControl(Held &held, const CameraControl &control)
{
    const auto found = std::find_if(held.reported.begin(), held.reported.end(),
                                    [&control](const CameraControl &c) { return c.id == control.id; });
    if (found == held.reported.end() || *found == control)
        return;
    *found = control;
    if (held.purposes & forPanel)
        Q_EMIT controlChanged(control);
}

// Goes control by control, so that listeners hear just of those that differ. The report's own
// order is kept, and nothing is added to it or removed.
void CameraControlsController::updateAll(Held &held, const QList<CameraControl> &reread)
{
    for (const CameraControl &control : reread)
        updateControl(held, control);
}

// Null while no camera is running, and also when the running one has no entry.
std::shared_ptr<CameraControlsController::Held> CameraControlsController::panelHeld() const
{
    const std::optional<QString> id = panelCameraID();
    return id ? m_held.value(*id) : nullptr;
}

void CameraControlsController::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    Q_EMIT errorChanged();
}

// Runs work on the queue unless the controller has gone by then.
void CameraControlsController::submit(std::function<void()> work)
{
    m_queue->submit([lifetime = std::weak_ptr<int>(m_lifetime), work = std::move(work)] {
        // Holding the token does not keep the controller alive; work already running is covered by
        // the destructor, which waits for the queue.
        const std::shared_ptr<int> alive = lifetime.lock();
        if (!alive)
            return;
        work();
    });
}

// Called from the queue's work to continue on the controller's thread, where m_held and the
// signals are used.
void CameraControlsController::handBack(std::function<void()> result)
{
    // Queued calls to one receiver are delivered in the order they were posted, which is the order
    // the queue ran the work in.
    QMetaObject::invokeMethod(this, std::move(result), Qt::QueuedConnection);
}
