// SPDX-License-Identifier: MIT
#include "Camera/CameraPreviewSurface.h"

#include "Camera/CameraSession.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>

#include <mutex>

/// The sink the session writes to from its streaming thread. It outlives the widget if a picture
/// is being delivered while the widget goes, so the widget is reached only through a pointer that
/// the widget clears under the same lock.
class CameraPreviewSurface::FrameBridge final : public VideoFrameSink
{
public:
    explicit FrameBridge(CameraPreviewSurface *surface) : m_surface(surface) {}

    void presentFrame(const VideoFrame &frame) override
    {
        if (!frame.isValid())
            return;
        const std::lock_guard lock(m_mutex);
        m_latest = frame;
        ++m_received;
        if (m_repaintPending || !m_surface)
            return;
        m_repaintPending = true;
        // Posting while holding the lock: the widget cannot be destroyed in between, and an event
        // posted to it before it goes is discarded with it.
        QMetaObject::invokeMethod(m_surface, &CameraPreviewSurface::onFrameArrived, Qt::QueuedConnection);
    }

    /// The newest picture, once; an invalid frame when nothing new arrived.
    VideoFrame take()
    {
        const std::lock_guard lock(m_mutex);
        m_repaintPending = false;
        return std::exchange(m_latest, VideoFrame());
    }

    void detach()
    {
        const std::lock_guard lock(m_mutex);
        m_surface = nullptr;
        m_latest = VideoFrame();
    }

    quint64 received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    mutable std::mutex m_mutex;
    CameraPreviewSurface *m_surface;
    VideoFrame m_latest;
    bool m_repaintPending = false;
    quint64 m_received = 0;
};

CameraPreviewSurface::CameraPreviewSurface(QWidget *parent)
    : QWidget(parent),
      m_bridge(std::make_shared<FrameBridge>(this))
{
    // The widget paints every pixel itself; Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Live camera preview"));
}

CameraPreviewSurface::~CameraPreviewSurface()
{
    m_bridge->detach();
}

void CameraPreviewSurface::configure(CameraSession &session, bool mirrored)
{
    if (m_session != &session) {
        if (m_session)
            m_session->setFrameSink({});
        m_session = &session;
        m_session->setFrameSink(m_bridge);
        updatePreferredFrameSize();
    }
    if (m_mirrored != mirrored) {
        m_mirrored = mirrored;
        update();
    }
}

quint64 CameraPreviewSurface::framesReceived() const
{
    return m_bridge->received();
}

void CameraPreviewSurface::onFrameArrived()
{
    VideoFrame frame = m_bridge->take();
    if (!frame.isValid())
        return;
    m_shown = std::move(frame);
    m_shownIsNew = true;
    update();
}

void CameraPreviewSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updatePreferredFrameSize();
}

void CameraPreviewSurface::updatePreferredFrameSize()
{
    if (!m_session)
        return;
    const qreal ratio = devicePixelRatioF();
    m_session->setPreferredFrameSize(int(width() * ratio + 0.5), int(height() * ratio + 0.5));
}

void CameraPreviewSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF target = rect();
    if (!m_shown.isValid() || target.isEmpty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }

    // Wraps the session's pixels without copying; m_shown keeps them alive while painting.
    const QImage image(m_shown.bits, m_shown.width, m_shown.height, m_shown.bytesPerLine, QImage::Format_RGB32);
    // Aspect fill: the largest centred part of the picture with the widget's proportions.
    const qreal targetRatio = target.width() / target.height();
    const qreal imageRatio = qreal(image.width()) / image.height();
    QRectF source(0, 0, image.width(), image.height());
    if (imageRatio > targetRatio) {
        source.setWidth(image.height() * targetRatio);
        source.moveLeft((image.width() - source.width()) / 2);
    } else {
        source.setHeight(image.width() / targetRatio);
        source.moveTop((image.height() - source.height()) / 2);
    }

    // The session delivers pictures at about the shown size; only a picture that still needs
    // scaling is filtered, a one-to-one copy (mirrored or not) is a plain copy.
    const qreal ratio = devicePixelRatioF();
    const bool oneToOne =
        qAbs(source.width() - target.width() * ratio) < 1.0 && qAbs(source.height() - target.height() * ratio) < 1.0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne);
    if (m_mirrored) {
        painter.translate(target.width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(target, image, source);

    if (m_shownIsNew) {
        m_shownIsNew = false;
        ++m_framesPainted;
        Q_EMIT framePainted(m_shown.captureTimeNs);
    }
}
