// SPDX-License-Identifier: MIT
#include "Camera/LightingCheck.h"

#include <QTest>

#include <cmath>
#include <vector>

// Draws synthetic webcam scenes and tests how LightingCheck turns them into a lighting verdict,
// and how LightingHintFilter decides when that verdict is shown. The scene tests build a
// LumaSample directly and pass it to measure and judge, while the picture tests start from RGB32
// pixels and go through sample first. The filter tests feed a row of verdicts with made-up
// timestamps, so a second of holding passes without waiting. Data tables supply the scenes, small
// pictures and verdict sequences, and the tests without a table hold their inputs themselves.
Q_DECLARE_METATYPE(LumaSample)

namespace {

/// A head and shoulders on a background, as a webcam sees a person at a desk: the head in the
/// middle from near the top to a little below the centre, the shoulders across the bottom; sampled
/// from a picture of aspect (width by height, 16:9 unless given).
LumaSample person(int background, int face, int shirt, double aspect = 0)
{
    const int width = LightingCheck::sampleWidth, height = LightingCheck::sampleHeight;
    LumaSample sample;
    sample.width = width;
    sample.height = height;
    // Passed on unchanged, so a row that gives no aspect hands over 0, and the head below is then
    // drawn for the proportions of the sample grid itself.
    sample.pictureAspect = aspect;
    // The head is as wide as a third of the picture's height, whatever the proportions.
    const double headHalfWidth = 0.2 / (aspect > 0 ? aspect : double(width) / height);
    sample.luma.resize(std::size_t(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixel centres, as fractions of the picture, keep the head symmetric about the middle
            // whatever the grid size.
            const double fx = (x + 0.5) / width, fy = (y + 0.5) / height;
            int luma = background;
            // The half width is 0.2 / (16/9) = 0.1125 of the width at 16:9 and 0.2 / (4/3) = 0.15
            // at 4:3, which is a head 0.4 of the picture's height across in both. Heights between
            // 0.64 and 0.68 match neither branch and stay background, like a gap between chin and
            // shirt.
            if (std::abs(fx - 0.5) < headHalfWidth && fy > 0.12 && fy < 0.64)
                luma = face;
            else if (fx > 0.2 && fx < 0.8 && fy > 0.68)
                luma = shirt;
            sample.luma[std::size_t(y * width + x)] = std::uint8_t(luma);
        }
    }
    return sample;
}

/// An RGB32 picture of width by height whose pixel (x, y) is pixel(x, y).
struct Picture {
    // The frame does not own its pixels but points into this vector, so the Picture must stay
    // alive while its frame is read, and the vector must not be resized after construction.
    std::vector<quint32> pixels;
    VideoFrame frame;

    template <typename F>
    Picture(int width, int height, F pixel) : pixels(std::size_t(width * height))
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[std::size_t(y * width + x)] = pixel(x, y);
        frame.width = width;
        frame.height = height;
        // Four bytes per quint32 and no padding, so a row starts exactly where the previous one
        // ends.
        frame.bytesPerLine = width * 4;
        frame.bits = reinterpret_cast<const uchar *>(pixels.data());
    }
};

// Packs one value into red, green and blue under an opaque alpha, so grey(128) is 0xff808080. The
// value must lie in 0 to 255, as a larger one would spill into the next channel.
quint32 grey(int luma)
{
    return 0xff000000u | quint32(luma) << 16 | quint32(luma) << 8 | quint32(luma);
}

// Nanoseconds in a millisecond: the filter is given its times in nanoseconds, so 250 * ms is a
// quarter of a second.
constexpr qint64 ms = 1'000'000;

} // namespace

class tst_LightingCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdictOfScene_data();
    void verdictOfScene();
    void sampleSpreadsOverThePicture();
    void smallAndInvalidPictures_data();
    void smallAndInvalidPictures();
    void everyHintSaysWhatToDo();
    void filterShowsOnlyWhatHolds_data();
    void filterShowsOnlyWhatHolds();
};

void tst_LightingCheck::verdictOfScene_data()
{
    QTest::addColumn<LumaSample>("sample");
    QTest::addColumn<LightingVerdict>("expected");

    // The arguments are background, face and shirt. The fine rows mark what must not raise a hint:
    // a face of 95 in a dim room, a shirt of 8 under a lit face, and a wall of 200 that is only 30
    // brighter than the face.
    QTest::newRow("uniform mid grey") << person(128, 128, 128) << LightingVerdict::fine;
    QTest::newRow("well lit") << person(100, 165, 90) << LightingVerdict::fine;
    QTest::newRow("dim but readable") << person(60, 95, 50) << LightingVerdict::fine;
    QTest::newRow("dark shirt, lit face") << person(110, 170, 8) << LightingVerdict::fine;
    QTest::newRow("light wall behind a lit face") << person(200, 170, 120) << LightingVerdict::fine;
    QTest::newRow("dark room") << person(20, 40, 15) << LightingVerdict::tooDark;
    QTest::newRow("face crushed to black") << person(70, 10, 60) << LightingVerdict::tooDark;
    // A bright background alone does not make a scene backlit: the face has to be much darker.
    // Here 240 stands against 70 and below 255 against 110, while the overexposed row has 250
    // against 235 and counts as too bright.
    QTest::newRow("window behind") << person(240, 70, 50) << LightingVerdict::backlit;
    QTest::newRow("window behind, 4:3 picture") << person(240, 70, 50, 4.0 / 3.0) << LightingVerdict::backlit;
    QTest::newRow("well lit, 4:3 picture") << person(100, 165, 90, 4.0 / 3.0) << LightingVerdict::fine;
    QTest::newRow("window behind, clipped") << person(255, 110, 90) << LightingVerdict::backlit;
    QTest::newRow("overexposed") << person(250, 235, 230) << LightingVerdict::tooBright;
    QTest::newRow("face clipped to white") << person(150, 252, 140) << LightingVerdict::tooBright;
}

void tst_LightingCheck::verdictOfScene()
{
    QFETCH(LumaSample, sample);
    QFETCH(LightingVerdict, expected);
    // Measuring and judging separately, rather than through verdict(), keeps the measurement at
    // hand for the failure message, which shows which of the four figures tipped the verdict.
    const LightingMeasurement m = LightingCheck::measure(sample);
    QVERIFY2(LightingCheck::judge(m) == expected,
             qPrintable(QStringLiteral("face %1, surround %2, shadows %3, highlights %4")
                            .arg(m.faceLuma)
                            .arg(m.surroundLuma)
                            .arg(m.faceShadowShare)
                            .arg(m.faceHighlightShare)));
}

void tst_LightingCheck::sampleSpreadsOverThePicture()
{
    // Left half black, right half white, the top row red: the sample reaches both edges and takes
    // its rows from the whole height.
    const Picture picture(1280, 720, [](int x, int y) {
        if (y == 0)
            return 0xffff0000u;
        return x < 640 ? grey(0) : grey(255);
    });
    const LumaSample sample = LightingCheck::sample(picture.frame);
    QCOMPARE(sample.width, LightingCheck::sampleWidth);
    QCOMPARE(sample.height, LightingCheck::sampleHeight);
    // The topmost picture row is red, which reads as 77, so a 0 here shows that the first sample
    // row is not taken from the very edge of the picture.
    QCOMPARE(sample.at(0, 0), std::uint8_t(0));
    QCOMPARE(sample.at(63, 35), std::uint8_t(255));
    // The picture changes from black to white at x = 640 of 1280, exactly half way, so the change
    // must fall between sample columns 31 and 32.
    QCOMPARE(sample.at(31, 18), std::uint8_t(0));
    QCOMPARE(sample.at(32, 18), std::uint8_t(255));

    // Pure red weighs as Rec. 601 luma, not as the mean of the channels.
    const Picture red(4, 4, [](int, int) { return 0xffff0000u; });
    // The mean of the channels would give 255 / 3 = 85.
    QCOMPARE(LightingCheck::sample(red.frame).at(0, 0), std::uint8_t(77));
}

void tst_LightingCheck::smallAndInvalidPictures_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("luma");
    QTest::addColumn<LightingVerdict>("expected");

    QTest::newRow("16x9 dark") << 16 << 9 << 20 << LightingVerdict::tooDark;
    QTest::newRow("16x9 mid grey") << 16 << 9 << 128 << LightingVerdict::fine;
    QTest::newRow("1x1 bright") << 1 << 1 << 250 << LightingVerdict::tooBright;
    // Width and height are limited separately: the 2 columns stay as they are while the 200 rows
    // are cut down to sampleHeight.
    QTest::newRow("tall 2x200 dark") << 2 << 200 << 10 << LightingVerdict::tooDark;
}

void tst_LightingCheck::smallAndInvalidPictures()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, luma);
    QFETCH(LightingVerdict, expected);
    const Picture picture(width, height, [luma](int, int) { return grey(luma); });
    const LumaSample sample = LightingCheck::sample(picture.frame);
    // A picture smaller than the grid is not scaled up, so its sample keeps the picture's own
    // size.
    QCOMPARE(sample.width, std::min(width, LightingCheck::sampleWidth));
    QCOMPARE(sample.height, std::min(height, LightingCheck::sampleHeight));
    QVERIFY(LightingCheck::verdict(sample) == expected);

    // No picture at all says nothing.
    QVERIFY(LightingCheck::sample(VideoFrame()).isEmpty());
    QVERIFY(LightingCheck::verdict(LightingCheck::sample(VideoFrame())) == LightingVerdict::fine);
}

void tst_LightingCheck::everyHintSaysWhatToDo()
{
    QVERIFY(LightingCheck::title(LightingVerdict::fine).isEmpty());
    QVERIFY(LightingCheck::advice(LightingVerdict::fine).isEmpty());
    QCOMPARE(LightingCheck::title(LightingVerdict::tooDark), QStringLiteral("Too dark"));
    QCOMPARE(LightingCheck::advice(LightingVerdict::backlit),
             QStringLiteral("Turn so the light falls on your face, or close the blind behind you."));
    // Fine is left out because it has no text. A new verdict that shows a hint has to be added to
    // this list by hand.
    for (LightingVerdict verdict : {LightingVerdict::tooDark, LightingVerdict::backlit, LightingVerdict::tooBright}) {
        QVERIFY(!LightingCheck::title(verdict).isEmpty());
        // An empty string does not end with a full stop, so this also catches missing advice.
        QVERIFY(LightingCheck::advice(verdict).endsWith(QLatin1Char('.')));
    }
}

void tst_LightingCheck::filterShowsOnlyWhatHolds_data()
{
    // Measurements every 250 ms from time 0, one letter each: f fine, d too dark, b backlit,
    // t too bright; the verdict shown after each one.
    QTest::addColumn<QString>("measured");
    QTest::addColumn<QString>("shown");

    // Both strings of a row need the same length, as one letter is shown per measurement.
    QTest::newRow("fine stays quiet") << "ffffffff"
                                      << "ffffffff";
    // The first d comes at 0 ms and the fifth at 1000 ms, so a hint appears on the measurement
    // that completes the full second.
    QTest::newRow("appears after a second held") << "ddddddd"
                                                 << "ffffddd";
    // The f at 1000 ms starts the count afresh, and the last three d span only 500 ms.
    QTest::newRow("a short blip shows nothing") << "fdddfddd"
                                                << "ffffffff";
    // Leaving takes as long as appearing: the first f comes at 1250 ms and the hint goes at 2250
    // ms, the tenth letter.
    QTest::newRow("leaves after a second gone") << "dddddffffff"
                                                << "ffffdddddff";
    QTest::newRow("a short recovery keeps it") << "dddddfffddd"
                                               << "ffffddddddd";
    // The new hint replaces the old one directly, with no f between them, once b has held from
    // 1250 to 2250 ms.
    QTest::newRow("one hint gives way to another") << "dddddbbbbbb"
                                                   << "ffffdddddbb";
    // Each change of verdict restarts the count, even from one problem to another, so time spent
    // in different problems does not add up.
    QTest::newRow("alternating never settles") << "dbdbdbdbdb"
                                               << "ffffffffff";
}

void tst_LightingCheck::filterShowsOnlyWhatHolds()
{
    QFETCH(QString, measured);
    QFETCH(QString, shown);
    const auto verdictOf = [](QChar letter) {
        switch (letter.toLatin1()) {
        case 'd':
            return LightingVerdict::tooDark;
        case 'b':
            return LightingVerdict::backlit;
        case 't':
            return LightingVerdict::tooBright;
        default:
            return LightingVerdict::fine;
        }
    };
    LightingHintFilter filter;
    QString seen;
    LightingVerdict before = filter.shown();
    for (qsizetype index = 0; index < measured.size(); ++index) {
        const bool changed = filter.update(verdictOf(measured.at(index)), index * 250 * ms);
        // update must return true exactly when the shown verdict changes, so a caller can rely on
        // it to know when to redraw.
        QCOMPARE(changed, filter.shown() != before);
        before = filter.shown();
        const char letters[] = {'f', 'd', 'b', 't'};
        // Indexing by the enum's value needs the order fine, tooDark, backlit, tooBright, counted
        // from 0. Reordering the enum would mix up the letters.
        seen += QLatin1Char(letters[int(filter.shown())]);
    }
    QCOMPARE(seen, shown);

    // Rows that end with a hint still showing make this meaningful: reset drops it at once,
    // without a second of fine measurements.
    filter.reset();
    QVERIFY(filter.shown() == LightingVerdict::fine);
}

// Runs without an application object, so the tests here must not depend on an event loop.
QTEST_APPLESS_MAIN(tst_LightingCheck)
#include "tst_LightingCheck.moc"
