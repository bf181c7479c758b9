// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

class QImage;
class QPainter;
class QRect;

/// A rectangle with smoothly curved corners, and the 1-point hairline drawn along such frames.
///
/// The preview's frame is drawn in several pieces (a clip effect for still content, the live
/// picture rounding itself, the area around them drawing the outline's outer half), which only
/// meet without a seam when each of them draws exactly this shape with exactly this pen.
class RoundedFrameShape final
{
public:
    /// How far inside a rectangle's edge the centre of a 1-point hairline lies when the whole line
    /// is to fall inside the rectangle.
    static constexpr qreal hairlineInset = 0.5;

    /// An empty shape.
    RoundedFrameShape() = default;
    /// rect with corners of radius, in points; a radius of 0 or less gives square corners.
    RoundedFrameShape(const QRectF &rect, qreal radius);

    QRectF rect() const { return m_rect; }
    qreal radius() const { return m_radius; }

    /// Each corner a curve that starts on the straight edges without a kink, reaching as far along
    /// them as a circular corner of 1.5 times the radius.
    QPainterPath path() const;
    /// How far along each edge from the corner the curve reaches: outside those stretches the
    /// shape is its rectangle.
    qreal cornerReach() const;

    /// Strokes the hairline of color centred on the shape's edge, so half of it lies outside the
    /// shape; draws nothing for a colour that draws no hairline.
    void strokeHairline(QPainter &painter, const QColor &color) const;
    /// The part of the hairline that lies in area, drawn at ratio device pixels a point on a
    /// transparent image of area's size, for a surface that paints it far more often than the
    /// shape changes.
    QImage hairlineImage(const QRect &area, const QColor &color, qreal ratio) const;

    /// The pen of a 1-point hairline: mitred joins and flat caps, so that square corners stay
    /// square instead of being cut off or overdrawn.
    static QPen hairlinePen(const QColor &color);
    /// An invalid or transparent colour draws no hairline.
    static bool drawsHairline(const QColor &color);
    /// rect shrunk by hairlineInset on every side: a hairline drawn along it lies inside rect.
    static QRectF insideHairline(const QRectF &rect);

    bool operator==(const RoundedFrameShape &other) const = default;

private:
    QRectF m_rect;
    qreal m_radius = 0;
};
