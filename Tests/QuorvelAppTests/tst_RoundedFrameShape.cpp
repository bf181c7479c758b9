// SPDX-License-Identifier: MIT
#include "Utilities/RoundedFrameShape.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

const QColor opaqueLine(20, 40, 200);

/// A transparent image of size points at ratio device pixels a point, with the hairline of color
/// along the inside of its edges.
QImage hairlineInside(QSize size, qreal radius, const QColor &color, qreal ratio = 1)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RoundedFrameShape(RoundedFrameShape::insideHairline(QRectF(QPointF(), QSizeF(size))), radius)
        .strokeHairline(painter, color);
    return image;
}

bool isTransparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

class TestRoundedFrameShape final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cornersStayInsideTheRectangle_data();
    void cornersStayInsideTheRectangle();
    void hairlineImageHoldsHalfAPointAtAnyDensity_data();
    void hairlineImageHoldsHalfAPointAtAnyDensity();
    void hairlineInsideFillsTheEdgePixels_data();
    void hairlineInsideFillsTheEdgePixels();
    void drawsNoHairlineWithoutAColour_data();
    void drawsNoHairlineWithoutAColour();
};

void TestRoundedFrameShape::cornersStayInsideTheRectangle_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("reach");
    QTest::newRow("panel frame") << QRectF(12, 12, 456, 240) << 12.0 << 18.0;
    QTest::newRow("largest radius") << QRectF(12, 12, 296, 160) << 28.0 << 42.0;
    // The corners meet in the middle of the shorter side instead of crossing over.
    QTest::newRow("radius beyond the shorter side") << QRectF(0, 0, 100, 20) << 28.0 << 10.0;
    QTest::newRow("square corners") << QRectF(0, 0, 100, 60) << 0.0 << 0.0;
    QTest::newRow("negative radius") << QRectF(0, 0, 100, 60) << -4.0 << 0.0;
}

void TestRoundedFrameShape::cornersStayInsideTheRectangle()
{
    QFETCH(QRectF, rect);
    QFETCH(qreal, radius);
    QFETCH(qreal, reach);
    const RoundedFrameShape shape(rect, radius);
    QCOMPARE(shape.cornerReach(), reach);

    const QPainterPath path = shape.path();
    QCOMPARE(path.boundingRect(), rect);
    QVERIFY(path.contains(rect.center()));
    const QPointF inwards(0.25, 0.25);
    const QList<std::pair<QPointF, QPointF>> corners{{rect.topLeft(), QPointF(1, 1)},
                                                     {rect.topRight(), QPointF(-1, 1)},
                                                     {rect.bottomLeft(), QPointF(1, -1)},
                                                     {rect.bottomRight(), QPointF(-1, -1)}};
    for (const auto &[corner, direction] : corners) {
        const QPointF tip = corner + QPointF(direction.x() * inwards.x(), direction.y() * inwards.y());
        QCOMPARE(path.contains(tip), reach == 0);
        // Past the reach the edge is straight again.
        const QPointF alongEdge = tip + QPointF(direction.x() * (reach + 0.5), 0);
        if (reach > 0 && reach < std::min(rect.width(), rect.height()) / 2)
            QVERIFY(path.contains(alongEdge));
    }
}

void TestRoundedFrameShape::hairlineImageHoldsHalfAPointAtAnyDensity_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("normal density") << 1.0;
    QTest::newRow("one and a half") << 1.5;
    QTest::newRow("twice the density") << 2.0;
}

void TestRoundedFrameShape::hairlineImageHoldsHalfAPointAtAnyDensity()
{
    QFETCH(qreal, ratio);
    // The surface caches the inner half of its outline; the outer half is drawn by whatever lies
    // around it at the same density, so each half must be half a point wide there.
    const QRect area(10, 20, 40, 30);
    const RoundedFrameShape shape(area, 8);
    const QImage image = shape.hairlineImage(area, opaqueLine, ratio);
    QCOMPARE(image.size(), area.size() * ratio);
    QCOMPARE(image.devicePixelRatio(), ratio);

    const int middleRow = image.height() / 2;
    const int middleColumn = image.width() / 2;
    qreal leftCoverage = 0;
    qreal topCoverage = 0;
    for (int x = 0; x < middleColumn; ++x)
        leftCoverage += qAlpha(image.pixel(x, middleRow)) / 255.0;
    for (int y = 0; y < middleRow; ++y)
        topCoverage += qAlpha(image.pixel(middleColumn, y)) / 255.0;
    QVERIFY2(std::abs(leftCoverage - ratio / 2) < 0.05, qPrintable(QString::number(leftCoverage)));
    QVERIFY2(std::abs(topCoverage - ratio / 2) < 0.05, qPrintable(QString::number(topCoverage)));
    // The curve leaves the very corner to what lies behind the frame.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TestRoundedFrameShape::hairlineInsideFillsTheEdgePixels_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::newRow("square corners") << 0.0;
    QTest::newRow("rounded corners") << 4.0;
}

void TestRoundedFrameShape::hairlineInsideFillsTheEdgePixels()
{
    QFETCH(qreal, radius);
    // At twice the density the line is two pixels wide, which Qt strokes with the pen's joins; at
    // the normal density it draws every line one pixel wide whatever the pen.
    const QImage image = hairlineInside(QSize(40, 24), radius, opaqueLine, 2);
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    const int middleX = image.width() / 2;
    const int middleY = image.height() / 2;
    // Along the straight stretches the line covers the outermost point wholly and nothing inside.
    for (int depth : {0, 1}) {
        for (const QPoint &edge : {QPoint(middleX, depth), QPoint(middleX, bottom - depth), QPoint(depth, middleY),
                                   QPoint(right - depth, middleY)})
            QCOMPARE(qAlpha(image.pixel(edge)), 255);
    }
    for (const QPoint &inside :
         {QPoint(middleX, 2), QPoint(middleX, bottom - 2), QPoint(2, middleY), QPoint(right - 2, middleY)})
        QCOMPARE(qAlpha(image.pixel(inside)), 0);
    // Square corners stay whole: a bevelled pen would cut off half of the outermost pixel.
    for (const QPoint &corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        QCOMPARE(qAlpha(image.pixel(corner)), radius > 0 ? 0 : 255);
}

void TestRoundedFrameShape::drawsNoHairlineWithoutAColour_data()
{
    QTest::addColumn<QColor>("color");
    QTest::newRow("no colour") << QColor();
    QTest::newRow("transparent") << QColor(20, 40, 200, 0);
}

void TestRoundedFrameShape::drawsNoHairlineWithoutAColour()
{
    QFETCH(QColor, color);
    QVERIFY(!RoundedFrameShape::drawsHairline(color));
    QVERIFY(isTransparent(hairlineInside(QSize(20, 12), 4, color)));
    const QRect area(0, 0, 20, 12);
    QVERIFY(isTransparent(RoundedFrameShape(area, 4).hairlineImage(area, color, 2)));
}

QTEST_MAIN(TestRoundedFrameShape)
#include "tst_RoundedFrameShape.moc"
