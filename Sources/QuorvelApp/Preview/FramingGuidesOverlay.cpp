// SPDX-License-Identifier: MIT
#include "Preview/FramingGuidesOverlay.h"

#include "Preview/PreviewFonts.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Lays the guides out for the widget's size, draws them into an image at the screen's pixel ratio
// and masks the widget to what was drawn. A resize or font change runs the whole chain: geometry,
// then label places, then the drawing, which reads both and returns the region used as the mask.
// Painting only copies from that image, drawing it again first if the pixel ratio has changed.
const QColor lineColor(255, 255, 255, 215);
const QColor tileColor(255, 255, 255, 150);
const QColor haloColor(0, 0, 0, 85);
const QColor capsuleColor(0, 0, 0, 150);
/// The halo reaches this far either side of a line's centre; the mask covers it whole.
constexpr int haloReach = 2;
constexpr int labelPadding = 3;
/// From the tile's top-right corner to its label.
constexpr int labelInset = 4;
constexpr int labelGap = 2;

/// Lines fall on whole pixels so that they stay one crisp pixel wide.
int pixelLine(double position)
{
    return int(std::floor(position));
}

} // namespace

FramingGuidesOverlay::FramingGuidesOverlay(QWidget *parent) : QWidget(parent)
{
    // Clicks that land on a line or label go to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Guide lines over the picture"));
    setAccessibleDescription(
        tr("Eye line at the upper third, headroom above the head, centre line, and the outlines of the "
           "16:9, 4:3, 1:1 and 9:16 call tiles"));
}

void FramingGuidesOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void FramingGuidesOverlay::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels' font follows the desktop's.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        rebuild();
}

void FramingGuidesOverlay::placeLabels()
{
    m_labelRects.clear();
    // Must be the font drawImage() paints with, or the texts would not fit their capsules.
    const QFontMetrics metrics(PreviewFonts::caption(font(), QFont::DemiBold));
    for (const FramingGuides::Tile &tile : std::as_const(m_guides.tiles)) {
        const QSize size(metrics.horizontalAdvance(tile.label) + 2 * labelPadding, metrics.height());
        QRect label(QPoint(), size);
        label.moveTopRight(QPoint(pixelLine(tile.rect.right()) - labelInset, pixelLine(tile.rect.top()) + labelInset));
        // Tiles of a wide picture share its top edge and their corners lie close together: a label
        // that would cover one placed before it moves down below that one.
        for (bool moved = true; moved;) {
            // Moving clear of one label can bring this one onto another already checked, so the
            // pass repeats until nothing moves. Each move goes further down, past a placed label,
            // so the loop ends.
            moved = false;
            for (const QRect &placed : std::as_const(m_labelRects)) {
                if (placed.adjusted(-labelGap, -labelGap, labelGap, labelGap).intersects(label)) {
                    // A placed label with its top at 4 and a height of 14 ends at row 17; this one
                    // then starts at 20, leaving rows 18 and 19 free.
                    label.moveTop(placed.bottom() + 1 + labelGap);
                    moved = true;
                }
            }
        }
        m_labelRects.append(label);
    }
}

void FramingGuidesOverlay::rebuild()
{
    m_guides = FramingGuides::forPicture(QRectF(rect()));
    placeLabels();
    // Halos of lines along the widget's edge reach past it, so the region is cut to the widget.
    setMask(drawImage() & rect());
    update();
}

// Works in widget coordinates throughout, for the drawing and the returned region alike. The
// guides and label places must be up to date before the call.
QRegion FramingGuidesOverlay::drawImage()
{
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 1.5, a 400 by 300 overlay gets 600 by 450 pixels, still addressed as 400 by
    // 300 by the painter.
    m_image = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::transparent);
    // A size without width or height gives a null image, which cannot be painted on.
    if (m_image.isNull())
        return QRegion();

    QRegion mask;
    QPainter painter(&m_image);
    const int right = width() - 1;
    const int bottom = height() - 1;
    const auto horizontal = [&](int y, int left, int lineRight, const QColor &color, Qt::PenStyle style) {
        // The halo, 2 * 2 - 1 = 3 wide, goes down first so that the thin line lies on top. It is
        // solid even under a dashed or dotted line, so it runs on through the gaps.
        painter.setPen(QPen(haloColor, 2 * haloReach - 1));
        painter.drawLine(left, y, lineRight, y);
        painter.setPen(QPen(color, 1, style));
        painter.drawLine(left, y, lineRight, y);
        // For y = 100 this covers rows 98 to 102, and 2 pixels beyond each end leave room for the
        // pen's square caps.
        mask += QRect(left - haloReach, y - haloReach, lineRight - left + 1 + 2 * haloReach, 2 * haloReach + 1);
    };
    const auto vertical = [&](int x, int top, int lineBottom, const QColor &color, Qt::PenStyle style) {
        painter.setPen(QPen(haloColor, 2 * haloReach - 1));
        painter.drawLine(x, top, x, lineBottom);
        painter.setPen(QPen(color, 1, style));
        painter.drawLine(x, top, x, lineBottom);
        mask += QRect(x - haloReach, top - haloReach, 2 * haloReach + 1, lineBottom - top + 1 + 2 * haloReach);
    };

    // A tile as large as the picture runs along its frame and needs no outline of its own.
    for (const FramingGuides::Tile &tile : std::as_const(m_guides.tiles)) {
        // The right and bottom of a QRectF lie just past its content, hence the - 1: a tile from
        // 160 to 1120 is outlined at columns 160 and 1119.
        const QRect outline(QPoint(pixelLine(tile.rect.left()), pixelLine(tile.rect.top())),
                            QPoint(pixelLine(tile.rect.right()) - 1, pixelLine(tile.rect.bottom()) - 1));
        // Tiles are centred, so a gap on the left means one on the right as well. A gap of less
        // than a pixel floors to 0 and draws no line.
        if (outline.left() > 0) {
            vertical(outline.left(), outline.top(), outline.bottom(), tileColor, Qt::SolidLine);
            vertical(outline.right(), outline.top(), outline.bottom(), tileColor, Qt::SolidLine);
        }
        if (outline.top() > 0) {
            horizontal(outline.top(), outline.left(), outline.right(), tileColor, Qt::SolidLine);
            horizontal(outline.bottom(), outline.left(), outline.right(), tileColor, Qt::SolidLine);
        }
    }
    horizontal(pixelLine(m_guides.headroom.bottom()), 0, right, lineColor, Qt::DotLine);
    horizontal(pixelLine(m_guides.eyeLineY), 0, right, lineColor, Qt::DashLine);
    vertical(pixelLine(m_guides.centreX), 0, bottom, lineColor, Qt::DashLine);

    painter.setFont(PreviewFonts::caption(font(), QFont::DemiBold));
    // Switched on only now: the capsules' round ends need smoothing, while the lines above stay
    // crisp without it.
    painter.setRenderHint(QPainter::Antialiasing);
    // Labels were placed in the order of the tiles, so one index serves both lists.
    for (qsizetype index = 0; index < m_labelRects.size(); ++index) {
        const QRect label = m_labelRects[index];
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(label), label.height() / 2.0, label.height() / 2.0);
        painter.fillPath(capsule, capsuleColor);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, m_guides.tiles[index].label);
        mask += label;
    }
    return mask;
}

// The region drawImage() returns can be dropped here: it is in widget coordinates, so the mask
// already set still fits.
void FramingGuidesOverlay::paintEvent(QPaintEvent *event)
{
    // Moved to a screen of another pixel ratio: the same guides, drawn again at the new one.
    if (!qFuzzyCompare(m_image.devicePixelRatio(), devicePixelRatioF()))
        drawImage();
    QPainter painter(this);
    // The source rectangle is in image pixels: at a ratio of 2, a part at (10, 20) sized 30 by 5
    // is read from (20, 40), sized 60 by 10.
    for (const QRect &part : event->region())
        painter.drawImage(part, m_image,
                          QRectF(QRectF(part).topLeft() * m_image.devicePixelRatio(),
                                 QSizeF(part.size()) * m_image.devicePixelRatio()));
}
