// SPDX-License-Identifier: MIT
#include "Settings/ElidingComboBox.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

// Draws the current entry shortened in the middle to the width that textRect leaves for it, while
// the tooltip keeps the full text. The tooltip follows currentIndexChanged, so code that changes
// the choice with signals blocked must call updateToolTips itself.
ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent)
{
    view()->setTextElideMode(Qt::ElideMiddle);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

ElidingComboBox::~ElidingComboBox() = default;

QString ElidingComboBox::displayedText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, textRect().width());
}

void ElidingComboBox::updateToolTips()
{
    for (int index = 0; index < count(); ++index)
        setItemData(index, itemText(index), Qt::ToolTipRole);
    setToolTip(currentText());
}

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    // As QComboBox paints itself, with the label's text shortened first: the styles clip it.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only the style option gets the shortened text; currentText() stays whole.
    option.currentText = displayedText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// With an icon 16 pixels wide, the text starts 16 + 4 + 2 = 22 pixels into the edit field and ends
// 2 before its right edge.
QRect ElidingComboBox::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull())
        field.setLeft(field.left() + option.iconSize.width() + 4);
    // The styles draw the label a little inside the field.
    return field.adjusted(2, 0, -2, 0);
}
