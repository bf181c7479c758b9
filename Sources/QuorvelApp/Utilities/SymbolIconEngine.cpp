// SPDX-License-Identifier: MIT
#include "Utilities/SymbolIconEngine.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace {

/// How much of a disabled symbol shows, as Qt's own styles fade disabled icons.
constexpr qreal disabledOpacity = 0.4;

} // namespace

SymbolIconEngine::SymbolIconEngine(QString symbolName, SymbolDrawing drawing)
    : m_symbolName(std::move(symbolName)),
      m_drawing(std::move(drawing))
{}

void SymbolIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    painter->save();
    if (mode == QIcon::Disabled)
        painter->setOpacity(painter->opacity() * disabledOpacity);
    m_drawing.paint(*painter, rect);
    painter->restore();
}

QPixmap SymbolIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    // QIcon asks in device pixels and sets the ratio on the result itself.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, QRect(QPoint(), size), mode, state);
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

QIconEngine *SymbolIconEngine::clone() const
{
    return new SymbolIconEngine(m_symbolName, m_drawing);
}

QString SymbolIconEngine::key() const
{
    return QStringLiteral("SymbolIconEngine");
}

QString SymbolIconEngine::iconName()
{
    return m_symbolName;
}

bool SymbolIconEngine::isNull()
{
    return m_drawing.isNull();
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // Any size draws sharp; the drawing's own size is the natural one to offer.
    return {m_drawing.viewBox().size().toSize()};
}
