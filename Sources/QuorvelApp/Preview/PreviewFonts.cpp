// SPDX-License-Identifier: MIT
#include "Preview/PreviewFonts.h"

namespace {

// Derives text styles from a copy of the body font, changing its size or its weight, so that the
// family and other attributes carry over.
QFont scaled(const QFont &body, qreal factor)
{
    QFont font = body;
    // pointSizeF() is -1 for a font sized in pixels; 15 px at 0.9 is then 13.5, rounded to 14.
    if (body.pointSizeF() > 0)
        font.setPointSizeF(body.pointSizeF() * factor);
    else if (body.pixelSize() > 0)
        font.setPixelSize(qRound(body.pixelSize() * factor));
    return font;
}

} // namespace

namespace PreviewFonts {

QFont caption(const QFont &body, QFont::Weight weight)
{
    QFont font = scaled(body, 0.9);
    font.setWeight(weight);
    return font;
}

QFont callout(const QFont &body)
{
    return scaled(body, 0.95);
}

QFont headline(const QFont &body)
{
    QFont font = body;
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace PreviewFonts
