// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

/// Where the framing guides lie over a picture: the eye line a third of the way down, the band
/// above the head, the centre line, and the outlines of the tiles a video call crops the picture
/// to, each the largest of its proportions that fits the picture, centred, as call apps crop.
///
/// Every guide is symmetric about the centre line, so the same geometry serves a mirrored picture.
struct FramingGuides final {
    struct Tile {
        /// The proportions as a call app names them ("16:9"); not translated.
        QString label;
        /// Width divided by height.
        double ratio = 1;
        QRectF rect;

        friend bool operator==(const Tile &, const Tile &) = default;
    };

    /// The part of the headroom band of the picture's height: the top of the head sits below it.
    static constexpr double headroomShare = 0.12;

    QRectF picture;
    double eyeLineY = 0;
    /// The band from the picture's top edge down to where the top of the head should be.
    QRectF headroom;
    double centreX = 0;
    /// Widest first: 16:9, 4:3, 1:1 and the phone's portrait 9:16.
    QList<Tile> tiles;

    static FramingGuides forPicture(const QRectF &picture);

    friend bool operator==(const FramingGuides &, const FramingGuides &) = default;
};
