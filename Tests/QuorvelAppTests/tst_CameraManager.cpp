// SPDX-License-Identifier: MIT
#include "Camera/CameraManager.h"
#include "Camera/CameraSessionError.h"
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"
#include "Utilities/WorkerThreadTaskQueue.h"

#include "FakeCameraAuthorization.h"
#include "FakeCameraPlatform.h"
#include "ManualTaskQueue.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

using Kind = CameraSessionState::Kind;

using OptionalID = std::optional<QString>;

// Turns a state into readable text for row names and for failure output. The failed case carries
// its message along, so two failures that differ only in their text also read differently in a
// report.
QString stateName(const CameraSessionState &state)
{
    // The switch has no default on purpose of coverage: a compiler that checks enum switches can
    // then point out a new kind that has no name here. The empty string after it only serves a
    // value outside the listed kinds.
    switch (state.kind()) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::requestingPermission:
        return QStringLiteral("requestingPermission");
    case Kind::permissionDenied:
        return QStringLiteral("permissionDenied");
    case Kind::permissionRestricted:
        return QStringLiteral("permissionRestricted");
    case Kind::discoveringDevices:
        return QStringLiteral("discoveringDevices");
    case Kind::starting:
        return QStringLiteral("starting");
    case Kind::running:
        return QStringLiteral("running");
    case Kind::switchingDevice:
        return QStringLiteral("switchingDevice");
    case Kind::noDevice:
        return QStringLiteral("noDevice");
    case Kind::stopping:
        return QStringLiteral("stopping");
    case Kind::failed:
        return QString(QStringLiteral("failed(\"") + state.message() + QStringLiteral("\")"));
    }
    return QString();
}

// QCOMPARE looks for a toString for the compared type when it reports a mismatch. With this
// overload it prints names such as "starting"; the returned buffer comes from QTest::toString, and
// Qt Test frees it after printing.
char *toString(const CameraSessionState &state)
{
    return QTest::toString(stateName(state));
}

namespace QTest {
// OptionalID is an alias of a standard type, so the text for it is supplied by specializing the
// QTest template. It has to stand ahead of the first QCOMPARE on an OptionalID, because a
// specialization must be declared before its first use.
template <>
char *toString(const OptionalID &value)
{
    // The quotes keep an id apart from the absence of one: an id spelled none prints as "none"
    // with quotes, an empty optional prints the bare word. qstrdup allocates with new[], which
    // matches the delete[] Qt Test uses on the result.
    return value ? QTest::toString(QString(QLatin1Char('"') + *value + QLatin1Char('"'))) : qstrdup("none");
}
} // namespace QTest

namespace {

// The last flag is true for B alone. It decides which camera takes over when nothing better is
// known: of A, C and B, with A unplugged, the tests expect B although C is listed before it.
const CameraDevice usbA{QStringLiteral("A"), QStringLiteral("USB Camera A"), false, false};
const CameraDevice builtInB{QStringLiteral("B"), QStringLiteral("Integrated Camera B"), false, true};
const CameraDevice usbC{QStringLiteral("C"), QStringLiteral("USB Camera C"), false, false};

// The state publishes this one text whatever the cause was. The cause itself, such as "Device is
// busy", is expected in the critical log message instead, so the tests check the two separately.
const QString failedMessage = QStringLiteral("Quorvel could not start the camera preview.");

// Builds the expected state with its message, so comparing against it covers the published text as
// well as the kind.
CameraSessionState failed()
{
    return CameraSessionState::failed(failedMessage);
}

/// None for an empty id, so that table rows can say "no camera" with a plain string.
OptionalID optionalID(const QString &id)
{
    return id.isEmpty() ? OptionalID() : OptionalID(id);
}

// Keeps the preset calls in their original order and drops the rest, so a test of the preset
// choice does not break when the surrounding session calls change.
QStringList presetCalls(const QStringList &log)
{
    QStringList calls;
    for (const QString &call : log) {
        if (call.startsWith(QStringLiteral("canSetPreset ")) || call.startsWith(QStringLiteral("setPreset ")))
            calls.append(call);
    }
    return calls;
}

/// A manager over fakes whose session queue runs only when the test steps it.
struct Fixture {
    // The order of these members matters. Settings hold the store by reference, and the manager is
    // handed settings, platform and authorization; as members are destroyed in reverse order, the
    // manager goes first and finds all of them still alive.
    MemoryUserDefaultsStore store;
    SettingsService settings{store};
    FakeCameraPlatform platform;
    FakeCameraAuthorization authorization;
    // A plain look at the queue the manager owns. It is null before create(), after
    // destroyManager() and in a test that gives the manager another kind of queue, and settle()
    // must not be called in those cases because it dereferences the pointer.
    ManualTaskQueue *queue = nullptr;
    std::unique_ptr<CameraManager> manager;
    // Once set it stays set, so a wrong claim of "running" that lasted for a single signal is
    // still seen at the end of a long sequence.
    bool claimedRunningWithoutSession = false;

    // Gives the fake platform a way to tell whether session work is being done from inside a queue
    // task. cleanup() then expects its list of calls made elsewhere to be empty after each test.
    Fixture() { platform.setSessionWorkCheck(&ManualTaskQueue::isRunningTaskOnThisThread); }

    // Builds the manager over a manual queue. The devices go to the platform first because the
    // constructor already lists them, and the raw queue pointer is taken before the move empties
    // the local unique_ptr.
    CameraManager &create(const QList<CameraDevice> &devices = {usbA, builtInB})
    {
        platform.setDevices(devices);
        auto manualQueue = std::make_unique<ManualTaskQueue>();
        queue = manualQueue.get();
        manager = std::make_unique<CameraManager>(settings, platform, authorization, std::move(manualQueue));
        return *manager;
    }

    /// Runs the queued session work and applies every hand-back and notice that follows.
    void settle()
    {
        // Events are processed before the queue runs, because a posted notice or permission answer
        // may be what queues the work. They are processed again after it, because a hand-back may
        // queue more, and then the loop goes round. The body runs at least once, so posted events
        // are delivered even when no task is pending.
        do {
            QCoreApplication::processEvents();
            queue->runAll();
            QCoreApplication::processEvents();
        } while (queue->pendingCount() > 0);
    }

    /// A manager whose session runs with the camera the settings remember.
    CameraManager &createRunning(const QList<CameraDevice> &devices, const QString &cameraID)
    {
        // The choice is stored before the manager exists, so that the start finds it. Permission
        // is not forced here: with a refused permission the same steps leave the manager in the
        // matching waiting state instead of running.
        settings.setSelectedCameraID(cameraID);
        CameraManager &created = create(devices);
        created.start();
        settle();
        // Drops the calls made by construction and start, so a test's log begins with what the
        // test itself does.
        platform.takeLog();
        return created;
    }

    /// A running manager whose preview stays on screen: a camera listed while nothing runs is asked
    /// for again, as the panel does, and "running" while the session does not run is noted.
    CameraManager &createOnScreen(const QList<CameraDevice> &devices, const QString &cameraID)
    {
        // Both connections are made after the first start has settled, so they watch only what
        // happens from then on.
        CameraManager &created = createRunning(devices, cameraID);
        // The queued connection makes the restart happen after the manager has finished the change
        // that it is announcing, not from inside it. By that time the state may have moved on,
        // which is why the slot reads the state and the list when it runs and starts only if they
        // still call for it.
        QObject::connect(
            &created, &CameraManager::stateChanged, &created,
            [&created] {
                if (created.state().kind() == CameraSessionState::Kind::idle && !created.devices().isEmpty())
                    created.start();
            },
            Qt::QueuedConnection);
        // This connection is direct within the one thread, so the fake session is sampled at the
        // very moment the state is announced. A queued one could look after a later step had put
        // things right and miss the false claim.
        QObject::connect(&created, &CameraManager::stateChanged, &created, [this, &created] {
            claimedRunningWithoutSession |=
                created.state().kind() == CameraSessionState::Kind::running && !platform.isRunning();
        });
        return created;
    }

    // The queue is owned by the manager and dies with it, so the pointer is cleared in the same
    // step. Calling this twice does no harm, which cleanup() relies on when a test has already
    // destroyed its manager.
    void destroyManager()
    {
        manager.reset();
        queue = nullptr;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot with the _data
// suffix to fill the table for the test of the same name. A new data table therefore takes effect
// only if both names match.
class TestCameraManager final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void constructionListsCameras_data();
    void constructionListsCameras();
    void startTwiceStartsOnce();
    void startWithoutPermissionWaits_data();
    void startWithoutPermissionWaits();
    void startWithoutCameraEndsInNoDevice();
    void startDuringFirstListingWaitsForIt_data();
    void startDuringFirstListingWaitsForIt();
    void refreshAsksThePlatformToLookAgain();

    void grantWithoutPreviewOnlyRefreshes_data();
    void grantWithoutPreviewOnlyRefreshes();
    void grantWhilePreviewWantedStarts();
    void grantAfterRefusalWhilePanelShowsStarts();
    void refusedAnswerSettlesState_data();
    void refusedAnswerSettlesState();
    void answerFromAnotherThreadAppliesOnGuiThread();
    void answerAfterDestructionIsDropped();

    void refreshKeepsActiveStart_data();
    void refreshKeepsActiveStart();
    void refreshReplacesWaitingState_data();
    void refreshReplacesWaitingState();

    void stopWhileConfigurationPending();
    void rapidStartStopSequences_data();
    void rapidStartStopSequences();

    void unplugCameraInUse_data();
    void unplugCameraInUse();
    void unplugLastCamera();
    void plugInWhileRunningKeepsCamera();
    void unplugWithoutPreviewWanted_data();
    void unplugWithoutPreviewWanted();

    void switchCameraWhileRunning_data();
    void switchCameraWhileRunning();
    void switchCameraWhileNotWanted_data();
    void switchCameraWhileNotWanted();

    void presetFollowsQuality_data();
    void presetFollowsQuality();
    void vanishedCameraFallsBackToDefault_data();
    void vanishedCameraFallsBackToDefault();

    void createInputFailure_data();
    void createInputFailure();
    void addInputFailureLeavesInputToRemoveAgain();
    void startRunningFailure();

    void runtimeErrorOfListedCameraTearsDown();
    void runtimeErrorOfVanishedCameraSwitches_data();
    void runtimeErrorOfVanishedCameraSwitches();
    void runtimeErrorIgnored_data();
    void runtimeErrorIgnored();
    void runtimeErrorOvertakenByQueuedConfiguration();

    void nothingOpensWhileForbidden_data();
    void nothingOpensWhileForbidden();
    void permissionGrantedLaterStartsWhole();
    void pickingAfterFailedSwitchShowsPicture_data();
    void pickingAfterFailedSwitchShowsPicture();
    void replugAsBrokenCameraNeverClaimsPicture_data();
    void replugAsBrokenCameraNeverClaimsPicture();
    void plugStormEndsAsCamerasCall_data();
    void plugStormEndsAsCamerasCall();

    void destructionWithWorkPending_data();
    void destructionWithWorkPending();
    void signalsFireOnEveryAssignment();

    void workerThreadRoundTrips();

private:
    // Rebuilt by init() for each test and each data row, so settings, injected failures and the
    // call log do not carry over from one row to the next.
    std::unique_ptr<Fixture> m_fixture;
};

// If an earlier cleanup() stopped at a failed check, the old fixture is still here; assigning the
// new one destroys it.
void TestCameraManager::init()
{
    m_fixture = std::make_unique<Fixture>();
}

// Checks after each row what a single test would easily forget: session calls made outside the
// queue, and sessions, open inputs or a device handler left behind by the manager.
void TestCameraManager::cleanup()
{
    // Compared while the manager is still alive, so this covers the calls made up to the end of
    // the test and not those made by the destructor below.
    QCOMPARE(m_fixture->platform.callsOffSessionQueue(), QStringList());
    // The counts below must reach zero through the manager's destruction alone. A test may thus
    // end with the camera running, and letting go of it is checked here.
    m_fixture->destroyManager();
    QCOMPARE(m_fixture->platform.liveSessionCount(), 0);
    QCOMPARE(m_fixture->platform.openInputCount(), 0);
    QVERIFY(!m_fixture->platform.hasDeviceChangeHandler());
    m_fixture.reset();
}

// The cameras are given as C, A, B, an order that follows neither id nor the last flag, so a
// manager that sorted or regrouped the list would fail the comparison.
void TestCameraManager::constructionListsCameras_data()
{
    QTest::addColumn<QList<CameraDevice>>("devices");
    QTest::addColumn<CameraSessionState>("expected");

    QTest::newRow("cameras") << QList<CameraDevice>{usbC, usbA, builtInB} << CameraSessionState(Kind::idle);
    QTest::newRow("no camera") << QList<CameraDevice>{} << CameraSessionState(Kind::noDevice);
}

void TestCameraManager::constructionListsCameras()
{
    QFETCH(const QList<CameraDevice>, devices);
    QFETCH(const CameraSessionState, expected);
    Fixture &f = *m_fixture;

    // Construction is allowed one listing and nothing else: no camera becomes active, no session
    // work is queued, and an empty list already shows as noDevice before anyone asks for a
    // preview.
    const CameraManager &manager = f.create(devices);

    QCOMPARE(manager.devices(), devices);
    QCOMPARE(manager.state(), expected);
    QCOMPARE(manager.activeDeviceID(), OptionalID());
    QCOMPARE(f.platform.log(), QStringList{QStringLiteral("discover")});
    QCOMPARE(f.queue->pendingCount(), 0);
}

// The second start must be swallowed because the preview is already wanted. With two starts in a
// row there is still one queued task and no further signal, and the log shows one createInput.
void TestCameraManager::startTwiceStartsOnce()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.create({usbA, builtInB});
    f.platform.takeLog();

    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
    // The spy is set up after the first start, so its count of zero speaks for the second one
    // alone.
    QSignalSpy stateChanges(&manager, &CameraManager::stateChanged);
    manager.start();
    QCOMPARE(stateChanges.count(), 0);
    QCOMPARE(f.queue->pendingCount(), 1);

    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    // Nothing was chosen before, so B is taken over the earlier listed A. The camera that really
    // started is also written to the settings, which makes it the remembered one from here on.
    QCOMPARE(manager.activeDeviceID(), OptionalID(builtInB.id));
    QCOMPARE(f.settings.selectedCameraID(), OptionalID(builtInB.id));
    // One discover comes from the start refreshing the list, the other from the queued task
    // looking again before it opens the camera. The input is created before begin, so a camera
    // that cannot be opened fails before the new preset and input are applied, and the session
    // starts only after the commit.
    const QStringList expectedCalls{
        QStringLiteral("discover"),
        QStringLiteral("discover"),
        QStringLiteral("createInput B"),
        QStringLiteral("begin"),
        QStringLiteral("canSetPreset medium"),
        QStringLiteral("setPreset medium"),
        QStringLiteral("addInput B"),
        QStringLiteral("commit"),
        QStringLiteral("start"),
    };
    QCOMPARE(f.platform.takeLog(), expectedCalls);
    QVERIFY(f.platform.isRunning());
    QCOMPARE(f.platform.attachedInputCount(), 1);
}

// Each permission short of authorized has a waiting state of its own, so that the panel can
// explain which case it is.
void TestCameraManager::startWithoutPermissionWaits_data()
{
    QTest::addColumn<CameraPermissionState>("permission");
    QTest::addColumn<CameraSessionState>("expected");

    QTest::newRow("not determined") << CameraPermissionState::notDetermined
                                    << CameraSessionState(Kind::requestingPermission);
    QTest::newRow("denied") << CameraPermissionState::denied << CameraSessionState(Kind::permissionDenied);
    QTest::newRow("restricted") << CameraPermissionState::restricted << CameraSessionState(Kind::permissionRestricted);
}

// A start without permission only records the wish. It sends no request, which is left to
// requestPermissionAndStart(), and it queues nothing, so no camera can be opened by it.
void TestCameraManager::startWithoutPermissionWaits()
{
    QFETCH(const CameraPermissionState, permission);
    QFETCH(const CameraSessionState, expected);
    Fixture &f = *m_fixture;
    f.authorization.setState(permission);
    CameraManager &manager = f.create();
    f.platform.takeLog();

    manager.start();
    QCOMPARE(manager.state(), expected);
    QCOMPARE(f.authorization.requestCount(), 0);
    QCOMPARE(f.queue->pendingCount(), 0);

    // The preview is still wanted, so a further start is not a new start, even once permitted.
    f.authorization.setState(CameraPermissionState::authorized);
    QSignalSpy stateChanges(&manager, &CameraManager::stateChanged);
    manager.start();
    QCOMPARE(stateChanges.count(), 0);
    QCOMPARE(f.queue->pendingCount(), 0);
    QCOMPARE(f.platform.log(), QStringList());

    // The stop withdraws the wish, and that is what lets the following start count as a new one.
    // Without it the start would be swallowed like the one above, although permission has been
    // there for a while.
    manager.stop();
    f.settle();
    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
}

// A start that finds no camera queues no work and gives the wish up at once. Were the wish kept,
// the second start would be taken for a repeat and the camera that has since appeared would not be
// opened.
void TestCameraManager::startWithoutCameraEndsInNoDevice()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.create({});

    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::noDevice));
    QCOMPARE(f.queue->pendingCount(), 0);

    // Nothing is wanted any more, so the next start looks again.
    f.platform.setDevices({usbA});
    // setDevices changes the list without a notice, so it is the listing done by this start that
    // finds A.
    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
}

// The rows cover the three ways a wait for the first list can end: a camera is there and runs,
// none is there, or the preview was put away first and the camera that turns up must stay closed.
void TestCameraManager::startDuringFirstListingWaitsForIt_data()
{
    QTest::addColumn<QList<CameraDevice>>("listed");
    QTest::addColumn<bool>("stopBeforeListed");
    QTest::addColumn<CameraSessionState>("expected");
    QTest::addColumn<OptionalID>("expectedActive");

    QTest::newRow("a camera") << QList<CameraDevice>{usbA} << false << CameraSessionState(Kind::running)
                              << OptionalID(QStringLiteral("A"));
    QTest::newRow("no camera") << QList<CameraDevice>{} << false << CameraSessionState(Kind::noDevice) << OptionalID();
    QTest::newRow("put away meanwhile") << QList<CameraDevice>{usbA} << true << CameraSessionState(Kind::idle)
                                        << OptionalID();
}

void TestCameraManager::startDuringFirstListingWaitsForIt()
{
    QFETCH(QList<CameraDevice>, listed);
    QFETCH(bool, stopBeforeListed);
    QFETCH(CameraSessionState, expected);
    QFETCH(OptionalID, expectedActive);
    Fixture &f = *m_fixture;
    // Set before the manager is built, because its constructor would otherwise ask for the list
    // straight away.
    f.platform.setListing();
    CameraManager &manager = f.create({});

    // Neither building the manager nor a start asks for the list before it is there, and a camera
    // missing from an unfinished list is not "No Camera Found".
    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::discoveringDevices));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::discoveringDevices));
    // The log is joined into the failure text, so a failed run shows which calls were made too
    // early.
    QVERIFY2(!f.platform.log().contains(QStringLiteral("discover")), qPrintable(f.platform.log().join(u',')));
    // Stopping and settling before the list is finished proves that the wish is dropped, not
    // merely postponed: when A is then listed the state has to be idle, with no camera active.
    if (stopBeforeListed) {
        manager.stop();
        f.settle();
    }

    f.platform.finishListing(listed);
    f.settle();
    QCOMPARE(manager.devices(), listed);
    QCOMPARE(manager.state(), expected);
    QCOMPARE(manager.activeDeviceID(), expectedActive);
    // Derived from the expected state, so that "running" and a really running session are checked
    // as one and the same thing in each row.
    QCOMPARE(f.platform.isRunning(), expected.kind() == Kind::running);
}

// A rescan is only a request to look. The answer comes back by the same road as a camera plugged
// in, so C is in the list after the events have been processed and not when rescanDevices()
// returns.
void TestCameraManager::refreshAsksThePlatformToLookAgain()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.create({usbA});
    f.platform.takeLog();

    manager.rescanDevices();
    QCOMPARE(f.platform.takeLog().first(), QStringLiteral("rescan"));
    // What the look finds arrives as a notice, like a camera plugged in.
    f.platform.addDevice(usbC);
    f.settle();
    QCOMPARE(manager.devices(), (QList<CameraDevice>{usbA, usbC}));
}

// The manager is built with no cameras, so whatever devicesAtAnswer lists can only have come from
// the refresh that follows the grant.
void TestCameraManager::grantWithoutPreviewOnlyRefreshes_data()
{
    QTest::addColumn<QList<CameraDevice>>("devicesAtAnswer");
    QTest::addColumn<CameraSessionState>("expected");

    QTest::newRow("cameras") << QList<CameraDevice>{usbA, usbC} << CameraSessionState(Kind::idle);
    QTest::newRow("no camera") << QList<CameraDevice>{} << CameraSessionState(Kind::noDevice);
}

// Asks for permission without a start before it. The grant may then refresh the list once, but
// must not open a camera, since no preview has been asked for.
void TestCameraManager::grantWithoutPreviewOnlyRefreshes()
{
    QFETCH(const QList<CameraDevice>, devicesAtAnswer);
    QFETCH(const CameraSessionState, expected);
    Fixture &f = *m_fixture;
    f.authorization.setState(CameraPermissionState::notDetermined);
    CameraManager &manager = f.create({});
    f.platform.takeLog();

    manager.requestPermissionAndStart();
    QCOMPARE(manager.state(), CameraSessionState(Kind::requestingPermission));
    QCOMPARE(f.authorization.requestCount(), 1);

    f.platform.setDevices(devicesAtAnswer);
    QVERIFY(f.authorization.answer(CameraPermissionState::authorized));
    f.settle();

    QCOMPARE(manager.state(), expected);
    QCOMPARE(manager.devices(), devicesAtAnswer);
    // A single discover is the whole allowance: a start would add a second listing and a
    // createInput.
    QCOMPARE(f.platform.takeLog(), QStringList{QStringLiteral("discover")});
    QVERIFY(!f.platform.isRunning());
    QCOMPARE(f.platform.openInputCount(), 0);
    QCOMPARE(manager.activeDeviceID(), OptionalID());

    // The grant did not make the preview wanted: the panel's start is a whole start.
    f.platform.setDevices({usbA});
    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
}

// Here start() came first and is waiting for permission, so the grant carries on with it and no
// second start is needed.
void TestCameraManager::grantWhilePreviewWantedStarts()
{
    Fixture &f = *m_fixture;
    f.authorization.setState(CameraPermissionState::notDetermined);
    CameraManager &manager = f.create({usbA});

    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::requestingPermission));
    manager.requestPermissionAndStart();
    QVERIFY(f.authorization.answer(CameraPermissionState::authorized));
    // The answer has been given but is still waiting in the event queue, so the published state
    // must not have moved yet. It changes in settle(), when the events are delivered.
    QCOMPARE(manager.state(), CameraSessionState(Kind::requestingPermission));

    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(manager.activeDeviceID(), OptionalID(usbA.id));
    QVERIFY(f.platform.isRunning());
}

// Together with refusedAnswerSettlesState this fixes a fine distinction. A refused answer ends the
// wish, so a later start is a whole one; yet the panel that called start() is still showing, so a
// later grant brings up the picture without a further start. After a grant with no earlier start
// the camera stays closed.
void TestCameraManager::grantAfterRefusalWhilePanelShowsStarts()
{
    Fixture &f = *m_fixture;
    f.authorization.setState(CameraPermissionState::notDetermined);
    CameraManager &manager = f.create({usbA});
    manager.start();

    // The prompt is dismissed; the panel stays on screen and its button asks again.
    manager.requestPermissionAndStart();
    QVERIFY(f.authorization.answer(CameraPermissionState::notDetermined));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::requestingPermission));
    manager.requestPermissionAndStart();
    QVERIFY(f.authorization.answer(CameraPermissionState::authorized));
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QVERIFY(f.platform.isRunning());
}

void TestCameraManager::refusedAnswerSettlesState_data()
{
    QTest::addColumn<bool>("previewWanted");
    QTest::addColumn<CameraPermissionState>("answer");
    QTest::addColumn<CameraSessionState>("expected");

    // Two wishes times three answers give six rows. The expected state depends on the answer
    // alone: having asked for a preview beforehand makes no difference to what is shown.
    for (const bool wanted : {false, true}) {
        const char *const prefix = wanted ? "wanted, " : "not wanted, ";
        QTest::addRow("%sstill undecided", prefix)
            << wanted << CameraPermissionState::notDetermined << CameraSessionState(Kind::requestingPermission);
        QTest::addRow("%sdenied", prefix)
            << wanted << CameraPermissionState::denied << CameraSessionState(Kind::permissionDenied);
        QTest::addRow("%srestricted", prefix)
            << wanted << CameraPermissionState::restricted << CameraSessionState(Kind::permissionRestricted);
    }
}

// An answer of notDetermined means the question is still open, so it settles in
// requestingPermission, not in a denied state. In each row the next start has to work, whether or
// not one was made before the request.
void TestCameraManager::refusedAnswerSettlesState()
{
    QFETCH(const bool, previewWanted);
    QFETCH(const CameraPermissionState, answer);
    QFETCH(const CameraSessionState, expected);
    Fixture &f = *m_fixture;
    f.authorization.setState(CameraPermissionState::notDetermined);
    CameraManager &manager = f.create();
    if (previewWanted)
        manager.start();

    manager.requestPermissionAndStart();
    QVERIFY(f.authorization.answer(answer));
    f.settle();

    QCOMPARE(manager.state(), expected);
    QCOMPARE(f.platform.openInputCount(), 0);

    // The refusal ended the wish for a preview, so the next start is a whole start again.
    f.authorization.setState(CameraPermissionState::authorized);
    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
}

// The permission answer may arrive on a thread of the platform's choosing, but state and signals
// belong to the GUI thread. The test answers from another thread and records on which thread each
// change is announced.
void TestCameraManager::answerFromAnotherThreadAppliesOnGuiThread()
{
    Fixture &f = *m_fixture;
    f.authorization.setState(CameraPermissionState::notDetermined);
    CameraManager &manager = f.create({usbA});
    manager.start();
    manager.requestPermissionAndStart();

    QThread *const guiThread = QThread::currentThread();
    QList<QThread *> notifyingThreads;
    // The direct connection runs the lambda in the thread that emits. An automatic one would be
    // queued over to this object's thread and would report the GUI thread even for a signal sent
    // from the wrong one.
    connect(
        &manager, &CameraManager::stateChanged, this,
        [&notifyingThreads] { notifyingThreads.append(QThread::currentThread()); }, Qt::DirectConnection);

    QVERIFY(f.authorization.answerFromThread(CameraPermissionState::authorized));
    // Nothing may have been applied when the answering thread is done, because this thread has not
    // processed events since. A change seen here would have been made outside the GUI thread's
    // event loop.
    QCOMPARE(notifyingThreads.count(), 0);
    QCOMPARE(manager.state(), CameraSessionState(Kind::requestingPermission));

    // The macro keeps processing events until the state matches or time runs out. Waiting for
    // "starting" is dependable because the configuration sits in the manual queue, which does not
    // move on before settle().
    QTRY_COMPARE(manager.state(), CameraSessionState(Kind::starting));
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QVERIFY(!notifyingThreads.isEmpty());
    for (QThread *thread : std::as_const(notifyingThreads))
        QCOMPARE(thread, guiThread);
}

// The answer comes when the manager that asked is gone. It must neither reach the destroyed object
// nor cause a listing, so the log is emptied after the destruction and has to stay empty.
void TestCameraManager::answerAfterDestructionIsDropped()
{
    Fixture &f = *m_fixture;
    f.authorization.setState(CameraPermissionState::notDetermined);
    f.create({usbA}).requestPermissionAndStart();
    f.destroyManager();
    f.platform.takeLog();

    QVERIFY(f.authorization.answerFromThread(CameraPermissionState::authorized));
    QCoreApplication::processEvents();

    QCOMPARE(f.platform.log(), QStringList());
}

void TestCameraManager::refreshKeepsActiveStart_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<CameraSessionState>("afterRefresh");

    // A session still waiting for its configuration does not run yet; its hand-back will say so.
    QTest::newRow("while starting") << false << CameraSessionState(Kind::idle);
    QTest::newRow("while running") << true << CameraSessionState(Kind::running);
}

// A refresh passes through discoveringDevices and must then find its way back to what the session
// is really doing. It must not disturb the start either: in the first row the queued configuration
// still completes and its result turns idle into running.
void TestCameraManager::refreshKeepsActiveStart()
{
    QFETCH(const bool, configured);
    QFETCH(const CameraSessionState, afterRefresh);
    Fixture &f = *m_fixture;
    CameraManager &manager = f.create({usbA});
    manager.start();
    if (configured)
        f.settle();

    QList<CameraSessionState> states;
    // Records the state at each signal, so the passing discoveringDevices is seen too; a look at
    // the state after the call would show only the final one.
    connect(&manager, &CameraManager::stateChanged, this, [&] { states.append(manager.state()); });
    manager.refreshDevices();

    QCOMPARE(states, (QList<CameraSessionState>{Kind::discoveringDevices, afterRefresh}));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(manager.activeDeviceID(), OptionalID(usbA.id));
}

// Four waiting states times two lists give eight rows. An empty list wins over each of them, while
// with cameras left only the failure is cleared: a permission that is still refused goes on being
// the reason for the missing picture.
void TestCameraManager::refreshReplacesWaitingState_data()
{
    QTest::addColumn<CameraSessionState>("waiting");
    QTest::addColumn<bool>("camerasLeft");
    QTest::addColumn<CameraSessionState>("expected");

    const QList<CameraSessionState> waitingStates{Kind::requestingPermission, Kind::permissionDenied,
                                                  Kind::permissionRestricted, failed()};
    for (const CameraSessionState &waiting : waitingStates) {
        const QByteArray name = stateName(waiting).toUtf8();
        // The panel keeps explaining why there is no picture for as long as that stays true.
        const CameraSessionState withCameras =
            waiting.kind() == Kind::failed ? CameraSessionState(Kind::idle) : waiting;
        // The name is passed as an argument and not as the format, so a percent sign in a failure
        // message could not be misread as a placeholder.
        QTest::addRow("%s, cameras", name.constData()) << waiting << true << withCameras;
        QTest::addRow("%s, no camera", name.constData()) << waiting << false << CameraSessionState(Kind::noDevice);
    }
}

void TestCameraManager::refreshReplacesWaitingState()
{
    QFETCH(const CameraSessionState, waiting);
    QFETCH(const bool, camerasLeft);
    QFETCH(const CameraSessionState, expected);
    Fixture &f = *m_fixture;
    // Each row reaches its waiting state by the road that leads there in use: the permission
    // states through the authorization, the failure through a camera that cannot be opened.
    switch (waiting.kind()) {
    case Kind::requestingPermission:
        f.authorization.setState(CameraPermissionState::notDetermined);
        break;
    case Kind::permissionDenied:
        f.authorization.setState(CameraPermissionState::denied);
        break;
    case Kind::permissionRestricted:
        f.authorization.setState(CameraPermissionState::restricted);
        break;
    default:
        f.platform.failCreateInput(usbA.id, QStringLiteral("No such device"));
        // Expecting the message also checks it. Qt Test fails a test in which an announced message
        // does not appear.
        QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: No such device");
        break;
    }
    CameraManager &manager = f.create({usbA});
    manager.start();
    f.settle();
    QCOMPARE(manager.state(), waiting);

    // The camera goes without a notice, so the refresh below is the one thing that can find out.
    if (!camerasLeft)
        f.platform.setDevices({});
    manager.refreshDevices();

    QCOMPARE(manager.state(), expected);
}

// A stop does not cancel the configuration queued before it; it queues a teardown behind it.
// Stepping the queue by hand shows the order: the camera opens, is reported as running, and is
// then let go by the second task.
void TestCameraManager::stopWhileConfigurationPending()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.create({usbA});
    manager.start();
    manager.stop();
    QCOMPARE(manager.state(), CameraSessionState(Kind::stopping));
    // One task is the configuration from the start, the other the teardown from the stop.
    QCOMPARE(f.queue->pendingCount(), 2);

    // Results wait for the GUI thread's next turn; the task itself changes no published value.
    QVERIFY(f.queue->runNext());
    QCOMPARE(manager.state(), CameraSessionState(Kind::stopping));
    QCoreApplication::processEvents();
    // The result of the first task is published even though a stop has already been asked for. A
    // maintainer should expect this short return from stopping to running when both calls follow
    // closely.
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(manager.activeDeviceID(), OptionalID(usbA.id));
    f.platform.takeLog();

    QVERIFY(f.queue->runNext());
    QCoreApplication::processEvents();
    QCOMPARE(manager.state(), CameraSessionState(Kind::idle));
    QCOMPARE(manager.activeDeviceID(), OptionalID());
    // The session is stopped before its inputs are changed, and the input is removed inside a
    // begin and commit pair.
    QCOMPARE(f.platform.takeLog(), (QStringList{QStringLiteral("stop"), QStringLiteral("begin"),
                                                QStringLiteral("removeInput A"), QStringLiteral("commit")}));
    QVERIFY(!f.platform.isRunning());
    QCOMPARE(f.platform.attachedInputCount(), 0);
    QCOMPARE(f.platform.openInputCount(), 0);
}

// The last start or stop in a row decides the outcome, however many went before. Repeated calls
// are included because a doubled start or stop must not need a matching number of the other to
// undo it.
void TestCameraManager::rapidStartStopSequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("expectRunning");

    const auto steps = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    QTest::newRow("start stop") << steps("start stop") << false;
    QTest::newRow("start stop start") << steps("start stop start") << true;
    QTest::newRow("start stop start stop") << steps("start stop start stop") << false;
    QTest::newRow("start settle stop start") << steps("start settle stop start") << true;
    QTest::newRow("start start stop stop start") << steps("start start stop stop start") << true;
    QTest::newRow("stop start settle stop") << steps("stop start settle stop") << false;
    QTest::newRow("start switch stop start") << steps("start switch stop start") << true;
}

// Plays the words of a row as calls without running the queue, except at "settle", so that
// configurations and teardowns pile up. Any word other than start, stop and switch settles, so a
// misspelt step would not be reported.
void TestCameraManager::rapidStartStopSequences()
{
    QFETCH(const QStringList, steps);
    QFETCH(const bool, expectRunning);
    Fixture &f = *m_fixture;
    CameraManager &manager = f.create({usbA, builtInB});

    for (const QString &step : steps) {
        if (step == QLatin1String("start"))
            manager.start();
        else if (step == QLatin1String("stop"))
            manager.stop();
        else if (step == QLatin1String("switch"))
            manager.switchCamera(usbA.id);
        else
            f.settle();
    }
    f.settle();

    QCOMPARE(manager.state(), expectRunning ? CameraSessionState(Kind::running) : CameraSessionState(Kind::idle));
    QCOMPARE(f.platform.isRunning(), expectRunning);
    // At most one input may be left whatever piled up: a second would mean a configuration had not
    // removed the one before it, and one after a final stop would keep the camera busy.
    QCOMPARE(f.platform.attachedInputCount(), expectRunning ? 1 : 0);
    QCOMPARE(f.platform.openInputCount(), expectRunning ? 1 : 0);
    // While running, the published id must name the camera really attached, whichever one the
    // sequence ended on.
    QCOMPARE(manager.activeDeviceID(), expectRunning ? f.platform.attachedDeviceID() : OptionalID());
}

// A is the camera in use and gets unplugged. From A, C, B the choice falls on B by its flag, from
// A, C it falls on C because that is the first one left.
void TestCameraManager::unplugCameraInUse_data()
{
    QTest::addColumn<QList<CameraDevice>>("devices");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first built-in camera") << QList<CameraDevice>{usbA, usbC, builtInB} << builtInB.id;
    QTest::newRow("first camera without a built-in one") << QList<CameraDevice>{usbA, usbC} << usbC.id;
}

// Losing the camera in use moves the preview to a replacement, stores it as the remembered camera
// and tells the panel once which camera went.
void TestCameraManager::unplugCameraInUse()
{
    QFETCH(const QList<CameraDevice>, devices);
    QFETCH(const QString, expected);
    Fixture &f = *m_fixture;
    CameraManager &manager = f.createRunning(devices, usbA.id);
    QCOMPARE(manager.activeDeviceID(), OptionalID(usbA.id));
    QSignalSpy disconnected(&manager, &CameraManager::activeDeviceDisconnected);

    f.platform.removeDevice(usbA.id);
    // The notice is only posted at this point, so the published list still holds A until the
    // events are processed.
    QCOMPARE(manager.devices(), devices);
    QCoreApplication::processEvents();

    QCOMPARE(manager.state(), CameraSessionState(Kind::switchingDevice));
    QVERIFY(!manager.devices().contains(usbA));
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(manager.activeDeviceID(), OptionalID(expected));
    QCOMPARE(f.settings.selectedCameraID(), OptionalID(expected));
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(expected));
    QCOMPARE(f.platform.attachedInputCount(), 1);
    QVERIFY(f.platform.log().contains(QStringLiteral("removeInput A")));
    // The signal carries the name of the lost camera and not its id, since the camera is no longer
    // in the list where a name could be looked up.
    QCOMPARE(disconnected.size(), 1);
    QCOMPARE(disconnected.first().first().toString(), usbA.name);

    // Choosing another camera by hand is no loss.
    for (const CameraDevice &device : devices) {
        if (device.id != usbA.id && device.id != expected) {
            manager.switchCamera(device.id);
            f.settle();
            QCOMPARE(manager.activeDeviceID(), OptionalID(device.id));
        }
    }
    QCOMPARE(disconnected.size(), 1);
}

// The session still has to let go of a camera that no longer exists, even though there is none to
// replace it.
void TestCameraManager::unplugLastCamera()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.createRunning({usbA}, usbA.id);
    QList<CameraSessionState> states;
    connect(&manager, &CameraManager::stateChanged, this, [&] { states.append(manager.state()); });

    f.platform.removeDevice(usbA.id);
    f.settle();

    // The first two states come from the refresh that finds the list empty. The camera in use
    // being gone then queues a switch, and the last state is the result of that task, which found
    // nothing to open.
    QCOMPARE(states, (QList<CameraSessionState>{Kind::discoveringDevices, Kind::noDevice, Kind::switchingDevice,
                                                Kind::noDevice}));
    QCOMPARE(manager.devices(), QList<CameraDevice>());

    // The camera comes back: no preview is wanted any more, so nothing restarts on its own, and the
    // next start is a whole start.
    f.platform.addDevice(usbA);
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::idle));
    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(f.platform.attachedInputCount(), 1);
}

// A new camera may only lengthen the list. B would be preferred in a fresh choice, which makes it
// the right one to plug in: a manager that chose again at each notice would switch to it.
void TestCameraManager::plugInWhileRunningKeepsCamera()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.createRunning({usbA}, usbA.id);
    QList<CameraSessionState> states;
    connect(&manager, &CameraManager::stateChanged, this, [&] { states.append(manager.state()); });

    f.platform.addDevice(builtInB);
    QCoreApplication::processEvents();

    QCOMPARE(states, (QList<CameraSessionState>{Kind::discoveringDevices, Kind::running}));
    QCOMPARE(manager.devices(), (QList<CameraDevice>{usbA, builtInB}));
    QCOMPARE(manager.activeDeviceID(), OptionalID(usbA.id));
    // No pending task means that the refresh settled the matter on the GUI thread and the running
    // session was not touched.
    QCOMPARE(f.queue->pendingCount(), 0);
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(usbA.id));
}

void TestCameraManager::unplugWithoutPreviewWanted_data()
{
    QTest::addColumn<QString>("situation");

    QTest::newRow("camera picked while no preview is wanted") << QStringLiteral("picked");
    // The loss of a camera that is not in use may still be reported twice, in either order.
    QTest::newRow("after a failed switch, notice first") << QStringLiteral("notice first");
    QTest::newRow("after a failed switch, error first") << QStringLiteral("error first");
}

// A camera is unplugged while no session runs, so there is nothing to take down or to replace.
// Each row expects a single refresh and no queued work, even when an error and a notice report the
// same loss.
void TestCameraManager::unplugWithoutPreviewWanted()
{
    QFETCH(const QString, situation);
    Fixture &f = *m_fixture;
    CameraManager *manager = nullptr;
    if (situation == QLatin1String("picked")) {
        // Picking without a start makes A the active camera although it was not opened.
        manager = &f.create({usbA, builtInB});
        manager->switchCamera(usbA.id);
    } else {
        manager = &f.createRunning({usbA, builtInB, usbC}, usbA.id);
        f.platform.failCreateInput(usbC.id, QStringLiteral("Device is busy"));
        QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: Device is busy");
        // The failed switch to C also stopped A, which was running until then. The loss of A that
        // follows is therefore the loss of a camera no longer in use.
        manager->switchCamera(usbC.id);
        f.settle();
        QCOMPARE(manager->state(), failed());
        QVERIFY(!f.platform.isRunning());
    }
    f.platform.takeLog();

    if (situation == QLatin1String("error first")) {
        f.platform.emitRuntimeError(usbA.id, QStringLiteral("Device was unplugged"));
        QCoreApplication::processEvents();
    }
    f.platform.removeDevice(usbA.id);
    QCoreApplication::processEvents();
    if (situation == QLatin1String("notice first")) {
        f.platform.emitRuntimeError(usbA.id, QStringLiteral("Device was unplugged"));
        QCoreApplication::processEvents();
    }

    QCOMPARE(manager->state(), CameraSessionState(Kind::idle));
    // A picked camera stays named after it is unplugged, as only a preview would make the manager
    // choose another. After the failed switch no camera was named to begin with.
    QCOMPARE(manager->activeDeviceID(), situation == QLatin1String("picked") ? OptionalID(usbA.id) : OptionalID());
    QVERIFY(!manager->devices().contains(usbA));
    QCOMPARE(f.queue->pendingCount(), 0);
    // One discover for the notice is all: the runtime error adds neither a second listing nor any
    // session call, whichever of the two arrives first.
    QCOMPARE(f.platform.log(), QStringList{QStringLiteral("discover")});
}

// With reopening turned off the stored choice is not consulted. The user picks C, but the choice
// made afresh is B by its flag, so that is the camera expected to run.
void TestCameraManager::switchCameraWhileRunning_data()
{
    QTest::addColumn<bool>("reopenLastSelectedCamera");
    QTest::addColumn<QString>("expected");

    QTest::newRow("reopening the chosen camera") << true << usbC.id;
    QTest::newRow("not reopening: the selector's camera") << false << builtInB.id;
}

// The pick is stored at once, and the camera that really runs is stored again when the
// configuration reports back. With reopening off the setting therefore goes from A to C and then
// to B.
void TestCameraManager::switchCameraWhileRunning()
{
    QFETCH(const bool, reopenLastSelectedCamera);
    QFETCH(const QString, expected);
    Fixture &f = *m_fixture;
    f.settings.setReopenLastSelectedCamera(reopenLastSelectedCamera);
    CameraManager &manager = f.createRunning({usbA, builtInB, usbC}, usbA.id);

    manager.switchCamera(usbC.id);
    QCOMPARE(manager.state(), CameraSessionState(Kind::switchingDevice));
    QCOMPARE(f.settings.selectedCameraID(), OptionalID(usbC.id));
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(manager.activeDeviceID(), OptionalID(expected));
    QCOMPARE(f.settings.selectedCameraID(), OptionalID(expected));
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(expected));
    QCOMPARE(f.platform.attachedInputCount(), 1);
    QVERIFY(f.platform.log().contains(QStringLiteral("createInput ") + expected));
}

void TestCameraManager::switchCameraWhileNotWanted_data()
{
    QTest::addColumn<bool>("reopenLastSelectedCamera");
    QTest::addColumn<QString>("expected");

    QTest::newRow("reopening the chosen camera") << true << usbC.id;
    QTest::newRow("not reopening: the selector's camera") << false << builtInB.id;
}

// With no preview wanted a pick is only noted: it becomes the active and stored camera, but
// nothing is queued and the platform is not asked. The next start makes the real choice, so with
// reopening off the active camera changes from C to B.
void TestCameraManager::switchCameraWhileNotWanted()
{
    QFETCH(const bool, reopenLastSelectedCamera);
    QFETCH(const QString, expected);
    Fixture &f = *m_fixture;
    f.settings.setReopenLastSelectedCamera(reopenLastSelectedCamera);
    CameraManager &manager = f.create({usbA, builtInB, usbC});
    f.platform.takeLog();

    manager.switchCamera(usbC.id);

    QCOMPARE(manager.state(), CameraSessionState(Kind::idle));
    QCOMPARE(manager.activeDeviceID(), OptionalID(usbC.id));
    QCOMPARE(f.settings.selectedCameraID(), OptionalID(usbC.id));
    QCOMPARE(f.queue->pendingCount(), 0);
    QCOMPARE(f.platform.log(), QStringList());

    manager.start();
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(expected));
    QCOMPARE(manager.activeDeviceID(), OptionalID(expected));
}

// Each row expects one question and one setting. For efficient quality on a camera without low,
// low is asked for and refused, and medium is set; a refused high ends at medium in the same way.
void TestCameraManager::presetFollowsQuality_data()
{
    QTest::addColumn<PreviewQuality>("quality");
    QTest::addColumn<QList<CameraPreset>>("supported");
    QTest::addColumn<QStringList>("expectedCalls");

    const QList<CameraPreset> all{CameraPreset::low, CameraPreset::medium, CameraPreset::high};
    // Builds the expected pair of log lines; the two names differ exactly when the wished preset
    // is refused.
    const auto calls = [](const char *asked, const char *set) {
        return QStringList{QStringLiteral("canSetPreset ") + QString::fromLatin1(asked),
                           QStringLiteral("setPreset ") + QString::fromLatin1(set)};
    };
    QTest::newRow("efficient") << PreviewQuality::efficient << all << calls("low", "low");
    QTest::newRow("efficient without low")
        << PreviewQuality::efficient << QList<CameraPreset>{CameraPreset::medium, CameraPreset::high}
        << calls("low", "medium");
    QTest::newRow("balanced") << PreviewQuality::balanced << all << calls("medium", "medium");
    // Medium is what is set when the camera refuses, without asking the camera about it again.
    QTest::newRow("balanced on a camera without medium")
        << PreviewQuality::balanced << QList<CameraPreset>{CameraPreset::low} << calls("medium", "medium");
    QTest::newRow("high") << PreviewQuality::high << all << calls("high", "high");
    QTest::newRow("high without high") << PreviewQuality::high
                                       << QList<CameraPreset>{CameraPreset::low, CameraPreset::medium}
                                       << calls("high", "medium");
}

void TestCameraManager::presetFollowsQuality()
{
    QFETCH(const PreviewQuality, quality);
    QFETCH(const QList<CameraPreset>, supported);
    QFETCH(const QStringList, expectedCalls);
    Fixture &f = *m_fixture;
    // Quality and supported presets are set before the start, since they are read while the
    // session is being configured.
    f.settings.setPreferredQuality(quality);
    f.platform.setSupportedPresets(usbA.id, supported);
    CameraManager &manager = f.create({usbA});

    manager.start();
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(presetCalls(f.platform.log()), expectedCalls);
}

void TestCameraManager::vanishedCameraFallsBackToDefault_data()
{
    QTest::addColumn<QString>("defaultDevice");
    QTest::addColumn<CameraSessionState>("expected");

    QTest::newRow("default camera") << builtInB.id << CameraSessionState(Kind::running);
    // The queue found no camera to fall back to, but one is listed: the preview on screen is
    // offered it, as it would be a camera plugged in, rather than told there is none.
    QTest::newRow("no default camera") << QString() << CameraSessionState(Kind::idle);
}

// The camera is chosen when start() is called but opened later in the queue. The task has to look
// at the list again and fall back to the platform's default device when the chosen one has gone in
// between.
void TestCameraManager::vanishedCameraFallsBackToDefault()
{
    QFETCH(const QString, defaultDevice);
    QFETCH(const CameraSessionState, expected);
    Fixture &f = *m_fixture;
    f.settings.setSelectedCameraID(usbA.id);
    CameraManager &manager = f.create({usbA, builtInB});
    manager.start();
    QCOMPARE(f.queue->pendingCount(), 1);

    // Gone between the choice and the configuration, before any notice could say so.
    f.platform.setDevices({builtInB});
    // The row without an id stands for a platform that has no default device, even though B is
    // still listed.
    f.platform.setDefaultDevice(defaultDevice.isEmpty() ? std::nullopt : std::optional<CameraDevice>(builtInB));
    f.platform.takeLog();
    f.settle();

    QCOMPARE(manager.state(), expected);
    QCOMPARE(f.platform.attachedDeviceID(), optionalID(defaultDevice));
    QCOMPARE(manager.activeDeviceID(), optionalID(defaultDevice));
    // The lost camera must not even be tried; the second listing is what saves the attempt.
    QVERIFY(!f.platform.log().contains(QStringLiteral("createInput A")));
    // A start that found nothing leaves nothing wanted: the next one is a whole start.
    if (expected.kind() != Kind::running) {
        manager.start();
        QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
    }
}

// In the first row there is no session to stop and no input to remove, so the teardown is an empty
// begin and commit. In the second the running camera B is stopped and removed after C could not be
// created.
void TestCameraManager::createInputFailure_data()
{
    QTest::addColumn<bool>("whileRunning");
    QTest::addColumn<QStringList>("expectedCalls");

    // A start refreshes the list first; a switch goes straight to the queue.
    // Either way, what ran before is stopped: no camera runs behind the error view.
    QTest::newRow("first start") << false
                                 << QStringList{QStringLiteral("discover"), QStringLiteral("discover"),
                                                QStringLiteral("createInput C"), QStringLiteral("begin"),
                                                QStringLiteral("commit")};
    QTest::newRow("switching from a running camera")
        << true << QStringList{QStringLiteral("discover"), QStringLiteral("createInput C"), QStringLiteral("stop"),
                               QStringLiteral("begin"),    QStringLiteral("removeInput B"), QStringLiteral("commit")};
}

// Opening the new camera is tried before the old one is given up, yet the old one is not kept when
// that fails. State, active id and session all have to agree that there is no picture.
void TestCameraManager::createInputFailure()
{
    QFETCH(const bool, whileRunning);
    QFETCH(const QStringList, expectedCalls);
    Fixture &f = *m_fixture;
    f.platform.failCreateInput(usbC.id, QStringLiteral("Device is busy"));
    CameraManager &manager = whileRunning ? f.createRunning({builtInB, usbC}, builtInB.id) : f.create({usbC});
    f.platform.takeLog();

    QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: Device is busy");
    if (whileRunning)
        manager.switchCamera(usbC.id);
    else
        manager.start();
    f.settle();

    QCOMPARE(manager.state(), failed());
    QCOMPARE(manager.activeDeviceID(), OptionalID());
    QCOMPARE(f.platform.log(), expectedCalls);
    QVERIFY(!f.platform.isRunning());
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID());
    QCOMPARE(f.platform.openInputCount(), 0);

    // The failure ended the wish for a preview, so a retry is a whole start.
    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
    // The injected failure is still in place, so the retry fails in the same way. Expecting the
    // message once more proves that the retry really got as far as opening the camera.
    QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: Device is busy");
    f.settle();
}

// The session refuses C after C has been created and B has been taken out. This is the failure
// that strikes in the middle of a transaction, so it must leave no input behind and must still
// close what begin opened.
void TestCameraManager::addInputFailureLeavesInputToRemoveAgain()
{
    Fixture &f = *m_fixture;
    f.platform.failAddInput(usbC.id);
    CameraManager &manager = f.createRunning({builtInB, usbC}, builtInB.id);

    QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: cannotAddInput");
    manager.switchCamera(usbC.id);
    f.settle();

    QCOMPARE(manager.state(), failed());
    QCOMPARE(manager.activeDeviceID(), OptionalID());
    QCOMPARE(f.platform.attachedInputCount(), 0);
    QVERIFY(!f.platform.isRunning());
    // Input B is removed twice: once to make room for C, and once more by the teardown in its own
    // begin and commit. Removing an input that is already out must therefore be harmless. The
    // first commit shows that the transaction is closed in spite of the failure.
    QCOMPARE(f.platform.takeLog(),
             (QStringList{QStringLiteral("discover"), QStringLiteral("createInput C"), QStringLiteral("begin"),
                          QStringLiteral("canSetPreset medium"), QStringLiteral("setPreset medium"),
                          QStringLiteral("removeInput B"), QStringLiteral("commit"), QStringLiteral("begin"),
                          QStringLiteral("removeInput B"), QStringLiteral("commit")}));

    f.platform.clearFailures();
    // The pick stored C before the switch failed and the failure did not take it back, so this
    // start goes for C again and not for B.
    manager.start();
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(usbC.id));
    QCOMPARE(f.platform.attachedInputCount(), 1);
    QCOMPARE(f.platform.openInputCount(), 1);
}

// Everything up to the commit succeeds and only the start itself fails, so the input is already
// attached when the error arises.
void TestCameraManager::startRunningFailure()
{
    Fixture &f = *m_fixture;
    f.platform.failStartRunning(usbA.id, QStringLiteral("Device or resource busy"));
    CameraManager &manager = f.create({usbA});

    QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: Device or resource busy");
    manager.start();
    f.settle();

    QCOMPARE(manager.state(), failed());
    QCOMPARE(manager.activeDeviceID(), OptionalID());
    // A camera is remembered by the queue's result only when it really ran. Here none was stored
    // before, and the failed attempt must not store one.
    QCOMPARE(f.settings.selectedCameraID(), OptionalID());
    QVERIFY(!f.platform.isRunning());

    // Once the other application lets go, a retry gets the camera, with one input attached.
    f.platform.clearFailures();
    f.platform.takeLog();
    manager.start();
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QVERIFY(f.platform.isRunning());
    // A count of two would mean that the failed attempt had left its input in the session and the
    // retry had added another.
    QCOMPARE(f.platform.attachedInputCount(), 1);
    QCOMPARE(f.platform.openInputCount(), 1);
}

// A broken stream gets one restart and not an endless number. That the first restart succeeded
// does not renew the allowance: the second break, coming straight from running, ends in failure.
void TestCameraManager::runtimeErrorOfListedCameraTearsDown()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.createRunning({usbA, builtInB}, usbA.id);

    // A stream that breaks while its camera stays listed is started once more, on a new input.
    QTest::ignoreMessage(QtCriticalMsg, "Camera stopped: Internal data stream error.");
    f.platform.emitRuntimeError(usbA.id, QStringLiteral("Internal data stream error."));
    QCoreApplication::processEvents();
    QCOMPARE(manager.state(), CameraSessionState(Kind::switchingDevice));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(usbA.id));
    QVERIFY(f.platform.isRunning());

    // Breaking again is a failure, and the camera is let go.
    QTest::ignoreMessage(QtCriticalMsg, "Camera stopped: Internal data stream error.");
    f.platform.emitRuntimeError(usbA.id, QStringLiteral("Internal data stream error."));
    QCoreApplication::processEvents();

    QCOMPARE(manager.state(), failed());
    // The failure is published before the camera is let go. The teardown is still queued here, and
    // its result must not replace the failed state when it comes back.
    QCOMPARE(f.queue->pendingCount(), 1);
    f.settle();

    QCOMPARE(manager.state(), failed());
    QCOMPARE(manager.activeDeviceID(), OptionalID());
    QVERIFY(!f.platform.isRunning());
    QCOMPARE(f.platform.attachedInputCount(), 0);
    QCOMPARE(f.platform.openInputCount(), 0);
    QVERIFY(f.platform.log().contains(QStringLiteral("removeInput A")));

    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
}

// The loss of a camera can be reported by the stream's error, by the notice or by both, in either
// order. Each row has to end with the same switch to B and a single message to the panel.
void TestCameraManager::runtimeErrorOfVanishedCameraSwitches_data()
{
    QTest::addColumn<bool>("noticeFirst");
    QTest::addColumn<bool>("noticeAfter");

    QTest::newRow("error before the disconnect notice") << false << false;
    QTest::newRow("error after the disconnect notice") << true << false;
    QTest::newRow("error, then a late disconnect notice") << false << true;
}

// Whichever report comes first starts the switch and the other one finds it under way. The state
// is checked before the queue runs, to show that the second report neither restarts nor fails the
// switch.
void TestCameraManager::runtimeErrorOfVanishedCameraSwitches()
{
    QFETCH(const bool, noticeFirst);
    QFETCH(const bool, noticeAfter);
    Fixture &f = *m_fixture;
    CameraManager &manager = f.createRunning({usbA, builtInB}, usbA.id);
    QSignalSpy disconnected(&manager, &CameraManager::activeDeviceDisconnected);

    // Only the error that arrives first is news; after the notice the switch is already under way.
    if (noticeFirst) {
        f.platform.removeDevice(usbA.id);
        QCoreApplication::processEvents();
    } else {
        // Only in this branch is the error the first report and therefore logged. The list is
        // changed without a notice, so the manager learns of the loss from the error and finds A
        // missing when it looks.
        QTest::ignoreMessage(QtCriticalMsg, "Camera stopped: Device was unplugged");
        f.platform.setDevices({builtInB});
    }
    f.platform.emitRuntimeError(usbA.id, QStringLiteral("Device was unplugged"), CameraFailureCause::disconnected);
    QCoreApplication::processEvents();
    if (noticeAfter) {
        f.platform.removeDevice(usbA.id);
        QCoreApplication::processEvents();
    }
    QCOMPARE(manager.state(), CameraSessionState(Kind::switchingDevice));
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(manager.activeDeviceID(), OptionalID(builtInB.id));
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(builtInB.id));
    QCOMPARE(f.platform.attachedInputCount(), 1);
    QVERIFY(f.platform.isRunning());
    // However the loss was seen, the panel is told once which camera went.
    QCOMPARE(disconnected.size(), 1);
    QCOMPARE(disconnected.first().first().toString(), usbA.name);
}

// Each row is an error that says nothing about the session now wanted: it names another camera, or
// it arrives while the manager is starting, switching or stopping.
void TestCameraManager::runtimeErrorIgnored_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<CameraSessionState>("settled");

    QTest::newRow("another camera than the one in use") << QStringLiteral("stale") << CameraSessionState(Kind::running);
    QTest::newRow("while switching away from it") << QStringLiteral("switching") << CameraSessionState(Kind::running);
    QTest::newRow("while starting it") << QStringLiteral("starting") << CameraSessionState(Kind::running);
    QTest::newRow("after a stop") << QStringLiteral("stopped") << CameraSessionState(Kind::idle);
}

void TestCameraManager::runtimeErrorIgnored()
{
    QFETCH(const QString, situation);
    QFETCH(const CameraSessionState, settled);
    Fixture &f = *m_fixture;
    QString erroredCamera = builtInB.id;
    CameraManager *manager = nullptr;
    if (situation == QLatin1String("starting")) {
        manager = &f.create({usbA, builtInB});
        // Picking B first makes it the active camera before the start, so the error does name the
        // camera in use. It must be ignored because the session is still starting, not because the
        // ids differ.
        manager->switchCamera(builtInB.id);
        manager->start();
    } else {
        manager = &f.createRunning({usbA, builtInB}, builtInB.id);
        if (situation == QLatin1String("stale"))
            erroredCamera = usbA.id;
        else if (situation == QLatin1String("switching"))
            manager->switchCamera(usbA.id);
        else
            manager->stop();
    }
    // State and number of tasks are noted before the error, because they differ from row to row:
    // stale has nothing pending, the others have a task waiting.
    const CameraSessionState before = manager->state();
    const int pendingBefore = f.queue->pendingCount();
    QSignalSpy stateChanges(manager, &CameraManager::stateChanged);

    f.platform.emitRuntimeError(erroredCamera, QStringLiteral("Internal data stream error."));
    QCoreApplication::processEvents();

    QCOMPARE(stateChanges.count(), 0);
    QCOMPARE(manager->state(), before);
    QCOMPARE(f.queue->pendingCount(), pendingBefore);
    f.settle();
    QCOMPARE(manager->state(), settled);
}

// The published state alone cannot decide whether an error matters. The refresh has set it back to
// running and A is still the active camera, so the manager also has to take into account that a
// configuration is queued.
void TestCameraManager::runtimeErrorOvertakenByQueuedConfiguration()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.createRunning({usbA, builtInB}, usbA.id);
    // A switch is queued, and a refresh reports the old camera as still running meanwhile.
    manager.switchCamera(builtInB.id);
    manager.refreshDevices();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));

    // The old camera's loss says nothing about the session the queued switch is making: the
    // switch replaces its input and its own result settles the state.
    f.platform.emitRuntimeError(usbA.id, QStringLiteral("Internal data stream error."));
    QCoreApplication::processEvents();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    // Still the one switch: the error may add neither a restart nor a teardown, either of which
    // would follow the switch and disturb camera B.
    QCOMPARE(f.queue->pendingCount(), 1);
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(manager.activeDeviceID(), OptionalID(builtInB.id));
    QVERIFY(f.platform.isRunning());
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(builtInB.id));
    QCOMPARE(f.platform.attachedInputCount(), 1);
}

namespace {

/// Keeps the camera log quiet while the test lives, for sequences whose failures are too many to
/// list one by one; every other message still reaches the test.
struct QuietCameraLog {
    // Filter rules hold for the whole process, so this silences one category at one level until
    // the object goes. The destructor clears the rules instead of restoring earlier ones, so two
    // of these must not be nested.
    QuietCameraLog() { QLoggingCategory::setFilterRules(QStringLiteral("app.quorvel.Quorvel.Camera.critical=false")); }
    ~QuietCameraLog() { QLoggingCategory::setFilterRules(QString()); }
};

// Shows which cameras the manager tried to open, including the attempts that failed, since the log
// notes the call and not its success.
QStringList createdInputs(const QStringList &log)
{
    QStringList created;
    for (const QString &call : log) {
        if (call.startsWith(QStringLiteral("createInput ")))
            created.append(call);
    }
    return created;
}

} // namespace

// Two permissions times five roads give ten rows. The roads are the ways in which a preview on
// screen could come to open a camera without a fresh look at the permission.
void TestCameraManager::nothingOpensWhileForbidden_data()
{
    QTest::addColumn<CameraPermissionState>("permission");
    QTest::addColumn<QString>("road");

    const QList<std::pair<const char *, CameraPermissionState>> permissions{
        {"denied", CameraPermissionState::denied}, {"restricted", CameraPermissionState::restricted}};
    const QStringList roads{QStringLiteral("camera menu"), QStringLiteral("camera plugged in"),
                            QStringLiteral("refresh"), QStringLiteral("start again"),
                            QStringLiteral("camera menu, then plugged in")};
    for (const auto &[name, permission] : permissions) {
        for (const QString &road : roads)
            QTest::addRow("%s, %s", name, qPrintable(road)) << permission << road;
    }
}

// The road's name selects the steps. "camera menu, then plugged in" matches both the beginning and
// the end that are tested, so it switches and then plugs in; "camera plugged in" matches only the
// end.
void TestCameraManager::nothingOpensWhileForbidden()
{
    QFETCH(const CameraPermissionState, permission);
    QFETCH(const QString, road);
    Fixture &f = *m_fixture;
    f.authorization.setState(permission);
    const CameraSessionState explained(permission == CameraPermissionState::denied ? Kind::permissionDenied
                                                                                   : Kind::permissionRestricted);
    // Despite its name the helper does not get a camera running here: its start stops at the
    // refused permission, and the preview stays on screen with the explanation.
    CameraManager &manager = f.createOnScreen({usbA, builtInB}, builtInB.id);
    QCOMPARE(manager.state(), explained);

    if (road.startsWith(QLatin1String("camera menu")))
        manager.switchCamera(usbA.id);
    if (road.endsWith(QLatin1String("plugged in")))
        f.platform.addDevice(usbC);
    if (road == QLatin1String("refresh"))
        manager.refreshDevices();
    if (road == QLatin1String("start again"))
        manager.start();
    f.settle();

    QCOMPARE(manager.state(), explained);
    // Looks for attempts and not only for open inputs, as a camera opened and closed again within
    // the sequence would leave the counts at zero.
    QCOMPARE(createdInputs(f.platform.log()), QStringList());
    QCOMPARE(f.platform.openInputCount(), 0);
    QVERIFY(!f.platform.isRunning());
    QCOMPARE(manager.activeDeviceID(), OptionalID());
    // The camera picked is remembered for when the camera may be used.
    if (road.startsWith(QLatin1String("camera menu")))
        QCOMPARE(f.settings.selectedCameraID(), OptionalID(usbA.id));
}

// Differs from startWithoutPermissionWaits by the refresh in between. There a start right after
// the permission changes is swallowed; here the refresh leaves the waiting state and gives up the
// wish with it, so the start counts.
void TestCameraManager::permissionGrantedLaterStartsWhole()
{
    Fixture &f = *m_fixture;
    f.authorization.setState(CameraPermissionState::restricted);
    CameraManager &manager = f.create({usbA});
    manager.start();
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::permissionRestricted));

    // The policy is lifted; the next refresh may leave the explanation, and the start after it is a
    // whole one instead of one that finds itself wanted already and waits for ever.
    f.authorization.setState(CameraPermissionState::authorized);
    manager.refreshDevices();
    QCOMPARE(manager.state(), CameraSessionState(Kind::idle));
    manager.start();
    QCOMPARE(manager.state(), CameraSessionState(Kind::starting));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QVERIFY(f.platform.isRunning());
}

// The two failures strike at different points, one before the session is touched and one inside
// its transaction, but the way back to a picture must be the same.
void TestCameraManager::pickingAfterFailedSwitchShowsPicture_data()
{
    QTest::addColumn<QString>("failure");

    QTest::newRow("camera cannot be opened") << QStringLiteral("open");
    QTest::newRow("session refuses the camera") << QStringLiteral("add");
}

void TestCameraManager::pickingAfterFailedSwitchShowsPicture()
{
    QFETCH(const QString, failure);
    Fixture &f = *m_fixture;
    if (failure == QLatin1String("open"))
        f.platform.failCreateInput(usbC.id, QStringLiteral("Device is busy"));
    else
        f.platform.failAddInput(usbC.id);
    CameraManager &manager = f.createRunning({usbA, builtInB, usbC}, usbA.id);

    // The reason in the message differs between the rows, so only its fixed beginning is matched.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Camera start failed: ")));
    manager.switchCamera(usbC.id);
    f.settle();

    // Nothing runs behind the error view, and no camera is named over it.
    QCOMPARE(manager.state(), failed());
    QVERIFY(!f.platform.isRunning());
    QCOMPARE(f.platform.openInputCount(), 0);
    QCOMPARE(manager.activeDeviceID(), OptionalID());

    // The panel still shows; picking a working camera shows its picture.
    manager.switchCamera(usbA.id);
    QCOMPARE(manager.state(), CameraSessionState(Kind::switchingDevice));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    QCOMPARE(manager.activeDeviceID(), OptionalID(usbA.id));
    QCOMPARE(f.platform.attachedDeviceID(), OptionalID(usbA.id));
    QVERIFY(f.platform.isRunning());

    // Once the panel is put away, a pick is only remembered again.
    manager.stop();
    f.settle();
    f.platform.takeLog();
    // After the stop the same call has a different effect: B is remembered but not opened, because
    // no panel is waiting for a picture.
    manager.switchCamera(builtInB.id);
    f.settle();
    QCOMPARE(createdInputs(f.platform.log()), QStringList());
    QVERIFY(!f.platform.isRunning());
}

void TestCameraManager::replugAsBrokenCameraNeverClaimsPicture_data()
{
    QTest::addColumn<bool>("brokenStays");
    QTest::addColumn<CameraSessionState>("expected");

    // The remembered camera is listed, so it is the one asked for, and it fails again.
    QTest::newRow("broken camera stays") << true << failed();
    QTest::newRow("broken camera unplugged") << false << CameraSessionState(Kind::running);
}

// The helper's connection restarts the preview whenever a refresh ends in idle with cameras
// listed. Plugging in C thus clears the failure and causes a new start, which goes for the
// remembered A as long as it is listed and for C once it is not.
void TestCameraManager::replugAsBrokenCameraNeverClaimsPicture()
{
    QFETCH(const bool, brokenStays);
    QFETCH(const CameraSessionState, expected);
    Fixture &f = *m_fixture;
    CameraManager &manager = f.createOnScreen({usbA}, usbA.id);
    const QuietCameraLog quiet;

    // The notice and the error are both posted before any event is processed, so they reach the
    // manager one after the other within the same settle().
    f.platform.removeDevice(usbA.id);
    f.platform.emitRuntimeError(usbA.id, QStringLiteral("Device was unplugged"));
    f.settle();
    QCOMPARE(manager.state(), CameraSessionState(Kind::noDevice));

    // Back, but it cannot be opened any more.
    f.platform.failCreateInput(usbA.id, QStringLiteral("Device is busy"));
    f.platform.addDevice(usbA);
    f.settle();
    QCOMPARE(manager.state(), failed());

    if (!brokenStays)
        f.platform.removeDevice(usbA.id);
    f.platform.addDevice(usbC);
    f.settle();

    QCOMPARE(manager.state(), expected);
    // "Live" is only ever claimed while the session really runs.
    QVERIFY(!f.claimedRunningWithoutSession);
    QCOMPARE(f.platform.isRunning(), expected.kind() == Kind::running);
    QCOMPARE(manager.activeDeviceID(), brokenStays ? OptionalID() : OptionalID(usbC.id));
}

// The paces leave different things unfinished between events: nothing advances at all, a task runs
// without its result being delivered, or results and notices are delivered while tasks wait.
void TestCameraManager::plugStormEndsAsCamerasCall_data()
{
    QTest::addColumn<QString>("pace");
    QTest::addColumn<bool>("stormCameraLeft");

    for (const char *pace : {"no pause", "queue steps between", "hand-backs between"}) {
        QTest::addRow("%s, storm camera gone", pace) << QString::fromLatin1(pace) << false;
        QTest::addRow("%s, storm camera back", pace) << QString::fromLatin1(pace) << true;
    }
}

// A long run of plugging and unplugging must not leave a stale result or a half-made session
// behind. How it gets there is left open; only the end is compared, and that "running" was not
// claimed without a session.
void TestCameraManager::plugStormEndsAsCamerasCall()
{
    QFETCH(const QString, pace);
    QFETCH(const bool, stormCameraLeft);
    Fixture &f = *m_fixture;
    CameraManager &manager = f.createOnScreen({usbA}, usbA.id);
    const QuietCameraLog quiet;

    // 100 plug events; the stream's own error comes before its notice or after it, as it happens.
    for (int event = 0; event < 100; ++event) {
        if (event % 2 == 0) {
            // Read before the camera is removed and used for both positions of the error, because
            // only a camera that is streaming can report a broken stream.
            const bool streamingFromIt = f.platform.attachedDeviceID() == OptionalID(usbA.id);
            if (streamingFromIt && event % 4 == 0)
                f.platform.emitRuntimeError(usbA.id, QStringLiteral("Device was unplugged"));
            f.platform.removeDevice(usbA.id);
            if (streamingFromIt && event % 4 == 2)
                f.platform.emitRuntimeError(usbA.id, QStringLiteral("Device was unplugged"));
        } else {
            f.platform.addDevice(usbA);
        }
        if (pace == QLatin1String("queue steps between"))
            f.queue->runNext();
        else if (pace == QLatin1String("hand-backs between"))
            QCoreApplication::processEvents();
    }
    // The loop ends with A plugged in, so the row without the storm camera needs this extra
    // removal.
    if (!stormCameraLeft)
        f.platform.removeDevice(usbA.id);
    f.settle();

    // Then a working camera is plugged in.
    f.platform.addDevice(usbC);
    f.settle();

    QCOMPARE(manager.state(), CameraSessionState(Kind::running));
    // "Live" is only ever claimed while the session really runs.
    QVERIFY(!f.claimedRunningWithoutSession);
    QVERIFY(f.platform.isRunning());
    QCOMPARE(f.platform.attachedInputCount(), 1);
    QCOMPARE(f.platform.openInputCount(), 1);
    QCOMPARE(manager.activeDeviceID(), f.platform.attachedDeviceID());
    // An id that matches the session could still belong to a camera that is long gone, so the list
    // is searched for it as well.
    QVERIFY(std::any_of(manager.devices().cbegin(), manager.devices().cend(),
                        [&](const CameraDevice &device) { return device.id == f.platform.attachedDeviceID(); }));
    // With A left, plugging in C must not take the picture away from it; with A gone, C is the one
    // camera there is. The optional may be dereferenced because the count of one attached input
    // was checked above.
    QCOMPARE(*f.platform.attachedDeviceID(), stormCameraLeft ? usbA.id : usbC.id);
}

// The rows stop the work at successive points: before the task, with a teardown behind it, between
// the task and the delivery of its result, and after both.
void TestCameraManager::destructionWithWorkPending_data()
{
    QTest::addColumn<QString>("pending");

    QTest::newRow("configuration queued") << QStringLiteral("configuration");
    QTest::newRow("configuration and teardown queued") << QStringLiteral("configuration and teardown");
    QTest::newRow("hand-back on its way") << QStringLiteral("hand-back");
    QTest::newRow("running") << QStringLiteral("running");
}

// Destroys the manager at each of these points and then processes events, so that a result or
// notice still addressed to it would be delivered now if it were going to be.
void TestCameraManager::destructionWithWorkPending()
{
    QFETCH(const QString, pending);
    Fixture &f = *m_fixture;
    CameraManager &manager = f.create({usbA});
    manager.start();
    if (pending == QLatin1String("configuration and teardown"))
        manager.stop();
    else if (pending == QLatin1String("hand-back"))
        f.queue->runAll();
    else if (pending == QLatin1String("running"))
        f.settle();
    const OptionalID storedBefore = f.settings.selectedCameraID();
    f.platform.takeLog();

    f.destroyManager();
    QCoreApplication::processEvents();

    // Queued work found the manager gone: no camera opened, no session touched.
    QCOMPARE(f.platform.takeLog(), QStringList());
    // A result that was never delivered must not write the camera it started into the settings.
    QCOMPARE(f.settings.selectedCameraID(), storedBefore);
    QCOMPARE(f.platform.liveSessionCount(), 0);
    QCOMPARE(f.platform.openInputCount(), 0);

    // Notices keep coming from the platform; nobody is listening any more.
    f.platform.addDevice(usbC);
    QCoreApplication::processEvents();
    QCOMPARE(f.platform.log(), QStringList());
}

// The signals announce assignments and not differences, so they fire even if the value stays the
// same. Listeners may count on one for each refresh or pick, and must not take a signal as proof
// that something changed.
void TestCameraManager::signalsFireOnEveryAssignment()
{
    Fixture &f = *m_fixture;
    CameraManager &manager = f.create({usbA, builtInB});
    QSignalSpy stateChanges(&manager, &CameraManager::stateChanged);
    QSignalSpy devicesChanges(&manager, &CameraManager::devicesChanged);
    QSignalSpy activeChanges(&manager, &CameraManager::activeDeviceIDChanged);

    manager.refreshDevices();
    manager.refreshDevices();
    QCOMPARE(devicesChanges.count(), 2);
    // Each refresh announces two states, discoveringDevices and the one it settles in, which makes
    // four for two refreshes.
    QCOMPARE(stateChanges.count(), 4);

    manager.switchCamera(usbA.id);
    manager.switchCamera(usbA.id);
    QCOMPARE(activeChanges.count(), 2);

    manager.start();
    f.settle();
    manager.stop();
    f.settle();
    // Running set A again, then the stop cleared it.
    QCOMPARE(activeChanges.count(), 4);
}

// Runs the manager on a real worker thread instead of the stepped queue. The fixture's queue
// pointer stays null here, so settle() cannot be used, and the test waits with QTRY_COMPARE.
void TestCameraManager::workerThreadRoundTrips()
{
    Fixture &f = *m_fixture;
    const std::thread::id guiThread = std::this_thread::get_id();
    // Replaces the check made for the manual queue, which knows nothing of this worker. Any thread
    // other than the GUI thread is accepted as the session's.
    f.platform.setSessionWorkCheck([guiThread] { return std::this_thread::get_id() != guiThread; });
    f.platform.setDevices({usbA, builtInB});
    f.manager =
        std::make_unique<CameraManager>(f.settings, f.platform, f.authorization,
                                        std::make_unique<WorkerThreadTaskQueue>(QStringLiteral("test.session")));
    CameraManager &manager = *f.manager;

    bool notifiedOffGuiThread = false;
    // Direct for the same reason as in the permission test: the lambda must run in the thread that
    // emits in order to notice a wrong one.
    connect(
        &manager, &CameraManager::stateChanged, this,
        [&] { notifiedOffGuiThread |= std::this_thread::get_id() != guiThread; }, Qt::DirectConnection);

    // Several rounds on one manager show that the worker and the session can be used again after a
    // stop and that no input is left over from the round before.
    for (int round = 0; round < 3; ++round) {
        manager.start();
        // Waiting for the published state also makes the checks below meaningful: the result is
        // delivered after its task has done the work, so the fake is read when the start is
        // complete.
        QTRY_COMPARE(manager.state(), CameraSessionState(Kind::running));
        QVERIFY(f.platform.isRunning());
        QCOMPARE(f.platform.attachedInputCount(), 1);
        manager.stop();
        QTRY_COMPARE(manager.state(), CameraSessionState(Kind::idle));
        QVERIFY(!f.platform.isRunning());
        QCOMPARE(f.platform.openInputCount(), 0);
    }
    QVERIFY(!notifiedOffGuiThread);

    // Going away in the middle of a sequence waits for the work under way and drops the rest.
    manager.start();
    manager.stop();
    manager.start();
    // The three calls above may leave a task running and others waiting. When this returns, none
    // may still be using the manager or the fakes, which is what the zero counts are checked for.
    f.destroyManager();
    QCoreApplication::processEvents();
    QCOMPARE(f.platform.liveSessionCount(), 0);
    QCOMPARE(f.platform.openInputCount(), 0);
}

// Creates a QCoreApplication and no GUI, so the tests run without a display. An application object
// is needed because notices, permission answers and results reach the manager through the event
// loop.
QTEST_GUILESS_MAIN(TestCameraManager)

#include "tst_CameraManager.moc"
