// SPDX-License-Identifier: MIT
#include "Camera/CameraControl.h"
#include "Camera/CameraControlCatalog.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>
#include <optional>

using C = CameraControlCatalog;

// addColumn() and QFETCH look a column's type up in Qt's metatype system, so the optional is
// declared to it before validated_data() uses it. An empty optional in that column means the
// candidate has no acceptable value at all.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Fills in only the id, name, type and range, then passes the control through C::described().
// Flags, current value and menu items keep their defaults, so a test that needs a menu has to add
// the items itself. The key is not set here either, although the ordering test reads it from
// controls built this way.
CameraControl control(quint32 id, CameraControlType type, qint64 minimum, qint64 maximum, qint64 step,
                      const QString &name = {})
{
    CameraControl c;
    c.id = id;
    c.reportedName = name;
    c.type = type;
    c.minimum = minimum;
    c.maximum = maximum;
    c.step = step;
    return C::described(c);
}

} // namespace

// Checks the catalogue's rules on plain values, with no camera, real or fake. Qt Test pairs each
// slot with its _data slot by name: the data slot fills a table and the test slot runs once per
// row, so renaming one of a pair means renaming both.
class TestCameraControlCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validated_data();
    void validated();
    void keys_data();
    void keys();
    void displayOrderPutsFaceControlsFirst();
    void autoModes();
};

void TestCameraControlCatalog::validated_data()
{
    QTest::addColumn<CameraControl>("control");
    QTest::addColumn<qint64>("candidate");
    QTest::addColumn<std::optional<qint64>>("expected");

    // The two ends of qint64 are used as a control's range below. The distance between them is
    // 2^64 - 1, which does not fit a qint64, so these rows catch arithmetic that computes maximum
    // - minimum in signed numbers.
    const qint64 lowest = std::numeric_limits<qint64>::min();
    const qint64 highest = std::numeric_limits<qint64>::max();
    const CameraControl brightness = control(C::brightness, CameraControlType::integer, -64, 64, 1);
    const CameraControl temperature = control(C::whiteBalanceTemperature, CameraControlType::integer, 2800, 6500, 10);
    // The grid counts from the minimum in steps of 4: 0, 4, 8. The maximum of 10 is not on it.
    const CameraControl offGrid = control(C::zoomAbsolute, CameraControlType::integer, 0, 10, 4);
    // The grid starts at -36000, so a value has to be measured from the minimum before it is
    // rounded.
    const CameraControl pan = control(C::panAbsolute, CameraControlType::integer, -36000, 36000, 3600);
    const CameraControl whole = control(0x00981000, CameraControlType::integer, lowest, highest, 1);
    const CameraControl wholeStepped = control(0x00981001, CameraControlType::integer, lowest, highest, 1000);
    // The minimum is above the maximum, so no value can lie in the range.
    const CameraControl reversed = control(0x00981002, CameraControlType::integer, 10, 0, 1);
    const CameraControl autofocus = control(C::focusAuto, CameraControlType::boolean, 0, 1, 1);
    CameraControl powerLine = control(C::powerLineFrequency, CameraControlType::menu, 0, 3, 1);
    // Index 2 has no item although it lies within 0 to 3; a menu may have such holes, and the
    // range alone does not show them.
    powerLine.menuItems = {{0, QStringLiteral("Disabled")}, {1, QStringLiteral("50 Hz")}, {3, QStringLiteral("Auto")}};
    const CameraControl button = control(C::cameraClassBase + 6, CameraControlType::button, 0, 0, 0);

    QTest::newRow("in range") << brightness << qint64(10) << std::optional<qint64>(10);
    QTest::newRow("below") << brightness << qint64(-500) << std::optional<qint64>(-64);
    QTest::newRow("above") << brightness << qint64(500) << std::optional<qint64>(64);
    // 4004 is 1204 above the minimum, which leaves 4 over a whole step of 10, less than half, so
    // it goes down to 4000. The next row leaves exactly 5 and goes up.
    QTest::newRow("snapped down") << temperature << qint64(4004) << std::optional<qint64>(4000);
    QTest::newRow("half a step rounds up") << temperature << qint64(4005) << std::optional<qint64>(4010);
    // The clamp alone gives 6500. That is 3700 above the minimum, or 370 whole steps, so snapping
    // leaves it where it is.
    QTest::newRow("clamped, then on the grid") << temperature << qint64(9999) << std::optional<qint64>(6500);
    // 5000 is 41000 above the minimum: 11 steps make 39600 and the 1400 left is under half a step,
    // so the result is 39600 - 36000 = 3600.
    QTest::newRow("negative minimum") << pan << qint64(5000) << std::optional<qint64>(3600);
    // -5400 is 30600 above the minimum, exactly 8.5 steps. A half goes up towards the maximum, to
    // step 9 and -3600, and not away from zero to -7200.
    QTest::newRow("negative value") << pan << qint64(-5400) << std::optional<qint64>(-3600);
    // 10 is 2.5 steps from the minimum. Rounding up would give 12, past the maximum, so the last
    // grid point within the range is kept instead.
    QTest::newRow("maximum off the grid stays in range") << offGrid << qint64(10) << std::optional<qint64>(8);
    QTest::newRow("whole range, lowest") << whole << lowest << std::optional<qint64>(lowest);
    QTest::newRow("whole range, highest") << whole << highest << std::optional<qint64>(highest);
    // The span of 2^64 - 1 leaves 615 when divided by 1000. That is more than half a step, but the
    // next point up would lie beyond qint64, so the value falls back by 615 to the last point that
    // fits.
    QTest::newRow("whole range with a step") << wholeStepped << highest << std::optional<qint64>(highest - 615);
    QTest::newRow("range reported backwards") << reversed << qint64(5) << std::optional<qint64>();
    // A number other than 0 or 1 still yields a boolean the control can hold: 7 becomes 1.
    QTest::newRow("boolean on") << autofocus << qint64(7) << std::optional<qint64>(1);
    QTest::newRow("boolean off") << autofocus << qint64(0) << std::optional<qint64>(0);
    QTest::newRow("menu item") << powerLine << qint64(3) << std::optional<qint64>(3);
    // A menu index is a choice and not a quantity, so it is neither moved to a neighbouring item
    // here nor clamped to 3 in the next row; both give an empty result.
    QTest::newRow("menu gap") << powerLine << qint64(2) << std::optional<qint64>();
    QTest::newRow("menu beyond") << powerLine << qint64(9) << std::optional<qint64>();
    // A button holds no value, so even 1 is turned down.
    QTest::newRow("button") << button << qint64(1) << std::optional<qint64>();
}

void TestCameraControlCatalog::validated()
{
    QFETCH(CameraControl, control);
    QFETCH(qint64, candidate);
    QFETCH(std::optional<qint64>, expected);
    // Two empty optionals compare equal, which is how the rows that expect no value pass.
    QCOMPARE(control.validated(candidate), expected);
}

void TestCameraControlCatalog::keys_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<QString>("reportedName");
    QTest::addColumn<QString>("expected");

    // Known controls keep their key whatever the kernel calls them ("Auto Exposure" since 5.x).
    QTest::newRow("exposure mode") << C::exposureAuto << QStringLiteral("Auto Exposure")
                                   << QStringLiteral("exposure_auto");
    // The name is empty here, so the key can only come from the id.
    QTest::newRow("brightness") << C::brightness << QString() << QStringLiteral("brightness");
    // An id the catalogue does not know gets its name in lower case with underscores, followed by
    // the id as eight hex digits. The id keeps two controls apart when a camera gives both the
    // same name.
    QTest::newRow("unknown") << quint32(0x009a0910) << QStringLiteral("Privacy Shutter")
                             << QStringLiteral("privacy_shutter_0x009a0910");
    // Each run of other characters becomes a single underscore, so the comma, space and bracket
    // between two words leave just one. Those at either end leave none, apart from the one that
    // joins the id.
    QTest::newRow("punctuation and case") << quint32(0x0a046d01) << QStringLiteral("  LED1 Mode, (Logitech)!")
                                          << QStringLiteral("led1_mode_logitech_0x0a046d01");
    // The letter outside ASCII is dropped and not replaced by a similar one, and the space before
    // it leaves no second underscore in front of the id.
    QTest::newRow("not ASCII") << quint32(0x0a046d02) << QStringLiteral("Helligkeit ä")
                               << QStringLiteral("helligkeit_0x0a046d02");
    // With no name to build on, the word "control" stands in, so the key does not begin with an
    // underscore or a bare number.
    QTest::newRow("no name") << quint32(0x0a046d03) << QString() << QStringLiteral("control_0x0a046d03");
}

void TestCameraControlCatalog::keys()
{
    QFETCH(quint32, id);
    QFETCH(QString, reportedName);
    QFETCH(QString, expected);
    const QString key = C::keyFor(id, reportedName);
    QCOMPARE(key, expected);
    // Every key is one the settings store keeps.
    QVERIFY(QRegularExpression(QStringLiteral("^[a-z0-9_]{1,80}$")).match(key).hasMatch());
}

void TestCameraControlCatalog::displayOrderPutsFaceControlsFirst()
{
    // As a UVC camera lists them: by id, the user class before the camera class, then the maker's.
    const QList<CameraControl> reported{
        control(C::brightness, CameraControlType::integer, 0, 255, 1),
        control(C::contrast, CameraControlType::integer, 0, 255, 1),
        control(C::saturation, CameraControlType::integer, 0, 255, 1),
        control(C::whiteBalanceAuto, CameraControlType::boolean, 0, 1, 1),
        control(C::gain, CameraControlType::integer, 0, 255, 1),
        control(C::powerLineFrequency, CameraControlType::menu, 0, 2, 1),
        control(C::whiteBalanceTemperature, CameraControlType::integer, 2000, 6500, 1),
        control(C::backlightCompensation, CameraControlType::integer, 0, 1, 1),
        control(0x0a046d05, CameraControlType::integer, 0, 1, 1, QStringLiteral("Maker B")),
        control(C::exposureAuto, CameraControlType::menu, 0, 3, 1),
        control(C::exposureAbsolute, CameraControlType::integer, 3, 2047, 1),
        control(C::panAbsolute, CameraControlType::integer, -36000, 36000, 3600),
        control(C::focusAbsolute, CameraControlType::integer, 0, 250, 5),
        control(C::focusAuto, CameraControlType::boolean, 0, 1, 1),
        control(0x0a046d04, CameraControlType::integer, 0, 1, 1, QStringLiteral("Maker A")),
        control(C::zoomAbsolute, CameraControlType::integer, 100, 500, 1),
    };
    // Only the keys are compared, so a failure is about the order and not about a control's range
    // or value.
    QStringList order;
    for (const CameraControl &c : C::inDisplayOrder(reported))
        order.append(c.key);
    // Each auto mode comes right before the value it governs, even where the camera lists them the
    // other way round, as it does for focus. Saturation has a catalogue key but comes after pan.
    // Maker B is reported before Maker A with the higher id, so sorting the unknown ones by id or
    // by name would fail here.
    const QStringList expected{
        QStringLiteral("exposure_auto"),
        QStringLiteral("exposure_absolute"),
        QStringLiteral("backlight_compensation"),
        QStringLiteral("white_balance_temperature_auto"),
        QStringLiteral("white_balance_temperature"),
        QStringLiteral("brightness"),
        QStringLiteral("contrast"),
        QStringLiteral("gain"),
        QStringLiteral("power_line_frequency"),
        QStringLiteral("focus_auto"),
        QStringLiteral("focus_absolute"),
        QStringLiteral("zoom_absolute"),
        QStringLiteral("pan_absolute"),
        QStringLiteral("saturation"),
        // Unknown ones last, in the camera's order.
        QStringLiteral("maker_b_0x0a046d05"),
        QStringLiteral("maker_a_0x0a046d04"),
    };
    QCOMPARE(order, expected);

    // These positions refer to the reported list above, so a control inserted before either one
    // shifts them. Brightness was built without a reported name and still gets a label, whereas
    // the maker's control shows the name the camera gave it.
    QCOMPARE(C::displayName(reported.at(0)), QStringLiteral("Brightness"));
    QCOMPARE(C::displayName(reported.at(8)), QStringLiteral("Maker B"));
}

void TestCameraControlCatalog::autoModes()
{
    // The lookup goes from the manual value to the mode that governs it. Brightness has no such
    // mode and gives an empty result, which callers must allow for.
    QCOMPARE(C::autoModeFor(C::exposureAbsolute), std::optional<quint32>(C::exposureAuto));
    QCOMPARE(C::autoModeFor(C::whiteBalanceTemperature), std::optional<quint32>(C::whiteBalanceAuto));
    QCOMPARE(C::autoModeFor(C::focusAbsolute), std::optional<quint32>(C::focusAuto));
    QCOMPARE(C::autoModeFor(C::brightness), std::nullopt);

    // Exposure takes effect under the manual and shutter-priority modes only.
    QVERIFY(!C::manualTakesEffect(C::exposureAuto, C::exposureAutomatic));
    QVERIFY(C::manualTakesEffect(C::exposureAuto, C::exposureManual));
    QVERIFY(C::manualTakesEffect(C::exposureAuto, C::shutterPriority));
    QVERIFY(!C::manualTakesEffect(C::exposureAuto, C::aperturePriority));
    // For this switch 0 means manual, so the manual value counts when the mode is off. The
    // exposure mode is a menu instead, where two of its four values let the manual value through.
    QVERIFY(C::manualTakesEffect(C::focusAuto, 0));
    QVERIFY(!C::manualTakesEffect(C::focusAuto, 1));
}

// Supplies main() without creating an application object, which is enough because nothing here
// needs an event loop.
QTEST_APPLESS_MAIN(TestCameraControlCatalog)

#include "tst_CameraControlCatalog.moc"
