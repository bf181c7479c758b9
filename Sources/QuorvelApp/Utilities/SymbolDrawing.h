// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>

#include <memory>
#include <optional>

class QPainter;
class QSvgRenderer;

/// A symbol drawn from its SVG document, as vectors at whatever size it is shown.
class SymbolDrawing final
{
public:
    SymbolDrawing() = default;

    /// The drawing of an SVG document; a null drawing when it cannot be read or draws nothing.
    static SymbolDrawing fromSvg(const QByteArray &svg);

    bool isNull() const { return !m_renderer; }
    /// The document's own coordinate space.
    QRectF viewBox() const;

    /// Draws the symbol into target, scaled to fit and centred. With color, every fill and stroke
    /// takes that colour (keeping the symbol's own opacities), as a monochrome symbol should.
    void paint(QPainter &painter, const QRectF &target, const std::optional<QColor> &color = std::nullopt) const;

private:
    /// Shared: drawings are copied into icon engines, and rendering does not change the renderer.
    std::shared_ptr<QSvgRenderer> m_renderer;
};
