// SPDX-License-Identifier: MIT
#include "Utilities/ScreenRect.h"

#include <algorithm>

// Measures the overlap of two rectangles and converts to and from Qt's y-down coordinates by
// negating the bottom edge.
double ScreenRect::intersectionArea(const ScreenRect &other) const
{
    const double overlapWidth = std::min(maxX(), other.maxX()) - std::max(minX(), other.minX());
    const double overlapHeight = std::min(maxY(), other.maxY()) - std::max(minY(), other.minY());
    if (overlapWidth <= 0.0 || overlapHeight <= 0.0)
        return 0.0;
    return overlapWidth * overlapHeight;
}

ScreenRect ScreenRect::fromQtRect(const QRectF &rect)
{
    // Qt's y 100 with height 50 gives y -150 and maxY -100; toQtRect() turns that back into 100.
    return {rect.x(), -(rect.y() + rect.height()), rect.width(), rect.height()};
}

QRectF ScreenRect::toQtRect() const
{
    return QRectF(x, -(y + height), width, height);
}
