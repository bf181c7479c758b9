// SPDX-License-Identifier: MIT
#include "Preview/SymbolButton.h"

#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/SymbolIcon.h"

#include <QPainter>

namespace {

// Draws a square symbol button from scratch on each paint, with its colours taken from the palette
// and its state. paintEvent settles fill, border and foreground first, then lays down the shape,
// the focus ring and the symbol in that order. The size methods both rest on buttonSize, which the
// fixed size policy makes binding in layouts.
constexpr int symbolSize = 17;
constexpr qreal cornerRadius = 7.0;

} // namespace

SymbolButton::SymbolButton(const QString &symbolName, QWidget *parent)
    : QAbstractButton(parent),
      m_symbolName(symbolName)
{
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const
{
    return QSize(buttonSize, buttonSize);
}

QSize SymbolButton::minimumSizeHint() const
{
    return sizeHint();
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const bool dark = AppearanceColorScheme::isDark(palette());
    const bool on = isCheckable() && isChecked();
    const bool hovered = underMouse() && isEnabled();
    QColor foreground = palette().color(QPalette::ButtonText);
    QColor fill;
    QColor border = Qt::transparent;
    if (on) {
        fill = palette().color(QPalette::Highlight);
        if (isDown())
            fill = fill.darker(115);
        else if (hovered)
            fill = fill.lighter(110);
        foreground = palette().color(QPalette::HighlightedText);
    } else {
        fill = foreground;
        qreal alpha = dark ? 0.11 : 0.06;
        // Pressed is tested before hovered, since a pressed button is usually under the pointer
        // too. In the light scheme alpha goes from 0.06 to 0.11 hovered or 0.16 pressed.
        if (isDown())
            alpha += 0.10;
        else if (hovered)
            alpha += 0.05;
        fill.setAlphaF(float(alpha));
        border = foreground;
        border.setAlphaF(dark ? 0.14f : 0.17f);
    }

    // The half-unit inset keeps the whole 1-unit border inside the widget, as a stroke is centred
    // on its path.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(border.alpha() > 0 ? QPen(border, 1.0) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, cornerRadius, cornerRadius);

    // Qt sets this window attribute once the keyboard has moved focus, so a mouse click alone
    // brings up no ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        const QColor ring = on ? QColor(Qt::white) : palette().color(QPalette::Highlight);
        painter.setPen(QPen(ring, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }

    const QRectF symbol((width() - symbolSize) / 2.0, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    SymbolIcon::paint(painter, m_symbolName, symbol, foreground);
}
