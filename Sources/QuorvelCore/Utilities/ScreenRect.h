// SPDX-License-Identifier: MIT
#pragma once

#include <QRectF>

/// A rectangle in global screen points with y growing upward: its top edge is maxY. The positioning
/// rules are written in these coordinates; Qt's rectangles, with y growing downward, are converted at
/// the boundary.
struct ScreenRect final {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    constexpr double minX() const { return x; }
    constexpr double maxX() const { return x + width; }
    constexpr double midX() const { return x + width * 0.5; }
    constexpr double minY() const { return y; }
    constexpr double maxY() const { return y + height; }
    constexpr double midY() const { return y + height * 0.5; }

    /// The area of the overlap with other; 0 when they do not meet.
    double intersectionArea(const ScreenRect &other) const;

    /// From Qt's y-down rectangle: the bottom edge lands at -(top + height).
    static ScreenRect fromQtRect(const QRectF &rect);
    QRectF toQtRect() const;

    friend constexpr bool operator==(const ScreenRect &, const ScreenRect &) = default;
};
