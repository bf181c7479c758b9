// SPDX-License-Identifier: MIT
// The picture the preview surface paints, through the real pipeline from the fake camera, against
// a reference render of the same picture: the camera's full-size decode, converted to RGB and
// scaled to the surface's pixels with a Lanczos filter, cropped to fill as the surface fills, and
// mirrored as the surface is. Whatever the application does to save work (decoding at a reduced
// scale, converting once into the painted format, painting without a second scale), what it shows
// must stay this close to the reference, at each device pixel ratio.
#include "Camera/CameraAuthorizationService.h"
#include "Camera/CameraManager.h"
#include "Camera/CameraPreviewSurface.h"
#include "Desktop/DeviceNodeCameraAuthorization.h"
#include "GStreamer/GStreamerCameraPlatform.h"
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"
#include "Utilities/WorkerThreadTaskQueue.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr int timeoutMs = 20000;
/// The least peak signal-to-noise ratio, over the red, green and blue of every pixel, that counts
/// as the same picture: a blurred, blocky, shifted, stretched or wrongly mirrored one falls below.
constexpr double minimumPsnr = 35.0;
/// The environment variable that tells a child run which device pixel ratio it was started for.
constexpr char childVariable[] = "QUORVEL_PICTURE_QUALITY_CHILD";

/// The peak signal-to-noise ratio of two pictures of one size, in dB (infinite when equal).
double psnr(const QImage &shown, const QImage &reference)
{
    double squares = 0.0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            const int red = qRed(left[x]) - qRed(right[x]);
            const int green = qGreen(left[x]) - qGreen(right[x]);
            const int blue = qBlue(left[x]) - qBlue(right[x]);
            squares += double(red * red + green * green + blue * blue);
        }
    }
    const double meanSquare = squares / (3.0 * double(shown.width()) * double(shown.height()));
    return meanSquare > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / meanSquare) : INFINITY;
}

struct GstObjectDeleter {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
using ElementPtr = std::unique_ptr<GstElement, GstObjectDeleter>;

/// The camera's picture decoded at full size, then scaled by stock GStreamer elements (Lanczos)
/// to `scaled`, in RGB.
std::optional<QImage> referenceRender(const QString &serial, const QString &caps, bool jpeg, QSize scaled)
{
    const QString description = QStringLiteral("quorvelfakecamerasrc serial=%1 ! %2 ! %3 videoconvert ! "
                                               "videoscale method=lanczos ! "
                                               "video/x-raw,format=BGRx,width=%4,height=%5,pixel-aspect-ratio=1/1 ! "
                                               "appsink name=sink sync=false max-buffers=1")
                                    .arg(serial, caps, jpeg ? QStringLiteral("jpegdec !") : QString())
                                    .arg(scaled.width())
                                    .arg(scaled.height());
    GError *error = nullptr;
    const ElementPtr pipeline(gst_parse_launch(description.toUtf8().constData(), &error));
    if (error) {
        qWarning("reference pipeline: %s", error->message);
        g_error_free(error);
        return std::nullopt;
    }
    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), GstClockTime(timeoutMs) * GST_MSECOND);
    std::optional<QImage> image;
    if (sample) {
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // BGRx in memory is QImage's RGB32 on a little-endian machine; GStreamer pads rows to 4
            // bytes, which four-byte pixels already are.
            image = QImage(map.data, scaled.width(), scaled.height(), scaled.width() * 4, QImage::Format_RGB32).copy();
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return image;
}

/// The surface's application stack over the real platform, showing one camera.
struct Preview {
    explicit Preview(const QString &cameraID) { settings.setSelectedCameraID(cameraID); }

    MemoryUserDefaultsStore store;
    SettingsService settings{store};
    DeviceNodeCameraAuthorization authorizationPlatform;
    CameraAuthorizationService authorization{authorizationPlatform};
    GStreamerCameraPlatform platform;
    CameraManager manager{
        settings, platform, authorization,
        std::make_unique<WorkerThreadTaskQueue>(QStringLiteral("app.quorvel.Quorvel.camera.session"))};
    CameraPreviewSurface surface;
};

} // namespace

class TestPictureQuality final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void shownPictureMatchesAFullSizeDecode_data();
    void shownPictureMatchesAFullSizeDecode();

private:
    QTemporaryDir m_cameras;
};

void TestPictureQuality::initTestCase()
{
    QVERIFY(m_cameras.isValid());
    qputenv("QUORVEL_FAKE_CAMERA_DIR", QFile::encodeName(m_cameras.path()));
    gst_init(nullptr, nullptr);
}

void TestPictureQuality::shownPictureMatchesAFullSizeDecode_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("caps");
    QTest::addColumn<QSize>("surfaceSize");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<bool>("mirrored");
    struct Case {
        const char *mode;
        const char *caps;
        QSize surface;
    };
    const Case cases[] = {
        {"mjpeg:1280x720@30", "image/jpeg,width=1280,height=720,framerate=30/1", {480, 360}},
        {"mjpeg:1920x1080@30", "image/jpeg,width=1920,height=1080,framerate=30/1", {1200, 900}},
        {"raw:640x480@30", "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", {480, 360}},
        {"nv12:1280x720@30", "video/x-raw,format=NV12,width=1280,height=720,framerate=30/1", {480, 360}},
    };
    for (const Case &row : cases) {
        for (const int ratio : {1, 2}) {
            for (const bool mirrored : {false, true}) {
                QTest::addRow("%s into %dx%d at ratio %d%s", row.mode, row.surface.width(), row.surface.height(), ratio,
                              mirrored ? ", mirrored" : "")
                    << QByteArray(row.mode) << QString::fromLatin1(row.caps) << row.surface << ratio << mirrored;
            }
        }
    }
}

void TestPictureQuality::shownPictureMatchesAFullSizeDecode()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, caps);
    QFETCH(QSize, surfaceSize);
    QFETCH(int, ratio);
    QFETCH(bool, mirrored);

    // The device pixel ratio is the screen's, fixed for a process: a row of another ratio runs in
    // a child started with QT_SCALE_FACTOR at that ratio.
    if (qRound(qApp->devicePixelRatio()) != ratio) {
        QVERIFY2(qEnvironmentVariableIsEmpty(childVariable), "the child runs at another device pixel ratio");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(ratio));
        environment.insert(QString::fromLatin1(childVariable), QString::number(ratio));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("shownPictureMatchesAFullSizeDecode:") +
                                                              QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : TestPictureQuality::shownPictureMatchesAFullSizeDecode"),
                 output.constData());
        for (const QByteArray &line : output.split('\n')) {
            if (line.contains("PSNR"))
                qInfo("child at ratio %d: %s", ratio, line.mid(line.indexOf("PSNR")).constData());
        }
        return;
    }

    // A still picture, so that the surface and the reference show the same one: a person in front
    // of a wall, not symmetric, so that a wrong mirroring shows, under stripes that rise to the
    // finest a picture scaled to half its size can show, which a scaler that drops pixels instead
    // of filtering them turns into false coarse stripes (about 27 to 32 dB here), while good
    // filters agree on them (Qt's smooth scaling: 42 to 45 dB).
    const QString serial =
        QStringLiteral("quality-%1").arg(QString::fromLatin1(mode).replace(QLatin1Char(':'), QLatin1Char('-')));
    {
        QFile file(m_cameras.filePath(serial));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("name=Quality Camera\nscene=normal\nstill=1\ndetail=1\nmodes=" + mode + '\n');
    }
    auto unplug = qScopeGuard([&] { QFile::remove(m_cameras.filePath(serial)); });

    Preview preview(serial + QStringLiteral("-video-index0"));
    preview.surface.resize(surfaceSize);
    preview.surface.configure(preview.manager.session(), mirrored);
    preview.surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview.surface));
    QCOMPARE(qRound(preview.surface.devicePixelRatioF()), ratio);
    preview.manager.start();
    // Past the first pictures, so that whatever the surface asked of the pipeline for its size has
    // taken effect.
    QVERIFY(QTest::qWaitFor([&] { return preview.surface.framesPainted() >= 20; }, timeoutMs));
    // Painted by the surface as for the screen, in device pixels.
    const QImage shown = preview.surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
    preview.manager.stop();
    const QSize pixels = surfaceSize * ratio;
    QCOMPARE(shown.size(), pixels);

    // Filling the surface: scaled until both sides cover it, the rest cropped evenly on both sides.
    // The rows' sizes scale without remainder, so that no half-pixel shift stands between the two.
    const QStringList dimensions =
        QString::fromLatin1(mode).section(QLatin1Char(':'), 1).section(QLatin1Char('@'), 0, 0).split(QLatin1Char('x'));
    const QSize camera(dimensions.at(0).toInt(), dimensions.at(1).toInt());
    const double scale = std::max(double(pixels.width()) / camera.width(), double(pixels.height()) / camera.height());
    const QSize scaled(qRound(camera.width() * scale), qRound(camera.height() * scale));
    const std::optional<QImage> full = referenceRender(serial, caps, mode.startsWith("mjpeg:"), scaled);
    QVERIFY(full);
    const QImage cropped = full->copy(
        QRect(QPoint((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2), pixels));
    const QImage reference = mirrored ? cropped.mirrored(true, false) : cropped;
    const QImage wrongWay = mirrored ? cropped : cropped.mirrored(true, false);

    const double matched = psnr(shown, reference);
    const double otherWay = psnr(shown, wrongWay);
    qInfo("PSNR %.2f dB against the reference, %.2f dB against it mirrored the other way", matched, otherWay);
    QVERIFY2(matched >= minimumPsnr, qPrintable(QStringLiteral("%1 dB").arg(matched, 0, 'f', 2)));
    // Closer to the reference than to its mirror image by far: the picture faces the way it should.
    QVERIFY2(
        matched - otherWay >= 6.0,
        qPrintable(
            QStringLiteral("%1 dB, mirrored the other way %2 dB").arg(matched, 0, 'f', 2).arg(otherWay, 0, 'f', 2)));
}

QTEST_MAIN(TestPictureQuality)
#include "tst_PictureQuality.moc"
