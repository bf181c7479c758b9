// SPDX-License-Identifier: MIT
#include "Preview/RoundedClipEffect.h"

#include <QPainter>

#include <algorithm>

RoundedClipEffect::RoundedClipEffect(QObject *parent) : QGraphicsEffect(parent) {}

void RoundedClipEffect::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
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

QPainterPath RoundedClipEffect::roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (radius <= 0 || rect.isEmpty()) {
        path.addRect(rect);
        return path;
    }
    // Each corner is one cubic whose control points lie on the edges, most of the way to the
    // corner: its curvature grows from nothing at the edges, where a circular arc would jump, so
    // the corner reads as smooth rather than stuck on. A reach of 1.5 radii with the control
    // points 81 % of the way in keeps its deepest point where a circular corner's would be.
    const qreal reach = cornerReach(rect, radius);
    const qreal handle = reach * 0.81;
    const qreal left = rect.left();
    const qreal right = rect.right();
    const qreal top = rect.top();
    const qreal bottom = rect.bottom();

    path.moveTo(left + reach, top);
    path.lineTo(right - reach, top);
    path.cubicTo(right - reach + handle, top, right, top + reach - handle, right, top + reach);
    path.lineTo(right, bottom - reach);
    path.cubicTo(right, bottom - reach + handle, right - reach + handle, bottom, right - reach, bottom);
    path.lineTo(left + reach, bottom);
    path.cubicTo(left + reach - handle, bottom, left, bottom - reach + handle, left, bottom - reach);
    path.lineTo(left, top + reach);
    path.cubicTo(left, top + reach - handle, left + reach - handle, top, left + reach, top);
    path.closeSubpath();
    return path;
}

qreal RoundedClipEffect::cornerReach(const QRectF &rect, qreal radius)
{
    if (radius <= 0 || rect.isEmpty())
        return 0;
    return std::min(1.5 * radius, std::min(rect.width(), rect.height()) / 2);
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
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPainterPath shape = roundedRect(bounds, m_cornerRadius);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    QBrush brush(content);
    brush.setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
    painter->setBrush(brush);
    painter->drawPath(shape);

    if (m_outlineColor.isValid() && m_outlineColor.alpha() > 0) {
        QPen outline(m_outlineColor, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        outline.setMiterLimit(10);
        painter->setPen(outline);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(shape);
    }
    painter->restore();
}
