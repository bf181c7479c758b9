// SPDX-License-Identifier: MIT
#include "Preview/RoundedClipEffect.h"

#include "Utilities/RoundedFrameShape.h"

#include <QPainter>

#include <algorithm>

// Renders its source to a pixmap, paints that as the fill of a rounded path and strokes the
// hairline over it. The setters store the shape's values and ask for a repaint only on a change.
RoundedClipEffect::RoundedClipEffect(QObject *parent) : QGraphicsEffect(parent) {}

void RoundedClipEffect::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    // qFuzzyCompare() does not work against zero, a valid radius here, so both sides are shifted
    // by 1.
    if (qFuzzyCompare(m_cornerRadius + 1, radius + 1))
        return;
    m_cornerRadius = radius;
    update();
}

void RoundedClipEffect::setOutlineColor(const QColor &color)
{
    if (m_outlineColor == color)
        return;
    m_outlineColor = color;
    update();
}

QRectF RoundedClipEffect::boundingRectFor(const QRectF &sourceRect) const
{
    // The outline is centred on the edge, so half of it lies outside.
    return sourceRect.adjusted(-1, -1, 1, 1);
}

void RoundedClipEffect::draw(QPainter *painter)
{
    QPoint offset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (content.isNull())
        return;
    const RoundedFrameShape shape(sourceBoundingRect(Qt::LogicalCoordinates), m_cornerRadius);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    QBrush brush(content);
    // A texture starts at the painter's origin; this moves it to where the pixmap belongs.
    brush.setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
    painter->setBrush(brush);
    painter->drawPath(shape.path());
    painter->restore();
    shape.strokeHairline(*painter, m_outlineColor);
}
