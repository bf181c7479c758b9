// SPDX-License-Identifier: MIT
#include "Preview/StatusButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Sizes and paints a push button by itself instead of through the platform style. The size comes
// from the text and the paddings, and the fixed size policy holds layouts to it. Painting picks
// the colours from the style and the pressed or hovered state, then draws the fill, the focus ring
// and the text, each over the last.
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 7;
constexpr qreal cornerRadius = 8.0;

} // namespace

StatusButton::StatusButton(const QString &text, Style style, QWidget *parent)
    : QPushButton(text, parent),
      m_style(style)
{
    // Has Qt repaint the button when the pointer enters or leaves, which the hover fills depend
    // on.
    setAttribute(Qt::WA_Hover);
    setAutoDefault(false);
    QFont buttonFont = font();
    buttonFont.setWeight(QFont::DemiBold);
    setFont(buttonFont);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // A text 80 points wide and 16 high gives 112 by 30.
    return QSize(metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding);
}

QSize StatusButton::minimumSizeHint() const
{
    return sizeHint();
}

void StatusButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor fill;
    QColor textColor;
    if (m_style == Style::prominent) {
        // The Active group is named so that the accent stays the same while the window is
        // inactive.
        fill = palette().color(QPalette::Active, QPalette::Highlight);
        textColor = palette().color(QPalette::Active, QPalette::HighlightedText);
        if (isDown())
            fill = fill.darker(118);
        else if (underMouse())
            fill = fill.lighter(112);
    } else {
        // Always over the status content's near-black backdrop, whatever the panel's scheme.
        fill = QColor(255, 255, 255);
        fill.setAlphaF(isDown() ? 0.12f : (underMouse() ? 0.26f : 0.19f));
        textColor = Qt::white;
    }

    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, cornerRadius, cornerRadius);

    // The window gets this attribute once the focus is moved by keyboard, so a mouse click alone
    // brings up no ring.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QColor ring =
            m_style == Style::prominent ? QColor(Qt::white) : palette().color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.85f);
        painter.setPen(QPen(ring, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }

    painter.setPen(textColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
