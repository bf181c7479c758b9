// SPDX-License-Identifier: MIT
#include "Preview/FramingGuides.h"
#include "Preview/FramingGuidesOverlay.h"

#include <QTest>

namespace {

// Serves for lengths in pixels and for aspect ratios alike, absorbing the rounding of divisions
// such as 16 / 9.
constexpr double tolerance = 0.01;

bool near(double a, double b)
{
    return std::abs(a - b) < tolerance;
}

} // namespace

// The geometry is tested first, as plain numbers from forPicture(), and then the overlay that
// draws it. The overlay tests take its guides() as given, having compared them with forPicture(),
// and check labels, mask and pixels against them.
class TestFramingGuides final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guidesFitThePicture_data();
    void guidesFitThePicture();
    void overlayDrawsReadableGuidesOverItsOwnPixelsOnly_data();
    void overlayDrawsReadableGuidesOverItsOwnPixelsOnly();
    void emptyPictureHasNoGuides();
};

void TestFramingGuides::guidesFitThePicture_data()
{
    QTest::addColumn<QRectF>("picture");
    // The tile that fills the whole picture, if any.
    QTest::addColumn<QString>("wholePicture");

    // At 456 wide, 16:9 gives a height of 456 * 9 / 16 = 256.5, so that tile covers the picture
    // exactly, while the 4:3 tile is 342 by 256.5 and stops short of the sides.
    QTest::newRow("16:9, the default panel") << QRectF(0, 0, 456, 256.5) << QStringLiteral("16:9");
    QTest::newRow("4:3") << QRectF(0, 0, 456, 342) << QStringLiteral("4:3");
    QTest::newRow("square") << QRectF(0, 0, 300, 300) << QStringLiteral("1:1");
    QTest::newRow("phone portrait") << QRectF(0, 0, 180, 320) << QStringLiteral("9:16");
    QTest::newRow("camera native in a wide panel") << QRectF(0, 0, 456, 296) << QString();
    QTest::newRow("smallest panel") << QRectF(0, 0, 296, 204) << QString();
    QTest::newRow("ultra-wide") << QRectF(0, 0, 1000, 250) << QString();
    QTest::newRow("tall") << QRectF(0, 0, 200, 600) << QString();
    // A picture away from the origin catches positions computed from the size alone: here the eye
    // line belongs at 7 + 201 / 3 = 74, not at 67.
    QTest::newRow("offset, odd size") << QRectF(13, 7, 333, 201) << QString();
}

void TestFramingGuides::guidesFitThePicture()
{
    QFETCH(QRectF, picture);
    QFETCH(QString, wholePicture);

    const FramingGuides guides = FramingGuides::forPicture(picture);
    QCOMPARE(guides.picture, picture);
    QVERIFY(near(guides.eyeLineY, picture.top() + picture.height() / 3));
    QVERIFY(near(guides.centreX, picture.center().x()));
    QVERIFY(near(guides.headroom.top(), picture.top()));
    QVERIFY(near(guides.headroom.width(), picture.width()));
    // For a picture 300 high the band must be 30 to 45 high, which leaves it clear of the eye line
    // at 100.
    QVERIFY(guides.headroom.height() >= 0.10 * picture.height() && guides.headroom.height() <= 0.15 * picture.height());
    // The head's top sits in the band, above the eyes.
    QVERIFY(guides.headroom.bottom() < guides.eyeLineY);

    // Compared by index, so the order of the tiles is checked as well as their labels and ratios.
    const QList<std::pair<QString, double>> expected{
        {QStringLiteral("16:9"), 16.0 / 9.0},
        {QStringLiteral("4:3"), 4.0 / 3.0},
        {QStringLiteral("1:1"), 1.0},
        {QStringLiteral("9:16"), 9.0 / 16.0},
    };
    QCOMPARE(guides.tiles.size(), expected.size());
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const FramingGuides::Tile &tile = guides.tiles[index];
        const QRectF rect = tile.rect;
        const QString what = tile.label + QStringLiteral(" in ") + QString::number(picture.width()) + QLatin1Char('x') +
                             QString::number(picture.height());
        QCOMPARE(tile.label, expected[index].first);
        QVERIFY2(near(rect.width() / rect.height(), expected[index].second), qPrintable(what));
        QVERIFY2(near(tile.ratio, expected[index].second), qPrintable(what));
        // Widened by the tolerance because a computed edge may land a hair outside the picture.
        QVERIFY2(picture.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(rect), qPrintable(what));
        QVERIFY2(near(rect.center().x(), picture.center().x()) && near(rect.center().y(), picture.center().y()),
                 qPrintable(what));
        // The largest that fits: it reaches two opposite edges.
        QVERIFY2(near(rect.width(), picture.width()) || near(rect.height(), picture.height()), qPrintable(what));
        // Reaching one pair of edges is enough to be the largest fit; filling the picture takes
        // both. In the 300 by 300 row the 1:1 tile does, while the 16:9 tile is 300 by 168.75.
        const bool whole = near(rect.width(), picture.width()) && near(rect.height(), picture.height());
        QCOMPARE(whole, tile.label == wholePicture);
    }
}

void TestFramingGuides::overlayDrawsReadableGuidesOverItsOwnPixelsOnly_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("default panel, camera native") << QSize(456, 296);
    QTest::newRow("smallest panel, 16:9") << QSize(296, 166);
    QTest::newRow("square") << QSize(336, 336);
    QTest::newRow("large") << QSize(1200, 800);
}

void TestFramingGuides::overlayDrawsReadableGuidesOverItsOwnPixelsOnly()
{
    QFETCH(QSize, size);
    FramingGuidesOverlay overlay;
    overlay.resize(size);
    // Laid out as it is shown, as it lies on a shown picture.
    overlay.show();
    QCOMPARE(overlay.guides(), FramingGuides::forPicture(QRectF(QPointF(), QSizeF(size))));

    // Each label lies in its tile, near its top-right corner, and no two overlap.
    const QList<QRect> &labels = overlay.labelRects();
    QCOMPARE(labels.size(), overlay.guides().tiles.size());
    for (qsizetype index = 0; index < labels.size(); ++index) {
        const QRectF tile = overlay.guides().tiles[index].rect;
        QVERIFY(tile.contains(QRectF(labels[index])));
        QVERIFY(tile.right() - labels[index].right() < 10);
        // Comparing with the earlier labels alone still meets each pair once.
        for (qsizetype other = 0; other < index; ++other)
            QVERIFY(!labels[index].intersects(labels[other]));
    }

    // Only the guides' own pixels are the overlay's: a new picture underneath composes no more.
    const QRegion mask = overlay.mask();
    for (const QRect &label : labels)
        QVERIFY(mask.contains(label));
    qint64 maskArea = 0;
    // The rectangles of a QRegion do not overlap, so their areas add up to the area of the mask.
    // For 456 by 296 the limit below is 134976 / 3 = 44992 pixels.
    for (const QRect &part : mask)
        maskArea += qint64(part.width()) * part.height();
    QVERIFY(maskArea > 0);
    QVERIFY2(maskArea < qint64(size.width()) * size.height() / 3, qPrintable(QString::number(maskArea)));

    // Each line is light over a dark halo, so that it reads on a bright picture and a dark one:
    // the eye line, and the first tile outline that stands clear of the picture's edges.
    const QImage image = overlay.image();
    const qreal ratio = image.devicePixelRatio();
    // The image is in device pixels and the guides are in widget coordinates, so each probe is
    // scaled: at a ratio of 2, widget point (1, 98) reads image pixel (2, 196).
    const auto pixel = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    // Both points must also lie in the mask, since a pixel drawn outside it would not appear on
    // screen.
    const auto readable = [&](QPoint line, QPoint beside) {
        const QColor light = pixel(line.x(), line.y());
        const QColor halo = pixel(beside.x(), beside.y());
        return light.alpha() > 120 && light.lightness() > 200 && halo.alpha() > 40 && halo.lightness() < 60 &&
               mask.contains(line) && mask.contains(beside);
    };
    // Truncated to the pixel row the line runs through: at a height of 296 it lies at 98.67, so
    // row 98 must be light and row 97 dark.
    const int eyeLine = int(overlay.guides().eyeLineY);
    QVERIFY(readable(QPoint(1, eyeLine), QPoint(1, eyeLine - 1)));
    bool outlineChecked = false;
    for (const FramingGuides::Tile &tile : overlay.guides().tiles) {
        const QRect outline = tile.rect.toRect();
        if (outline.left() > 2) {
            // Probes the left side at half height; the halo is looked for one pixel further left,
            // outside the tile.
            const QPoint side(int(tile.rect.left()), int(tile.rect.center().y()));
            QVERIFY2(readable(side, side - QPoint(1, 0)), qPrintable(tile.label));
            outlineChecked = true;
        }
    }
    // Without the flag, a loop that skipped each tile would pass without having probed an outline.
    QVERIFY(outlineChecked || size.width() == size.height());
    // Far from every guide the picture shows through untouched.
    const QPoint clear(int(size.width() * 0.5 + 8), int(size.height() * 0.66));
    // For 456 by 296 the spot is (236, 195). At a size where a guide happens to cover it, the
    // check is skipped.
    if (!mask.contains(clear))
        QCOMPARE(pixel(clear.x(), clear.y()).alpha(), 0);
}

void TestFramingGuides::emptyPictureHasNoGuides()
{
    // A null rectangle has no height to divide by, so the result must be an empty list of tiles,
    // not tiles with meaningless sizes.
    const FramingGuides guides = FramingGuides::forPicture(QRectF());
    QVERIFY(guides.tiles.isEmpty());
    FramingGuidesOverlay overlay;
    overlay.resize(0, 0);
    overlay.show();
    QVERIFY(overlay.mask().isEmpty());
}

QTEST_MAIN(TestFramingGuides)
#include "tst_FramingGuides.moc"
