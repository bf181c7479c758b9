// SPDX-License-Identifier: MIT
#include "Camera/CameraControlCatalog.h"
#include "Camera/CameraControlsController.h"
#include "Camera/CameraManager.h"
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"

#include "FakeCameraAuthorization.h"
#include "FakeCameraControls.h"
#include "FakeCameraPlatform.h"
#include "ManualTaskQueue.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using C = CameraControlCatalog;
using Availability = CameraControlsModel::Availability;
using Error = CameraControlError::Code;

// Runs the real camera manager and controls controller over fake devices, permission and controls,
// and checks the values written to a camera, the values stored for it and the controls the model
// shows. Work goes through two manual queues that move only when the test runs them, so
// intermediate states can be inspected. A test usually seeds the Fixture, calls create(), shows
// the panel, acts and calls settle() before it looks. Settings are asked by camera id, while
// writes, open counts and changes from outside go by device node.
Q_DECLARE_METATYPE(CameraControlValues)

namespace {

const CameraDevice cameraA{QStringLiteral("usb-A"), QStringLiteral("USB Camera A"), false, false};
const CameraDevice cameraB{QStringLiteral("usb-B"), QStringLiteral("USB Camera B"), false, false};
// Ties the controls to cameraA through the address given to the platform fake. The two nodes are
// kept apart so that a write sent to the wrong camera shows up in the other one's list.
const QString nodeA = QStringLiteral("/dev/video0");
const QString nodeB = QStringLiteral("/dev/video2");

/// A webcam as most are: exposure and white balance under auto modes, and plain picture controls.
QList<CameraControl> webcamControls()
{
    using Fake = FakeCameraControlsPlatform;
    // The numbers are minimum, maximum, step and current value, and the last also serves as the
    // default a reset returns to. Brightness comes first here and a later test relies on that,
    // while the controller puts the exposure mode first for display. With aperture priority and
    // automatic white balance on, the exposure time and the temperature start out governed by
    // their auto modes.
    return {
        Fake::makeControl(C::brightness, CameraControlType::integer, 0, 100, 1, 50),
        Fake::makeControl(C::contrast, CameraControlType::integer, 0, 100, 5, 30),
        Fake::makeControl(C::exposureAbsolute, CameraControlType::integer, 3, 2047, 1, 250),
        Fake::makeControl(C::exposureAuto, CameraControlType::menu, 0, 3, 1, C::aperturePriority),
        Fake::makeControl(C::whiteBalanceTemperature, CameraControlType::integer, 2800, 6500, 10, 4600),
        Fake::makeControl(C::whiteBalanceAuto, CameraControlType::boolean, 0, 1, 1, 1),
        Fake::makeControl(C::backlightCompensation, CameraControlType::integer, 0, 2, 1, 0),
    };
}

/// A camera manager and the controls controller over fakes, both queues stepped by the test.
struct Fixture {
    // The order of the members matters: settings is built on store, and the controller and the
    // manager come last so that they are destroyed before the fakes they were given, the
    // controller before the manager.
    MemoryUserDefaultsStore store;
    SettingsService settings{store};
    FakeCameraPlatform platform;
    FakeCameraAuthorization authorization;
    FakeCameraControlsPlatform controlsPlatform;
    // Borrowed pointers to queues that the manager and the controller own. They are null until
    // create() has run and must not be used once the owner is reset, which rules out settle() in
    // both situations.
    ManualTaskQueue *sessionQueue = nullptr;
    ManualTaskQueue *controlsQueue = nullptr;
    std::unique_ptr<CameraManager> manager;
    std::unique_ptr<CameraControlsController> controller;

    // Addresses and controls are prepared for both cameras even if only one is listed, so a test
    // can plug in the other later with addDevice() and find it complete.
    explicit Fixture(const QList<CameraDevice> &devices = {cameraA, cameraB})
    {
        platform.setDevices(devices);
        platform.setControlsAddresses(cameraA.id, {{CameraControlsAddress::Kind::v4l2Node, nodeA}});
        platform.setControlsAddresses(cameraB.id, {{CameraControlsAddress::Kind::v4l2Node, nodeB}});
        controlsPlatform.addCamera(nodeA, webcamControls());
        controlsPlatform.addCamera(nodeB, webcamControls());
    }

    // Kept apart from the constructor so that a test can store values, deny access or arm a
    // failure before the manager and the controller first look at anything. The manager comes
    // first because the controller is built on it.
    void create()
    {
        auto session = std::make_unique<ManualTaskQueue>();
        // The plain pointer has to be taken before the unique_ptr is moved away, after which it
        // would be null.
        sessionQueue = session.get();
        manager = std::make_unique<CameraManager>(settings, platform, authorization, std::move(session));
        auto controls = std::make_unique<ManualTaskQueue>();
        controlsQueue = controls.get();
        controller = std::make_unique<CameraControlsController>(settings, *manager, platform, authorization,
                                                                controlsPlatform, std::move(controls));
    }

    /// Runs both queues and applies every hand-back and notice that follows.
    void settle()
    {
        // One pass is not enough, because a result handed back from one queue may put work on the
        // other: the manager reports a camera, and the controller then queues the opening of its
        // controls. Events run before the queues so that waiting notices can add their work, and
        // again afterwards to deliver the results. Work that depends on a timer still to fire is
        // not waited for.
        do {
            QCoreApplication::processEvents();
            sessionQueue->runAll();
            controlsQueue->runAll();
            QCoreApplication::processEvents();
            // Released controls are deleted by the event loop, which a test never returns to.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } while (sessionQueue->pendingCount() > 0 || controlsQueue->pendingCount() > 0);
    }

    /// Shows the panel's picture of camera.
    void showPanel(const CameraDevice &camera)
    {
        // The camera is selected before the start, so that the manager opens this one. The two
        // comparisons at the end return from this helper alone when they fail; the failure is
        // recorded, but the calling test carries on.
        settings.setSelectedCameraID(camera.id);
        manager->start();
        settle();
        QCOMPARE(manager->state().kind(), CameraSessionState::Kind::running);
        QCOMPARE(controller->cameraID(), camera.id);
    }

    void hidePanel()
    {
        manager->stop();
        settle();
    }

    /// Waits for the writes paced out in time, then applies them.
    void settleWrites()
    {
        // Each round waits one write interval and then settles, so a write released by the timer
        // is carried out and its result applied before the next wait. Twenty rounds leave ample
        // room for a last value held back by the pacing.
        for (int round = 0; round < 20; ++round) {
            QTest::qWait(int(CameraControlsController::writeInterval.count()));
            settle();
        }
    }

    // Gives a copy of the control as the model has it. An id the model does not list gives a
    // default-made control, so the comparison in the test fails instead of reading past the end of
    // the list.
    CameraControl shown(quint32 id) const
    {
        const QList<CameraControl> controls = controller->controls();
        const auto found = std::find_if(controls.cbegin(), controls.cend(),
                                        [id](const CameraControl &control) { return control.id == id; });
        return found != controls.cend() ? *found : CameraControl{};
    }
};

} // namespace

// The cases need no window or display. Each makes its own Fixture, and with it a new store, new
// fakes and new queues, so they may run alone or in another order.
class TestCameraControlsController final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restoresStoredValuesInOrderWhenThePanelOpens_data();
    void restoresStoredValuesInOrderWhenThePanelOpens();
    void storesOnlyTheChangedControlsOfTheCameraInUse();
    void dragIsWrittenAtAPaceAndEndsWithTheLastValue();
    void autoModeSwitchMakesItsManualControlActive();
    void resetWritesDefaultsAutoModesFirstAndForgetsTheCamera();
    void followsTheCameraInUse();
    void pluggedInCameraIsRestoredWhileThePanelIsHidden();
    void keepingAnswersAnotherApplicationsChanges_data();
    void keepingAnswersAnotherApplicationsChanges();
    void keepingOffReleasesCamerasThePanelDoesNotUse();
    void noCameraIsOpenedWhileAccessIsNotGranted();
    void withdrawnAccessReleasesWhatIsHeld_data();
    void withdrawnAccessReleasesWhatIsHeld();
    void cameraWithoutControls_data();
    void cameraWithoutControls();
    void openFailureSaysWhatToDo_data();
    void openFailureSaysWhatToDo();
    void busyControlSaysAnotherApplicationHasIt();
    void workRunsOnTheQueueAndControlsAreReleased();
};

// The writes column is the exact list expected at the camera, as name=value in the order of
// writing. The stored values are keyed by name and carry no order, so the sequence has to come
// from the controller.
void TestCameraControlsController::restoresStoredValuesInOrderWhenThePanelOpens_data()
{
    QTest::addColumn<CameraControlValues>("stored");
    QTest::addColumn<QStringList>("writes");

    QTest::newRow("nothing stored") << CameraControlValues{} << QStringList{};
    // Both auto modes come first, then the two values they govern, then brightness.
    // exposure_absolute=400 can only take effect once exposure_auto=1 has made the exposure
    // manual, and the same goes for 3200 and the white balance switch.
    QTest::newRow("auto modes before their manual values")
        << CameraControlValues{{QStringLiteral("white_balance_temperature"), 3200},
                               {QStringLiteral("exposure_absolute"), 400},
                               {QStringLiteral("brightness"), 70},
                               {QStringLiteral("white_balance_temperature_auto"), 0},
                               {QStringLiteral("exposure_auto"), C::exposureManual}}
        << QStringList{QStringLiteral("exposure_auto=1"), QStringLiteral("white_balance_temperature_auto=0"),
                       QStringLiteral("exposure_absolute=400"), QStringLiteral("white_balance_temperature=3200"),
                       QStringLiteral("brightness=70")};
    // No exposure mode is stored, so the camera stays on aperture priority and 400 would have no
    // effect. Contrast is free of any mode and is still written, so one skipped value does not end
    // the restore.
    QTest::newRow("manual value under an auto mode left on is skipped")
        << CameraControlValues{{QStringLiteral("exposure_absolute"), 400}, {QStringLiteral("contrast"), 40}}
        << QStringList{QStringLiteral("contrast=40")};
    // Brightness ends at 100, so 900 is written as 100. The store must go on holding 900, as the
    // test compares the stored values after the restore.
    QTest::newRow("value out of range written clamped")
        << CameraControlValues{{QStringLiteral("brightness"), 900}} << QStringList{QStringLiteral("brightness=100")};
}

void TestCameraControlsController::restoresStoredValuesInOrderWhenThePanelOpens()
{
    QFETCH(CameraControlValues, stored);
    QFETCH(QStringList, writes);

    Fixture f;
    f.settings.setCameraControlValues(cameraA.id, stored);
    f.create();
    f.settle();
    // openCount tells how many openings are held at the moment, not how many there have been.
    // Before the panel is shown no hold on the camera may remain.
    QCOMPARE(f.controlsPlatform.openCount(nodeA), 0);

    // Created after the first settle, so it hears only what showing the panel sets off.
    QSignalSpy changed(f.controller.get(), &CameraControlsModel::controlsChanged);
    f.showPanel(cameraA);
    // The list covers everything written since the controller was created, so restoring the same
    // values twice would fail as much as leaving one out.
    QCOMPARE(f.controlsPlatform.writes(nodeA), writes);
    QCOMPARE(f.controller->availability(), Availability::ready);
    QVERIFY(!changed.isEmpty());
    // What the model shows is the camera after the restore, in display order.
    QCOMPARE(f.controller->controls().first().id, C::exposureAuto);
    // Compares whole controls, flags included, so a model that kept the state from before the
    // restore would show an exposure time still marked inactive in the first full row.
    for (const CameraControl &control : f.controller->controls())
        QCOMPARE(control, f.controlsPlatform.control(nodeA, control.id));
    // Restoring is not choosing: what is stored stays as it was.
    QCOMPARE(f.settings.cameraControlValues(cameraA.id), stored);
    QVERIFY(f.controlsPlatform.writes(nodeB).isEmpty());
}

// Two of the seven controls are changed, and just those two may end up in the store. Saving all
// that the camera reports would later bring back values nobody chose.
void TestCameraControlsController::storesOnlyTheChangedControlsOfTheCameraInUse()
{
    Fixture f;
    f.create();
    f.showPanel(cameraA);
    QSignalSpy changed(f.controller.get(), &CameraControlsModel::controlChanged);

    // Contrast steps by 5: the camera keeps 35, and 35 is what is stored and shown.
    f.controller->setValue(C::contrast, 37);
    f.controller->setValue(C::backlightCompensation, 1);
    f.settle();

    const CameraControlValues expected{{QStringLiteral("contrast"), 35}, {QStringLiteral("backlight_compensation"), 1}};
    QCOMPARE(f.settings.cameraControlValues(cameraA.id), expected);
    QVERIFY(f.settings.cameraControlValues(cameraB.id).isEmpty());
    QCOMPARE(f.shown(C::contrast).value, 35);
    QVERIFY(!changed.isEmpty());
    // The backlight was set last and is also announced last, so results arrive in the order of the
    // requests.
    QCOMPARE(changed.last().at(0).value<CameraControl>().id, C::backlightCompensation);
    QVERIFY(f.controller->canResetToDefaults());
    QVERIFY(f.controller->errorText().isEmpty());
}

// The loop asks for 40 values, 51 to 90, without letting a queue run. The first goes out at once,
// later ones replace each other while they wait, and the last must still arrive, since it is where
// the user let go.
void TestCameraControlsController::dragIsWrittenAtAPaceAndEndsWithTheLastValue()
{
    Fixture f;
    f.create();
    f.showPanel(cameraA);

    // A drag: many values while the first write is still with the camera.
    for (qint64 value = 51; value <= 90; ++value)
        f.controller->setValue(C::brightness, value);
    f.settle();
    f.settleWrites();

    const QStringList writes = f.controlsPlatform.writes(nodeA);
    QCOMPARE(writes.first(), QStringLiteral("brightness=51"));
    QCOMPARE(writes.last(), QStringLiteral("brightness=90"));
    // Leaves room for one write between the first and the last. Writing each value would make 40,
    // and a slow camera would trail behind the slider.
    QVERIFY2(writes.size() <= 3, qPrintable(writes.join(QLatin1Char(' '))));
    QCOMPARE(f.settings.cameraControlValues(cameraA.id).value(QStringLiteral("brightness")), 90);
    QCOMPARE(f.shown(C::brightness).value, 90);
}

// Changing the mode also changes another control: the exposure time loses its inactive flag. The
// controller has to announce that second change too, or the panel would keep the slider disabled.
void TestCameraControlsController::autoModeSwitchMakesItsManualControlActive()
{
    Fixture f;
    f.create();
    f.showPanel(cameraA);
    QVERIFY(f.shown(C::exposureAbsolute).flags.testFlag(CameraControl::inactive));
    QSignalSpy changed(f.controller.get(), &CameraControlsModel::controlChanged);

    f.controller->setValue(C::exposureAuto, C::exposureManual);
    f.settle();

    QVERIFY(!f.shown(C::exposureAbsolute).flags.testFlag(CameraControl::inactive));
    // Several controls may be announced for one write and their order is not laid down here, so
    // the whole list of signals is searched for the exposure time with its flag gone.
    const bool announced = std::any_of(changed.cbegin(), changed.cend(), [](const QList<QVariant> &arguments) {
        const auto control = arguments.at(0).value<CameraControl>();
        return control.id == C::exposureAbsolute && !control.flags.testFlag(CameraControl::inactive);
    });
    QVERIFY(announced);
    // Only the control the person changed is theirs.
    QCOMPARE(f.settings.cameraControlValues(cameraA.id),
             (CameraControlValues{{QStringLiteral("exposure_auto"), C::exposureManual}}));
}

// Starts from four controls away from their defaults: exposure mode, exposure time and brightness
// from the stored values, and the white balance mode by another application. The reset has to
// cover the last one too, although it was never stored.
void TestCameraControlsController::resetWritesDefaultsAutoModesFirstAndForgetsTheCamera()
{
    Fixture f;
    f.settings.setCameraControlValues(cameraA.id, {{QStringLiteral("exposure_auto"), C::exposureManual},
                                                   {QStringLiteral("exposure_absolute"), 400},
                                                   {QStringLiteral("brightness"), 70}});
    f.create();
    f.showPanel(cameraA);
    f.controlsPlatform.changeElsewhere(nodeA, C::whiteBalanceAuto, 0);
    f.settle();
    QVERIFY(f.controller->canResetToDefaults());
    // Marks the end of the writes made by the restore, so that mid(restored) leaves those of the
    // reset.
    const qsizetype restored = f.controlsPlatform.writes(nodeA).size();

    f.controller->resetToDefaults();
    f.settle();

    // The manual exposure would be ignored, or refused, under the default auto exposure.
    const QStringList resetWrites = f.controlsPlatform.writes(nodeA).mid(restored);
    // Three writes answer the four differences. exposure_auto=3 puts the exposure time back under
    // automatic control, so its 400 gets no write of its own, and yet nothing may count as left to
    // reset afterwards.
    QCOMPARE(resetWrites,
             (QStringList{QStringLiteral("exposure_auto=3"), QStringLiteral("white_balance_temperature_auto=1"),
                          QStringLiteral("brightness=50")}));
    QVERIFY(f.settings.cameraControlValues(cameraA.id).isEmpty());
    QCOMPARE(f.shown(C::brightness).value, 50);
    QVERIFY(f.shown(C::exposureAbsolute).flags.testFlag(CameraControl::inactive));
    QVERIFY(!f.controller->canResetToDefaults());
}

// Moves from no camera to A, then to B, then back to none. At each stop the list of held cameras
// must match the camera in use, as a camera left open would stay occupied for no one.
void TestCameraControlsController::followsTheCameraInUse()
{
    Fixture f;
    f.create();
    f.settle();
    QCOMPARE(f.controller->availability(), Availability::noCamera);

    f.showPanel(cameraA);
    QCOMPARE(f.controller->heldCameraIDs(), QStringList{cameraA.id});

    f.manager->switchCamera(cameraB.id);
    f.settle();
    QCOMPARE(f.controller->cameraID(), cameraB.id);
    QCOMPARE(f.controller->availability(), Availability::ready);
    QCOMPARE(f.controller->heldCameraIDs(), QStringList{cameraB.id});
    QCOMPARE(f.controlsPlatform.openCount(nodeA), 0);

    f.hidePanel();
    QCOMPARE(f.controller->availability(), Availability::noCamera);
    QVERIFY(f.controller->controls().isEmpty());
    QVERIFY(f.controller->heldCameraIDs().isEmpty());
    // Setting a value with no camera in use writes nothing.
    f.controller->setValue(C::brightness, 80);
    f.settle();
    QVERIFY(f.controlsPlatform.writes(nodeB).isEmpty());
}

// The second camera is stored for but absent at the start. Plugging it in has to be enough to
// restore it: the manager is never started in this test, so the work cannot lean on a running
// session.
void TestCameraControlsController::pluggedInCameraIsRestoredWhileThePanelIsHidden()
{
    Fixture f({cameraA});
    f.settings.setCameraControlValues(cameraB.id, {{QStringLiteral("white_balance_temperature"), 3200},
                                                   {QStringLiteral("white_balance_temperature_auto"), 0}});
    f.create();
    f.settle();

    f.platform.addDevice(cameraB);
    f.settle();

    QCOMPARE(f.controlsPlatform.writes(nodeB), (QStringList{QStringLiteral("white_balance_temperature_auto=0"),
                                                            QStringLiteral("white_balance_temperature=3200")}));
    // Opened without a stream, and closed again: the camera light never came on.
    QVERIFY(!f.platform.isRunning());
    // openInputCount belongs to the picture side of the camera and openCount to its controls. Both
    // must be zero at the end, the first because no stream was wanted, the second because the
    // restore lets go when it is done.
    QCOMPARE(f.platform.openInputCount(), 0);
    QCOMPARE(f.controlsPlatform.openCount(nodeB), 0);
    QVERIFY(f.controller->heldCameraIDs().isEmpty());
    // A camera without stored values is left alone.
    QVERIFY(f.controlsPlatform.writes(nodeA).isEmpty());

    // Unplugged and plugged in again, with its defaults back: restored again.
    f.platform.removeDevice(cameraB.id);
    f.settle();
    // Adding the node again gives the fake camera its starting controls and a new list of writes.
    // That is why the size below is 2 and not 4, and why 3200 in place of the starting 4600 proves
    // a second restore.
    f.controlsPlatform.addCamera(nodeB, webcamControls());
    f.platform.addDevice(cameraB);
    f.settle();
    QCOMPARE(f.controlsPlatform.writes(nodeB).size(), 2);
    QCOMPARE(f.controlsPlatform.control(nodeB, C::whiteBalanceTemperature).value, 3200);
}

void TestCameraControlsController::keepingAnswersAnotherApplicationsChanges_data()
{
    QTest::addColumn<bool>("panelShown");
    QTest::newRow("panel hidden") << false;
    QTest::newRow("panel shown") << true;
}

// Tells apart three changes made elsewhere. A first return to the default is answered by writing
// the stored value back; a second one on the same control soon after is accepted and stored; a
// value that is not the default is accepted at once. The rows run this with and without the panel,
// since the rule must not depend on it.
void TestCameraControlsController::keepingAnswersAnotherApplicationsChanges()
{
    QFETCH(bool, panelShown);

    Fixture f;
    f.settings.setKeepCameraControls(true);
    f.settings.setCameraControlValues(cameraA.id, {{QStringLiteral("brightness"), 80},
                                                   {QStringLiteral("exposure_auto"), C::exposureManual},
                                                   {QStringLiteral("exposure_absolute"), 400}});
    f.create();
    f.settle();
    if (panelShown)
        f.showPanel(cameraA);
    // Held open without a stream, with the values put back; a camera without values is not held.
    QCOMPARE(f.controlsPlatform.openCount(nodeA), 1);
    QCOMPARE(f.controlsPlatform.openCount(nodeB), 0);
    QCOMPARE(f.platform.isRunning(), panelShown);
    QCOMPARE(f.controlsPlatform.control(nodeA, C::brightness).value, 80);
    const qsizetype restored = f.controlsPlatform.writes(nodeA).size();

    // A meeting app resets every control: put back once, the auto mode before its manual value.
    f.controlsPlatform.changeElsewhere(nodeA, C::exposureAbsolute, 250);
    f.controlsPlatform.changeElsewhere(nodeA, C::exposureAuto, C::aperturePriority);
    f.controlsPlatform.changeElsewhere(nodeA, C::brightness, 50);
    f.settle();
    QCOMPARE(f.controlsPlatform.writes(nodeA).mid(restored),
             (QStringList{QStringLiteral("exposure_auto=1"), QStringLiteral("exposure_absolute=400"),
                          QStringLiteral("brightness=80")}));
    QCOMPARE(f.controlsPlatform.control(nodeA, C::brightness).value, 80);

    // The same control moved again soon after: the person is doing it in another tool.
    f.controlsPlatform.changeElsewhere(nodeA, C::brightness, 50);
    f.settle();
    // Still the three writes from before, so the second move of brightness to 50 got no answer.
    // The stored 80 becomes 50 instead, which ends the tug of war with the other tool.
    QCOMPARE(f.controlsPlatform.writes(nodeA).size(), restored + 3);
    QCOMPARE(f.settings.cameraControlValues(cameraA.id).value(QStringLiteral("brightness")), 50);

    // A value other than the default is the person's choice from the start.
    f.controlsPlatform.changeElsewhere(nodeA, C::exposureAbsolute, 900);
    f.settle();
    QCOMPARE(f.controlsPlatform.writes(nodeA).size(), restored + 3);
    QCOMPARE(f.settings.cameraControlValues(cameraA.id).value(QStringLiteral("exposure_absolute")), 900);
    if (panelShown)
        QCOMPARE(f.shown(C::exposureAbsolute).value, 900);
}

// Two reasons can hold a camera open: the panel uses it, or keeping is on and it has stored
// values. Turning keeping off removes the second, so B is let go and A stays for the panel.
void TestCameraControlsController::keepingOffReleasesCamerasThePanelDoesNotUse()
{
    Fixture f;
    f.settings.setKeepCameraControls(true);
    f.settings.setCameraControlValues(cameraA.id, {{QStringLiteral("brightness"), 80}});
    f.settings.setCameraControlValues(cameraB.id, {{QStringLiteral("brightness"), 20}});
    f.create();
    f.showPanel(cameraA);
    QCOMPARE(f.controller->heldCameraIDs(), (QStringList{cameraA.id, cameraB.id}));

    f.settings.setKeepCameraControls(false);
    f.settle();
    QCOMPARE(f.controller->heldCameraIDs(), QStringList{cameraA.id});
    QCOMPARE(f.controlsPlatform.openCount(nodeB), 0);

    // Without keeping, another application's reset is shown but not answered.
    const qsizetype writes = f.controlsPlatform.writes(nodeA).size();
    // 50 is the default, the very change that would be answered with 80 if keeping were on. Here
    // it goes to the model and no further.
    f.controlsPlatform.changeElsewhere(nodeA, C::brightness, 50);
    f.settle();
    QCOMPARE(f.controlsPlatform.writes(nodeA).size(), writes);
    QCOMPARE(f.shown(C::brightness).value, 50);

    // Unplugged while kept: dropped.
    f.settings.setKeepCameraControls(true);
    f.settle();
    QCOMPARE(f.controlsPlatform.openCount(nodeB), 1);
    // Unplugging takes two steps, one for each fake: the controls vanish with their node, and the
    // device leaves the camera list. The controller must drop its hold although the node is
    // already gone.
    f.controlsPlatform.removeCamera(nodeB);
    f.platform.removeDevice(cameraB.id);
    f.settle();
    QCOMPARE(f.controller->heldCameraIDs(), QStringList{cameraA.id});
    QCOMPARE(f.controlsPlatform.openCount(nodeB), 0);
}

// Denies access before the controller exists and then tries three ways that would otherwise open a
// camera: keeping one that has stored values, plugging one in, and starting the manager for the
// panel.
void TestCameraControlsController::noCameraIsOpenedWhileAccessIsNotGranted()
{
    Fixture f({cameraA});
    f.authorization.setState(CameraPermissionState::denied);
    f.settings.setKeepCameraControls(true);
    f.settings.setCameraControlValues(cameraA.id, {{QStringLiteral("brightness"), 80}});
    f.settings.setCameraControlValues(cameraB.id, {{QStringLiteral("brightness"), 20}});
    f.create();
    f.settle();
    f.platform.addDevice(cameraB);
    f.settle();
    f.manager->start();
    f.settle();

    QCOMPARE(f.controlsPlatform.openCount(nodeA), 0);
    QCOMPARE(f.controlsPlatform.openCount(nodeB), 0);
    QVERIFY(f.controlsPlatform.writes(nodeA).isEmpty());
    QVERIFY(f.controlsPlatform.writes(nodeB).isEmpty());
    QCOMPARE(f.controller->availability(), Availability::noCamera);
}

void TestCameraControlsController::withdrawnAccessReleasesWhatIsHeld_data()
{
    QTest::addColumn<bool>("byPermissionNotice");
    QTest::addColumn<bool>("panelShown");
    QTest::newRow("seen at the next camera event") << false << true;
    // Only the kept camera is held, so nothing else happens that would tell.
    QTest::newRow("told by the permission, the panel hidden") << true << false;
}

// Access is withdrawn while cameras are held, and the controller can learn of it in two ways: by
// cameraAccessChanged(), or by looking again when the manager refreshes its devices. Either must
// release all of them, the panel's camera included.
void TestCameraControlsController::withdrawnAccessReleasesWhatIsHeld()
{
    QFETCH(bool, byPermissionNotice);
    QFETCH(bool, panelShown);
    Fixture f;
    f.settings.setKeepCameraControls(true);
    f.settings.setCameraControlValues(cameraB.id, {{QStringLiteral("brightness"), 20}});
    f.create();
    f.settle();
    if (panelShown)
        f.showPanel(cameraA);
    // Only B has stored values, so keeping holds B alone. A joins the list when the panel shows
    // it, without having any values of its own.
    QCOMPARE(f.controller->heldCameraIDs(),
             panelShown ? (QStringList{cameraA.id, cameraB.id}) : QStringList{cameraB.id});

    f.authorization.setState(CameraPermissionState::restricted);
    if (byPermissionNotice)
        f.controller->cameraAccessChanged();
    else
        f.manager->refreshDevices();
    f.settle();
    QVERIFY(f.controller->heldCameraIDs().isEmpty());
    QCOMPARE(f.controlsPlatform.openCount(nodeA), 0);
    QCOMPARE(f.controlsPlatform.openCount(nodeB), 0);
}

void TestCameraControlsController::cameraWithoutControls_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("reports none") << true;
    QTest::newRow("no address to reach them") << false;
}

// Both rows must end in noControls and not in failed, as there is nothing for the user to put
// right: an empty error text goes with it.
void TestCameraControlsController::cameraWithoutControls()
{
    QFETCH(bool, reachable);

    Fixture f;
    // Replaces the controls the fixture gave this node with an empty list, so the camera can be
    // opened but has nothing to offer.
    f.controlsPlatform.addCamera(nodeA, {});
    if (!reachable)
        f.platform.setControlsAddresses(cameraA.id, {});
    f.settings.setCameraControlValues(cameraA.id, {{QStringLiteral("brightness"), 80}});
    f.create();
    f.showPanel(cameraA);

    QCOMPARE(f.controller->availability(), Availability::noControls);
    QVERIFY(f.controller->controls().isEmpty());
    QVERIFY(f.controller->errorText().isEmpty());
    QVERIFY(!f.controller->canResetToDefaults());
    f.controller->setValue(C::brightness, 60);
    f.controller->resetToDefaults();
    f.settle();
    QVERIFY(f.controlsPlatform.writes(nodeA).isEmpty());
    // The stored brightness survives the reset. With no controls the request does nothing at all,
    // so it must not forget the values either.
    QCOMPARE(f.settings.cameraControlValues(cameraA.id).size(), 1);
}

// Checks a telling part of each message and not the whole sentence, so the wording around it may
// change. The two codes need different advice: one is about another application, the other about
// the plug.
void TestCameraControlsController::openFailureSaysWhatToDo_data()
{
    QTest::addColumn<CameraControlError::Code>("code");
    QTest::addColumn<QString>("words");
    QTest::newRow("busy") << Error::busy << QStringLiteral("Another application");
    QTest::newRow("failed") << Error::failed << QStringLiteral("Plug the camera in again");
}

void TestCameraControlsController::openFailureSaysWhatToDo()
{
    QFETCH(CameraControlError::Code, code);
    QFETCH(QString, words);

    Fixture f;
    // Armed before the controller is created and good for one opening. The first time the panel is
    // shown uses it up, so the second finds a camera that opens normally.
    f.controlsPlatform.failNextOpen(nodeA, {code, QStringLiteral("detail")});
    f.create();
    QSignalSpy errors(f.controller.get(), &CameraControlsModel::errorChanged);
    f.showPanel(cameraA);

    QCOMPARE(f.controller->availability(), Availability::failed);
    QVERIFY2(f.controller->errorText().contains(words), qPrintable(f.controller->errorText()));
    QVERIFY(!errors.isEmpty());
    QVERIFY(f.controller->controls().isEmpty());

    // Shown again, the camera is tried afresh.
    f.hidePanel();
    // Hiding the panel takes the message away with the camera it was about, before any new attempt
    // is made.
    QVERIFY(f.controller->errorText().isEmpty());
    f.showPanel(cameraA);
    QCOMPARE(f.controller->availability(), Availability::ready);
}

// The camera opens and one control refuses. That has to show as an error text while the refused 60
// is neither stored nor left on display, and brightness reads 50 again.
void TestCameraControlsController::busyControlSaysAnotherApplicationHasIt()
{
    Fixture f;
    QList<CameraControl> controls = webcamControls();
    // Brightness, taken by another application's stream.
    controls.first().flags |= CameraControl::grabbed;
    f.controlsPlatform.addCamera(nodeA, controls);
    f.create();
    f.showPanel(cameraA);
    // Created after the panel is up, so a count of one means that the refused write announced its
    // error exactly once.
    QSignalSpy errors(f.controller.get(), &CameraControlsModel::errorChanged);

    f.controller->setValue(C::brightness, 60);
    f.settle();
    QVERIFY2(f.controller->errorText().startsWith(QStringLiteral("Another application is using this control.")),
             qPrintable(f.controller->errorText()));
    QCOMPARE(errors.size(), 1);
    QVERIFY(f.settings.cameraControlValues(cameraA.id).isEmpty());
    QCOMPARE(f.shown(C::brightness).value, 50);

    // A write that works says all is well again.
    f.controller->setValue(C::contrast, 60);
    f.settle();
    QVERIFY(f.controller->errorText().isEmpty());
}

// Steps the queues one at a time, which settle() would hide. With the session queue run and the
// controls queue not yet, the model must report loading and the camera's controls must still be
// closed, so the opening cannot have happened on the caller's side.
void TestCameraControlsController::workRunsOnTheQueueAndControlsAreReleased()
{
    Fixture f;
    f.create();
    f.settings.setSelectedCameraID(cameraA.id);
    f.manager->start();
    f.sessionQueue->runAll();
    QCoreApplication::processEvents();
    // The panel's camera runs, and its controls wait for the controls queue.
    QCOMPARE(f.controller->availability(), Availability::loading);
    QCOMPARE(f.controlsPlatform.openCount(nodeA), 0);
    f.settle();
    QCOMPARE(f.controlsPlatform.openCount(nodeA), 1);

    // The value is set and the panel hidden straight after, with no settling between them. A write
    // that is still waiting must not keep the camera open.
    f.controller->setValue(C::brightness, 70);
    f.hidePanel();
    QCOMPARE(f.controlsPlatform.openCount(nodeA), 0);
    // The controller goes first because it was built on the manager. The queues go with their
    // owners, so nothing may be settled after this point.
    f.controller.reset();
    f.manager.reset();
    QCOMPARE(f.controlsPlatform.openCount(nodeA), 0);
}

// No widgets are involved, so a QCoreApplication is enough. It is still needed, as signals between
// the queues, the write timer and deferred deletion all go through its events.
QTEST_GUILESS_MAIN(TestCameraControlsController)
#include "tst_CameraControlsController.moc"
