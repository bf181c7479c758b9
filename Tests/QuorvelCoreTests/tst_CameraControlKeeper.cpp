// SPDX-License-Identifier: MIT
#include "Camera/CameraControlCatalog.h"
#include "Camera/CameraControlKeeper.h"
#include "Camera/CameraControlRestore.h"
#include "FakeCameraControls.h"

#include <QSignalSpy>
#include <QTest>

using C = CameraControlCatalog;
using Type = CameraControlType;
using Flag = CameraControl::Flag;
using Decision = CameraControlKeeper::Decision;
using Action = Decision::Action;

namespace {

/// One change another process makes to brightness, seconds after the first, and what the keeper
/// is to decide.
struct Change {
    // Counted from the start of the row and not from the change before it, so the gap between two
    // changes is the difference of their seconds.
    int atSecond = 0;
    qint64 value = 0;
    Decision expected;
};

} // namespace

// Allows a whole sequence of changes to be one table cell, so each row can play out its own
// history.
Q_DECLARE_METATYPE(QList<Change>)

char *toString(const Decision &decision)
{
    // QCOMPARE finds this overload through the namespace of its argument, so it has to stay
    // outside the unnamed namespace. Without it a failed comparison could not show the two
    // decisions.
    const char *action = decision.action == Action::leave     ? "leave"
                         : decision.action == Action::restore ? "restore"
                                                              : "adopt";
    // QTest::toString() returns a newly allocated string, as QCOMPARE requires, since it frees the
    // text after printing it.
    return QTest::toString(QStringLiteral("%1 %2").arg(QLatin1String(action)).arg(decision.value));
}

// Tests what the keeper decides when another process changes a control: leave it, restore the
// stored value or adopt the new one. The first two tests ask the keeper directly with made-up
// times. The last one joins it to the restore plan and a fake camera, and carries out its
// decisions as a caller would.
class TestCameraControlKeeper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesElsewhere_data();
    void changesElsewhere();
    void controlsThatAreLeftAlone_data();
    void controlsThatAreLeftAlone();
    void meetingAppResetIsPutBackOnce();
};

void TestCameraControlKeeper::changesElsewhere_data()
{
    QTest::addColumn<qint64>("storedValue");
    QTest::addColumn<QList<Change>>("changes");

    // A default-constructed decision is the one that does nothing; controlsThatAreLeftAlone()
    // relies on the same default.
    const Decision leave;
    const auto restore = [](qint64 value) { return Decision{Action::restore, value}; };
    const auto adopt = [](qint64 value) { return Decision{Action::adopt, value}; };

    // Brightness 0...255, default 128; the person stored 200.
    QTest::newRow("reset restored once") << qint64(200) << QList<Change>{{0, 128, restore(200)}};
    // The second reset comes 3 seconds after the first, within the keeper's 10 seconds. The other
    // program evidently insists, so its value wins and the two do not keep overwriting each other.
    QTest::newRow("a second change in a row adopted")
        << qint64(200) << QList<Change>{{0, 128, restore(200)}, {3, 128, adopt(128)}};
    // The gaps are 60 and 140 seconds, both beyond the 10, so each reset counts as a new one.
    QTest::newRow("a reset much later restored again")
        << qint64(200) << QList<Change>{{0, 128, restore(200)}, {60, 128, restore(200)}, {200, 128, restore(200)}};
    // Only a return to the default of 128 looks like a reset. 90 looks like somebody's choice and
    // is taken over even as the first change.
    QTest::newRow("a change to another value than the default adopted at once")
        << qint64(200) << QList<Change>{{0, 90, adopt(90)}};
    // The slider passes 128, the default, at second 1 and again at second 8. The changes before
    // those came 1 and 6 seconds earlier, within the window, so neither is mistaken for a reset.
    QTest::newRow("dragging a slider in another tool is never fought")
        << qint64(200)
        << QList<Change>{{0, 90, adopt(90)}, {1, 128, adopt(128)}, {2, 140, adopt(140)}, {8, 128, adopt(128)}};
    // The test stores the adopted 90, so the reset at second 40 is answered with 90 and not with
    // the original 200.
    QTest::newRow("a reset long after an adoption restores the adopted value")
        << qint64(200) << QList<Change>{{0, 90, adopt(90)}, {40, 128, restore(90)}};
    // The second event comes in the same second as the first, yet it is not adopted: a value equal
    // to the stored one needs no action, whatever the timing.
    QTest::newRow("our own write coming back") << qint64(200) << QList<Change>{{0, 128, restore(200)}, {0, 200, leave}};
    // The stored 900 counts as 255, the maximum. A camera at 255 is therefore left alone, and
    // after the reset 255 is restored and not 900.
    QTest::newRow("a stored value out of range is compared as the camera would keep it")
        << qint64(900) << QList<Change>{{0, 255, leave}, {30, 128, restore(255)}};
}

void TestCameraControlKeeper::changesElsewhere()
{
    QFETCH(qint64, storedValue);
    QFETCH(QList<Change>, changes);

    // One keeper serves the whole row, because its decisions depend on the changes it has already
    // seen. The seconds in the table are chosen around this window of 10.
    CameraControlKeeper keeper(std::chrono::seconds(10));
    CameraControlValues stored{{QStringLiteral("brightness"), storedValue}};
    CameraControl brightness = FakeCameraControlsPlatform::makeControl(C::brightness, Type::integer, 0, 255, 1, 128);
    // The test supplies the times itself, so it never waits. The first change falls on the clock's
    // zero point, so a keeper that took zero for the time of an earlier change would fail the very
    // first row.
    const CameraControlKeeper::Clock::time_point start{};
    for (const Change &change : std::as_const(changes)) {
        brightness.value = change.value;
        const Decision decision =
            keeper.onChangedElsewhere(brightness, stored, start + std::chrono::seconds(change.atSecond));
        QCOMPARE(decision, change.expected);
        // The keeper only decides; storing an adopted value is up to its caller. Without this step
        // later changes in the row would still be compared with the old value.
        if (decision.action == Action::adopt)
            stored.insert(brightness.key, decision.value);
    }
}

void TestCameraControlKeeper::controlsThatAreLeftAlone_data()
{
    QTest::addColumn<CameraControl>("control");
    QTest::addColumn<CameraControlValues>("stored");

    // Its value of 250 differs from the 700 stored in the rows below, so only the inactive state
    // or the auto mode can be the reason to leave it.
    const CameraControl exposure =
        FakeCameraControlsPlatform::makeControl(C::exposureAbsolute, Type::integer, 3, 2047, 1, 250, Flag::inactive);
    const CameraControl privacy =
        FakeCameraControlsPlatform::makeControl(C::cameraClassBase + 16, Type::boolean, 0, 1, 1, 0, Flag::readOnly);
    const CameraControl gain = FakeCameraControlsPlatform::makeControl(C::gain, Type::integer, 0, 255, 1, 0);

    // Something is stored, but not for gain, so there is no value to hold the control to.
    QTest::newRow("not changed by the person") << gain << CameraControlValues{{QStringLiteral("brightness"), 3}};
    QTest::newRow("inactive under the camera's auto mode")
        << exposure << CameraControlValues{{QStringLiteral("exposure_absolute"), 700}};
    // Aperture priority sets the exposure itself, so the stored 700 would have no effect while
    // that mode is the stored one.
    QTest::newRow("under the stored auto mode")
        << exposure
        << CameraControlValues{{QStringLiteral("exposure_auto"), C::aperturePriority},
                               {QStringLiteral("exposure_absolute"), 700}};
    QTest::newRow("read-only") << privacy << CameraControlValues{{privacy.key, 1}};
}

void TestCameraControlKeeper::controlsThatAreLeftAlone()
{
    QFETCH(CameraControl, control);
    QFETCH(CameraControlValues, stored);
    CameraControlKeeper keeper;
    // The empty braces are the clock's zero point; the time plays no part when the control is to
    // be left alone.
    QCOMPARE(keeper.onChangedElsewhere(control, stored, {}), Decision{});
}

void TestCameraControlKeeper::meetingAppResetIsPutBackOnce()
{
    // A meeting app opening the camera sets every control to its default, the exposure mode before
    // the exposure; both events are read only after the reset is over, so the exposure's event says
    // it is inactive. Both are put back, the exposure mode first, and only once.
    FakeCameraControlsPlatform platform;
    const QString node = QStringLiteral("/dev/video0");
    // The exposure is added without the inactive flag, although aperture priority governs it. The
    // check on the second event below shows that the fake camera sets the flag itself.
    platform.addCamera(
        node, {
                  FakeCameraControlsPlatform::makeControl(C::brightness, Type::integer, 0, 255, 1, 128),
                  FakeCameraControlsPlatform::makeControl(C::exposureAuto, Type::menu, 0, 3, 1, C::aperturePriority),
                  FakeCameraControlsPlatform::makeControl(C::exposureAbsolute, Type::integer, 3, 2047, 1, 250),
              });
    auto opened = platform.open({CameraControlsAddress::Kind::v4l2Node, node});
    // QVERIFY leaves the function when it fails, so the std::get below is reached only if opening
    // succeeded.
    QVERIFY(std::holds_alternative<std::unique_ptr<CameraControls>>(opened));
    const std::unique_ptr<CameraControls> controls = std::move(std::get<std::unique_ptr<CameraControls>>(opened));
    const CameraControlValues stored{{QStringLiteral("exposure_auto"), C::exposureManual},
                                     {QStringLiteral("exposure_absolute"), 700},
                                     {QStringLiteral("brightness"), 180}};
    // Brings the camera to the stored values first, so that the defaults written below are real
    // changes.
    for (const CameraControlWrite &step : CameraControlRestore::plan(stored, controls->controls()))
        controls->setValue(step.id, step.value);

    // Set up only after the restore, so it starts empty and the count of 3 below covers the reset
    // alone.
    QSignalSpy changes(controls.get(), &CameraControls::changedElsewhere);
    platform.changeElsewhere(node, C::exposureAuto, C::aperturePriority);
    platform.changeElsewhere(node, C::exposureAbsolute, 250);
    platform.changeElsewhere(node, C::brightness, 128);
    QCOMPARE(changes.count(), 3);
    // The second event is the exposure's. The mode went back to aperture priority just before,
    // which made the exposure inactive.
    QVERIFY(changes.at(1).at(0).value<CameraControl>().flags.testFlag(Flag::inactive));

    CameraControlKeeper keeper;
    const CameraControlKeeper::Clock::time_point start{};
    // Plays the caller's part: asks the keeper, then writes a restored value at once. The write
    // has to happen before the next event is handled, so that the exposure mode is manual again by
    // the time the exposure is written.
    const auto decide = [&](const QList<QVariant> &change, int atSecond) {
        const CameraControl control = change.at(0).value<CameraControl>();
        const Decision decision = keeper.onChangedElsewhere(control, stored, start + std::chrono::seconds(atSecond));
        if (decision.action == Action::restore)
            controls->setValue(control.id, decision.value);
        return decision.action;
    };
    // Remembers how many writes the opening restore made, so that mid() below leaves just the
    // keeper's.
    const QStringList restored = platform.writes(node);
    // All three changes carry the same second and each is still restored, so a recent change to
    // one control does not count against another. The exposure is restored although its event says
    // inactive, because the stored mode is manual.
    for (const QList<QVariant> &change : std::as_const(changes))
        QCOMPARE(decide(change, 0), Action::restore);
    QCOMPARE(platform.writes(node).mid(restored.size()),
             (QStringList{QStringLiteral("exposure_auto=1"), QStringLiteral("exposure_absolute=700"),
                          QStringLiteral("brightness=180")}));
    QCOMPARE(platform.control(node, C::exposureAbsolute).value, 700);
    // Writing the manual mode made the exposure active again, which is what let its 700 take
    // effect.
    QVERIFY(!platform.control(node, C::exposureAbsolute).flags.testFlag(Flag::inactive));

    // The same reset a minute later, as at the next call, is put back again.
    changes.clear();
    platform.changeElsewhere(node, C::brightness, 128);
    QCOMPARE(changes.count(), 1);
    // 60 seconds after the first reset this one is no longer a second change in a row, so the same
    // keeper restores again.
    QCOMPARE(decide(changes.at(0), 60), Action::restore);
    QCOMPARE(platform.control(node, C::brightness).value, 180);

    // Unplugged, the controls say so and writes fail.
    QSignalSpy gone(controls.get(), &CameraControls::disconnected);
    platform.removeCamera(node);
    QCOMPARE(gone.count(), 1);
    // setValue() reports failure in the variant it returns, so a caller has to look at which
    // alternative it holds before reading a value.
    const CameraControlWriteResult failed = controls->setValue(C::brightness, 100);
    QVERIFY(std::holds_alternative<CameraControlError>(failed));
    QCOMPARE(std::get<CameraControlError>(failed).code, CameraControlError::Code::disconnected);
}

// Creates a QCoreApplication and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCameraControlKeeper)

#include "tst_CameraControlKeeper.moc"
