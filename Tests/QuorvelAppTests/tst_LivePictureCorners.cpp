// SPDX-License-Identifier: MIT
#include "Camera/CameraPreviewSurface.h"
#include "Preview/CapsuleBadge.h"
#include "Preview/FramingGuidesOverlay.h"
#include "Preview/LivePreviewContent.h"
#include "Preview/PreviewPictureArea.h"
#include "Preview/PreviewView.h"
#include "Preview/RoundedClipEffect.h"

#include "AppTestEnvironment.h"
#include "FrameSession.h"

#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <memory>

using Kind = CameraSessionState::Kind;

Q_DECLARE_METATYPE(CameraSessionState::Kind)

namespace {

const CameraDevice usbA{QStringLiteral("A"), QStringLiteral("USB Camera A"), false, false};

VideoFrame solidFrame(QSize size, QRgb color)
{
    auto image = std::make_shared<QImage>(size, QImage::Format_RGB32);
    image->fill(color);
    VideoFrame frame;
    frame.width = size.width();
    frame.height = size.height();
    frame.bytesPerLine = int(image->bytesPerLine());
    frame.bits = image->constBits();
    frame.keepAlive = image;
    return frame;
}

/// The view showing the live picture, its surface fed with the test's own pictures.
struct Fixture {
    explicit Fixture(qreal radius = 12, bool mirrored = true, bool guides = false)
        : environment(QList<CameraDevice>{usbA}),
          view(environment.environment, [] {})
    {
        environment.settings.setShowFramingGuides(guides);
        environment.settings.setPreviewCornerRadius(radius);
        environment.settings.setMirrorPreview(mirrored);
        environment.settings.setAspectRatio(PreviewAspectRatio::native);
        view.resize(480, 360);
        view.show();
    }

    bool startLive()
    {
        if (!environment.holdIn(Kind::running) || !surface())
            return false;
        surface()->configure(pictures, environment.settings.mirrorPreview());
        return QTest::qWaitForWindowExposed(&view);
    }

    CameraPreviewSurface *surface() const
    {
        return view.findChild<CameraPreviewSurface *>(QStringLiteral("liveSurface"));
    }

    /// Delivers a picture of the surface's own size (or scaled by factor) and waits until it has
    /// been painted on screen.
    bool show(QRgb color, qreal factor = 1.0)
    {
        CameraPreviewSurface *shown = surface();
        const quint64 before = shown->framesPainted();
        const QSize size = (QSizeF(shown->size()) * shown->devicePixelRatioF() * factor).toSize();
        if (!pictures.deliver(solidFrame(size, color)))
            return false;
        return QTest::qWaitFor([&] { return shown->framesPainted() > before; });
    }

    QRect frame() const
    {
        PreviewPictureArea *area = view.pictureArea();
        return QRect(area->mapTo(&view, area->frame()->pos()), area->frame()->size());
    }

    /// What the view's window holds: the pictures as they were painted one after another.
    QImage onScreen() const
    {
        return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    /// The view drawn anew in one go over a transparent background.
    QImage renderTransparent()
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    AppTestEnvironment environment;
    FrameSession pictures;
    PreviewView view;
};

/// The largest difference of any channel.
int difference(QRgb left, QRgb right)
{
    return std::max({std::abs(qRed(left) - qRed(right)), std::abs(qGreen(left) - qGreen(right)),
                     std::abs(qBlue(left) - qBlue(right)), std::abs(qAlpha(left) - qAlpha(right))});
}

} // namespace

class TestLivePictureCorners final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyStillContentGoesThroughAnEffect_data();
    void onlyStillContentGoesThroughAnEffect();
    void roundsTheLivePicture_data();
    void roundsTheLivePicture();
    void screenMatchesAFreshDrawingAfterManyPictures_data();
    void screenMatchesAFreshDrawingAfterManyPictures();
    void guidesRepaintOnlyTheirOwnPixels();
};

void TestLivePictureCorners::onlyStillContentGoesThroughAnEffect_data()
{
    QTest::addColumn<Kind>("state");
    QTest::newRow("running") << Kind::running;
    QTest::newRow("starting") << Kind::starting;
    QTest::newRow("permissionDenied") << Kind::permissionDenied;
    QTest::newRow("failed") << Kind::failed;
}

void TestLivePictureCorners::onlyStillContentGoesThroughAnEffect()
{
    QFETCH(Kind, state);
    Fixture fixture(20);
    // Through the live picture and back: the state's content is the one rounded now.
    QVERIFY(fixture.environment.holdIn(Kind::running));
    fixture.environment.manager().stop();
    fixture.environment.settle();
    QVERIFY(fixture.environment.holdIn(state));

    PreviewPictureArea *area = fixture.view.pictureArea();
    QWidget *content = area->shownContent();
    QVERIFY(content);
    if (state == Kind::running) {
        // An effect anywhere above the picture would render all of it offscreen for each picture.
        QVERIFY(!area->clip());
        for (QWidget *widget = fixture.surface(); widget; widget = widget->parentWidget())
            QVERIFY2(!widget->graphicsEffect(), qPrintable(widget->objectName()));
        QCOMPARE(fixture.surface()->cornerRadius(), 20.0);
        QCOMPARE(fixture.surface()->outlineColor(), area->outlineColor());
    } else {
        QVERIFY(area->clip());
        QCOMPARE(content->graphicsEffect(), area->clip());
        QVERIFY(area->clip()->isEnabled());
        QCOMPARE(area->clip()->cornerRadius(), 20.0);
        QCOMPARE(area->clip()->outlineColor(), area->outlineColor());
        QVERIFY(!area->frame()->graphicsEffect());
    }
}

void TestLivePictureCorners::roundsTheLivePicture_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("default radius, mirrored") << 12.0 << true;
    QTest::newRow("default radius, as the camera sees it") << 12.0 << false;
    QTest::newRow("largest radius") << 28.0 << true;
    QTest::newRow("square corners") << 0.0 << true;
}

void TestLivePictureCorners::roundsTheLivePicture()
{
    QFETCH(qreal, radius);
    QFETCH(bool, mirrored);
    Fixture fixture(radius, mirrored);
    QVERIFY(fixture.startLive());
    const QRgb picture = qRgb(200, 40, 40);
    QVERIFY(fixture.show(picture));

    const QImage image = fixture.renderTransparent();
    const QRect frame = fixture.frame();
    // Inside, away from the edges (and from the badges on the left): the picture itself.
    QCOMPARE(image.pixel(frame.center()), picture);
    QCOMPARE(image.pixel(frame.right() - 40, frame.top() + 40), picture);

    PreviewPictureArea *area = fixture.view.pictureArea();
    const auto underBadge = [&](QPoint point) {
        for (const QWidget *badge :
             {static_cast<QWidget *>(area->liveBadge()), static_cast<QWidget *>(area->cameraNameBadge())}) {
            if (badge->isVisible() && badge->geometry().translated(area->pos()).contains(point))
                return true;
        }
        return false;
    };
    const QList<std::pair<QPoint, QPoint>> corners{{frame.topLeft(), QPoint(1, 1)},
                                                   {frame.topRight(), QPoint(-1, 1)},
                                                   {frame.bottomLeft(), QPoint(1, -1)},
                                                   {frame.bottomRight(), QPoint(-1, -1)}};
    for (const auto &[corner, inwards] : corners) {
        const QPoint tip = corner + inwards;
        if (radius > 0) {
            QVERIFY2(qAlpha(image.pixel(tip)) == 0, "the corner is cut away");
            // A circular corner of the radius would reach about 0.3 radii in along the diagonal.
            const QPoint inside = corner + inwards * int(std::ceil(radius * 0.5));
            if (!underBadge(inside))
                QCOMPARE(image.pixel(inside), picture);
            // The curve is smooth: on the way out along the diagonal the picture fades rather
            // than stopping.
            bool partial = false;
            for (int step = 1; step < radius; ++step) {
                const int alpha = qAlpha(image.pixel(corner + inwards * step));
                partial = partial || (alpha > 0 && alpha < 255);
            }
            QVERIFY2(partial, "antialiased corner");
        } else {
            QVERIFY(qAlpha(image.pixel(tip)) == 255);
        }
    }

    // The hairline straddles the edge: half over the picture's first column, half outside it.
    const QColor outline = fixture.view.pictureArea()->outlineColor();
    const int middle = frame.center().y();
    // The frame's bottom is the area's: nothing of the outline lies below it.
    const QList<std::pair<QPoint, QPoint>> edges{
        {QPoint(frame.left(), middle), QPoint(frame.left() - 1, middle)},
        {QPoint(frame.right(), middle), QPoint(frame.right() + 1, middle)},
        {QPoint(frame.center().x(), frame.top()), QPoint(frame.center().x(), frame.top() - 1)},
        {QPoint(frame.center().x(), frame.bottom()), QPoint()}};
    for (const auto &[inner, outer] : edges) {
        const QRgb edge = image.pixel(inner);
        QCOMPARE(qAlpha(edge), 255);
        QVERIFY2(edge != picture, "the outline lies over the picture's edge");
        const qreal half = outline.alphaF() / 2;
        QVERIFY(difference(edge, qRgb(int(qRed(picture) * (1 - half) + outline.red() * half),
                                      int(qGreen(picture) * (1 - half) + outline.green() * half),
                                      int(qBlue(picture) * (1 - half) + outline.blue() * half))) <= 2);
        if (outer.isNull())
            continue;
        const QColor beyond = image.pixelColor(outer);
        QVERIFY2(std::abs(beyond.alpha() - int(outline.alpha() / 2.0)) <= 2, "half the outline outside the frame");
        QVERIFY(difference(beyond.rgb(), outline.rgb()) <= 8);
    }
}

void TestLivePictureCorners::screenMatchesAFreshDrawingAfterManyPictures_data()
{
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("guides");
    QTest::newRow("one to one") << 12.0 << 1.0 << false;
    QTest::newRow("largest radius") << 28.0 << 1.0 << false;
    QTest::newRow("picture to scale") << 12.0 << 1.5 << false;
    // The guides' translucent halos are composed over each new picture, never over an old one.
    QTest::newRow("framing guides") << 12.0 << 1.0 << true;
    QTest::newRow("framing guides, picture to scale") << 12.0 << 1.5 << true;
}

void TestLivePictureCorners::screenMatchesAFreshDrawingAfterManyPictures()
{
    QFETCH(qreal, radius);
    QFETCH(qreal, scale);
    QFETCH(bool, guides);
    Fixture fixture(radius, true, guides);
    QVERIFY(fixture.startLive());
    auto *overlay = fixture.view.findChild<FramingGuidesOverlay *>(QStringLiteral("framingGuides"));
    QCOMPARE(overlay && overlay->isVisible(), guides);
    // Each picture repaints only parts of the window: if any part kept an older picture, or
    // blended the new one over the old, the last would not look as a whole new drawing does.
    const QList<QRgb> colors{qRgb(250, 250, 250), qRgb(10, 10, 10), qRgb(30, 160, 60), qRgb(40, 90, 220)};
    for (int round = 0; round < 3; ++round) {
        for (const QRgb color : colors)
            QVERIFY(fixture.show(color, scale));
    }
    const QImage screen = fixture.onScreen();
    QVERIFY(!screen.isNull());
    const QImage fresh = fixture.view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(screen.size(), fresh.size());

    const QRect around = fixture.frame().adjusted(-2, -2, 2, 2);
    int worst = 0;
    QPoint worstAt;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            const int each = difference(screen.pixel(x, y), fresh.pixel(x, y));
            if (each > worst) {
                worst = each;
                worstAt = QPoint(x, y);
            }
        }
    }
    QVERIFY2(worst <= 1,
             qPrintable(QStringLiteral("differs by %1 at %2,%3").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
    // Beside the badges too, where the newest picture shows through.
    const QRect badge =
        fixture.view.pictureArea()->liveBadge()->geometry().translated(fixture.view.pictureArea()->pos());
    // Beside the badge, unless a guide runs there.
    const QPoint beside(badge.right() + 3, badge.center().y());
    if (!overlay || !overlay->mask().contains(overlay->mapFrom(&fixture.view, beside)))
        QCOMPARE(screen.pixel(beside), colors.last());
}

void TestLivePictureCorners::guidesRepaintOnlyTheirOwnPixels()
{
    Fixture fixture(12, true, true);
    QVERIFY(fixture.startLive());
    auto *overlay = fixture.view.findChild<FramingGuidesOverlay *>(QStringLiteral("framingGuides"));
    QVERIFY(overlay && overlay->isVisible());
    QVERIFY(fixture.show(qRgb(200, 60, 60)));

    // Each new picture has the guides composed again over it, but only where they lie: the rest
    // of the picture goes straight to the window as it does without them.
    struct PaintRecorder final : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted.append(static_cast<QPaintEvent *>(event)->region());
            return false;
        }
        QList<QRegion> painted;
    } recorder;
    overlay->installEventFilter(&recorder);
    const QImage drawing = overlay->image();
    for (const QRgb color : {qRgb(10, 10, 10), qRgb(250, 250, 250), qRgb(30, 160, 60)})
        QVERIFY(fixture.show(color));
    QVERIFY(!recorder.painted.isEmpty());
    const QRegion mask = overlay->mask();
    QVERIFY(!mask.isEmpty());
    for (const QRegion &region : std::as_const(recorder.painted))
        QVERIFY((region - mask).isEmpty());
    // Drawn once for its size, not for each picture.
    QCOMPARE(overlay->image().constBits(), drawing.constBits());
}

QTEST_MAIN(TestLivePictureCorners)
#include "tst_LivePictureCorners.moc"
