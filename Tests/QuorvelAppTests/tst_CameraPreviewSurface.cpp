// SPDX-License-Identifier: MIT
#include "Camera/CameraPreviewSurface.h"
#include "Camera/CameraSession.h"
#include "FrameSession.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

/// A frame of one colour, with optional stripes of other colours at its left and right edges.
VideoFrame makeFrame(int width, int height, QRgb fill, QRgb left = 0, QRgb right = 0, int stripe = 0)
{
    auto image = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
    image->fill(fill);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image->scanLine(y));
        // Stripes grow inwards from both edges: at a width of 200 and a stripe of 20 they cover
        // columns 0 to 19 and 180 to 199. The default of 0 skips the loop, and a stripe must not
        // be wider than the frame.
        for (int x = 0; x < stripe; ++x) {
            line[x] = left;
            line[width - 1 - x] = right;
        }
    }
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bytesPerLine = int(image->bytesPerLine());
    // A bare pointer into the image, valid just as long as keepAlive, set below, or a copy of it
    // holds the image.
    frame.bits = image->constBits();
    frame.keepAlive = image;
    return frame;
}

// Renders the widget anew and reads one pixel of the result. Because a grab paints, the tests that
// count painted frames read the counter before they call this.
QColor shownAt(CameraPreviewSurface &surface, int x, int y)
{
    return surface.grab().toImage().pixelColor(x, y);
}

} // namespace

// The tests play the camera themselves: configure() ties the surface to a FrameSession, and
// deliver() pushes pictures into it from the test's own thread or a second one. Receiving and
// painting are separate steps, and painting waits for the GUI event loop, so each test decides
// when that loop runs.
class TestCameraPreviewSurface final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsOnlyTheNewestFrame();
    void hidingLetsThePictureGo();
    void mirrorsOnRequest_data();
    void mirrorsOnRequest();
    void fillsTheWidgetCroppingTheEdges_data();
    void fillsTheWidgetCroppingTheEdges();
    void asksForFramesAtTheShownSize();
    void configuringAgainKeepsTheSink();
    void survivesFramesArrivingWhileItIsDestroyed();
    void judgesLightingAFewTimesASecond();
    void lightingCheckOffMeasuresNothing();
};

void TestCameraPreviewSurface::keepsOnlyTheNewestFrame()
{
    FrameSession session;
    CameraPreviewSurface surface;
    surface.resize(160, 120);
    surface.configure(session, false);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));

    // A burst from the streaming thread while the GUI thread is busy elsewhere.
    std::thread streaming([&] {
        // Pictures 0 to 48 are red and picture 49 is green, so the colour on screen tells whether
        // the last one won.
        for (int index = 0; index < 50; ++index)
            session.deliver(makeFrame(160, 120, index == 49 ? qRgb(0, 200, 0) : qRgb(200, 0, 0)));
    });
    // Joining blocks the GUI thread without running its event loop, so all 50 pictures have been
    // counted by now while no paint can have happened yet.
    streaming.join();
    QCOMPARE(surface.framesReceived(), quint64(50));
    QCOMPARE(surface.framesPainted(), quint64(0));

    QTRY_COMPARE(surface.framesPainted(), quint64(1));
    QTest::qWait(50);
    QCOMPARE(surface.framesPainted(), quint64(1));
    QCOMPARE(shownAt(surface, 80, 60), QColor(0, 200, 0));
}

void TestCameraPreviewSurface::hidingLetsThePictureGo()
{
    FrameSession session;
    CameraPreviewSurface surface;
    surface.resize(160, 120);
    surface.configure(session, false);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    // Watches the pixel memory without owning it. The inner block drops the test's own references,
    // so whatever keeps the image alive afterwards belongs to the session or the surface.
    std::weak_ptr<const void> pixels;
    {
        const VideoFrame frame = makeFrame(160, 120, qRgb(0, 200, 0));
        pixels = frame.keepAlive;
        session.deliver(frame);
    }
    QTRY_COMPARE(surface.framesPainted(), quint64(1));
    QCOMPARE(shownAt(surface, 80, 60), QColor(0, 200, 0));

    // No event loop runs between hiding and the next check, so the picture has to be released
    // within hide() itself.
    surface.hide();
    QVERIFY(pixels.expired());
    // Opened again before the camera's next picture, it shows no picture from before.
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    QVERIFY(shownAt(surface, 80, 60) != QColor(0, 200, 0));
}

void TestCameraPreviewSurface::mirrorsOnRequest_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<QColor>("leftEdge");
    QTest::newRow("as the camera sees it") << false << QColor(255, 0, 0);
    QTest::newRow("mirrored") << true << QColor(0, 0, 255);
}

void TestCameraPreviewSurface::mirrorsOnRequest()
{
    QFETCH(bool, mirrored);
    QFETCH(QColor, leftEdge);
    FrameSession session;
    CameraPreviewSurface surface;
    surface.resize(200, 100);
    surface.configure(session, mirrored);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));

    QVERIFY(session.deliver(makeFrame(200, 100, qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 0, 255), 20)));
    QTRY_COMPARE(surface.framesPainted(), quint64(1));
    // Frame and widget are both 200 by 100, so nothing is scaled or cropped and x = 5 falls well
    // inside the 20-pixel stripe.
    QCOMPARE(shownAt(surface, 5, 50), leftEdge);

    // Turning mirroring over repaints the same picture the other way round.
    surface.configure(session, !mirrored);
    // No further picture is delivered after the second configure(), so the opposite colour can
    // come just from the picture the surface kept.
    QTRY_COMPARE(shownAt(surface, 5, 50), leftEdge == QColor(255, 0, 0) ? QColor(0, 0, 255) : QColor(255, 0, 0));
}

void TestCameraPreviewSurface::fillsTheWidgetCroppingTheEdges_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<bool>("edgesCropped");
    QTest::addColumn<bool>("mirrored");
    for (const bool mirrored : {false, true}) {
        const char *way = mirrored ? "mirrored" : "as seen";
        // To fill 160 by 120, a 320 by 180 picture is scaled by 120/180 and becomes about 213
        // wide. An even cut takes some 27 pixels from each side, more than the scaled stripe of
        // about 21, so neither stripe stays in sight.
        QTest::addRow("wide picture in a 4:3 surface, %s", way)
            << QSize(320, 180) << QSize(160, 120) << true << mirrored;
        // Cut to the shown proportions without scaling, as the session delivers pictures.
        QTest::addRow("wide picture at the shown height, %s", way)
            << QSize(214, 120) << QSize(160, 120) << true << mirrored;
        QTest::addRow("tall picture at the shown width, %s", way)
            << QSize(160, 200) << QSize(160, 120) << false << mirrored;
        QTest::addRow("the shown size, %s", way) << QSize(160, 120) << QSize(160, 120) << false << mirrored;
        QTest::addRow("same proportions, %s", way) << QSize(320, 240) << QSize(160, 120) << false << mirrored;
        QTest::addRow("picture scaled up, %s", way) << QSize(80, 60) << QSize(160, 120) << false << mirrored;
    }
}

void TestCameraPreviewSurface::fillsTheWidgetCroppingTheEdges()
{
    QFETCH(QSize, frameSize);
    QFETCH(QSize, widgetSize);
    QFETCH(bool, edgesCropped);
    QFETCH(bool, mirrored);
    FrameSession session;
    CameraPreviewSurface surface;
    surface.resize(widgetSize);
    surface.configure(session, mirrored);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));

    const int stripe = frameSize.width() / 10;
    QVERIFY(session.deliver(
        makeFrame(frameSize.width(), frameSize.height(), qRgb(0, 200, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), stripe)));
    QTRY_COMPARE(surface.framesPainted(), quint64(1));
    const QImage shown = surface.grab().toImage();
    // No bars: every corner shows picture, never the black behind it.
    for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1)})
        QVERIFY(shown.pixelColor(corner) != QColor(Qt::black));
    const QColor left = mirrored ? QColor(0, 0, 255) : QColor(255, 0, 0);
    const QColor right = mirrored ? QColor(255, 0, 0) : QColor(0, 0, 255);
    // Comparing two booleans covers both cases: the stripe must show at the edge when nothing is
    // cropped there, and must be gone when something is.
    QCOMPARE(shown.pixelColor(1, widgetSize.height() / 2) == left, !edgesCropped);
    QCOMPARE(shown.pixelColor(shown.width() - 2, widgetSize.height() / 2) == right, !edgesCropped);
    QCOMPARE(shown.pixelColor(widgetSize.width() / 2, widgetSize.height() / 2), QColor(0, 200, 0));
}

void TestCameraPreviewSurface::asksForFramesAtTheShownSize()
{
    FrameSession session;
    CameraPreviewSurface surface;
    surface.resize(300, 200);
    surface.configure(session, false);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    // Widget sizes are device-independent, so the request is scaled by the screen's ratio and
    // rounded to the nearest pixel: at a ratio of 1.25, 300 by 200 asks for 375 by 250.
    QCOMPARE(session.preferredWidth(), int(300 * surface.devicePixelRatioF() + 0.5));
    QCOMPARE(session.preferredHeight(), int(200 * surface.devicePixelRatioF() + 0.5));
    surface.resize(640, 480);
    QTRY_COMPARE(session.preferredWidth(), int(640 * surface.devicePixelRatioF() + 0.5));
    QCOMPARE(session.preferredHeight(), int(480 * surface.devicePixelRatioF() + 0.5));
}

void TestCameraPreviewSurface::configuringAgainKeepsTheSink()
{
    FrameSession session;
    CameraPreviewSurface surface;
    surface.configure(session, false);
    surface.configure(session, true);
    surface.configure(session, true);
    // The first call attaches the surface, the second changes just the mirroring and the third
    // changes nothing, so the session may count one change in all.
    QCOMPARE(session.sinkChanges(), 1);
    QVERIFY(surface.isMirrored());
    QCOMPARE(surface.session(), &session);
}

void TestCameraPreviewSurface::survivesFramesArrivingWhileItIsDestroyed()
{
    FrameSession session;
    std::atomic_bool stop = false;
    std::thread streaming([&] {
        const VideoFrame frame = makeFrame(64, 48, qRgb(10, 20, 30));
        while (!stop)
            session.deliver(frame);
    });
    for (int round = 0; round < 20; ++round) {
        auto surface = std::make_unique<CameraPreviewSurface>();
        surface->configure(session, round % 2 == 0);
        surface->show();
        QTest::qWait(2);
        // The other thread may be in the middle of a delivery at this moment, which is the case
        // under test. Processing events next runs whatever is still queued once the surface is
        // gone.
        surface.reset();
        QCoreApplication::processEvents();
    }
    // Must come before the join, which would otherwise wait for ever. The thread uses the session
    // by reference, so it has to end before the session goes out of scope.
    stop = true;
    streaming.join();
    // Once the surface is gone, frames have nowhere to go.
    QVERIFY(!session.deliver(makeFrame(64, 48, qRgb(0, 0, 0))));
}

void TestCameraPreviewSurface::judgesLightingAFewTimesASecond()
{
    // The spy stores signal arguments as QVariants, so the verdict's type has to be registered
    // first.
    qRegisterMetaType<LightingVerdict>();
    FrameSession session;
    CameraPreviewSurface surface;
    surface.resize(160, 120);
    surface.configure(session, false);
    surface.setLightingCheckEnabled(true);
    QSignalSpy changes(&surface, &CameraPreviewSurface::lightingVerdictChanged);

    // 2.4 seconds of a dark room at 25 pictures a second, by capture time: a check at the first
    // picture and then at the first one 250 ms after the last check (every 7th), so 9 checks.
    constexpr qint64 frameNs = 40'000'000;
    std::thread streaming([&] {
        for (int index = 0; index < 60; ++index) {
            VideoFrame frame = makeFrame(160, 120, qRgb(12, 12, 12));
            frame.captureTimeNs = 5'000'000'000 + index * frameNs;
            session.deliver(frame);
        }
    });
    streaming.join();
    // 250 / 40 is 6.25, so the seventh picture after a check is the first one due: checks fall on
    // pictures 0, 7, 14 and so on up to 56. The count is read before the GUI event loop runs, so
    // checking has to happen during delivery.
    QCOMPARE(surface.lightingChecks(), quint64(9));
    // Held for a second by capture time, however fast the pictures came: shown once, and only the
    // change reached the GUI thread.
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).value<LightingVerdict>(), LightingVerdict::tooDark);
    QCOMPARE(surface.lightingVerdict(), LightingVerdict::tooDark);

    // Off, the hint goes at once; on again, it starts from fine and needs its second again.
    surface.setLightingCheckEnabled(false);
    QCOMPARE(surface.lightingVerdict(), LightingVerdict::fine);
    QCOMPARE(changes.size(), 2);
    surface.setLightingCheckEnabled(true);
    VideoFrame frame = makeFrame(160, 120, qRgb(12, 12, 12));
    // One picture allows one check at most, so no verdict can have lasted a second. The short wait
    // afterwards lets a wrongly queued change arrive.
    frame.captureTimeNs = 9'000'000'000;
    session.deliver(frame);
    QTest::qWait(20);
    QCOMPARE(surface.lightingVerdict(), LightingVerdict::fine);
}

void TestCameraPreviewSurface::lightingCheckOffMeasuresNothing()
{
    FrameSession session;
    CameraPreviewSurface surface;
    surface.resize(160, 120);
    surface.configure(session, false);
    QVERIFY(!surface.lightingCheckEnabled());
    QSignalSpy changes(&surface, &CameraPreviewSurface::lightingVerdictChanged);
    for (int index = 0; index < 100; ++index) {
        VideoFrame frame = makeFrame(160, 120, qRgb(250, 250, 250));
        // The pictures span 99 times 33 ms, about 3.3 seconds, long enough for many checks if they
        // were on. The cast is needed because 99 times 33'000'000 does not fit a 32-bit int.
        frame.captureTimeNs = 1'000'000'000 + qint64(index) * 33'000'000;
        session.deliver(frame);
    }
    QTest::qWait(20);
    QCOMPARE(surface.lightingChecks(), quint64(0));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(surface.lightingVerdict(), LightingVerdict::fine);
}

QTEST_MAIN(TestCameraPreviewSurface)
#include "tst_CameraPreviewSurface.moc"
