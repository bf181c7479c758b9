// SPDX-License-Identifier: MIT
#include "GStreamer/MjpegFrameDecoder.h"

#include <QImage>
#include <QTest>

#include <gst/gst.h>
#include <turbojpeg.h>

#include <cmath>
#include <vector>

namespace {

/// A camera-like picture: soft gradients, a bright disc and a dark bar off the middle, so that a
/// crop off by a few pixels, a stretched picture or a coarse filter all show.
QImage cameraPicture(int width, int height)
{
    // RGB32 keeps a pixel as a 32-bit 0xffRRGGBB, which lies in memory as B, G, R, X on a
    // little-endian machine. That is the TJPF_BGRX layout encode and fullDecode give to TurboJPEG.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double v = double(y) / height;
            // u and v both run from 0 to 1, so the disc is round only in a square picture. At
            // 1280x720 it spans about 154 pixels to either side of its middle and 86 above and
            // below.
            const double disc = std::hypot(u - 0.35, v - 0.4) < 0.12 ? 90 : 0;
            const double bar = (u > 0.6 && u < 0.68) ? -70 : 0;
            // The clamp matters inside the bar: at the top edge green comes to 40 - 70 = -30,
            // which would spill into the other channels if it were packed unclamped.
            line[x] = qRgb(int(std::clamp(60 + 140 * u + disc + bar, 0.0, 255.0)),
                           int(std::clamp(40 + 150 * v + disc + bar, 0.0, 255.0)),
                           int(std::clamp(120 + 60 * std::sin(6 * u + 3 * v) + bar, 0.0, 255.0)));
        }
    }
    return image;
}

// Compresses with little loss (quality 95) and 4:2:2 chroma. TurboJPEG allocates the output itself
// because jpeg starts as null, so the bytes are copied into the vector before tjFree releases
// them.
std::vector<unsigned char> encode(const QImage &image)
{
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(), TJPF_BGRX, &jpeg,
                &size, TJSAMP_422, 95, 0);
    std::vector<unsigned char> data(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return data;
}

// Decodes at the camera's full size with plain TurboJPEG, independently of the decoder under test,
// so that the reference does not share its cropping or scaling.
QImage fullDecode(const std::vector<unsigned char> &jpeg, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    tjhandle handle = tjInitDecompress();
    tjDecompress2(handle, jpeg.data(), jpeg.size(), image.bits(), width, int(image.bytesPerLine()), height, TJPF_BGRX,
                  0);
    tjDestroy(handle);
    return image;
}

// Compares red, green and blue over all pixels and leaves the top byte out, hence the division by
// three. Both pictures must have the same size, as the loops follow the left one. Identical
// pictures would divide by zero and count as 100 dB.
double psnr(const QImage &left, const QImage &right)
{
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb a = left.pixel(x, y);
            const QRgb b = right.pixel(x, y);
            for (const int shift : {0, 8, 16}) {
                const double difference = double((a >> shift) & 0xff) - double((b >> shift) & 0xff);
                sum += difference * difference;
            }
        }
    }
    const double mse = sum / (3.0 * left.width() * left.height());
    return mse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

class TestMjpegFrameDecoder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { gst_init(nullptr, nullptr); }
    void deliversThePaintedSize_data();
    void deliversThePaintedSize();
    void refusesWhatIsNoJpeg();
};

void TestMjpegFrameDecoder::deliversThePaintedSize_data()
{
    QTest::addColumn<QSize>("camera");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("delivered");
    // The panel's size in device pixels: its size in points times the screen's scale.
    QTest::newRow("720p into 480x360") << QSize(1280, 720) << QSize(480, 360) << QSize(480, 360);
    QTest::newRow("720p into 480x360 at 1.25") << QSize(1280, 720) << QSize(600, 450) << QSize(600, 450);
    QTest::newRow("720p into 480x360 at 1.5") << QSize(1280, 720) << QSize(720, 540) << QSize(720, 540);
    QTest::newRow("720p into 480x360 at 2") << QSize(1280, 720) << QSize(960, 720) << QSize(960, 720);
    // The widest square in 1280x720 is 720x720, so 280 columns go on either side before the rest
    // shrinks to 300x300.
    QTest::newRow("720p into 300x300") << QSize(1280, 720) << QSize(300, 300) << QSize(300, 300);
    QTest::newRow("1080p into 1200x900") << QSize(1920, 1080) << QSize(1200, 900) << QSize(1200, 900);
    QTest::newRow("1080p into 640x360") << QSize(1920, 1080) << QSize(640, 360) << QSize(640, 360);
    // Never scaled up: the middle part at the camera's own size.
    QTest::newRow("1080p into 1200x900 at 2") << QSize(1920, 1080) << QSize(2400, 1800) << QSize(1440, 1080);
    QTest::newRow("VGA into 480x360") << QSize(640, 480) << QSize(480, 360) << QSize(480, 360);
    // Here the height is cut: 640 columns at 500:280 leave 358 rows, starting at row 61.
    QTest::newRow("VGA into 500x280") << QSize(640, 480) << QSize(500, 280) << QSize(500, 280);
    // An empty QSize is -1 by -1. The test raises both to 0 for the decoder, which then has to
    // deliver the whole picture.
    QTest::newRow("nothing wanted") << QSize(1280, 720) << QSize() << QSize(1280, 720);
}

// The picture arrives at the size it is painted at, cut to the shown proportions, and looks like a
// full-size decode of the same picture brought to that size with a good filter.
void TestMjpegFrameDecoder::deliversThePaintedSize()
{
    QFETCH(QSize, camera);
    QFETCH(QSize, wanted);
    QFETCH(QSize, delivered);
    const std::vector<unsigned char> jpeg = encode(cameraPicture(camera.width(), camera.height()));
    MjpegFrameDecoder decoder;
    // Twice, so that the recycled buffers and the kept scaler are used too.
    for (int round = 0; round < 2; ++round) {
        const VideoFrame frame =
            decoder.decode(jpeg.data(), jpeg.size(), std::max(0, wanted.width()), std::max(0, wanted.height()));
        QVERIFY(frame.isValid());
        QCOMPARE(QSize(frame.width, frame.height), delivered);

        // This image borrows the frame's pixels without copying them, so frame has to outlive it.
        const QImage shown(frame.bits, frame.width, frame.height, frame.bytesPerLine, QImage::Format_RGB32);
        QImage full = fullDecode(jpeg, camera.width(), camera.height());
        // Finds the largest part of the camera picture with the delivered proportions: 480x360 in
        // 1280x720 gives 960x720, cut from x = 160.
        QSize part = delivered.scaled(camera, Qt::KeepAspectRatio);
        const QImage reference =
            full.copy(QRect(QPoint((camera.width() - part.width()) / 2, (camera.height() - part.height()) / 2), part))
                .scaled(delivered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double quality = psnr(shown, reference);
        // 35 dB allows a mean squared error of about 20.6, or roughly 4.5 levels out of 255 per
        // channel.
        QVERIFY2(quality >= 35.0, qPrintable(QStringLiteral("PSNR %1 dB").arg(quality)));
    }
}

void TestMjpegFrameDecoder::refusesWhatIsNoJpeg()
{
    MjpegFrameDecoder decoder;
    // A JPEG starts with the bytes ff d8, which a run of 5a never contains.
    const std::vector<unsigned char> noise(4096, 0x5a);
    QVERIFY(!decoder.decode(noise.data(), noise.size(), 480, 360).isValid());
    QVERIFY(!decoder.decode(nullptr, 0, 480, 360).isValid());
}

QTEST_GUILESS_MAIN(TestMjpegFrameDecoder)
#include "tst_MjpegFrameDecoder.moc"
