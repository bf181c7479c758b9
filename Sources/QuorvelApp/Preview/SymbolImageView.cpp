// SPDX-License-Identifier: MIT
#include "Preview/SymbolImageView.h"

#include "Utilities/SymbolIcon.h"

#include <QPainter>

// Fixes the widget to a square of the given edge, which sizeHint reads back as the minimum size,
// and paints the symbol across all of it.
SymbolImageView::SymbolImageView(const QString &symbolName, int size, const QColor &color, QWidget *parent)
    : QWidget(parent),
      m_symbolName(symbolName),
      m_color(color)
{
    setFixedSize(size, size);
}

QSize SymbolImageView::sizeHint() const
{
    return minimumSize();
}

void SymbolImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    SymbolIcon::paint(painter, m_symbolName, rect(), m_color);
}
