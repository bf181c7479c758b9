// SPDX-License-Identifier: MIT
#include "Preview/FramingGuides.h"

#include <array>
#include <utility>

// Turns a picture rectangle into guide geometry in the same coordinates: the eye line, headroom
// band and centre line, then one centred tile per ratio. An empty picture returns early with no
// tiles, which also keeps a zero height out of the division below.
FramingGuides FramingGuides::forPicture(const QRectF &picture)
{
    FramingGuides guides;
    guides.picture = picture;
    if (picture.isEmpty())
        return guides;
    guides.eyeLineY = picture.top() + picture.height() / 3;
    guides.headroom = QRectF(picture.left(), picture.top(), picture.width(), picture.height() * headroomShare);
    guides.centreX = picture.center().x();

    static const std::array<std::pair<const char *, double>, 4> ratios{{
        {"16:9", 16.0 / 9.0},
        {"4:3", 4.0 / 3.0},
        {"1:1", 1.0},
        {"9:16", 9.0 / 16.0},
    }};
    const double pictureRatio = picture.width() / picture.height();
    for (const auto &[label, ratio] : ratios) {
        QSizeF size = picture.size();
        // A 1280 by 720 picture is wider than 4:3, so that tile keeps the height and becomes 960
        // by 720.
        if (pictureRatio > ratio)
            size.setWidth(picture.height() * ratio);
        else
            size.setHeight(picture.width() / ratio);
        QRectF rect(QPointF(), size);
        rect.moveCenter(picture.center());
        guides.tiles.append(Tile{QString::fromLatin1(label), ratio, rect});
    }
    return guides;
}
