// SPDX-License-Identifier: MIT
#include "Camera/CameraPreviewSurface.h"

#include "Camera/CameraSession.h"
#include "Utilities/RoundedFrameShape.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace {

/// Qt's raster engine hands a fill of more than about a hundred spans to its thread pool, whose
/// wake-ups cost more than the fill itself at the panel's size. A scaled picture fills one span a
/// row, the rounded corners a few; both are painted in strips of rows that stay below that.
constexpr int pictureStripRows = 64;
constexpr int cornerStripRows = 8;

/// Buffers for mirrored pictures, recycled: one on screen, one being painted, one being made. A
/// buffer comes back when the last copy of its frame goes, which may be after the surface is gone.
class MirrorBuffers final : public std::enable_shared_from_this<MirrorBuffers>
{
public:
    std::shared_ptr<std::vector<uchar>> take(std::size_t size)
    {
        std::unique_ptr<std::vector<uchar>> buffer;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                buffer = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!buffer || buffer->capacity() > 2 * size)
            buffer = std::make_unique<std::vector<uchar>>();
        buffer->resize(size);
        return {buffer.release(), [pool = shared_from_this()](std::vector<uchar> *returned) {
                    pool->giveBack(std::unique_ptr<std::vector<uchar>>(returned));
                }};
    }

private:
    static constexpr std::size_t kept = 3;

    void giveBack(std::unique_ptr<std::vector<uchar>> buffer)
    {
        const std::lock_guard lock(m_mutex);
        if (m_free.size() < kept)
            m_free.push_back(std::move(buffer));
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<std::vector<uchar>>> m_free;
};

/// The middle part of a width by height picture with the proportions of the target, or nothing when
/// that part is not exactly the target's size (the picture then needs scaling).
std::optional<QRect> exactMiddlePart(int width, int height, QSize target)
{
    if (target.isEmpty())
        return std::nullopt;
    const qint64 across = qint64(width) * target.height();
    const qint64 down = qint64(height) * target.width();
    QRect part(0, 0, width, height);
    if (across > down)
        part.setWidth(int((down + target.height() / 2) / target.height()));
    else if (across < down)
        part.setHeight(int((across + target.width() / 2) / target.width()));
    if (part.size() != target)
        return std::nullopt;
    part.moveTo((width - part.width()) / 2, (height - part.height()) / 2);
    return part;
}

} // namespace

/// The sink the session writes to from its streaming thread. It outlives the widget if a picture
/// is being delivered while the widget goes, so the widget is reached only through a pointer that
/// the widget clears under the lock the posting holds.
class CameraPreviewSurface::FrameBridge final : public VideoFrameSink
{
public:
    explicit FrameBridge(CameraPreviewSurface *surface) : m_surface(surface) {}

    void presentFrame(const VideoFrame &delivered) override
    {
        if (!delivered.isValid())
            return;
        const std::optional<std::pair<LightingVerdict, quint64>> lighting = checkLighting(delivered);
        Shown frame = prepare(delivered);
        bool post = false;
        {
            const std::lock_guard lock(m_mutex);
            std::swap(m_latest, frame);
            ++m_received;
            post = !std::exchange(m_repaintPending, true);
        }
        // The picture it replaced, if it was never shown, goes here, outside the lock.
        frame = Shown();
        if (!post && !lighting)
            return;
        // Posted under a lock of its own, which the GUI thread takes only when the widget goes: the
        // widget cannot be destroyed in between, and an event posted to it before it goes is
        // discarded with it. The GUI thread, woken by the post, takes the picture under the other
        // lock, which is free by then.
        const std::lock_guard lock(m_surfaceMutex);
        if (!m_surface)
            return;
        if (lighting) {
            // Only when the calm verdict changes, which is seldom: no wake-up of the GUI thread else.
            QMetaObject::invokeMethod(
                m_surface,
                [surface = m_surface, verdict = lighting->first, run = lighting->second] {
                    surface->onLightingJudged(verdict, run);
                },
                Qt::QueuedConnection);
        }
        if (post)
            QMetaObject::invokeMethod(m_surface, &CameraPreviewSurface::onFrameArrived, Qt::QueuedConnection);
    }

    /// The newest picture, once; an invalid frame when nothing new arrived.
    Shown take()
    {
        const std::lock_guard lock(m_mutex);
        m_repaintPending = false;
        return std::exchange(m_latest, Shown());
    }

    void detach()
    {
        {
            const std::lock_guard lock(m_surfaceMutex);
            m_surface = nullptr;
        }
        const std::lock_guard lock(m_mutex);
        m_latest = Shown();
    }

    /// The size in device pixels the pictures are painted at, and whether they are shown mirrored.
    void setTarget(QSize size, bool mirrored)
    {
        const std::lock_guard lock(m_mutex);
        m_targetSize = size;
        m_targetMirrored = mirrored;
    }

    quint64 received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

    /// Starts or stops the lighting check; either way it starts again from fine, so a verdict from
    /// an earlier camera or an earlier time is never shown. Gives the new run's number, which every
    /// verdict of that run carries.
    quint64 setLightingCheckEnabled(bool enabled)
    {
        const std::lock_guard lock(m_lightingMutex);
        m_lightingEnabled = enabled;
        m_lightingFilter.reset();
        m_lastCheckNs.reset();
        return ++m_lightingRun;
    }

    quint64 lightingChecks() const
    {
        const std::lock_guard lock(m_lightingMutex);
        return m_lightingChecks;
    }

private:
    /// Brings a picture into the form it is painted in, on the streaming thread: the middle part of
    /// the shown proportions, mirrored when the picture is shown mirrored, so that painting is a
    /// plain copy. A picture that still needs scaling (it arrived before a resize had reached the
    /// session, say) is left to the painting to scale.
    Shown prepare(const VideoFrame &delivered)
    {
        QSize target;
        bool mirrored = false;
        {
            const std::lock_guard lock(m_mutex);
            target = m_targetSize;
            mirrored = m_targetMirrored;
        }
        const std::optional<QRect> part = exactMiddlePart(delivered.width, delivered.height, target);
        if (!part)
            return {delivered, false};
        VideoFrame fitted = delivered;
        fitted.width = part->width();
        fitted.height = part->height();
        const uchar *first = delivered.bits + qsizetype(part->y()) * delivered.bytesPerLine + qsizetype(part->x()) * 4;
        if (!mirrored) {
            // The same pixels, seen through an offset.
            fitted.bits = first;
            return {std::move(fitted), false};
        }
        const int pitch = fitted.width * 4;
        std::shared_ptr<std::vector<uchar>> pixels = m_mirrorBuffers->take(std::size_t(pitch) * fitted.height);
        for (int y = 0; y < fitted.height; ++y) {
            const auto *from = reinterpret_cast<const quint32 *>(first + qsizetype(y) * delivered.bytesPerLine);
            auto *to = reinterpret_cast<quint32 *>(pixels->data() + qsizetype(y) * pitch);
            std::reverse_copy(from, from + fitted.width, to);
        }
        fitted.bits = pixels->data();
        fitted.bytesPerLine = pitch;
        fitted.keepAlive = std::move(pixels);
        return {std::move(fitted), true};
    }

    /// Runs on the streaming thread, at most once per check interval of capture time, on the
    /// picture that is already there: about 2300 pixels read, nothing written, no wake-up of its
    /// own. Gives the new verdict when the calm one changed.
    std::optional<std::pair<LightingVerdict, quint64>> checkLighting(const VideoFrame &frame)
    {
        const std::lock_guard lock(m_lightingMutex);
        if (!m_lightingEnabled)
            return std::nullopt;
        const qint64 now = frame.captureTimeNs ? frame.captureTimeNs
                                               : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                     std::chrono::steady_clock::now().time_since_epoch())
                                                     .count();
        if (m_lastCheckNs && now - *m_lastCheckNs < CameraPreviewSurface::lightingCheckIntervalNs &&
            now >= *m_lastCheckNs)
            return std::nullopt;
        m_lastCheckNs = now;
        ++m_lightingChecks;
        if (!m_lightingFilter.update(LightingCheck::verdict(LightingCheck::sample(frame)), now))
            return std::nullopt;
        return std::pair(m_lightingFilter.shown(), m_lightingRun);
    }

    /// Held by the streaming thread while it checks the lighting, and by the GUI thread only to
    /// switch the check on or off, so a check never holds up the hand-over of a picture.
    mutable std::mutex m_lightingMutex;
    bool m_lightingEnabled = false;
    LightingHintFilter m_lightingFilter;
    std::optional<qint64> m_lastCheckNs;
    quint64 m_lightingChecks = 0;
    quint64 m_lightingRun = 0;

    const std::shared_ptr<MirrorBuffers> m_mirrorBuffers = std::make_shared<MirrorBuffers>();

    std::mutex m_surfaceMutex;
    CameraPreviewSurface *m_surface;

    mutable std::mutex m_mutex;
    QSize m_targetSize;
    bool m_targetMirrored = false;
    Shown m_latest;
    bool m_repaintPending = false;
    quint64 m_received = 0;
};

/// The rows of the frame between its rounded corners, where the picture reaches every pixel. It is
/// opaque, so Qt paints it on its own, straight into the window, instead of composing the whole
/// window underneath it for every picture.
class CameraPreviewSurface::InnerBand final : public QWidget
{
    Q_DISABLE_COPY_MOVE(InnerBand)

public:
    explicit InnerBand(CameraPreviewSurface *surface) : QWidget(surface), m_surface(surface)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    /// The widgets drawn over the band (those above it or above one of its ancestors), such as the
    /// badges on the picture. Qt composes the whole window under anything translucent that a
    /// repaint touches, so the band leaves their parts to them.
    QList<QWidget *> widgetsAbove() const
    {
        QList<QWidget *> above;
        const QRect band(mapTo(window(), QPoint()), size());
        for (const QWidget *widget = this; !widget->isWindow(); widget = widget->parentWidget()) {
            const QObjectList &siblings = widget->parentWidget()->children();
            for (qsizetype index = siblings.indexOf(widget) + 1; index < siblings.size(); ++index) {
                auto *sibling = qobject_cast<QWidget *>(siblings.at(index));
                if (!sibling || sibling->isWindow() || !sibling->isVisible())
                    continue;
                if (QRect(sibling->mapTo(window(), QPoint()), sibling->size()).intersects(band))
                    above.append(sibling);
            }
        }
        return above;
    }

    /// The band's part that widget covers: a masked widget (the framing guides) only its mask.
    QRegion regionOf(const QWidget *widget) const
    {
        return ownRegion(widget).translated(mapFrom(window(), widget->mapTo(window(), QPoint())));
    }

    static QRegion ownRegion(const QWidget *widget)
    {
        const QRegion mask = widget->mask();
        return mask.isEmpty() ? QRegion(widget->rect()) : mask;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_surface->paintPicture(painter, event->region().translated(pos()), pos(), true);
    }

private:
    CameraPreviewSurface *m_surface;
};

CameraPreviewSurface::CameraPreviewSurface(QWidget *parent)
    : QWidget(parent),
      m_bridge(std::make_shared<FrameBridge>(this)),
      m_innerBand(new InnerBand(this))
{
    setAccessibleName(tr("Live camera preview"));
    layoutFrame();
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
        // Another camera's lighting is judged afresh.
        if (m_lightingCheckEnabled) {
            m_lightingRun = m_bridge->setLightingCheckEnabled(true);
            onLightingJudged(LightingVerdict::fine, m_lightingRun);
        }
    }
    if (m_mirrored != mirrored) {
        m_mirrored = mirrored;
        updatePreferredFrameSize();
        update();
    }
}

void CameraPreviewSurface::setRoundedFrame(const QRect &frame, qreal radius, const QColor &outline)
{
    radius = std::max<qreal>(0, radius);
    if (m_frame == frame && qFuzzyCompare(m_cornerRadius + 1, radius + 1) && m_outlineColor == outline)
        return;
    m_frame = frame;
    m_cornerRadius = radius;
    m_outlineColor = outline;
    layoutFrame();
    update();
}

quint64 CameraPreviewSurface::framesReceived() const
{
    return m_bridge->received();
}

void CameraPreviewSurface::setLightingCheckEnabled(bool enabled)
{
    if (m_lightingCheckEnabled == enabled)
        return;
    m_lightingCheckEnabled = enabled;
    m_lightingRun = m_bridge->setLightingCheckEnabled(enabled);
    onLightingJudged(LightingVerdict::fine, m_lightingRun);
}

quint64 CameraPreviewSurface::lightingChecks() const
{
    return m_bridge->lightingChecks();
}

void CameraPreviewSurface::onLightingJudged(LightingVerdict verdict, quint64 run)
{
    // A verdict posted just before the check was switched off or restarted is stale.
    if (run != m_lightingRun)
        return;
    if (m_lightingVerdict == verdict)
        return;
    m_lightingVerdict = verdict;
    Q_EMIT lightingVerdictChanged(verdict);
}

void CameraPreviewSurface::onFrameArrived()
{
    Shown frame = m_bridge->take();
    if (!frame.frame.isValid())
        return;
    // Moving to a screen of another scale changes no size in the widget's own coordinates.
    if (!qFuzzyCompare(devicePixelRatioF(), m_targetRatio))
        updatePreferredFrameSize();
    m_shown = std::move(frame);
    m_shownIsNew = true;
    if (!m_innerBand->isVisible()) {
        update();
        return;
    }
    // The inner band first: Qt paints a dirty opaque widget on its own only while nothing composed
    // before it in the same repaint overlaps it.
    const QList<QWidget *> above = m_innerBand->widgetsAbove();
    QRegion band(m_innerBand->rect());
    for (const QWidget *widget : above)
        band -= m_innerBand->regionOf(widget);
    m_innerBand->update(band);
    for (QWidget *widget : above)
        widget->update(InnerBand::ownRegion(widget));
    update(QRegion(visibleFrame()) - m_innerBand->geometry());
}

void CameraPreviewSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFrame();
    updatePreferredFrameSize();
}

bool CameraPreviewSurface::event(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal && !qFuzzyCompare(devicePixelRatioF(), m_targetRatio))
        updatePreferredFrameSize();
    // Hidden, the picture is never painted again: it would only keep its memory while the panel is
    // closed, and show a moment of the past when the panel opens before the camera's next picture.
    if (event->type() == QEvent::Hide) {
        m_shown = {};
        m_shownIsNew = false;
    }
    return QWidget::event(event);
}

void CameraPreviewSurface::updatePreferredFrameSize()
{
    m_targetRatio = devicePixelRatioF();
    const QSize size(int(width() * m_targetRatio + 0.5), int(height() * m_targetRatio + 0.5));
    m_bridge->setTarget(size, m_mirrored);
    if (m_session)
        m_session->setPreferredFrameSize(size.width(), size.height());
}

QRect CameraPreviewSurface::visibleFrame() const
{
    return m_frame.isNull() ? rect() : (m_frame & rect());
}

bool CameraPreviewSurface::hasOutline() const
{
    return RoundedFrameShape::drawsHairline(m_outlineColor);
}

void CameraPreviewSurface::layoutFrame()
{
    const QRect frame = visibleFrame();
    const RoundedFrameShape shape(m_frame.isNull() ? rect() : m_frame, m_cornerRadius);
    m_shape = shape.path();

    // The rows the corners' curves (and the outline's top and bottom) reach are left to the
    // surface itself; the band takes every row between.
    m_cornerRows = int(std::ceil(shape.cornerReach()));
    const int rows = hasOutline() ? std::max(m_cornerRows, 1) : m_cornerRows;
    const QRect band = frame.adjusted(0, rows, 0, -rows);
    m_innerBand->setGeometry(band);
    m_innerBand->setVisible(!band.isEmpty());

    m_outlinePieces.clear();
    if (!hasOutline() || frame.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const auto addPiece = [&](const QRect &area) {
        if (!area.isEmpty())
            m_outlinePieces.append({area.topLeft(), shape.hairlineImage(area, m_outlineColor, ratio)});
    };
    if (band.isEmpty()) {
        addPiece(frame);
        return;
    }
    addPiece(QRect(frame.left(), frame.top(), frame.width(), rows));
    addPiece(QRect(frame.left(), band.bottom() + 1, frame.width(), frame.bottom() - band.bottom()));
    addPiece(QRect(band.left(), band.top(), 1, band.height()));
    addPiece(QRect(band.right(), band.top(), 1, band.height()));
}

QTransform CameraPreviewSurface::pictureTransform(const QImage &picture, bool *oneToOne) const
{
    const QRectF target = rect();
    // Aspect fill: the largest centred part of the picture with the widget's proportions.
    const qreal targetRatio = target.width() / target.height();
    const qreal imageRatio = qreal(picture.width()) / picture.height();
    QRectF source(0, 0, picture.width(), picture.height());
    if (imageRatio > targetRatio) {
        source.setWidth(picture.height() * targetRatio);
        source.moveLeft((picture.width() - source.width()) / 2);
    } else {
        source.setHeight(picture.width() / targetRatio);
        source.moveTop((picture.height() - source.height()) / 2);
    }
    // The session delivers pictures at about the shown size; only a picture that still needs
    // scaling is filtered, a one-to-one copy (mirrored or not) is a plain copy.
    const qreal ratio = devicePixelRatioF();
    *oneToOne =
        qAbs(source.width() - target.width() * ratio) < 1.0 && qAbs(source.height() - target.height() * ratio) < 1.0;

    const qreal scaleX = target.width() / source.width();
    const qreal scaleY = target.height() / source.height();
    QTransform transform = QTransform::fromTranslate(-source.x(), -source.y());
    if (m_mirrored != m_shown.mirrored)
        transform *= QTransform::fromScale(-scaleX, scaleY) * QTransform::fromTranslate(target.width(), 0);
    else
        transform *= QTransform::fromScale(scaleX, scaleY);
    return transform;
}

void CameraPreviewSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintPicture(painter, event->region(), QPoint(), false);
}

void CameraPreviewSurface::paintPicture(QPainter &painter, const QRegion &region, QPoint origin, bool innerBand)
{
    painter.translate(-origin);
    const QRect frame = visibleFrame();
    if (frame.isEmpty())
        return;

    // Wraps the session's pixels without copying; m_shown keeps them alive while painting.
    QImage picture;
    QTransform toSurface;
    bool oneToOne = true;
    if (m_shown.frame.isValid()) {
        const VideoFrame &shown = m_shown.frame;
        picture = QImage(shown.bits, shown.width, shown.height, shown.bytesPerLine, QImage::Format_RGB32);
        toSurface = pictureTransform(picture, &oneToOne);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !oneToOne);
    QBrush fill(Qt::black);
    if (!picture.isNull()) {
        fill = QBrush(picture);
        fill.setTransform(toSurface);
    }

    // Each part is clipped to one rectangle: under a clip of several, the raster engine gives up
    // its direct copies for span fills.
    const auto copyPicture = [&](const QRect &part) {
        if (picture.isNull()) {
            painter.setClipRect(part);
            painter.fillRect(part, Qt::black);
            return;
        }
        // A copy without scaling or mirroring goes straight through whatever its clip; anything else
        // is filled span by span, in strips.
        const int rows = oneToOne && toSurface.m11() > 0 ? part.height() : pictureStripRows;
        for (int top = part.top(); top <= part.bottom(); top += rows) {
            painter.save();
            painter.setClipRect(QRect(part.left(), top, part.width(), std::min(rows, part.bottom() + 1 - top)));
            painter.setTransform(toSurface, true);
            painter.drawImage(QRectF(picture.rect()), picture, QRectF(picture.rect()));
            painter.restore();
        }
    };
    const auto fillRounded = [&](const QRect &part) {
        for (int top = part.top(); top <= part.bottom(); top += cornerStripRows) {
            painter.setClipRect(
                QRect(part.left(), top, part.width(), std::min(cornerStripRows, part.bottom() + 1 - top)));
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(m_shape, fill);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    };
    const auto drawOutline = [&](const QRect &part) {
        painter.setClipRect(part);
        for (const auto &[at, image] : std::as_const(m_outlinePieces)) {
            if (part.intersects(QRect(at, image.deviceIndependentSize().toSize())))
                painter.drawImage(at, image);
        }
    };

    // Only the corners need the rounded shape; elsewhere the picture is a plain copy.
    const int cornerWidth = m_cornerRadius > 0 ? std::min(m_cornerRows, frame.width() / 2) : 0;
    const QRect straight = frame.adjusted(cornerWidth, 0, -cornerWidth, 0);
    const QRect cornerRows = m_cornerRadius > 0 ? frame : QRect();
    for (const QRect &each : region) {
        const QRect part = each & frame;
        if (part.isEmpty())
            continue;
        if (innerBand || cornerRows.isNull()) {
            copyPicture(part);
        } else {
            const QRect middle = part & straight;
            if (!middle.isEmpty())
                copyPicture(middle);
            for (const QRect &piece : QRegion(part) - middle)
                fillRounded(piece);
        }
        drawOutline(part);
    }
    notePainted();
}

void CameraPreviewSurface::notePainted()
{
    if (!m_shownIsNew || !m_shown.frame.isValid())
        return;
    m_shownIsNew = false;
    ++m_framesPainted;
    Q_EMIT framePainted(m_shown.frame.captureTimeNs);
}
