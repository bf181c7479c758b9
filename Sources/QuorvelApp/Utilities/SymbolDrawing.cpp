// SPDX-License-Identifier: MIT
#include "Utilities/SymbolDrawing.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

/// Where a box of the given proportions fits into target, centred.
QRectF fitted(const QSizeF &size, const QRectF &target)
{
    if (size.isEmpty())
        return target;
    const QSizeF scaled = size.scaled(target.size(), Qt::KeepAspectRatio);
    QRectF result(QPointF(), scaled);
    result.moveCenter(target.center());
    return result;
}

/// Whether the document paints any pixel at all, at a small size.
bool drawsSomething(QSvgRenderer &renderer)
{
    QImage probe(32, 32, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    {
        QPainter painter(&probe);
        renderer.render(&painter, fitted(renderer.viewBoxF().size(), probe.rect()));
    }
    for (int y = 0; y < probe.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(probe.constScanLine(y));
        for (int x = 0; x < probe.width(); ++x) {
            if (qAlpha(line[x]) > 0)
                return true;
        }
    }
    return false;
}

} // namespace

SymbolDrawing SymbolDrawing::fromSvg(const QByteArray &svg)
{
    auto renderer = std::make_shared<QSvgRenderer>(svg);
    SymbolDrawing drawing;
    if (renderer->isValid() && drawsSomething(*renderer))
        drawing.m_renderer = std::move(renderer);
    return drawing;
}

QRectF SymbolDrawing::viewBox() const
{
    return m_renderer ? m_renderer->viewBoxF() : QRectF();
}

void SymbolDrawing::paint(QPainter &painter, const QRectF &target, const std::optional<QColor> &color) const
{
    if (!m_renderer || target.isEmpty())
        return;
    const QRectF box = fitted(m_renderer->viewBoxF().size(), target);
    if (!color) {
        m_renderer->render(&painter, box);
        return;
    }
    // Drawn alone first, then recoloured through its own coverage, so overlapping shapes keep the
    // symbol's opacities instead of being tinted one by one.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image(QSize(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter layer(&image);
        m_renderer->render(&layer, QRectF(QPointF(), box.size()));
        layer.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layer.fillRect(QRectF(QPointF(), box.size()), *color);
    }
    painter.drawImage(box.topLeft(), image);
}
