// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/LightingCheck.h"
#include "Camera/VideoFrame.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <atomic>
#include <memory>
#include <utility>

class CameraSession;

/// Shows the newest picture of a camera session, filling the widget (cropped at the edges whose
/// proportions differ), mirrored on request, optionally only inside a rounded frame with a hairline
/// along its edge. Behind the picture, and before the first one, lies black.
///
/// Pictures arrive on the session's streaming thread; only the newest is kept and at most one
/// repaint is pending, so a slow paint drops pictures instead of queueing them, and painting never
/// waits for the camera.
///
/// Pictures are brought to the painted form on the streaming thread (the middle part of the shown
/// proportions at the shown size in device pixels, mirrored as shown), so that painting one is a
/// plain copy. A new picture is painted in one pass straight into the window: the band between the rounded
/// corners is an opaque child that Qt paints on its own, and only the corner bands, and whatever
/// lies over the picture, are composed with the translucent panel behind them.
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

    /// Shows the picture only inside the rounded rectangle of frame (in the surface's coordinates;
    /// a null rectangle is the whole surface) with corners of radius, and draws the half of a
    /// 1-point outline that lies inside it; the half outside belongs to whatever surrounds the
    /// frame. A radius of 0 gives square corners, an invalid or transparent colour no outline.
    void setRoundedFrame(const QRect &frame, qreal radius, const QColor &outline);
    qreal cornerRadius() const { return m_cornerRadius; }
    QColor outlineColor() const { return m_outlineColor; }

    /// Pictures the session delivered, and pictures painted; the difference was dropped because a
    /// newer one arrived first.
    quint64 framesReceived() const;
    quint64 framesPainted() const { return m_framesPainted; }

    /// Judges the lighting of the pictures a few times a second, on the streaming thread, and
    /// announces the calm verdict when it changes. Off, nothing is measured and the verdict is fine.
    void setLightingCheckEnabled(bool enabled);
    bool lightingCheckEnabled() const { return m_lightingCheckEnabled; }
    LightingVerdict lightingVerdict() const { return m_lightingVerdict; }
    /// Lighting checks run on the pictures so far.
    quint64 lightingChecks() const;

    /// How much capture time lies between two lighting checks.
    static constexpr qint64 lightingCheckIntervalNs = 250'000'000;

Q_SIGNALS:
    /// After a new picture has been painted, with its capture time (steady clock, nanoseconds).
    void framePainted(qint64 captureTimeNs);
    void lightingVerdictChanged(LightingVerdict verdict);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class FrameBridge;
    class InnerBand;

    /// A picture to paint; mirrored tells whether its pixels are mirrored already.
    struct Shown {
        VideoFrame frame;
        bool mirrored = false;
    };

    void onFrameArrived();
    void onLightingJudged(LightingVerdict verdict, quint64 run);
    void updatePreferredFrameSize();
    /// Places the inner band and redraws the outline pieces after a change of size or shape.
    void layoutFrame();
    QRect visibleFrame() const;
    bool hasOutline() const;
    /// Maps the shown picture's pixels onto the surface: aspect fill, mirrored on request unless
    /// the pixels are mirrored already.
    /// oneToOne tells whether it copies the pixels without scaling.
    QTransform pictureTransform(const QImage &picture, bool *oneToOne) const;
    /// Paints region (surface coordinates) of the picture on painter, whose origin is at origin
    /// in the surface: the inner band copies the picture, the corner bands fill the rounded shape
    /// with it.
    void paintPicture(QPainter &painter, const QRegion &region, QPoint origin, bool innerBand);
    void notePainted();

    std::shared_ptr<FrameBridge> m_bridge;
    InnerBand *m_innerBand;
    CameraSession *m_session = nullptr;
    bool m_mirrored = false;
    QRect m_frame;
    qreal m_cornerRadius = 0;
    QColor m_outlineColor;
    QPainterPath m_shape;
    /// Rows at the top and the bottom of the frame that the corners' curves reach.
    int m_cornerRows = 0;
    /// The outline's inner half in pieces (the two corner bands and the sides between), each
    /// drawn once per shape where it lies: stroking it for each picture would cost more than the
    /// picture.
    QList<std::pair<QPoint, QImage>> m_outlinePieces;
    /// The picture on screen, kept for repaints without a new one.
    Shown m_shown;
    /// The device pixel ratio the shown size was last worked out for.
    qreal m_targetRatio = 0;
    bool m_shownIsNew = false;
    quint64 m_framesPainted = 0;
    bool m_lightingCheckEnabled = false;
    LightingVerdict m_lightingVerdict = LightingVerdict::fine;
    /// The check's current run; verdicts of an earlier one are ignored.
    quint64 m_lightingRun = 0;
};
