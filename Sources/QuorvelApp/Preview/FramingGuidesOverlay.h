// SPDX-License-Identifier: MIT
#pragma once

#include "Preview/FramingGuides.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QWidget>

/// Thin framing guides laid over the live picture, its size being the picture's shown rectangle:
/// the eye line, the lower edge of the headroom band, the centre line and the labelled call tiles
/// (see FramingGuides). Each line is light over a dark halo, so it reads on a light picture and a
/// dark one alike; labels sit in small dark capsules and are never mirrored with the picture.
///
/// The guides are drawn once per size into an image, and the widget's mask is just their pixels:
/// a new picture underneath repaints only those pixels, from the image, and nothing else of the
/// picture is composed on their account. Hidden, the overlay costs nothing.
class FramingGuidesOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FramingGuidesOverlay)

public:
    explicit FramingGuidesOverlay(QWidget *parent = nullptr);

    /// The geometry drawn now, in the overlay's coordinates.
    const FramingGuides &guides() const { return m_guides; }
    /// Where each tile's label lies, in the order of the tiles.
    const QList<QRect> &labelRects() const { return m_labelRects; }
    /// The drawing as it is shown, for tests.
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    /// Lays out the guides for the overlay's size, draws them and masks the overlay to them.
    void rebuild();
    /// Draws the guides as laid out into the image; the pixels drawn.
    QRegion drawImage();
    void placeLabels();

    FramingGuides m_guides;
    QList<QRect> m_labelRects;
    QImage m_image;
};
