// SPDX-License-Identifier: MIT
#include "Utilities/SymbolIcon.h"

#include "Utilities/SymbolDrawing.h"
#include "Utilities/SymbolIconEngine.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

/// The freedesktop names that show the same thing as a symbol. Only symbolic icons qualify: they
/// are single-coloured like the symbols, so they can be tinted; a full-colour icon cannot.
QString themeName(const QString &symbolName)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("video.fill"), QStringLiteral("camera-video-symbolic")},
        {QStringLiteral("video"), QStringLiteral("camera-video-symbolic")},
        {QStringLiteral("rectangle.lefthalf.inset.filled.arrow.left"),
         QStringLiteral("object-flip-horizontal-symbolic")},
        {QStringLiteral("pin.fill"), QStringLiteral("view-pin-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("web.camera"), QStringLiteral("camera-web-symbolic")},
        {QStringLiteral("video.slash"), QStringLiteral("camera-disabled-symbolic")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("keyboard"), QStringLiteral("input-keyboard-symbolic")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("rectangle.split.3x3"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("person.crop.rectangle"), QStringLiteral("view-reveal-symbolic")},
    };
    return names.value(symbolName);
}

/// The application's own drawing, read once from the compiled-in resources.
const SymbolDrawing &ownDrawing(const QString &symbolName)
{
    // Icons are made on the GUI thread only, so the cache needs no lock.
    static QHash<QString, SymbolDrawing> drawings;
    const auto found = drawings.constFind(symbolName);
    if (found != drawings.cend())
        return *found;
    QFile file(QStringLiteral(":/symbols/") + symbolName + QStringLiteral(".svg"));
    SymbolDrawing drawing;
    if (file.open(QIODevice::ReadOnly))
        drawing = SymbolDrawing::fromSvg(file.readAll());
    return *drawings.insert(symbolName, drawing);
}

} // namespace

namespace SymbolIcon {

QIcon icon(const QString &symbolName)
{
    const QString name = themeName(symbolName);
    if (!name.isEmpty()) {
        const QIcon themed = QIcon::fromTheme(name);
        // A theme may list an icon in a format that this Qt cannot read (SVG without the SVG
        // plugin): it would show nothing, so only an icon that really draws counts.
        if (!themed.isNull() && !themed.pixmap(QSize(16, 16)).isNull())
            return themed;
    }
    const SymbolDrawing &drawing = ownDrawing(symbolName);
    if (drawing.isNull())
        return QIcon();
    return QIcon(new SymbolIconEngine(symbolName, drawing));
}

QPixmap pixmap(const QString &symbolName, const QSize &size, qreal devicePixelRatio, const QColor &color)
{
    const QIcon source = icon(symbolName);
    if (source.isNull() || size.isEmpty())
        return QPixmap();
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)),
                       int(std::ceil(size.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        source.paint(&painter, QRect(QPoint(), pixels));
        // Keeps the symbol's coverage and replaces its colours: overlapping strokes stay one
        // colour even when color is translucent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(image));
}

void paint(QPainter &painter, const QString &symbolName, const QRectF &rect, const QColor &color)
{
    // The engine's device is where the pixels land (an image rendered at twice the size, say),
    // which may differ from the widget being painted.
    const QPaintDevice *device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    const QSize size(int(std::round(rect.width())), int(std::round(rect.height())));
    const QPixmap shown = pixmap(symbolName, size, ratio, color);
    if (shown.isNull())
        return;
    const QSizeF shownSize = QSizeF(shown.size()) / ratio;
    const QRectF target(rect.center() - QPointF(shownSize.width() / 2, shownSize.height() / 2), shownSize);
    painter.drawPixmap(target, shown, QRectF(shown.rect()));
}

} // namespace SymbolIcon
