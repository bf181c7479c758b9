// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

/// Icons named by the application's symbol names ("video.fill", "xmark"): the desktop's icon theme
/// where it has a matching freedesktop symbolic icon, else the application's own drawing of the
/// symbol. The own drawings are a neutral mid grey that reads on light and dark backgrounds alike;
/// Qt does not recolour icons (theme symbolic icons included), so views that need a symbol in
/// their own text colour draw it through pixmap() or paint(), which tint it.
namespace SymbolIcon {

/// The icon of symbolName; a null icon for a name the application has no symbol for.
QIcon icon(const QString &symbolName);

/// symbolName drawn in color alone (keeping only its shape and its coverage) at size in points,
/// for a device pixel ratio; a null pixmap for an unknown symbol.
QPixmap pixmap(const QString &symbolName, const QSize &size, qreal devicePixelRatio, const QColor &color);

/// Draws symbolName in color, centred in rect, sharp for the painter's device.
void paint(QPainter &painter, const QString &symbolName, const QRectF &rect, const QColor &color);

} // namespace SymbolIcon
