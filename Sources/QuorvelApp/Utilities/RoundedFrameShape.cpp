// SPDX-License-Identifier: MIT
#include "Utilities/RoundedFrameShape.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

RoundedFrameShape::RoundedFrameShape(const QRectF &rect, qreal radius)
    : m_rect(rect),
      m_radius(std::max<qreal>(0, radius))
{}

QPainterPath RoundedFrameShape::path() const
{
    QPainterPath path;
    if (m_radius <= 0 || m_rect.isEmpty()) {
        path.addRect(m_rect);
        return path;
    }
    // Each corner is one cubic whose control points lie on the edges, most of the way to the
    // corner: its curvature grows from nothing at the edges, where a circular arc would jump, so
    // the corner reads as smooth rather than stuck on. A reach of 1.5 radii with the control
    // points 81 % of the way in keeps its deepest point where a circular corner's would be.
    const qreal reach = cornerReach();
    const qreal handle = reach * 0.81;
    const qreal left = m_rect.left();
    const qreal right = m_rect.right();
    const qreal top = m_rect.top();
    const qreal bottom = m_rect.bottom();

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

qreal RoundedFrameShape::cornerReach() const
{
    if (m_radius <= 0 || m_rect.isEmpty())
        return 0;
    return std::min(1.5 * m_radius, std::min(m_rect.width(), m_rect.height()) / 2);
}

void RoundedFrameShape::strokeHairline(QPainter &painter, const QColor &color) const
{
    if (!drawsHairline(color))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path(), hairlinePen(color));
    painter.restore();
}

QImage RoundedFrameShape::hairlineImage(const QRect &area, const QColor &color, qreal ratio) const
{
    QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    strokeHairline(painter, color);
    return image;
}

QPen RoundedFrameShape::hairlinePen(const QColor &color)
{
    QPen pen(color, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

bool RoundedFrameShape::drawsHairline(const QColor &color)
{
    return color.isValid() && color.alpha() > 0;
}

QRectF RoundedFrameShape::insideHairline(const QRectF &rect)
{
    return rect.adjusted(hairlineInset, hairlineInset, -hairlineInset, -hairlineInset);
}
