// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerCameraModes.h"
#include "GStreamer/GstHandle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gst/gst.h>

#include <algorithm>
#include <optional>
#include <tuple>

// Checks how a camera's caps become a list of modes, how a preset picks one of them, and how a
// mode turns back into caps. Rows hold caps as text; each test parses the text, lets modes() read
// it, and hands the resulting list to offers(), choose() or capsFor(). Lists are sorted before
// they are compared and written out by describe when they differ. GStreamer has to be initialised
// before the first caps are parsed, which initTestCase sees to. The metatype declarations let
// modes and presets be columns of the test tables.
Q_DECLARE_METATYPE(CameraMode)
Q_DECLARE_METATYPE(CameraPreset)

namespace {

// Writes the rate as a fraction, so that 30000/1001 and 30/1 stay distinct in a failure message.
// mjpeg(1280, 720, 30000, 1001) becomes "MJPEG 1280x720@30000/1001"; a raw mode starts with its
// format, as in "YUY2 640x480@30/1".
QString describe(const CameraMode &mode)
{
    const QString encoding = mode.encoding == CameraMode::Encoding::mjpeg ? QStringLiteral("MJPEG") : mode.rawFormat;
    return QStringLiteral("%1 %2x%3@%4/%5")
        .arg(encoding)
        .arg(mode.width)
        .arg(mode.height)
        .arg(mode.frameRateNumerator)
        .arg(mode.frameRateDenominator);
}

// An empty list becomes "{}", so a message still shows that nothing was read or expected.
QString describe(const QList<CameraMode> &modes)
{
    QStringList parts;
    for (const CameraMode &mode : modes)
        parts.append(describe(mode));
    return QStringLiteral("{%1}").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

// QTest finds this overload through the type of its argument when a QCOMPARE of modes fails. That
// lookup does not reach into an unnamed namespace, which is why the function stands between the
// two. QTest frees the returned string.
char *toString(const CameraMode &mode)
{
    return QTest::toString(describe(mode));
}

namespace {

// The raw format stays empty, since it has no meaning for a compressed mode. The denominator
// defaults to 1, so whole rates need just one number.
CameraMode mjpeg(int width, int height, int numerator, int denominator = 1)
{
    return {CameraMode::Encoding::mjpeg, width, height, numerator, denominator, QString()};
}

CameraMode raw(const char *format, int width, int height, int numerator, int denominator = 1)
{
    return {CameraMode::Encoding::raw, width, height, numerator, denominator, QString::fromLatin1(format)};
}

// Gives null for text that is not valid caps, so callers check the result before they use it. The
// handle owns the caps and releases them at the end of the test.
GstCapsPtr parse(const char *caps)
{
    return GstCapsPtr(gst_caps_from_string(caps));
}

/// The order in which caps list their structures is the camera's; the comparisons here are not
/// about order.
QList<CameraMode> sorted(QList<CameraMode> modes)
{
    // The rate is left out of the key, which is enough as long as modes() gives one mode for each
    // encoding, format and size. Two modes differing only in rate would compare as equal and could
    // end up in either order.
    std::sort(modes.begin(), modes.end(), [](const CameraMode &a, const CameraMode &b) {
        return std::tuple(a.encoding, a.rawFormat, a.width, a.height) <
               std::tuple(b.encoding, b.rawFormat, b.width, b.height);
    });
    return modes;
}

/// What a common USB webcam reports through v4l2src: MJPEG up to 1080p at 30 fps, YUY2 that only
/// keeps 30 fps up to 640x480 (USB 2 bandwidth).
constexpr const char *uvcWebcam =
    "image/jpeg, width=(int)1920, height=(int)1080, pixel-aspect-ratio=(fraction)1/1, "
    "framerate=(fraction){ 30/1, 15/1 }; "
    "image/jpeg, width=(int)1280, height=(int)720, pixel-aspect-ratio=(fraction)1/1, "
    "framerate=(fraction){ 30/1, 15/1 }; "
    "image/jpeg, width=(int)640, height=(int)480, pixel-aspect-ratio=(fraction)1/1, "
    "framerate=(fraction){ 30/1, 15/1 }; "
    "image/jpeg, width=(int)320, height=(int)240, pixel-aspect-ratio=(fraction)1/1, "
    "framerate=(fraction){ 30/1, 15/1 }; "
    "video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, pixel-aspect-ratio=(fraction)1/1, "
    "framerate=(fraction){ 10/1, 5/1 }; "
    "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, pixel-aspect-ratio=(fraction)1/1, "
    "framerate=(fraction){ 30/1, 15/1 }; "
    "video/x-raw, format=(string)YUY2, width=(int)320, height=(int)240, pixel-aspect-ratio=(fraction)1/1, "
    "framerate=(fraction)30/1";

/// A camera that cannot go below 720p.
constexpr const char *hdOnlyWebcam = "image/jpeg, width=(int)1920, height=(int)1080, framerate=(fraction)30/1; "
                                     "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30/1; "
                                     "video/x-raw, format=(string)YUY2, width=(int)1920, height=(int)1080, "
                                     "framerate=(fraction)5/1";

/// A camera with a single size, between the medium and high bounds, that lists its raw mode first:
/// YUY2 manages 5 fps there, MJPEG 30.
constexpr const char *singleSizeWebcam = "video/x-raw, format=(string)YUY2, width=(int)1600, height=(int)896, "
                                         "framerate=(fraction)5/1; "
                                         "image/jpeg, width=(int)1600, height=(int)896, framerate=(fraction)30/1";

/// Every common size, as a size range that admits all of them gives them.
const QList<std::pair<int, int>> allCommonSizes{{160, 120},  {320, 180},  {320, 240},  {424, 240},
                                                {640, 360},  {640, 480},  {800, 600},  {960, 540},
                                                {1024, 768}, {1280, 720}, {1920, 1080}};

// Spares the size range rows from spelling out each mode: one raw mode for each size, all at the
// same whole rate.
QList<CameraMode> rawModes(const char *format, const QList<std::pair<int, int>> &sizes, int numerator)
{
    QList<CameraMode> result;
    for (const auto &[width, height] : sizes)
        result.append(raw(format, width, height, numerator));
    return result;
}

} // namespace

// The tables carry caps as text because a row's values are copied, while parsed caps have an
// owner; each test parses a handle of its own.
class tst_GStreamerCameraModes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The null pointers mean that there is no command line for GStreamer to read options from.
    void initTestCase() { gst_init(nullptr, nullptr); }

    void modesReadsCaps_data();
    void modesReadsCaps();
    void modesReadsSizeRanges_data();
    void modesReadsSizeRanges();
    void offersTellsWhetherAModeFits_data();
    void offersTellsWhetherAModeFits();
    void chooseTakesTheBestModeUnderTheBound_data();
    void chooseTakesTheBestModeUnderTheBound();
    void chooseWithoutModesGivesNone();
    void capsForAsksForExactlyTheMode_data();
    void capsForAsksForExactlyTheMode();
};

void tst_GStreamerCameraModes::modesReadsCaps_data()
{
    QTest::addColumn<QString>("caps");
    QTest::addColumn<QList<CameraMode>>("expected");

    // Each of the seven structures gives one mode with its best rate: { 30/1, 15/1 } becomes 30,
    // and YUY2 at 1280x720 with { 10/1, 5/1 } becomes 10.
    QTest::newRow("usb webcam") << QString::fromLatin1(uvcWebcam)
                                << QList<CameraMode>{mjpeg(1920, 1080, 30),      mjpeg(1280, 720, 30),
                                                     mjpeg(640, 480, 30),        mjpeg(320, 240, 30),
                                                     raw("YUY2", 1280, 720, 10), raw("YUY2", 640, 480, 30),
                                                     raw("YUY2", 320, 240, 30)};
    // Size and rate would do, but neither grey format is taken, so such a camera ends up without
    // any mode.
    QTest::newRow("infrared camera, grey only")
        << QStringLiteral("video/x-raw, format=(string)GRAY8, width=(int)640, height=(int)360, framerate=30/1; "
                          "video/x-raw, format=(string)GRAY16_LE, width=(int)640, height=(int)360, framerate=30/1")
        << QList<CameraMode>{};
    // The formats of a list are judged one by one: GRAY8 drops out without taking YUY2 along.
    QTest::newRow("grey left out of a format list")
        << QStringLiteral("video/x-raw, format=(string){ GRAY8, YUY2 }, width=(int)640, height=(int)480, "
                          "framerate=(fraction)30/1")
        << QList<CameraMode>{raw("YUY2", 640, 480, 30)};
    QTest::newRow("H.264 only") << QStringLiteral(
                                       "video/x-h264, stream-format=(string)byte-stream, alignment=(string)au, "
                                       "width=(int)1920, height=(int)1080, framerate=(fraction)30/1")
                                << QList<CameraMode>{};
    // A structure that cannot be used is passed over and the next one still read, so only the 720p
    // MJPEG mode remains.
    QTest::newRow("H.264 beside MJPEG") << QStringLiteral(
                                               "video/x-h264, stream-format=(string)byte-stream, alignment=(string)au, "
                                               "width=(int)1920, height=(int)1080, framerate=(fraction)30/1; "
                                               "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30/1")
                                        << QList<CameraMode>{mjpeg(1280, 720, 30)};
    // ANY and EMPTY are both valid caps text, so they pass the parse check, but neither has a
    // structure from which a mode could be read.
    QTest::newRow("any caps") << QStringLiteral("ANY") << QList<CameraMode>{};
    QTest::newRow("empty caps") << QStringLiteral("EMPTY") << QList<CameraMode>{};
    QTest::newRow("raw formats at one size are separate modes")
        << QStringLiteral("video/x-raw, format=(string){ NV12, YUY2 }, width=(int)640, height=(int)480, "
                          "framerate=(fraction)30/1")
        << QList<CameraMode>{raw("NV12", 640, 480, 30), raw("YUY2", 640, 480, 30)};
    // The three structures merge into one mode. The best rate is neither the last nor the highest
    // listed: 60 lies above 30, and of 15 and 30 the higher wins.
    QTest::newRow("one size in two structures keeps the better rate")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=15/1; "
                          "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=30/1; "
                          "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=60/1")
        << QList<CameraMode>{raw("YUY2", 640, 480, 30)};

    // Frame rates: the highest up to 30, else the lowest above.
    QTest::newRow("rate list 60/30/15 gives 30")
        << QStringLiteral("image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction){ 60/1, 30/1, 15/1 }")
        << QList<CameraMode>{mjpeg(1280, 720, 30)};
    // The same rates as in the row before, in rising order, so that the result cannot depend on a
    // position in the list.
    QTest::newRow("rate list 15/30/60 gives 30")
        << QStringLiteral("image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction){ 15/1, 30/1, 60/1 }")
        << QList<CameraMode>{mjpeg(1280, 720, 30)};
    QTest::newRow("rate range 1..60 gives 30")
        << QStringLiteral("image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)[ 1/1, 60/1 ]")
        << QList<CameraMode>{mjpeg(1280, 720, 30)};
    // 30 lies outside 5 to 25, and the highest rate not above 30 is the range's upper end, 25.
    QTest::newRow("rate range below 30 gives its top")
        << QStringLiteral("image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)[ 5/1, 25/1 ]")
        << QList<CameraMode>{mjpeg(1280, 720, 25)};
    // Nothing in 50 to 120 is at or below 30, so the lowest rate is taken, 50.
    QTest::newRow("rate range above 30 gives its bottom")
        << QStringLiteral("image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)[ 50/1, 120/1 ]")
        << QList<CameraMode>{mjpeg(1280, 720, 50)};
    QTest::newRow("25 fps camera keeps 25")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=25/1")
        << QList<CameraMode>{raw("YUY2", 640, 480, 25)};
    QTest::newRow("only faster than 30 gives the slowest")
        << QStringLiteral("image/jpeg, width=(int)640, height=(int)480, framerate=(fraction){ 120/1, 60/1 }")
        << QList<CameraMode>{mjpeg(640, 480, 60)};
    // 60000/1001 is about 59.94 and so above 30, while 30000/1001 is about 29.97 and the highest
    // below. The fraction must survive as it is, because a rounded 30/1 is not among the rates
    // this camera lists.
    QTest::newRow("30000/1001 kept exactly")
        << QStringLiteral("image/jpeg, width=(int)1280, height=(int)720, "
                          "framerate=(fraction){ 60000/1001, 30000/1001, 24000/1001 }")
        << QList<CameraMode>{mjpeg(1280, 720, 30000, 1001)};
}

void tst_GStreamerCameraModes::modesReadsCaps()
{
    QFETCH(QString, caps);
    QFETCH(QList<CameraMode>, expected);

    const GstCapsPtr parsed = parse(caps.toUtf8().constData());
    // A typo in a row's caps is reported as such here, before the null handle could reach modes().
    QVERIFY2(parsed, "the caps do not parse");
    const QList<CameraMode> read = sorted(GStreamerCameraModes::modes(parsed.get()));
    // QCOMPARE would name only the first index at which the lists differ, so the message is built
    // by hand and shows both lists in full.
    QVERIFY2(read == sorted(expected),
             qPrintable(QStringLiteral("read %1, expected %2").arg(describe(read), describe(sorted(expected)))));
}

void tst_GStreamerCameraModes::modesReadsSizeRanges_data()
{
    QTest::addColumn<QString>("caps");
    QTest::addColumn<QList<CameraMode>>("expected");

    // All eleven common sizes lie within 1 to 4096 by 1 to 2160. A range yields these sizes only,
    // not every width and height it contains.
    QTest::newRow("range admitting every common size")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)[ 1, 4096 ], height=(int)[ 1, 2160 ], "
                          "framerate=(fraction)30/1")
        << rawModes("YUY2", allCommonSizes, 30);
    // Width and height are both tested: 320x180 has a width in range but is too low, since 180 is
    // below 240. 800x600 is too large both ways.
    QTest::newRow("range up to VGA")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)[ 320, 640 ], height=(int)[ 240, 480 ], "
                          "framerate=(fraction)30/1")
        << rawModes("YUY2", {{320, 240}, {424, 240}, {640, 360}, {640, 480}}, 30);
    // 1024x768 is left out by its height alone, as 768 exceeds 720. The rate is a range as well
    // and gives its top, 30.
    QTest::newRow("range from nHD to 720p")
        << QStringLiteral("image/jpeg, width=(int)[ 640, 1280 ], height=(int)[ 360, 720 ], "
                          "framerate=(fraction)[ 1/1, 30/1 ]")
        << QList<CameraMode>{mjpeg(640, 360, 30), mjpeg(640, 480, 30), mjpeg(800, 600, 30), mjpeg(960, 540, 30),
                             mjpeg(1280, 720, 30)};
    // Of the common sizes only 1024x768 has a width between 1000 and 1100; 1280x720 would fit by
    // height but not by width.
    QTest::newRow("range holding a single common size")
        << QStringLiteral("video/x-raw, format=(string)NV12, width=(int)[ 1000, 1100 ], height=(int)[ 700, 800 ], "
                          "framerate=(fraction)30/1")
        << QList<CameraMode>{raw("NV12", 1024, 768, 30)};
}

void tst_GStreamerCameraModes::modesReadsSizeRanges()
{
    QFETCH(QString, caps);
    QFETCH(QList<CameraMode>, expected);

    const GstCapsPtr parsed = parse(caps.toUtf8().constData());
    QVERIFY2(parsed, "the caps do not parse");
    const QList<CameraMode> read = sorted(GStreamerCameraModes::modes(parsed.get()));
    QVERIFY2(read == sorted(expected),
             qPrintable(QStringLiteral("read %1, expected %2").arg(describe(read), describe(sorted(expected)))));
}

void tst_GStreamerCameraModes::offersTellsWhetherAModeFits_data()
{
    QTest::addColumn<QString>("caps");
    QTest::addColumn<CameraPreset>("preset");
    QTest::addColumn<bool>("offered");

    QTest::newRow("usb webcam, low") << QString::fromLatin1(uvcWebcam) << CameraPreset::low << true;
    QTest::newRow("usb webcam, medium") << QString::fromLatin1(uvcWebcam) << CameraPreset::medium << true;
    QTest::newRow("usb webcam, high") << QString::fromLatin1(uvcWebcam) << CameraPreset::high << true;
    // The smallest mode here is 1280x720, too large for low and for medium, so neither preset is
    // offered.
    QTest::newRow("720p and up, low") << QString::fromLatin1(hdOnlyWebcam) << CameraPreset::low << false;
    QTest::newRow("720p and up, medium") << QString::fromLatin1(hdOnlyWebcam) << CameraPreset::medium << false;
    QTest::newRow("720p and up, high") << QString::fromLatin1(hdOnlyWebcam) << CameraPreset::high << true;
    // The bound is an upper limit on each side and not a size or shape to match, so 640x360 fits
    // where 640x480 does.
    QTest::newRow("wide 640x360 fits medium")
        << QStringLiteral("image/jpeg, width=(int)640, height=(int)360, framerate=30/1") << CameraPreset::medium
        << true;
    // The height of 240 is no obstacle, as the webcam's 320x240 fits low; the width of 424 alone
    // rules this mode out.
    QTest::newRow("wide 424x240 is too wide for low")
        << QStringLiteral("image/jpeg, width=(int)424, height=(int)240, framerate=30/1") << CameraPreset::low << false;
    QTest::newRow("4K only, high") << QStringLiteral("image/jpeg, width=(int)3840, height=(int)2160, framerate=30/1")
                                   << CameraPreset::high << false;
    // At 640x360 the size would fit medium, but grey gives no mode, and an empty list offers no
    // preset.
    QTest::newRow("grey only, medium")
        << QStringLiteral("video/x-raw, format=(string)GRAY8, width=(int)640, height=(int)360, framerate=30/1")
        << CameraPreset::medium << false;
}

void tst_GStreamerCameraModes::offersTellsWhetherAModeFits()
{
    QFETCH(QString, caps);
    QFETCH(CameraPreset, preset);
    QFETCH(bool, offered);

    const GstCapsPtr parsed = parse(caps.toUtf8().constData());
    QVERIFY2(parsed, "the caps do not parse");
    // offers() works on the modes already read and not on the caps, so formats that modes() leaves
    // out cannot count.
    QCOMPARE(GStreamerCameraModes::offers(GStreamerCameraModes::modes(parsed.get()), preset), offered);
}

// The rows fix an order of preference. A mode within the preset's bound comes before one above it;
// then a rate near 30 comes before one from 24 up, and that before a slower one. Among equals the
// larger size wins inside the bound and the smaller one above it, and at the same size raw wins
// over MJPEG.
void tst_GStreamerCameraModes::chooseTakesTheBestModeUnderTheBound_data()
{
    QTest::addColumn<QString>("caps");
    QTest::addColumn<CameraPreset>("preset");
    QTest::addColumn<CameraMode>("expected");

    // The webcam has 320x240 at 30 fps both as MJPEG and as YUY2, so size and rate are equal and
    // raw is preferred.
    QTest::newRow("usb webcam, low: raw at 320x240")
        << QString::fromLatin1(uvcWebcam) << CameraPreset::low << raw("YUY2", 320, 240, 30);
    QTest::newRow("usb webcam, medium: raw at 640x480, no decoding")
        << QString::fromLatin1(uvcWebcam) << CameraPreset::medium << raw("YUY2", 640, 480, 30);
    // The full rate modes compete by size first: MJPEG at 1920x1080 beats YUY2 at 640x480 although
    // raw is otherwise preferred.
    QTest::newRow("usb webcam, high: MJPEG at 1080p, raw 720p runs at 10 fps")
        << QString::fromLatin1(uvcWebcam) << CameraPreset::high << mjpeg(1920, 1080, 30);
    QTest::newRow("slow raw loses to MJPEG at the same size")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=15/1; "
                          "image/jpeg, width=(int)640, height=(int)480, framerate=30/1")
        << CameraPreset::medium << mjpeg(640, 480, 30);
    // Both modes fit high. 1280x720 is larger but runs at 10 fps, so the rate decides before the
    // size is looked at.
    QTest::newRow("full rate wins over a larger slow mode")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, framerate=10/1; "
                          "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=30/1")
        << CameraPreset::high << raw("YUY2", 640, 480, 30);
    // 30000/1001 is slightly less than 30, so a strict comparison with 30 would not count it as
    // full rate.
    QTest::newRow("29.97 fps counts as full rate")
        << QStringLiteral("image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30000/1001; "
                          "video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, framerate=10/1")
        << CameraPreset::high << mjpeg(1280, 720, 30000, 1001);
    // No mode reaches 30, so the rate does not separate them. 1920x1080 is above the medium bound,
    // and of the other two 640x480 is the larger.
    QTest::newRow("25 fps camera still gets the largest size")
        << QStringLiteral("image/jpeg, width=(int)1920, height=(int)1080, framerate=25/1; "
                          "image/jpeg, width=(int)640, height=(int)480, framerate=25/1; "
                          "image/jpeg, width=(int)320, height=(int)240, framerate=25/1")
        << CameraPreset::medium << mjpeg(640, 480, 25);
    // NV12 stands first in the list, so YUY2 must win by preference and not by position.
    QTest::newRow("YUY2 over NV12 at the same size")
        << QStringLiteral("video/x-raw, format=(string){ NV12, YUY2 }, width=(int)640, height=(int)480, "
                          "framerate=30/1")
        << CameraPreset::medium << raw("YUY2", 640, 480, 30);
    // The range gives all the common sizes, and 800x600 is the next one above 640x480 that no
    // longer fits medium. The rate range up to 60 gives 30.
    QTest::newRow("largest not above the bound from a size range")
        << QStringLiteral("video/x-raw, format=(string)NV12, width=(int)[ 16, 4096 ], height=(int)[ 16, 2160 ], "
                          "framerate=(fraction)[ 1/1, 60/1 ]")
        << CameraPreset::medium << raw("NV12", 640, 480, 30);
    // Nothing fits medium, so the choice turns round: of the two sizes that run at 30 fps the
    // smaller one is closest to what was asked for.
    QTest::newRow("720p and up, medium: the smallest mode")
        << QString::fromLatin1(hdOnlyWebcam) << CameraPreset::medium << mjpeg(1280, 720, 30);
    QTest::newRow("720p and up, low: the smallest mode")
        << QString::fromLatin1(hdOnlyWebcam) << CameraPreset::low << mjpeg(1280, 720, 30);

    // A mode below 24 fps is taken only where no other reaches 24, whichever the camera lists first.
    QTest::newRow("single size, low: MJPEG, raw runs at 5 fps")
        << QString::fromLatin1(singleSizeWebcam) << CameraPreset::low << mjpeg(1600, 896, 30);
    QTest::newRow("single size, medium: MJPEG, raw runs at 5 fps")
        << QString::fromLatin1(singleSizeWebcam) << CameraPreset::medium << mjpeg(1600, 896, 30);
    // 1600x896 lies within the high bound but above low and medium. With this row and the two
    // before it, the slow raw mode is shown to lose on either side of the bound.
    QTest::newRow("single size, high: MJPEG, raw runs at 5 fps")
        << QString::fromLatin1(singleSizeWebcam) << CameraPreset::high << mjpeg(1600, 896, 30);
    QTest::newRow("raw at 5 fps listed first loses to MJPEG at 30")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=5/1; "
                          "image/jpeg, width=(int)640, height=(int)480, framerate=30/1")
        << CameraPreset::medium << mjpeg(640, 480, 30);
    // 25 is not full rate but does reach 24, which is enough to beat raw at 5 even though raw is
    // otherwise preferred at equal size.
    QTest::newRow("raw at 5 fps loses to MJPEG at 25")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=5/1; "
                          "image/jpeg, width=(int)640, height=(int)480, framerate=25/1")
        << CameraPreset::medium << mjpeg(640, 480, 25);
    // Both rates are below 24, so the higher of the two decides, 20 over 10, before the preference
    // for raw has a say.
    QTest::newRow("nothing reaches 24: the faster of two slow modes")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=10/1; "
                          "image/jpeg, width=(int)640, height=(int)480, framerate=20/1")
        << CameraPreset::medium << mjpeg(640, 480, 20);
    // A slow mode is ranked last but not thrown out; a camera that has nothing else must still get
    // a mode.
    QTest::newRow("only a slow mode, under the bound: still taken")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=5/1")
        << CameraPreset::medium << raw("YUY2", 640, 480, 5);
    QTest::newRow("only a slow mode, above the bound: still taken")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)1600, height=(int)896, framerate=5/1")
        << CameraPreset::low << raw("YUY2", 1600, 896, 5);
    // Both sizes fit medium. 640x480 is the larger, but at 10 fps it stays below 24, so 640x360 at
    // 30 is chosen.
    QTest::newRow("smaller size at 30 fps over the bound's size at 10")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=10/1; "
                          "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)360, framerate=30/1")
        << CameraPreset::medium << raw("YUY2", 640, 360, 30);
    QTest::newRow("smaller size at 25 fps over the bound's size at 10")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=10/1; "
                          "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)360, framerate=25/1")
        << CameraPreset::medium << raw("YUY2", 640, 360, 25);
    // Neither size fits medium, and the smaller would normally win there. At 10 fps it is below
    // 24, so the larger one at 30 is taken.
    QTest::newRow("above the bound: larger size at 30 fps over the smallest at 10")
        << QStringLiteral("video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, framerate=10/1; "
                          "image/jpeg, width=(int)1920, height=(int)1080, framerate=30/1")
        << CameraPreset::medium << mjpeg(1920, 1080, 30);
    // Both rates reach 24 and both sizes fit high, so this row shows a further step between 25 and
    // 30 that comes before size.
    QTest::newRow("about 30 fps wins over a larger mode at 25")
        << QStringLiteral("image/jpeg, width=(int)1920, height=(int)1080, framerate=25/1; "
                          "image/jpeg, width=(int)1280, height=(int)720, framerate=30/1")
        << CameraPreset::high << mjpeg(1280, 720, 30);
}

void tst_GStreamerCameraModes::chooseTakesTheBestModeUnderTheBound()
{
    QFETCH(QString, caps);
    QFETCH(CameraPreset, preset);
    QFETCH(CameraMode, expected);

    const GstCapsPtr parsed = parse(caps.toUtf8().constData());
    QVERIFY2(parsed, "the caps do not parse");
    const QList<CameraMode> modes = GStreamerCameraModes::modes(parsed.get());
    const std::optional<CameraMode> chosen = GStreamerCameraModes::choose(modes, preset);
    // Has to come before the value is read below, as an empty optional must not be dereferenced.
    QVERIFY(chosen.has_value());
    QCOMPARE(*chosen, expected);

    // A preset the camera offers is met: the mode chosen for it fits its bound.
    const CameraPresetBound limit = bound(preset);
    // The equality works both ways. For the 720p camera and medium, 1280x720 is above the bound
    // and offers() must say false; if a mode did fit, choosing one above the bound would fail
    // here.
    QCOMPARE(chosen->width <= limit.width && chosen->height <= limit.height,
             GStreamerCameraModes::offers(modes, preset));
}

// With an empty list there is nothing to fall back on, so each preset has to give an empty
// optional and not a made-up mode.
void tst_GStreamerCameraModes::chooseWithoutModesGivesNone()
{
    for (const CameraPreset preset : {CameraPreset::low, CameraPreset::medium, CameraPreset::high})
        QVERIFY(!GStreamerCameraModes::choose({}, preset).has_value());
}

void tst_GStreamerCameraModes::capsForAsksForExactlyTheMode_data()
{
    QTest::addColumn<QString>("caps");

    QTest::newRow("usb webcam") << QString::fromLatin1(uvcWebcam);
    QTest::newRow("720p and up") << QString::fromLatin1(hdOnlyWebcam);
    QTest::newRow("29.97 fps") << QStringLiteral(
        "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction){ 60000/1001, 30000/1001 }");
    // The caps hold lists and ranges in every field but the name, so each mode read from them must
    // be narrowed to single values by capsFor().
    QTest::newRow("size and rate ranges")
        << QStringLiteral("video/x-raw, format=(string){ NV12, YUY2 }, width=(int)[ 16, 4096 ], "
                          "height=(int)[ 16, 2160 ], framerate=(fraction)[ 1/1, 60/1 ]");
    // V4L2 reports stepwise frame sizes as ranges with a step: only sizes on the step exist.
    QTest::newRow("stepped size range") << QStringLiteral(
        "video/x-raw, format=(string)NV12, width=(int)[ 16, 1920, 16 ], "
        "height=(int)[ 16, 1088, 16 ], framerate=(fraction)30/1");
}

void tst_GStreamerCameraModes::capsForAsksForExactlyTheMode()
{
    QFETCH(QString, caps);

    const GstCapsPtr parsed = parse(caps.toUtf8().constData());
    QVERIFY2(parsed, "the caps do not parse");
    const QList<CameraMode> modes = GStreamerCameraModes::modes(parsed.get());
    // Without this check an empty list would skip the loop and the test would pass without testing
    // anything.
    QVERIFY(!modes.isEmpty());

    for (const CameraMode &mode : modes) {
        const GstCapsPtr asked(GStreamerCameraModes::capsFor(mode));
        QVERIFY(asked);
        // gst_caps_to_string allocates the text for its caller, and the handle frees it at the end
        // of each pass.
        const GCharPtr text(gst_caps_to_string(asked.get()));
        // Names the mode and the caps asked for in the messages below, since one row goes through
        // many modes.
        const QByteArray context = describe(mode).toUtf8() + " asked as " + text.get();

        // Fixed caps have a single value in each field, with no list or range left from which
        // another mode could be picked.
        QVERIFY2(gst_caps_is_fixed(asked.get()), context.constData());
        // The camera must be able to deliver what is asked for. For the stepped range this catches
        // sizes off the step: 640x480 is 40 by 30 steps of 16, but 1080 is 67.5 steps, so
        // 1920x1080 must not appear although it lies between the limits.
        QVERIFY2(gst_caps_can_intersect(asked.get(), parsed.get()), context.constData());

        QCOMPARE(gst_caps_get_size(asked.get()), 1u);
        // The structure belongs to the caps and is only borrowed, so it is not freed and must not
        // be used after asked is gone.
        const GstStructure *structure = gst_caps_get_structure(asked.get(), 0);
        const bool isMjpeg = mode.encoding == CameraMode::Encoding::mjpeg;
        QVERIFY2(gst_structure_has_name(structure, isMjpeg ? "image/jpeg" : "video/x-raw"), context.constData());
        int width = 0;
        int height = 0;
        int numerator = 0;
        int denominator = 0;
        // The getters return false when a field is absent or has another type, a range for
        // instance. Their results are checked before the values are compared.
        QVERIFY2(gst_structure_get_int(structure, "width", &width), context.constData());
        QVERIFY2(gst_structure_get_int(structure, "height", &height), context.constData());
        QVERIFY2(gst_structure_get_fraction(structure, "framerate", &numerator, &denominator), context.constData());
        QCOMPARE(width, mode.width);
        QCOMPARE(height, mode.height);
        // Numerator and denominator are compared separately, so 30000/1001 has to come back as it
        // was and not as a nearby rate.
        QCOMPARE(numerator, mode.frameRateNumerator);
        QCOMPARE(denominator, mode.frameRateDenominator);
        if (isMjpeg) {
            // The raw format is empty for MJPEG, so it must not find its way into the caps as a
            // field.
            QVERIFY2(!gst_structure_has_field(structure, "format"), context.constData());
        } else {
            // Points into the structure and is null when the field is absent or no string, hence
            // the check before it is converted.
            const char *format = gst_structure_get_string(structure, "format");
            QVERIFY2(format, context.constData());
            QCOMPARE(QString::fromUtf8(format), mode.rawFormat);
        }

        // Reading the caps asked for gives back exactly the mode.
        QCOMPARE(GStreamerCameraModes::modes(asked.get()), QList<CameraMode>{mode});
    }
}

// Starts a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(tst_GStreamerCameraModes)
#include "tst_GStreamerCameraModes.moc"
