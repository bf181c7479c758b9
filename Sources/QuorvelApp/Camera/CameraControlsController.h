// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControlKeeper.h"
#include "Camera/CameraControlsModel.h"
#include "Camera/CameraControlsPlatform.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class CameraAuthorizing;
class CameraManager;
class CameraPlatform;
class SerialTaskQueue;
class SettingsService;

/// Keeps the controls of the cameras: those of the camera whose picture the panel shows, for the
/// picture controls; those of a camera plugged in with stored values, long enough to put them
/// back; and, while the person asks Quorvel to keep their settings, those of every present camera
/// with stored values, held open without streaming so that another application's reset can be
/// answered.
///
/// Confined to the GUI thread. Every open, read and write of a camera runs on the controls queue,
/// one at a time, never on the GUI thread nor on the camera session's queue, so that a slow
/// control never delays the picture; results come back to the GUI thread in the order the work
/// ran. No camera is opened while the desktop does not grant camera access, and everything held
/// is let go when it stops granting it.
class CameraControlsController final : public CameraControlsModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraControlsController)

public:
    /// The shortest time between two writes of one control while it is being dragged.
    static constexpr std::chrono::milliseconds writeInterval{40};

    /// Every reference must outlive the controller; controlsQueue runs all work on the cameras.
    CameraControlsController(SettingsService &settings, CameraManager &cameraManager, CameraPlatform &cameraPlatform,
                             CameraAuthorizing &authorization, CameraControlsPlatform &controlsPlatform,
                             std::unique_ptr<SerialTaskQueue> controlsQueue, QObject *parent = nullptr);
    /// Lets the queued work run out without effect and closes every camera.
    ~CameraControlsController() override;

    Availability availability() const override;
    QString cameraID() const override;
    QList<CameraControl> controls() const override;
    QString errorText() const override;
    void setValue(quint32 id, qint64 value) override;
    void resetToDefaults() override;
    bool canResetToDefaults() const override;

    /// The desktop's camera permission may have changed, as its platform tells where it can (the
    /// portal): every camera held is let go at once when access is no longer granted, rather than
    /// at the next change of the camera or its list.
    void cameraAccessChanged();

    /// The cameras whose controls are open now, or being opened, by id: for tests and the log.
    QStringList heldCameraIDs() const;

private:
    /// Why a camera is held open.
    enum Purpose {
        forPanel = 1 << 0,
        forKeeping = 1 << 1,
        /// Plugged in with stored values: held until they have been put back.
        forRestore = 1 << 2,
    };

    /// One control's writes, so that a drag writes at most every writeInterval, one at a time,
    /// and always ends with the last value.
    struct WriteSlot {
        bool inFlight = false;
        std::optional<qint64> pending;
        bool flushScheduled = false;
        QElapsedTimer sinceLastWrite;
        /// Whether the value written is the person's, to be stored once the camera has kept it.
        bool pendingIsPersons = true;
    };

    /// One camera whose controls are open or being opened.
    struct Held {
        QString deviceID;
        int purposes = 0;
        bool opening = true;
        /// The open failed, or the camera went away: not tried again until it is listed anew.
        bool dead = false;
        std::shared_ptr<CameraControls> controls;
        /// As last read or written, in the camera's order.
        QList<CameraControl> reported;
        std::optional<CameraControlError> openError;
        bool reachable = true;
        CameraControlKeeper keeper;
        QHash<quint32, WriteSlot> writes;
        /// The keeper's answers waiting to be written together, auto modes first.
        QHash<quint32, qint64> restores;
        bool restoreScheduled = false;
    };

    struct OpenResult {
        std::shared_ptr<CameraControls> controls;
        QList<CameraControl> reported;
        std::optional<CameraControlError> error;
        bool reachable = true;
    };

    void onCameraChanged();
    void onDevicesChanged();
    void onSettingsChanged();
    /// Opens what is wanted now and closes what is not.
    void reconcile();
    bool accessGranted() const;
    /// The camera the panel shows the picture of, if any.
    std::optional<QString> panelCameraID() const;
    int wantedPurposes(const QString &deviceID, bool accessGranted) const;

    void open(const std::shared_ptr<Held> &held);
    void applyOpen(const std::shared_ptr<Held> &held, const OpenResult &result);
    void close(const QString &deviceID);
    void onChangedElsewhere(const QString &deviceID, const CameraControl &control);
    void onDisconnected(const QString &deviceID);

    /// Queues a write of one control, respecting its slot's pace.
    void queueWrite(const std::shared_ptr<Held> &held, quint32 id, qint64 value, bool persons);
    void flushWrite(const QString &deviceID, quint32 id);
    void applyWrite(const std::shared_ptr<Held> &held, quint32 id, bool persons, const CameraControlWriteResult &result,
                    const QList<CameraControl> &reread);
    void writeRestores(const QString &deviceID);
    /// Updates held's control from what the camera now reports; emits for the panel's camera.
    void updateControl(Held &held, const CameraControl &control);
    void updateAll(Held &held, const QList<CameraControl> &reread);

    std::shared_ptr<Held> panelHeld() const;
    void setErrorText(const QString &text);
    /// Queues work that runs only while the controller still exists.
    void submit(std::function<void()> work);
    void handBack(std::function<void()> result);

    SettingsService &m_settings;
    CameraManager &m_cameraManager;
    CameraPlatform &m_cameraPlatform;
    CameraAuthorizing &m_authorization;
    CameraControlsPlatform &m_controlsPlatform;

    QHash<QString, std::shared_ptr<Held>> m_held;
    /// The cameras of the last list; a camera that joins it is plugged in.
    QSet<QString> m_listedIDs;
    bool m_listSeen = false;
    bool m_keep = false;
    /// The camera the model describes, whose availability was last announced.
    std::optional<QString> m_shownID;
    QString m_errorText;
    /// Every controls object opened, so that none outlives the controller; filled on the queue.
    std::mutex m_openedMutex;
    QList<QPointer<CameraControls>> m_opened;

    std::shared_ptr<int> m_lifetime = std::make_shared<int>();
    /// Declared last so that it is destroyed first.
    std::unique_ptr<SerialTaskQueue> m_queue;
};
