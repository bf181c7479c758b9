// SPDX-License-Identifier: MIT
#include "Utilities/LinkButton.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

// Paints text as a link and leaves pressing and clicking to QAbstractButton. The address is kept
// only as tooltip and description, so whoever creates the link must connect clicked() to open it.
LinkButton::LinkButton(const QString &text, const QUrl &address, Qt::Alignment alignment, QWidget *parent)
    : QAbstractButton(parent),
      m_alignment(alignment)
{
    setText(text);
    setToolTip(address.toString());
    setAccessibleDescription(address.toString());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Repaints the widget when the pointer enters or leaves; paintEvent() relies on that to switch
    // the underline.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Only centred text gets 2 + 2 pixels of extra width. The size policy is fixed, so this hint
    // is the actual size in a layout.
    const int sides = m_alignment.testFlag(Qt::AlignHCenter) ? 2 * focusMargin : 0;
    return {metrics.horizontalAdvance(text()) + sides, metrics.height() + 2 * focusMargin};
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QFont linkFont = font();
    linkFont.setUnderline(underMouse() || isDown() || hasFocus());
    painter.setFont(linkFont);
    painter.setPen(palette().color(QPalette::Link));
    painter.drawText(rect(), int(m_alignment | Qt::AlignVCenter), text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void LinkButton::keyPressEvent(QKeyEvent *event)
{
    // Return follows a link as it does in a browser; Space, as on any button, is the base's.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without calling the base keeps the key press accepted, so it does not travel
        // on to a dialog's default button.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
