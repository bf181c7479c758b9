// SPDX-License-Identifier: MIT
#include "Utilities/ScreenPositioning.h"
#include "Utilities/ScreenRect.h"

#include <QList>
#include <QRectF>
#include <QTest>

#include <optional>

// Checks where ScreenPositioning puts the preview panel for a tray icon, a pointer or a plain
// centring request, and checks the rectangle arithmetic beneath it. Table rows combine a panel
// size, a positioning, a screen list and an optional main screen with the exact rectangle
// expected. Most of them work directly in y-up coordinates, while a second group starts from Qt's
// y-down rectangles and converts there and back through ScreenRect. The remaining tests cover that
// conversion and the intersection area, which the placement test also uses to check that the panel
// stays off its icon.
Q_DECLARE_METATYPE(ScreenRect)
Q_DECLARE_METATYPE(ScreenGeometry)
Q_DECLARE_METATYPE(std::optional<ScreenGeometry>)
Q_DECLARE_METATYPE(PreviewPanelPositioning)

char *toString(const ScreenRect &rect)
{
    // QCOMPARE finds this overload through the type of its argument and prints the result when two
    // rectangles differ. The text is allocated on the heap, and QTest frees it.
    return QTest::toString(
        QStringLiteral("ScreenRect(x %1, y %2, %3 by %4)").arg(rect.x).arg(rect.y).arg(rect.width).arg(rect.height));
}

namespace {

// Every rectangle here is y-up: a screen's top edge is its largest y.

/// A 1440 by 900 screen with a 25-point panel along its top.
const ScreenGeometry laptop{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
/// A 1920 by 1080 screen to the right of the laptop, with a 25-point panel along its top.
const ScreenGeometry external{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1055}};
/// A 1920 by 1080 screen with a 25-point panel along its bottom.
const ScreenGeometry bottomDock{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}};
/// A 1920 by 1080 screen with a 40-point panel, holding the tray, along its bottom.
const ScreenGeometry bottomTray{{0, 0, 1920, 1080}, {0, 40, 1920, 1040}};
/// The same kind of screen, placed above bottomTray.
const ScreenGeometry upperBottomTray{{0, 1080, 1920, 1080}, {0, 1120, 1920, 1040}};
/// Two 1000 by 1000 screens side by side, each with a 25-point top panel.
const ScreenGeometry left{{0, 0, 1000, 1000}, {0, 0, 1000, 975}};
// It shares the edge x = 1000 with left, so a panel centred on that line covers both screens
// equally.
const ScreenGeometry right{{1000, 0, 1000, 1000}, {1000, 0, 1000, 975}};
/// A 1440 by 900 screen with a tray at its top that reserves no room: the visible frame takes in the
/// tray, as a tray without a strut leaves it.
const ScreenGeometry unreservedTop{{0, 0, 1440, 900}, {0, 0, 1440, 900}};
/// The same with the tray at the bottom.
const ScreenGeometry unreservedBottom{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
/// A screen that none of the lists holds, far to the right.
const ScreenGeometry detached{{5000, 0, 1000, 1000}, {5000, 0, 1000, 975}};

/// A 20 by 22 tray icon centred on (x, y).
PreviewPanelPositioning trayIconAt(double x, double y, const std::optional<ScreenGeometry> &screen)
{
    // The rectangle starts at its lower left corner, so an icon at (1000, 888) spans 990 to 1010
    // in x and 877 to 899 in y. The screen is optional, which lets a row describe an icon whose
    // screen is unknown.
    return PreviewPanelPositioning::statusItem(StatusItemAnchor{{x - 10, y - 11, 20, 22}, screen});
}

} // namespace

// QTest runs each test slot once per row of the slot that shares its name with _data added. The
// test without such a slot runs once.
class TestScreenPositioning final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frame_data();
    void frame();
    void positionsInQtCoordinates_data();
    void positionsInQtCoordinates();
    void fromQtRect_data();
    void fromQtRect();
    void fromQtRectPutsHigherRectanglesAbove();
    void intersectionArea_data();
    void intersectionArea();
};

void TestScreenPositioning::frame_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<PreviewPanelPositioning>("positioning");
    QTest::addColumn<QList<ScreenGeometry>>("screens");
    QTest::addColumn<std::optional<ScreenGeometry>>("mainScreen");
    QTest::addColumn<ScreenRect>("expected");

    using Screens = QList<ScreenGeometry>;
    using Main = std::optional<ScreenGeometry>;
    const auto centre = PreviewPanelPositioning::activeScreenCenter();
    const auto noTrayIcon = PreviewPanelPositioning::statusItem(std::nullopt);

    // The panel's top is 10 below the visible frame, 875 - 10 = 865, so y is 865 - 360 = 505. The
    // icon does not sit over the panel's middle: with a width of 480 the panel starts 456 left of
    // the icon's centre, 1000 - 456 = 544.
    QTest::newRow("under the tray icon") << 480.0 << 360.0 << trayIconAt(1000, 888, laptop) << Screens{laptop}
                                         << Main(laptop) << ScreenRect{544, 505, 480, 360};
    // Unclamped, x would be 1430 - 456 = 974 and the panel would end at 1454. It is moved left to
    // 1440 - 480 = 960, flush with the edge.
    QTest::newRow("tray icon near the right edge") << 480.0 << 360.0 << trayIconAt(1430, 888, laptop) << Screens{laptop}
                                                   << Main(laptop) << ScreenRect{960, 505, 480, 360};
    // A panel opened from an icon is cut down in size: the width to the screen's 1440 and the
    // height to the 865 left under the gap.
    QTest::newRow("larger than the screen, under the tray icon: made to fit under it")
        << 1600.0 << 1000.0 << trayIconAt(1430, 888, laptop) << Screens{laptop} << Main(laptop)
        << ScreenRect{0, 0, 1440, 865};
    // A centred panel keeps its size even when it does not fit, and starts at the lower left
    // corner of the visible frame.
    QTest::newRow("larger than the screen, centred")
        << 2000.0 << 1200.0 << centre << Screens{bottomDock} << Main(bottomDock) << ScreenRect{0, 25, 2000, 1200};
    // Centring uses the visible frame, not the whole screen: y is 25 + (1055 - 360) / 2 = 372.5.
    QTest::newRow("centred on the active screen")
        << 480.0 << 360.0 << centre << Screens{bottomDock} << Main(bottomDock) << ScreenRect{720, 372.5, 480, 360};
    QTest::newRow("centred on the main screen, not the first")
        << 480.0 << 360.0 << centre << Screens{laptop, external} << Main(external) << ScreenRect{2160, 347.5, 480, 360};
    QTest::newRow("centred on the first screen without a main screen")
        << 480.0 << 360.0 << centre << Screens{laptop, external} << Main() << ScreenRect{480, 257.5, 480, 360};
    QTest::newRow("no tray icon: centred on the main screen")
        << 480.0 << 360.0 << noTrayIcon << Screens{laptop, external} << Main(external)
        << ScreenRect{2160, 347.5, 480, 360};
    QTest::newRow("no tray icon and no main screen: the first screen")
        << 480.0 << 360.0 << noTrayIcon << Screens{laptop, external} << Main() << ScreenRect{480, 257.5, 480, 360};
    // The main screen is listed second, so the result shows that it stands in for the icon's
    // screen ahead of the first in the list.
    QTest::newRow("tray icon without a screen: the main screen")
        << 480.0 << 360.0 << trayIconAt(1000, 888, std::nullopt) << Screens{external, laptop} << Main(laptop)
        << ScreenRect{544, 505, 480, 360};
    // With neither the icon's screen nor a main screen, the icon's position is ignored and the
    // panel is centred.
    QTest::newRow("tray icon without any screen known: centred on the first")
        << 480.0 << 360.0 << trayIconAt(1000, 888, std::nullopt) << Screens{laptop, external} << Main()
        << ScreenRect{480, 257.5, 480, 360};
    // Before clamping the panel runs from 760 to 1240, which puts 240 on either side of x = 1000.
    // The tie goes to whichever screen is listed first, although both the icon and the main screen
    // are on the right.
    QTest::newRow("equal overlap: the first screen")
        << 480.0 << 360.0 << trayIconAt(1216, 988, right) << Screens{left, right} << Main(right)
        << ScreenRect{520, 605, 480, 360};
    QTest::newRow("equal overlap, list reversed: the first screen")
        << 480.0 << 360.0 << trayIconAt(1216, 988, right) << Screens{right, left} << Main(right)
        << ScreenRect{1000, 605, 480, 360};
    // The unclamped panel runs from 900 to 1380, with 100 on the left screen and 380 on the right.
    // The larger share decides, not the main screen.
    QTest::newRow("the screen covered most") << 480.0 << 360.0 << trayIconAt(1356, 988, right) << Screens{left, right}
                                             << Main(left) << ScreenRect{1000, 605, 480, 360};
    // Unclamped, the panel would start at x = 5044, beyond both listed screens. It is pulled onto
    // the first of them, flush with its visible right and top edges: 1440 - 480 = 960 and 875 -
    // 360 = 515.
    QTest::newRow("meeting no screen: the first screen")
        << 480.0 << 360.0 << trayIconAt(5500, 988, detached) << Screens{laptop, external} << Main(external)
        << ScreenRect{960, 515, 480, 360};
    // Centring on a zero rectangle puts the panel's middle at the origin, hence minus half its
    // width and height.
    QTest::newRow("no screens at all: a zero rectangle, unclamped")
        << 480.0 << 360.0 << centre << Screens() << Main() << ScreenRect{-240, -180, 480, 360};
    QTest::newRow("no screens and no tray icon")
        << 320.0 << 240.0 << noTrayIcon << Screens() << Main() << ScreenRect{-160, -120, 320, 240};
    // The same icon as near the right edge above, but nothing moves the panel, so the unclamped
    // 974 remains.
    QTest::newRow("no screens to clamp against")
        << 480.0 << 360.0 << trayIconAt(1430, 888, laptop) << Screens() << Main() << ScreenRect{974, 505, 480, 360};
    QTest::newRow("no screen list: clamped on the main screen")
        << 480.0 << 360.0 << trayIconAt(1430, 888, laptop) << Screens() << Main(laptop)
        << ScreenRect{960, 505, 480, 360};
    // With the icon low on its screen the panel opens upwards, 10 above the visible frame's lower
    // edge: 40 + 10 = 50.
    QTest::newRow("tray in a bottom panel") << 480.0 << 360.0 << trayIconAt(1812, 20, bottomTray) << Screens{bottomTray}
                                            << Main(bottomTray) << ScreenRect{1356, 50, 480, 360};
    QTest::newRow("tray in a bottom panel, near the right edge")
        << 480.0 << 360.0 << trayIconAt(1910, 20, bottomTray) << Screens{bottomTray} << Main(bottomTray)
        << ScreenRect{1440, 50, 480, 360};
    // The pointer stands in for an icon whose tray cannot tell where it is: the panel keeps off it.
    QTest::newRow("pointer in the lower half")
        << 480.0 << 360.0 << PreviewPanelPositioning::statusItem(StatusItemAnchor{{1500, 300, 1, 1}, bottomTray})
        << Screens{bottomTray} << Main(bottomTray) << ScreenRect{1044.5, 311, 480, 360};
    QTest::newRow("pointer in the upper half")
        << 480.0 << 360.0 << PreviewPanelPositioning::statusItem(StatusItemAnchor{{1500, 700, 1, 1}, bottomTray})
        << Screens{bottomTray} << Main(bottomTray) << ScreenRect{1044.5, 330, 480, 360};
    // The visible frame reaches 900 here, so the gap is taken from the pointer itself: 890 - 10 -
    // 360 = 520.
    QTest::newRow("pointer in a tray that reserves no room")
        << 480.0 << 360.0 << PreviewPanelPositioning::statusItem(StatusItemAnchor{{1420, 890, 1, 1}, unreservedTop})
        << Screens{unreservedTop} << Main(unreservedTop) << ScreenRect{960, 520, 480, 360};
    // The icon's lower edge at 875 lies inside the visible frame, and the gap is measured from
    // there: 875 - 10 - 360 = 505. Measuring from the frame's top at 900 would cover the icon.
    QTest::newRow("tray reserving no room: under the icon")
        << 480.0 << 360.0 << trayIconAt(1426, 886, unreservedTop) << Screens{unreservedTop} << Main(unreservedTop)
        << ScreenRect{960, 505, 480, 360};
    QTest::newRow("tray at the bottom reserving no room: over the icon")
        << 480.0 << 360.0 << trayIconAt(1900, 14, unreservedBottom) << Screens{unreservedBottom}
        << Main(unreservedBottom) << ScreenRect{1440, 35, 480, 360};
    // Only 875 - 10 = 865 is free under the icon, too little for 880. The panel goes beside it
    // instead, ending 10 left of the icon's edge, 1416 - 10 - 480 = 926, with its top 10 below the
    // screen's.
    QTest::newRow("too tall to go under the icon: left of it")
        << 480.0 << 880.0 << trayIconAt(1426, 886, unreservedTop) << Screens{unreservedTop} << Main(unreservedTop)
        << ScreenRect{926, 10, 480, 880};
    // The icon spans x from 4 to 24, so there is no room on its left and the panel starts at 24 +
    // 10 = 34.
    QTest::newRow("too tall to go under an icon at the left edge: right of it")
        << 480.0 << 880.0 << trayIconAt(14, 886, unreservedTop) << Screens{unreservedTop} << Main(unreservedTop)
        << ScreenRect{34, 10, 480, 880};
    // Over the icon the panel would reach 35 + 1060 = 1095, past the screen's top at 1080. Beside
    // it, it keeps a gap of 10 from the bottom edge.
    QTest::newRow("too tall to go over an icon at the bottom: left of it")
        << 480.0 << 1060.0 << trayIconAt(1900, 14, unreservedBottom) << Screens{unreservedBottom}
        << Main(unreservedBottom) << ScreenRect{1400, 10, 480, 1060};
    // Neither direction has room for the full size, so the panel shrinks to what is left beside
    // the icon: 1416 - 10 = 1406 wide and 900 - 10 = 890 high.
    QTest::newRow("as large as the screen: made smaller beside the icon")
        << 1440.0 << 900.0 << trayIconAt(1426, 886, unreservedTop) << Screens{unreservedTop} << Main(unreservedTop)
        << ScreenRect{0, 0, 1406, 890};
    // The lower edge must come from the icon's own screen, which starts at y = 1080: 1120 + 10 =
    // 1130. Judging top or bottom by the absolute y would go wrong here.
    QTest::newRow("bottom panel of a screen above another")
        << 480.0 << 360.0 << trayIconAt(1812, 1100, upperBottomTray) << Screens{bottomTray, upperBottomTray}
        << Main(bottomTray) << ScreenRect{1356, 1130, 480, 360};
}

void TestScreenPositioning::frame()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(PreviewPanelPositioning, positioning);
    QFETCH(QList<ScreenGeometry>, screens);
    QFETCH(std::optional<ScreenGeometry>, mainScreen);
    QFETCH(ScreenRect, expected);

    const ScreenRect placed = ScreenPositioning::frame(width, height, positioning, screens, mainScreen);
    // Exact numbers are compared first, so a change to the gap or to the panel's offset from the
    // icon shows up in many rows at once.
    QCOMPARE(placed, expected);
    // Whatever the screens, the panel never covers the icon it was opened from.
    if (positioning.anchor())
        QCOMPARE(placed.intersectionArea(positioning.anchor()->buttonRect), 0.0);
}

void TestScreenPositioning::positionsInQtCoordinates_data()
{
    QTest::addColumn<QRectF>("geometry");
    QTest::addColumn<QRectF>("availableGeometry");
    QTest::addColumn<QRectF>("trayIcon");
    QTest::addColumn<QRectF>("expected");

    // Qt's rectangles, y down: a top panel, and a bottom panel holding the tray.
    QTest::newRow("top panel") << QRectF(0, 0, 1440, 900) << QRectF(0, 25, 1440, 875) << QRectF(990, 2, 20, 20)
                               << QRectF(544, 35, 480, 360);
    QTest::newRow("bottom panel") << QRectF(0, 0, 1920, 1080) << QRectF(0, 0, 1920, 1040) << QRectF(1800, 1050, 24, 24)
                                  << QRectF(1356, 670, 480, 360);
    // The visible part ends at 1080 + 1040 = 2120 in Qt's terms, so the panel starts at 2120 - 10
    // - 360 = 1750. The screen's own offset must survive the conversion both ways.
    QTest::newRow("bottom panel of a lower screen") << QRectF(0, 1080, 1920, 1080) << QRectF(0, 1080, 1920, 1040)
                                                    << QRectF(1800, 2130, 24, 24) << QRectF(1356, 1750, 480, 360);
}

void TestScreenPositioning::positionsInQtCoordinates()
{
    QFETCH(QRectF, geometry);
    QFETCH(QRectF, availableGeometry);
    QFETCH(QRectF, trayIcon);
    QFETCH(QRectF, expected);

    // The screen, its available part and the icon all go through the same conversion, as mixing
    // converted and unconverted rectangles would put the icon on the wrong side of its screen.
    const ScreenGeometry screen{ScreenRect::fromQtRect(geometry), ScreenRect::fromQtRect(availableGeometry)};
    const auto positioning =
        PreviewPanelPositioning::statusItem(StatusItemAnchor{ScreenRect::fromQtRect(trayIcon), screen});
    const ScreenRect placed = ScreenPositioning::frame(480, 360, positioning, {screen}, screen);
    QCOMPARE(placed.toQtRect(), expected);
}

void TestScreenPositioning::fromQtRect_data()
{
    QTest::addColumn<QRectF>("qtRect");
    QTest::addColumn<ScreenRect>("screenRect");

    // Flipping the axis turns Qt's bottom edge into the smaller y: -(20 + 40) = -60. No screen
    // height takes part, so rectangles on different screens keep their places relative to each
    // other.
    QTest::newRow("small") << QRectF(10, 20, 30, 40) << ScreenRect{10, -60, 30, 40};
    QTest::newRow("screen at the origin") << QRectF(0, 0, 1920, 1080) << ScreenRect{0, -1080, 1920, 1080};
    QTest::newRow("screen to the right") << QRectF(1440, 0, 1920, 1080) << ScreenRect{1440, -1080, 1920, 1080};
    // Qt gives negative y to what lies above the origin, which becomes positive here: -(-500 +
    // 100) = 400.
    QTest::newRow("screen above the origin") << QRectF(0, -500, 100, 100) << ScreenRect{0, 400, 100, 100};
    QTest::newRow("fractions") << QRectF(12.5, 7.25, 100.5, 50.5) << ScreenRect{12.5, -57.75, 100.5, 50.5};
    QTest::newRow("empty") << QRectF() << ScreenRect{};
}

void TestScreenPositioning::fromQtRect()
{
    QFETCH(QRectF, qtRect);
    QFETCH(ScreenRect, screenRect);

    // Checks either direction by itself before the round trips, since two matching mistakes would
    // cancel out in a round trip.
    QCOMPARE(ScreenRect::fromQtRect(qtRect), screenRect);
    QCOMPARE(screenRect.toQtRect(), qtRect);
    QCOMPARE(ScreenRect::fromQtRect(screenRect.toQtRect()), screenRect);
    QCOMPARE(ScreenRect::fromQtRect(qtRect).toQtRect(), qtRect);
}

void TestScreenPositioning::fromQtRectPutsHigherRectanglesAbove()
{
    // A top panel and the rest of the screen below it, as Qt reports them.
    const ScreenRect panel = ScreenRect::fromQtRect(QRectF(0, 0, 1440, 25));
    const ScreenRect rest = ScreenRect::fromQtRect(QRectF(0, 25, 1440, 875));
    // Both edges come out at -25, and the panel's top at 0. The shared edge must match without a
    // gap, or the two would seem to overlap or come apart.
    QCOMPARE(panel.minY(), rest.maxY());
    QVERIFY(panel.maxY() > rest.maxY());
    QCOMPARE(panel.intersectionArea(rest), 0.0);
}

void TestScreenPositioning::intersectionArea_data()
{
    QTest::addColumn<ScreenRect>("a");
    QTest::addColumn<ScreenRect>("b");
    QTest::addColumn<double>("area");

    const ScreenRect square{0, 0, 100, 100};
    QTest::newRow("partial overlap") << square << ScreenRect{50, 50, 100, 100} << 2500.0;
    QTest::newRow("contained") << square << ScreenRect{10, 20, 30, 40} << 1200.0;
    QTest::newRow("identical") << square << square << 10000.0;
    // The first square ends at -100 + 150 = 50 on both axes, leaving 50 by 50 in common.
    QTest::newRow("negative coordinates") << ScreenRect{-100, -100, 150, 150} << square << 2500.0;
    QTest::newRow("fractions") << square << ScreenRect{99.5, 99.5, 10, 10} << 0.25;
    // Edges that merely touch share no area, so neighbouring screens do not count as covered by a
    // panel that ends at their border.
    QTest::newRow("touching side by side") << square << ScreenRect{100, 0, 100, 100} << 0.0;
    QTest::newRow("touching one above the other") << square << ScreenRect{0, 100, 100, 100} << 0.0;
    QTest::newRow("touching at a corner") << square << ScreenRect{100, 100, 100, 100} << 0.0;
    // Taking the smaller right edge minus the larger left one gives 100 - 300 = -200 on both axes,
    // whose product would be a positive 40000. Each axis has to be checked for overlap before
    // multiplying.
    QTest::newRow("apart") << square << ScreenRect{300, 300, 10, 10} << 0.0;
    QTest::newRow("overlapping in x only") << square << ScreenRect{50, 200, 100, 100} << 0.0;
    QTest::newRow("overlapping in y only") << square << ScreenRect{-200, 50, 100, 100} << 0.0;
    QTest::newRow("zero size inside") << square << ScreenRect{50, 50, 0, 0} << 0.0;
}

void TestScreenPositioning::intersectionArea()
{
    QFETCH(ScreenRect, a);
    QFETCH(ScreenRect, b);
    QFETCH(double, area);

    // Tested both ways round, because the area must not depend on which rectangle is asked.
    QCOMPARE(a.intersectionArea(b), area);
    QCOMPARE(b.intersectionArea(a), area);
}

// No application object is created, so screens are plain data in these tests and no display is
// needed.
QTEST_APPLESS_MAIN(TestScreenPositioning)

#include "tst_ScreenPositioning.moc"
