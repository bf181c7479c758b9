// SPDX-License-Identifier: MIT
// The raw converter against GStreamer's own converter: the same camera picture converted at its
// full size, then scaled with a Lanczos filter, must look the same as the converter's single pass.
#include "GStreamer/RawFrameConverter.h"

#include <QTest>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

/// A raw picture in memory laid out as a camera's buffer may be: each line padded by padding bytes,
/// which hold a pattern that would show if it were read as picture.
class Picture final
{
public:
    // The stride is widened after GStreamer has laid the picture out, so its plane offsets no
    // longer hold and are worked out again, with the planes packed end to end. NV12 at 1280x720
    // with 64 bytes of padding has lines of 1344 bytes, so its chroma plane starts at 1344 * 720 =
    // 967680 and the whole takes 1451520 bytes.
    Picture(GstVideoFormat format, int width, int height, const char *colorimetry, int padding)
    {
        // This also sets the default colorimetry for the picture's size, which stays in force when
        // colorimetry is null.
        gst_video_info_set_format(&m_info, format, guint(width), guint(height));
        if (colorimetry)
            gst_video_colorimetry_from_string(&m_info.colorimetry, colorimetry);
        gsize offset = 0;
        for (guint plane = 0; plane < GST_VIDEO_INFO_N_PLANES(&m_info); ++plane) {
            m_info.stride[plane] += padding;
            m_info.offset[plane] = offset;
            offset += gsize(m_info.stride[plane]) * gsize(planeHeight(plane));
        }
        m_info.size = offset;
        m_buffer = gst_buffer_new_allocate(nullptr, offset, nullptr);
        GstMapInfo map;
        gst_buffer_map(m_buffer, &map, GST_MAP_WRITE);
        // The pattern goes over the whole buffer before the scene is drawn, so what drawing leaves
        // untouched, the padding, holds alternating black and white bytes.
        for (gsize index = 0; index < map.size; ++index)
            map.data[index] = index % 2 ? 0xff : 0x00;
        draw(map.data);
        gst_buffer_unmap(m_buffer, &map);
        // The buffer carries no video meta, so the frame takes its strides and offsets from
        // m_info, padding included. The write mapping has to be closed before this one is opened
        // for reading.
        gst_video_frame_map(&m_frame, &m_info, m_buffer, GST_MAP_READ);
    }

    ~Picture()
    {
        // The frame is unmapped while the buffer is still owned here, then the constructor's own
        // reference is given up.
        gst_video_frame_unmap(&m_frame);
        gst_buffer_unref(m_buffer);
    }

    // A copy would unmap the same frame and drop the same buffer reference a second time.
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    // The reference points into this object and its pixels are mapped only as long as it lives, so
    // the picture has to outlive every use of the frame.
    const GstVideoFrame &frame() const { return m_frame; }

    /// The picture in BGRx at width by height through GStreamer's converter: converted at full size,
    /// then scaled with Lanczos.
    std::vector<guint8> reference(int width, int height) const
    {
        GstVideoInfo full;
        gst_video_info_set_format(&full, GST_VIDEO_FORMAT_BGRx, GST_VIDEO_INFO_WIDTH(&m_info),
                                  GST_VIDEO_INFO_HEIGHT(&m_info));
        // Source and target have the same size here, so this pass changes only the format and the
        // colours; the second run, from BGRx to BGRx, does only the scaling.
        std::vector<guint8> converted = run(m_frame, full);
        // The buffer borrows the vector's memory and has no function to free it, so converted must
        // stay alive and unresized until the buffer is released below.
        GstBuffer *buffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), converted.data(), converted.size(), 0,
                                                        converted.size(), nullptr, nullptr);
        GstVideoFrame fullFrame;
        gst_video_frame_map(&fullFrame, &full, buffer, GST_MAP_READ);
        GstVideoInfo shown;
        gst_video_info_set_format(&shown, GST_VIDEO_FORMAT_BGRx, guint(width), guint(height));
        std::vector<guint8> result = run(fullFrame, shown);
        gst_video_frame_unmap(&fullFrame);
        gst_buffer_unref(buffer);
        return result;
    }

private:
    // Planes after the first have half the lines, rounded up so that the last line of an odd
    // height still has chroma: 719 lines of luma go with 360 of chroma. This fits 4:2:0 formats;
    // packed formats have plane 0 alone.
    int planeHeight(guint plane) const
    {
        const int height = GST_VIDEO_INFO_HEIGHT(&m_info);
        return plane == 0 ? height : (height + 1) / 2;
    }

    static std::vector<guint8> run(const GstVideoFrame &source, const GstVideoInfo &target)
    {
        // Dithering is off so that the reference holds no added noise. The converter takes
        // ownership of this structure, so it is not freed here.
        GstStructure *config = gst_structure_new(
            "config", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
            GST_VIDEO_RESAMPLER_METHOD_LANCZOS, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
            GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
            GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, nullptr);
        GstVideoInfo targetInfo = target;
        GstVideoConverter *converter =
            gst_video_converter_new(const_cast<GstVideoInfo *>(&source.info), &targetInfo, config);
        // The lines of BGRx are 4 * width bytes with no padding, which psnr() relies on when it
        // steps through the reference.
        std::vector<guint8> pixels(targetInfo.size);
        // The converter writes straight into the vector through this wrapper. The frame is
        // unmapped and the buffer released before the vector is returned.
        GstBuffer *buffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), pixels.data(), pixels.size(), 0,
                                                        pixels.size(), nullptr, nullptr);
        GstVideoFrame frame;
        gst_video_frame_map(&frame, &targetInfo, buffer, GST_MAP_WRITE);
        gst_video_converter_frame(converter, &source, &frame);
        gst_video_frame_unmap(&frame);
        gst_buffer_unref(buffer);
        gst_video_converter_free(converter);
        return pixels;
    }

    /// A camera-like scene: smooth shading and colour across the picture, and a saturated block
    /// with sharp edges, so that both a wrong filter and a wrong colour matrix show.
    static void sample(double x, double y, double width, double height, double *luma, double *cb, double *cr)
    {
        // Positions are taken relative to the size, so the scene is the same at every resolution.
        const double u = x / width;
        const double v = y / height;
        const bool block = u > 0.3 && u < 0.6 && v > 0.35 && v < 0.7;
        *luma = block ? 0.35 : 0.5 + 0.4 * std::sin(6.0 * u + 1.0) * std::cos(5.0 * v);
        *cb = block ? -0.3 : 0.35 * std::sin(4.0 * v + 2.0 * u);
        *cr = block ? 0.45 : 0.35 * std::cos(3.0 * u - 2.0 * v);
    }

    void draw(guint8 *data) const
    {
        const int width = GST_VIDEO_INFO_WIDTH(&m_info);
        const int height = GST_VIDEO_INFO_HEIGHT(&m_info);
        const bool full = m_info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
        // The block's luma of 0.35 becomes 89 in full range and 16 + 76.65, rounded to 93, in
        // limited range.
        const auto lumaByte = [&](double value) { return guint8(std::lround(full ? value * 255 : 16 + value * 219)); };
        // Chroma is centred on 128: the block's cr of 0.45 becomes 229 in limited range and 243 in
        // full range.
        const auto chromaByte = [&](double value) { return guint8(std::lround(128 + value * (full ? 255 : 224))); };
        const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&m_info);
        double luma = 0;
        double cb = 0;
        double cr = 0;
        if (format == GST_VIDEO_FORMAT_YUY2 || format == GST_VIDEO_FORMAT_UYVY) {
            const bool yFirst = format == GST_VIDEO_FORMAT_YUY2;
            for (int y = 0; y < height; ++y) {
                guint8 *line = data + m_info.offset[0] + gsize(y) * gsize(m_info.stride[0]);
                for (int x = 0; x < width; x += 2) {
                    // Two pixels share four bytes, so the pair of pixels 6 and 7 starts at byte
                    // 12. For a width of 321 the last pair takes bytes 640 to 643, which fits
                    // because GStreamer rounds the line of 642 bytes up to 644.
                    guint8 *pair = line + 2 * x;
                    // Chroma is taken halfway between the two pixels that share it. It has to be
                    // stored before the next calls, which overwrite cb and cr with the values at
                    // each pixel.
                    sample(x + 0.5, y, width, height, &luma, &cb, &cr);
                    pair[yFirst ? 1 : 0] = chromaByte(cb);
                    pair[yFirst ? 3 : 2] = chromaByte(cr);
                    sample(x, y, width, height, &luma, &cb, &cr);
                    // YUY2 stores luma in bytes 0 and 2 with chroma in 1 and 3; UYVY has the two
                    // swapped.
                    pair[yFirst ? 0 : 1] = lumaByte(luma);
                    // An odd width still has a whole pair in the last sample.
                    sample(x + 1, y, width, height, &luma, &cb, &cr);
                    pair[yFirst ? 2 : 3] = lumaByte(luma);
                }
            }
            return;
        }
        for (int y = 0; y < height; ++y) {
            guint8 *line = data + m_info.offset[0] + gsize(y) * gsize(m_info.stride[0]);
            for (int x = 0; x < width; ++x) {
                sample(x, y, width, height, &luma, &cb, &cr);
                line[x] = lumaByte(luma);
            }
        }
        // Both dimensions are rounded up, so 1279x719 gets 640x360 chroma samples and the last
        // column and line are covered.
        for (int y = 0; y < (height + 1) / 2; ++y) {
            for (int x = 0; x < (width + 1) / 2; ++x) {
                // A chroma sample stands for a block of 2x2 pixels and is taken at its middle:
                // sample 3 covers pixels 6 and 7 and is read at 6.5.
                sample(2 * x + 0.5, 2 * y + 0.5, width, height, &luma, &cb, &cr);
                if (format == GST_VIDEO_FORMAT_NV12) {
                    // NV12 interleaves cb and cr in plane 1, so a sample takes two bytes; I420 has
                    // one plane for each, with one byte a sample.
                    guint8 *pair = data + m_info.offset[1] + gsize(y) * gsize(m_info.stride[1]) + 2 * x;
                    pair[0] = chromaByte(cb);
                    pair[1] = chromaByte(cr);
                } else {
                    data[m_info.offset[1] + gsize(y) * gsize(m_info.stride[1]) + x] = chromaByte(cb);
                    data[m_info.offset[2] + gsize(y) * gsize(m_info.stride[2]) + x] = chromaByte(cr);
                }
            }
        }
    }

    GstVideoInfo m_info;
    GstBuffer *m_buffer = nullptr;
    GstVideoFrame m_frame{};
};

/// The peak signal-to-noise ratio of frame's colour against reference, in dB.
double psnr(const VideoFrame &frame, const std::vector<guint8> &reference)
{
    double squares = 0;
    for (int y = 0; y < frame.height; ++y) {
        // The converter's lines may be longer than the picture, so they are stepped by
        // bytesPerLine, while the reference is tightly packed.
        const uchar *line = frame.bits + y * frame.bytesPerLine;
        const guint8 *expected = reference.data() + gsize(y) * gsize(frame.width) * 4;
        for (int x = 0; x < frame.width * 4; ++x) {
            // The fourth byte of a BGRx pixel holds no colour and its value is not defined, so it
            // is left out; the mean below therefore divides by three channels a pixel.
            if (x % 4 == 3)
                continue;
            const double difference = double(line[x]) - double(expected[x]);
            squares += difference * difference;
        }
    }
    const double mean = squares / (double(frame.width) * frame.height * 3);
    // Identical pictures have a mean error of zero, which would divide by zero; 99 stands for a
    // perfect match and passes the threshold.
    return mean > 0 ? 10 * std::log10(255.0 * 255.0 / mean) : 99;
}

} // namespace

class TestRawFrameConverter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before any data function or test, so GStreamer is ready when the first
    // Picture is made.
    void initTestCase() { gst_init(nullptr, nullptr); }
    void matchesAFullSizeConversionScaledWell_data();
    void matchesAFullSizeConversionScaledWell();
    void refusesFormatsItDoesNotConvert();
    void aFrameKeepsItsPixelsWhileLaterOnesAreConverted();
};

void TestRawFrameConverter::matchesAFullSizeConversionScaledWell_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("colorimetry");
    QTest::addColumn<int>("padding");
    QTest::addColumn<QSize>("shown");
    const QByteArray byDefault;
    // A cheap webcam's VGA into the panel, down by a quarter, by half and by three quarters.
    QTest::newRow("YUY2 VGA to 480x360") << QByteArray("YUY2") << QSize(640, 480) << byDefault << 0 << QSize(480, 360);
    QTest::newRow("YUY2 VGA to 320x240") << QByteArray("YUY2") << QSize(640, 480) << byDefault << 0 << QSize(320, 240);
    QTest::newRow("YUY2 VGA to 160x120") << QByteArray("YUY2") << QSize(640, 480) << byDefault << 0 << QSize(160, 120);
    QTest::newRow("YUY2 VGA unscaled") << QByteArray("YUY2") << QSize(640, 480) << byDefault << 0 << QSize(640, 480);
    // With 64 bytes of padding a line is 1344 bytes instead of 1280. Stepping by the width would
    // slant the picture and read the pattern.
    QTest::newRow("YUY2 padded lines") << QByteArray("YUY2") << QSize(640, 480) << byDefault << 64 << QSize(480, 360);
    // The last column has a chroma pair to itself, and the scale of about 1.6 is no whole number,
    // so the filter's position shifts from pixel to pixel.
    QTest::newRow("YUY2 odd size") << QByteArray("YUY2") << QSize(321, 241) << byDefault << 0 << QSize(201, 151);
    QTest::newRow("YUY2 scaled up") << QByteArray("YUY2") << QSize(320, 240) << byDefault << 0 << QSize(480, 360);
    // A picture of this height would be limited range BT.601 by default, so range and matrix both
    // have to come from its colorimetry.
    QTest::newRow("YUY2 full range BT.709")
        << QByteArray("YUY2") << QSize(640, 480) << QByteArray("1:3:5:1") << 0 << QSize(480, 360);
    QTest::newRow("UYVY VGA to 480x360") << QByteArray("UYVY") << QSize(640, 480) << byDefault << 8 << QSize(480, 360);
    // HD pictures are BT.709 by default.
    QTest::newRow("NV12 720p to 640x360")
        << QByteArray("NV12") << QSize(1280, 720) << byDefault << 0 << QSize(640, 360);
    QTest::newRow("NV12 720p to 480x270")
        << QByteArray("NV12") << QSize(1280, 720) << byDefault << 0 << QSize(480, 270);
    QTest::newRow("NV12 padded lines") << QByteArray("NV12") << QSize(1280, 720) << byDefault << 64 << QSize(640, 360);
    // A line is 1280 + 3 = 1283 bytes, so lines do not start on aligned addresses either.
    QTest::newRow("NV12 odd size") << QByteArray("NV12") << QSize(1279, 719) << byDefault << 3 << QSize(640, 361);
    QTest::newRow("NV12 scaled up") << QByteArray("NV12") << QSize(320, 180) << byDefault << 0 << QSize(640, 360);
    QTest::newRow("NV12 full range BT.601 unscaled")
        << QByteArray("NV12") << QSize(640, 480) << QByteArray("jpeg") << 0 << QSize(640, 480);
    QTest::newRow("I420 odd size, padded")
        << QByteArray("I420") << QSize(641, 481) << byDefault << 5 << QSize(320, 240);
    // The size alone would suggest BT.709; the stated colorimetry has to win.
    QTest::newRow("I420 BT.601 720p") << QByteArray("I420") << QSize(1280, 720) << QByteArray("bt601") << 0
                                      << QSize(480, 270);
}

void TestRawFrameConverter::matchesAFullSizeConversionScaledWell()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(QByteArray, colorimetry);
    QFETCH(int, padding);
    QFETCH(QSize, shown);
    const Picture picture(gst_video_format_from_string(format.constData()), size.width(), size.height(),
                          colorimetry.isEmpty() ? nullptr : colorimetry.constData(), padding);
    RawFrameConverter converter;
    const VideoFrame frame = converter.convert(picture.frame(), shown.width(), shown.height());
    QVERIFY(frame.isValid());
    QCOMPARE(QSize(frame.width, frame.height), shown);
    const double measured = psnr(frame, picture.reference(shown.width(), shown.height()));
    // 35 dB is a mean squared error of about 20.6, or a typical difference of 4.5 levels out of
    // 255. That leaves room for rounding and a different filter, but not for a wrong matrix or
    // shifted chroma.
    QVERIFY2(measured >= 35, qPrintable(QStringLiteral("PSNR %1 dB").arg(measured, 0, 'f', 1)));
}

void TestRawFrameConverter::refusesFormatsItDoesNotConvert()
{
    RawFrameConverter converter;
    // YVYU is the near miss: it is packed like YUY2 with cb and cr exchanged, so taking it for
    // YUY2 would swap the colours.
    for (const GstVideoFormat format : {GST_VIDEO_FORMAT_BGRx, GST_VIDEO_FORMAT_GRAY8, GST_VIDEO_FORMAT_YVYU}) {
        QVERIFY(!RawFrameConverter::converts(format));
        const Picture picture(format, 64, 48, nullptr, 0);
        QVERIFY(!converter.convert(picture.frame(), 32, 24).isValid());
    }
}

// The painted frame may still be on screen when the next picture comes: it is never written again
// while it is held, and its buffer is taken again once it is let go of.
void TestRawFrameConverter::aFrameKeepsItsPixelsWhileLaterOnesAreConverted()
{
    const Picture first(GST_VIDEO_FORMAT_YUY2, 640, 480, nullptr, 0);
    // Both pictures hold the same bytes, but this one is read with the BT.709 matrix, so its
    // converted pixels differ and writing over the held frame would show.
    const Picture second(GST_VIDEO_FORMAT_YUY2, 640, 480, "bt709", 0);
    RawFrameConverter converter;
    VideoFrame held = converter.convert(first.frame(), 480, 360);
    QVERIFY(held.isValid());
    // The constructor copies the bytes, so the comparison below is against the pixels as they were
    // before the second conversion.
    const QByteArray before(reinterpret_cast<const char *>(held.bits), held.bytesPerLine * held.height);
    const VideoFrame later = converter.convert(second.frame(), 480, 360);
    QVERIFY(later.isValid());
    QVERIFY(later.bits != held.bits);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(held.bits), held.bytesPerLine * held.height), before);

    // Only the address is kept, to be compared after the release; it is not read through.
    const uchar *released = held.bits;
    held = VideoFrame();
    // The later frame is still held at this point, so the buffer just let go of is the one that
    // can be taken again.
    QCOMPARE(converter.convert(first.frame(), 480, 360).bits, released);
}

QTEST_GUILESS_MAIN(TestRawFrameConverter)
#include "tst_RawFrameConverter.moc"
