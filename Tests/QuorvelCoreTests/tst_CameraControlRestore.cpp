// SPDX-License-Identifier: MIT
#include "Camera/CameraControlCatalog.h"
#include "Camera/CameraControlRestore.h"
#include "FakeCameraControls.h"

#include <QTest>

using C = CameraControlCatalog;
using Type = CameraControlType;
using Flag = CameraControl::Flag;

// Needed for the expected column, whose cells hold a whole list of writes.
Q_DECLARE_METATYPE(QList<CameraControlWrite>)

char *toString(const QList<CameraControlWrite> &writes)
{
    // Lists the writes in order, for example "exposure_auto=1, exposure_absolute=300", so a
    // failure over order alone can be seen. The ids are left out of the text.
    QStringList text;
    for (const CameraControlWrite &write : writes)
        text.append(QStringLiteral("%1=%2").arg(write.key).arg(write.value));
    return QTest::toString(text.join(QStringLiteral(", ")));
}

namespace {

/// A webcam's controls as it reports them after a plug-in, at their defaults, in its own order;
/// overrides sets some current values by key.
QList<CameraControl> webcam(const CameraControlValues &overrides = {})
{
    // The auto modes are on, which is why the manual values they govern are inactive. The exposure
    // is also volatile. The order matters to plan_data(), which picks the button and the read-only
    // control by their positions, 7 and 11.
    QList<CameraControl> controls{
        FakeCameraControlsPlatform::makeControl(C::brightness, Type::integer, -64, 64, 1, 0),
        FakeCameraControlsPlatform::makeControl(C::whiteBalanceAuto, Type::boolean, 0, 1, 1, 1),
        FakeCameraControlsPlatform::makeControl(C::powerLineFrequency, Type::menu, 0, 2, 1, 1),
        FakeCameraControlsPlatform::makeControl(C::whiteBalanceTemperature, Type::integer, 2800, 6500, 10, 4600,
                                                Flag::inactive),
        FakeCameraControlsPlatform::makeControl(C::backlightCompensation, Type::integer, 0, 2, 1, 1),
        FakeCameraControlsPlatform::makeControl(C::exposureAuto, Type::menu, 0, 3, 1, C::aperturePriority),
        FakeCameraControlsPlatform::makeControl(C::exposureAbsolute, Type::integer, 3, 2047, 1, 250,
                                                Flag::inactive | Flag::volatileValue),
        FakeCameraControlsPlatform::makeControl(C::cameraClassBase + 6, Type::button, 0, 0, 0, 0),
        FakeCameraControlsPlatform::makeControl(C::panAbsolute, Type::integer, -36000, 36000, 3600, 0),
        FakeCameraControlsPlatform::makeControl(C::focusAbsolute, Type::integer, 0, 250, 5, 0, Flag::inactive),
        FakeCameraControlsPlatform::makeControl(C::focusAuto, Type::boolean, 0, 1, 1, 1),
        FakeCameraControlsPlatform::makeControl(C::cameraClassBase + 16, Type::boolean, 0, 1, 1, 0, Flag::readOnly),
    };
    // Only the value changes. The flags stay as built, so a manual control remains marked inactive
    // even when an override switches its auto mode off. Keys the camera does not have are ignored.
    for (CameraControl &control : controls) {
        if (overrides.contains(control.key))
            control.value = overrides.value(control.key);
    }
    return controls;
}

// Takes the key as literal text and does not derive it from the id, so the rows also check that
// the plan pairs the right key with the right id.
CameraControlWrite write(quint32 id, const char *key, qint64 value)
{
    return {id, QString::fromLatin1(key), value};
}

} // namespace

// Tests the plan that turns stored values and a camera's reported controls into an ordered list of
// writes. The table checks the list on its own; the last test writes such a list to a fake camera
// and looks at what the camera then holds.
class TestCameraControlRestore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plan_data();
    void plan();
    void planRestoresAFreshlyPluggedCamera();
};

void TestCameraControlRestore::plan_data()
{
    QTest::addColumn<CameraControlValues>("stored");
    QTest::addColumn<QList<CameraControl>>("reported");
    QTest::addColumn<QList<CameraControlWrite>>("expected");

    using V = CameraControlValues;
    const auto k = [](const char *key) { return QString::fromLatin1(key); };

    // Defaults are not written out: without stored values the camera is left as it is.
    QTest::newRow("nothing stored") << V{} << webcam() << QList<CameraControlWrite>{};
    // An exposure written before the manual mode would meet a camera still in aperture priority,
    // so the mode goes first, whatever the order of the stored values.
    QTest::newRow("auto before manual")
        << V{{k("exposure_absolute"), 300}, {k("brightness"), 10}, {k("exposure_auto"), C::exposureManual}} << webcam()
        << QList{write(C::exposureAuto, "exposure_auto", C::exposureManual),
                 write(C::exposureAbsolute, "exposure_absolute", 300), write(C::brightness, "brightness", 10)};
    // All three modes come first as a group, then the other values in display order. That is why
    // backlight compensation, which no mode here governs, stands between the exposure and the
    // white balance temperature.
    QTest::newRow("every auto mode before every manual value")
        << V{{k("focus_absolute"), 100},
             {k("focus_auto"), 0},
             {k("white_balance_temperature"), 5000},
             {k("white_balance_temperature_auto"), 0},
             {k("backlight_compensation"), 2},
             {k("exposure_auto"), C::exposureManual},
             {k("exposure_absolute"), 300}}
        << webcam()
        << QList{write(C::exposureAuto, "exposure_auto", C::exposureManual),
                 write(C::whiteBalanceAuto, "white_balance_temperature_auto", 0),
                 write(C::focusAuto, "focus_auto", 0),
                 write(C::exposureAbsolute, "exposure_absolute", 300),
                 write(C::backlightCompensation, "backlight_compensation", 2),
                 write(C::whiteBalanceTemperature, "white_balance_temperature", 5000),
                 write(C::focusAbsolute, "focus_absolute", 100)};
    // No mode is stored, so the camera's own aperture priority stays and the exposure would have
    // no effect.
    QTest::newRow("manual value under an auto mode left on")
        << V{{k("exposure_absolute"), 300}} << webcam() << QList<CameraControlWrite>{};
    // The camera is on manual now, but the plan itself switches the automatic on. What counts is
    // the mode after the plan has run, so the temperature is left out.
    QTest::newRow("manual value under an auto mode switched on")
        << V{{k("white_balance_temperature_auto"), 1}, {k("white_balance_temperature"), 5000}}
        << webcam({{k("white_balance_temperature_auto"), 0}})
        << QList{write(C::whiteBalanceAuto, "white_balance_temperature_auto", 1)};
    // The focus is still flagged inactive here, since the override changed only the mode's value.
    // The write is expected all the same, so the plan has to go by the mode and not by the flag.
    QTest::newRow("manual value under a camera already manual")
        << V{{k("focus_absolute"), 100}} << webcam({{k("focus_auto"), 0}})
        << QList{write(C::focusAbsolute, "focus_absolute", 100)};
    QTest::newRow("shutter priority lets exposure through")
        << V{{k("exposure_auto"), C::shutterPriority}, {k("exposure_absolute"), 300}} << webcam()
        << QList{write(C::exposureAuto, "exposure_auto", C::shutterPriority),
                 write(C::exposureAbsolute, "exposure_absolute", 300)};
    // Both keys are read from the webcam's own list, so they match controls that do exist. They
    // are skipped for what they are and not for being unknown, and brightness shows that the rest
    // of the plan goes on.
    QTest::newRow("read-only and button skipped")
        << V{{webcam().at(11).key, 1}, {webcam().at(7).key, 1}, {k("brightness"), 5}} << webcam()
        << QList{write(C::brightness, "brightness", 5)};
    // Neither of the first two keys belongs to a control this camera reports. They are passed over
    // without disturbing the valid one.
    QTest::newRow("unknown skipped") << V{{k("sharpness"), 3}, {k("no_such_control"), 5}, {k("brightness"), 10}}
                                     << webcam() << QList{write(C::brightness, "brightness", 10)};
    // The list holds what the camera can keep: 500 becomes the maximum of 64, and 12 becomes the
    // minimum of 2800.
    QTest::newRow("out of range clamped")
        << V{{k("brightness"), 500}, {k("white_balance_temperature_auto"), 0}, {k("white_balance_temperature"), 12}}
        << webcam()
        << QList{write(C::whiteBalanceAuto, "white_balance_temperature_auto", 0),
                 write(C::whiteBalanceTemperature, "white_balance_temperature", 2800),
                 write(C::brightness, "brightness", 64)};
    // 13 lies 2.6 steps of 5 above zero and rounds to 15. 5000 becomes 3600 on a grid that starts
    // at -36000.
    QTest::newRow("snapped to the step")
        << V{{k("pan_absolute"), 5000}, {k("focus_auto"), 0}, {k("focus_absolute"), 13}} << webcam()
        << QList{write(C::focusAuto, "focus_auto", 0), write(C::focusAbsolute, "focus_absolute", 15),
                 write(C::panAbsolute, "pan_absolute", 3600)};
    // The stored mode of 9 is dropped, so the camera stays in aperture priority and the exposure
    // goes with it. The 7 is not clamped to the last menu item either, so nothing is left to
    // write.
    QTest::newRow("menu value outside the menu skipped, and what it would have let through")
        << V{{k("power_line_frequency"), 7}, {k("exposure_auto"), 9}, {k("exposure_absolute"), 300}} << webcam()
        << QList<CameraControlWrite>{};
    // The webcam already reports 0 for brightness and aperture priority for the mode. Only the
    // power line frequency differs, 1 against 2.
    QTest::newRow("value held already not written")
        << V{{k("brightness"), 0}, {k("exposure_auto"), C::aperturePriority}, {k("power_line_frequency"), 2}}
        << webcam() << QList{write(C::powerLineFrequency, "power_line_frequency", 2)};
    // The camera reports 250, the same as the stored exposure. A volatile value can change by
    // itself, so reading the same number once does not prove that it was set.
    QTest::newRow("volatile value written even when it reads the same")
        << V{{k("exposure_auto"), C::exposureManual}, {k("exposure_absolute"), 250}} << webcam()
        << QList{write(C::exposureAuto, "exposure_auto", C::exposureManual),
                 write(C::exposureAbsolute, "exposure_absolute", 250)};
    // This is the one row without webcam(): with no control to match, the stored brightness is no
    // error and gives an empty plan.
    QTest::newRow("a camera without controls")
        << V{{k("brightness"), 10}} << QList<CameraControl>{} << QList<CameraControlWrite>{};
}

void TestCameraControlRestore::plan()
{
    QFETCH(CameraControlValues, stored);
    QFETCH(QList<CameraControl>, reported);
    QFETCH(QList<CameraControlWrite>, expected);
    QCOMPARE(CameraControlRestore::plan(stored, reported), expected);
}

void TestCameraControlRestore::planRestoresAFreshlyPluggedCamera()
{
    // Replugged, the camera is back at its defaults; the plan made from what it reports, written
    // in order, leaves it as the person set it, every write accepted.
    FakeCameraControlsPlatform platform;
    const QString node = QStringLiteral("/dev/video4");
    // Added with its modes still automatic, so the exposure below can be kept only if the mode is
    // written first.
    platform.addCamera(node, webcam());
    auto opened = platform.open({CameraControlsAddress::Kind::v4l2Node, node});
    // Guards the std::get below: when it fails the test ends here.
    QVERIFY(std::holds_alternative<std::unique_ptr<CameraControls>>(opened));
    const std::unique_ptr<CameraControls> controls = std::move(std::get<std::unique_ptr<CameraControls>>(opened));

    const CameraControlValues stored{{QStringLiteral("exposure_auto"), C::exposureManual},
                                     {QStringLiteral("exposure_absolute"), 700},
                                     {QStringLiteral("backlight_compensation"), 2},
                                     {QStringLiteral("brightness"), -20}};
    // The plan is made once, from the controls as they are before the first write, and has to
    // allow for the effect its own mode change will have on the exposure.
    for (const CameraControlWrite &step : CameraControlRestore::plan(stored, controls->controls())) {
        const CameraControlWriteResult kept = controls->setValue(step.id, step.value);
        // Names the key when a write is refused, as the loop would otherwise not show which step
        // failed.
        QVERIFY2(std::holds_alternative<qint64>(kept), qPrintable(step.key));
        // Planned values are already clamped and snapped, so the camera should keep each one
        // exactly as it was sent.
        QCOMPARE(std::get<qint64>(kept), step.value);
    }
    // These are the writes the camera received, compared as text, so a missing, extra or misplaced
    // one fails.
    QCOMPARE(platform.writes(node),
             (QStringList{QStringLiteral("exposure_auto=1"), QStringLiteral("exposure_absolute=700"),
                          QStringLiteral("backlight_compensation=2"), QStringLiteral("brightness=-20")}));
    // Read from the platform and not from the opened controls, so it shows the camera's own state.
    const CameraControl exposure = platform.control(node, C::exposureAbsolute);
    QCOMPARE(exposure.value, 700);
    // The exposure began as inactive. That it no longer is shows that the manual mode took hold.
    QVERIFY(!exposure.flags.testFlag(Flag::inactive));

    // Made again from what the camera now reports, the plan has nothing left to do but the
    // volatile exposure.
    QCOMPARE(CameraControlRestore::plan(stored, controls->controls()),
             QList{write(C::exposureAbsolute, "exposure_absolute", 700)});
}

// No application object is created, so neither the fake camera nor the plan may depend on a
// running event loop here.
QTEST_APPLESS_MAIN(TestCameraControlRestore)

#include "tst_CameraControlRestore.moc"
