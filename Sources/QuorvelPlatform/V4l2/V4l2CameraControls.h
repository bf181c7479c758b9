// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControlsPlatform.h"

#include <QPointer>
#include <QSocketNotifier>

#include <mutex>

/// The open controls of one V4L2 device node, with control events subscribed.
///
/// Threads: the object is made on a worker thread that runs no Qt event loop (the camera's
/// WorkerThreadTaskQueue), and that thread then moves it (moveToThread) to a thread that does,
/// normally the GUI thread, the owner. The owner's event loop watches the node for control events
/// (POLLPRI) and emits the notices; the watcher is set up by a call the constructor posts, which
/// follows the object when it is moved, so it is made on the owner thread. controls() and
/// setValue() wait for the camera and are called from the worker while the owner handles events:
/// the state both see is guarded by a mutex that is never held across an ioctl, so the owner never
/// waits for the camera. Destroy it on the owner thread (deleteLater from anywhere); that closes
/// the node, which ends the subscriptions.
class V4l2CameraControls final : public CameraControls
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(V4l2CameraControls)

public:
    /// Takes over fd, opened non-blocking on node, with the controls read from it; subscribes to
    /// the events of those controls.
    V4l2CameraControls(int fd, const QString &node, const QList<CameraControl> &controls);
    ~V4l2CameraControls() override;

    /// Every control the camera reports, read afresh (values, flags and ranges as they are now).
    QList<CameraControl> controls() override;
    /// Validated against the control before it reaches the driver: a value out of range is
    /// clamped and snapped, a menu value that is no item is refused.
    CameraControlWriteResult setValue(quint32 id, qint64 value) override;

    /// Every control of the node the application shows: integers, booleans, menus, integer menus
    /// and buttons that are enabled; class controls, write-only values and the types without a
    /// single number are left out. Menu items are kept from known where the range is unchanged.
    /// Fails with the errno that ended the walk, other than the end of the list.
    static std::variant<QList<CameraControl>, int> readControls(int fd, const QList<CameraControl> &known = {});

private:
    void startWatching();
    void onEventsPending();
    /// From any thread: fails every later call and announces it once, on the owner thread.
    void markDisconnected();
    CameraControlError errorFor(int error, const CameraControl &control);

    const int m_fd;
    const QString m_node;
    std::mutex m_mutex;
    QList<CameraControl> m_controls;
    bool m_disconnected = false;
    bool m_announcedDisconnect = false;
    QPointer<QSocketNotifier> m_notifier;
};
