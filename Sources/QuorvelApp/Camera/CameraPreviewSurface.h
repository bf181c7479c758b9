// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/VideoFrame.h"

#include <QWidget>

#include <atomic>
#include <memory>

class CameraSession;

/// Shows the newest picture of a camera session, filling the widget (cropped at the edges whose
/// proportions differ), mirrored on request. Behind the picture, and before the first one, lies
/// black.
///
/// Pictures arrive on the session's streaming thread; only the newest is kept and at most one
/// repaint is pending, so a slow paint drops pictures instead of queueing them, and painting never
/// waits for the camera.
class CameraPreviewSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraPreviewSurface)

public:
    explicit CameraPreviewSurface(QWidget *parent = nullptr);
    ~CameraPreviewSurface() override;

    /// Shows session's pictures, mirrored or not. Calling it again with the same session only
    /// applies the mirroring.
    void configure(CameraSession &session, bool mirrored);
    bool isMirrored() const { return m_mirrored; }
    CameraSession *session() const { return m_session; }

    /// Pictures the session delivered, and pictures painted; the difference was dropped because a
    /// newer one arrived first.
    quint64 framesReceived() const;
    quint64 framesPainted() const { return m_framesPainted; }

Q_SIGNALS:
    /// After a new picture has been painted, with its capture time (steady clock, nanoseconds).
    void framePainted(qint64 captureTimeNs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class FrameBridge;

    void onFrameArrived();
    void updatePreferredFrameSize();

    std::shared_ptr<FrameBridge> m_bridge;
    CameraSession *m_session = nullptr;
    bool m_mirrored = false;
    /// The picture on screen, kept for repaints without a new one.
    VideoFrame m_shown;
    bool m_shownIsNew = false;
    quint64 m_framesPainted = 0;
};
