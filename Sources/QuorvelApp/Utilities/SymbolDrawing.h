// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;

/// A symbol drawn from the small part of SVG that the application's own symbols use: the elements
/// svg, g, path, rect, circle, ellipse, line, polyline and polygon with the painting attributes
/// fill, stroke, stroke-width, stroke-linecap, stroke-linejoin, fill-rule and opacity. The symbols
/// are drawn as vectors at whatever size they are shown, so they need no SVG library.
class SymbolDrawing final
{
public:
    SymbolDrawing() = default;

    /// The drawing of an SVG document; a null drawing when it cannot be read or draws nothing.
    static SymbolDrawing fromSvg(const QByteArray &svg);

    bool isNull() const { return m_shapes.isEmpty(); }
    /// The document's own coordinate space.
    QRectF viewBox() const { return m_viewBox; }

    /// Draws the symbol into target, scaled to fit and centred. With color, every fill and stroke
    /// takes that colour (keeping the symbol's own opacities), as a monochrome symbol should.
    void paint(QPainter &painter, const QRectF &target, const std::optional<QColor> &color = std::nullopt) const;

private:
    struct Shape {
        QPainterPath path;
        std::optional<QColor> fill;
        std::optional<QColor> stroke;
        qreal strokeWidth = 1.0;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
    };

    QRectF m_viewBox;
    QList<Shape> m_shapes;
};
