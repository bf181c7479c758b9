// SPDX-License-Identifier: MIT
#include "Camera/CameraManager.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Preview/PreviewControlsView.h"
#include "Preview/PreviewView.h"
#include "Preview/SymbolButton.h"
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"
#include "Utilities/ScreenPositioningQt.h"
#include "X11/X11WindowSystemIntegration.h"

#include "AppTestEnvironment.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <limits>
#include <memory>

// Tests the controller that shows and hides the camera preview panel, and the panel itself,
// against fake camera, settings and window system services. The tests that need the controller
// drive it through a fixture rebuilt for each run, then compare what the fakes recorded with the
// panel's visible state. Visibility, size and position are checked as soon as a call returns.
// Camera work and settings notices are queued, so those checks come after a settle call or a
// retrying macro. A smaller group builds a bare panel and checks its painting, resize edges and
// content handling.
Q_DECLARE_METATYPE(Qt::CursorShape)

namespace {

// The same value seeds the fixture's device list and is later removed by id and added again, so a
// replugged camera comes back under the id it had.
const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};

/// The application's services over fakes, with a camera plugged in, and the controller under test,
/// created as at launch.
struct Fixture {
    // Must stay the first member: the references below bind to its parts and the controller is
    // built from its environment. Members are destroyed in reverse order, so the controller goes
    // before the services it uses.
    AppTestEnvironment app{{usbCamera}};
    MemoryUserDefaultsStore &store = app.store;
    SettingsService &settings = app.settings;
    FakeCameraPlatform &platform = app.cameraPlatform;
    CameraManager &cameraManager = app.manager();
    RecordingWindowSystemIntegration &windowSystem = app.windowSystem;
    std::unique_ptr<PreviewPanelController> controller = std::make_unique<PreviewPanelController>(app.environment);

    /// Runs the session work, whatever it hands back, and the queued settings notices.
    void settle()
    {
        // The order matters: the session work runs first, so that events it posts are delivered by
        // the processEvents call after it.
        app.settle();
        QCoreApplication::processEvents();
    }

    // Dereferences the controller's pointer, which is null until the first showing, so call it
    // only after show or toggle.
    PreviewPanel &panel() const { return *controller->panel(); }

    // Reads the raw store instead of asking SettingsService, so a test sees what was really
    // written and not a default or a corrected value.
    double storedWidth() const { return store.rawValue(SettingsService::Keys::panelWidth).toDouble(); }
    double storedHeight() const { return store.rawValue(SettingsService::Keys::panelHeight).toDouble(); }

    // Picks the recorded calls of one kind, in call order. The pattern is anchored at the start
    // and ends in a space, so "keepAbove" finds "keepAbove 7 true" but no longer name that begins
    // the same way. The kind goes into the pattern unescaped, so pass plain words.
    QStringList windowSystemCalls(const QString &kind) const
    {
        return windowSystem.calls.filter(QRegularExpression(QLatin1Char('^') + kind + QLatin1Char(' ')));
    }
};

// Builds the text the recording fake is expected to hold for one call: window 7 and true give
// "keepAbove 7 true".
QString keepAbove(quintptr window, bool above)
{
    return QStringLiteral("keepAbove %1 %2").arg(window).arg(above ? QStringLiteral("true") : QStringLiteral("false"));
}

/// A window of the application that is not the panel (the settings window, say), counting the key
/// events that reach it.
class KeyRecorder final : public QWidget
{
public:
    KeyRecorder() { setFocusPolicy(Qt::StrongFocus); }

    QList<int> pressedKeys;

protected:
    // Does not call the base class, so the event stays accepted and ends here. An empty list
    // therefore means that the key was taken before it reached this widget.
    void keyPressEvent(QKeyEvent *event) override { pressedKeys.append(event->key()); }
};

/// Counts the Hide events of a widget: each one is an unmapping of its window.
class HideCounter final : public QObject
{
public:
    // Counting starts at construction, so create the counter after the showing whose events should
    // not count.
    explicit HideCounter(QWidget &widget) { widget.installEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        // False lets the event go on to the widget; the counter only watches.
        return false;
    }
};

// Expected positions are worked out from this rectangle and not written as fixed numbers, so they
// hold for whatever screen size the platform reports.
QRect availableGeometry()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Initialised before main creates the application, when there is no screen to ask. It can
// therefore only name the rule; the coordinates have to be worked out at the time of showing.
const auto centred = PreviewPanelPositioning::activeScreenCenter();

} // namespace

// Qt Test runs each private slot as a test, except init and cleanup, which it calls around every
// test and every data row. A slot whose name ends in _data supplies the rows for the test of the
// same name, so the two must be renamed together.
class TestPreviewPanelController final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void launchCreatesNoPanelAndLeavesTheCameraAlone();
    void firstShowOnAFreshStore();
    void panelIsCreatedAtTheStoredSize_data();
    void panelIsCreatedAtTheStoredSize();
    void hideSteps_data();
    void hideSteps();
    void hideStepsWithoutAPanelDoNothing();
    void resizedSizeIsKeptForTheNextShowing();
    void escapeHidesFromAnyWindowAndIsConsumed_data();
    void escapeHidesFromAnyWindowAndIsConsumed();
    void otherKeysAndLaterEscapesPassOn();
    void escapeInAnOpenMenuClosesOnlyTheMenu();
    void toggleShowsThenHides();
    void cameraPluggedInWhileShownStartsIt();
    void showOnAShownPanelRepeatsTheShowSteps();
    void alwaysOnTopFollowsTheSettingOnAVisiblePanel_data();
    void alwaysOnTopFollowsTheSettingOnAVisiblePanel();
    void alwaysOnTopOnAHiddenPanelTakesEffectAtTheNextShowing();
    void placement_data();
    void placement();
    void trayAnchorWithoutGeometryIsThePointer();
    void panelTracksItsContent();
    void oneCloseButtonInTheControlBarTakesTheFirstFocus();
    void withoutACompositorThePanelIsSquare();
    void materialFollowsTheContentsColourScheme_data();
    void materialFollowsTheContentsColourScheme();
    void edgesShowResizeCursors_data();
    void edgesShowResizeCursors();
    void panelNeverShrinksBelowTheMinimum();
    void x11IntegrationDeclinesWithoutAnX11Connection();

private:
    // Replaced before each test or data row, so stored sizes, recorded calls and panels do not
    // carry over from one to the next.
    std::unique_ptr<Fixture> m_fixture;
};

void TestPreviewPanelController::init()
{
    m_fixture = std::make_unique<Fixture>();
}

void TestPreviewPanelController::cleanup()
{
    // Cleanup also runs after a failed check has returned early from the test, so the services are
    // torn down there as well.
    m_fixture.reset();
}

// Takes one camera through unplugging and replugging twice, first with the panel shown and then
// with it hidden. Only the state at the end differs: running in the first case, idle in the
// second.
void TestPreviewPanelController::cameraPluggedInWhileShownStartsIt()
{
    Fixture &f = *m_fixture;
    f.controller->show(PreviewPanelPositioning::activeScreenCenter());
    f.settle();
    QCOMPARE(f.cameraManager.state().kind(), CameraSessionState::Kind::running);

    // Every camera unplugged: the panel says so and the manager gives up on the picture.
    f.platform.removeDevice(usbCamera.id);
    f.settle();
    QCOMPARE(f.cameraManager.state().kind(), CameraSessionState::Kind::noDevice);

    // One plugged back in while the panel is still on screen: the picture comes back by itself.
    f.platform.addDevice(usbCamera);
    f.settle();
    // A second pass gives work that was queued during the first one its turn.
    f.settle();
    QCOMPARE(f.cameraManager.state().kind(), CameraSessionState::Kind::running);

    // A camera plugged in with the panel hidden is only listed.
    f.controller->windowWillClose();
    // Lets the stop finish before the camera is unplugged, so the idle state at the end is not
    // mixed up with a session still closing.
    f.settle();
    f.platform.removeDevice(usbCamera.id);
    f.settle();
    f.platform.addDevice(usbCamera);
    f.settle();
    // The same two passes that sufficed to start the camera above, so an unwanted start would show
    // up here too.
    f.settle();
    QCOMPARE(f.cameraManager.state().kind(), CameraSessionState::Kind::idle);
}

// The setting is changed on purpose: its notice reaches a controller that has no panel yet, and it
// must neither create one nor call the window system.
void TestPreviewPanelController::launchCreatesNoPanelAndLeavesTheCameraAlone()
{
    Fixture &f = *m_fixture;
    f.settings.setAlwaysOnTop(true);
    f.settle();
    QVERIFY(!f.controller->panel());
    QVERIFY(!f.controller->isShown());
    QVERIFY(!f.controller->isEscapeMonitorInstalled());
    QVERIFY(!f.platform.log().contains(QStringLiteral("start")));
    QVERIFY(f.windowSystemCalls(QStringLiteral("keepAbove")).isEmpty());
}

void TestPreviewPanelController::firstShowOnAFreshStore()
{
    Fixture &f = *m_fixture;
    // The store is empty, so the size checked below is the default of 480 by 360.
    f.controller->show(centred);

    QVERIFY(f.controller->panel());
    PreviewPanel &panel = f.panel();
    QVERIFY(panel.isVisible());
    QVERIFY(f.controller->isShown());
    QCOMPARE(panel.size(), QSize(480, 360));
    QCOMPARE(panel.windowTitle(), QStringLiteral("Quorvel"));
    QCOMPARE(panel.minimumSize(), QSize(320, 240));
    QVERIFY(panel.windowFlags().testFlag(Qt::Tool));
    QVERIFY(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(panel.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(qobject_cast<PreviewView *>(panel.content()));
    QVERIFY(f.controller->isEscapeMonitorInstalled());
    // Comparing the whole list proves two things at once: the call was made exactly once, and for
    // this panel's window.
    QCOMPARE(f.windowSystemCalls(QStringLiteral("allWorkspaces")),
             QStringList{QStringLiteral("allWorkspaces %1").arg(panel.winId())});

    // The camera starts in queued session work, so its state is checked only after settling, while
    // the window checks above hold as soon as show returns.
    f.settle();
    QVERIFY(f.cameraManager.state().kind() == CameraSessionState::Kind::running);
    QVERIFY(f.platform.isRunning());
}

void TestPreviewPanelController::panelIsCreatedAtTheStoredSize_data()
{
    // The columns are QVariant so that a row can hold a number, a text or nothing. An invalid
    // height means that the key is not written at all.
    QTest::addColumn<QVariant>("storedWidth");
    QTest::addColumn<QVariant>("storedHeight");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("stored 640 by 500") << QVariant(640.0) << QVariant(500.0) << QSize(640, 500);
    QTest::newRow("below the minimum") << QVariant(100.0) << QVariant(50.0) << QSize(320, 240);
    // Each dimension is limited by itself: the width of 200 is raised to 320, while the height of
    // 420 stays.
    QTest::newRow("narrower than the minimum") << QVariant(200.0) << QVariant(420.0) << QSize(320, 420);
    // Covers both ways of having no usable number, a text for the width and a missing key for the
    // height. Each falls back to its default.
    QTest::newRow("unreadable") << QVariant(QStringLiteral("wide")) << QVariant() << QSize(480, 360);
    // A hand-edited file: the panel takes at most the screen (QSize(-1, -1) below).
    QTest::newRow("beyond int") << QVariant(1e12) << QVariant(1e12) << QSize(-1, -1);
    // Not finite: unreadable, so the default.
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("infinite") << QVariant(infinity) << QVariant(infinity) << QSize(480, 360);
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("not a number") << QVariant(notANumber) << QVariant(notANumber) << QSize(480, 360);
}

void TestPreviewPanelController::panelIsCreatedAtTheStoredSize()
{
    QFETCH(QVariant, storedWidth);
    QFETCH(QVariant, storedHeight);
    QFETCH(QSize, expected);
    // QSize(-1, -1) is Qt's invalid size and serves as the marker for "as large as the available
    // screen".
    if (!expected.isValid())
        expected = QGuiApplication::primaryScreen()->availableSize();
    Fixture &f = *m_fixture;
    f.store.setRawValue(SettingsService::Keys::panelWidth, storedWidth);
    if (storedHeight.isValid())
        f.store.setRawValue(SettingsService::Keys::panelHeight, storedHeight);

    f.controller->show(centred);
    QCOMPARE(f.panel().size(), expected);

    // Hiding writes back the size the panel really has, so a stored value that was out of range is
    // corrected: 100 by 50 is stored as 320 by 240 afterwards.
    f.controller->windowWillClose();
    QCOMPARE(f.storedWidth(), double(expected.width()));
    QCOMPARE(f.storedHeight(), double(expected.height()));
}

// Each row is one way to hide the panel. The test runs the same checks for all of them, so no
// route may skip a step.
void TestPreviewPanelController::hideSteps_data()
{
    QTest::addColumn<QString>("route");

    QTest::newRow("toggle") << QStringLiteral("toggle");
    QTest::newRow("close button") << QStringLiteral("closeButton");
    QTest::newRow("window manager close") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("quit sequence") << QStringLiteral("windowWillClose");
}

void TestPreviewPanelController::hideSteps()
{
    QFETCH(QString, route);
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    f.settle();
    // A QPointer turns null when its object is deleted, which lets the checks below prove that
    // hiding keeps the panel.
    const QPointer<PreviewPanel> panel = f.controller->panel();
    // Differs from the default of 480 by 360, so the stored values can only match if hiding saved
    // the current size.
    panel->resize(640, 500);

    // The last branch takes any route not named before it, so a new row needs its own branch above
    // that one. In the window manager's case close returns false: the panel refuses the close
    // event and is hidden by the controller instead.
    if (route == QStringLiteral("toggle"))
        f.controller->toggle(centred);
    else if (route == QStringLiteral("closeButton"))
        QTest::mouseClick(panel->findChild<SymbolButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
    else if (route == QStringLiteral("close"))
        QVERIFY(!panel->close());
    else if (route == QStringLiteral("escape"))
        QTest::keyClick(panel.data(), Qt::Key_Escape);
    else
        f.controller->windowWillClose();

    QVERIFY(panel);
    // Hidden, not replaced: the controller still holds the same panel for the next showing.
    QCOMPARE(f.controller->panel(), panel.data());
    QVERIFY(!panel->isVisible());
    QVERIFY(!f.controller->isShown());
    QVERIFY(!f.controller->isEscapeMonitorInstalled());
    // Checked before settling, so the size must be in the store by the time the hide call returns.
    // Stopping the camera may wait for the queued work.
    QCOMPARE(f.storedWidth(), 640.0);
    QCOMPARE(f.storedHeight(), 500.0);
    f.settle();
    QVERIFY(!f.platform.isRunning());
    QVERIFY(f.cameraManager.state().kind() == CameraSessionState::Kind::idle);
}

void TestPreviewPanelController::hideStepsWithoutAPanelDoNothing()
{
    Fixture &f = *m_fixture;
    // Taken as a baseline, because the services may already have written to the store while
    // starting. Only a change in the count matters.
    const int writes = f.store.writeCount();
    f.controller->windowWillClose();
    f.settle();
    QCOMPARE(f.store.writeCount(), writes);
    QVERIFY(!f.controller->panel());
    QVERIFY(!f.platform.log().contains(QStringLiteral("stop")));
}

// The size lives in the panel object between showings. After the toggle saves 640 by 500, a
// different size is put into the settings, and the next showing must still come up at 640 by 500.
void TestPreviewPanelController::resizedSizeIsKeptForTheNextShowing()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    f.panel().resize(640, 500);
    f.controller->toggle(centred);
    QCOMPARE(f.storedWidth(), 640.0);
    QCOMPARE(f.storedHeight(), 500.0);

    // A size written while the panel exists is not applied to it; only the panel's own size counts.
    f.settings.setPanelSize({900, 700});
    f.settle();
    f.controller->toggle(centred);
    QCOMPARE(f.panel().size(), QSize(640, 500));
}

// The hides column is false where the focused window has its own use for Escape, through a
// shortcut or as a dialog; there the panel has to stay.
void TestPreviewPanelController::escapeHidesFromAnyWindowAndIsConsumed_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("hides");

    QTest::newRow("the panel") << QStringLiteral("panel") << true;
    QTest::newRow("the panel's content") << QStringLiteral("content") << true;
    QTest::newRow("another window with no use for Escape") << QStringLiteral("other") << true;
    QTest::newRow("another window that closes on Escape") << QStringLiteral("closing") << false;
    QTest::newRow("a dialog") << QStringLiteral("dialog") << false;
}

void TestPreviewPanelController::escapeHidesFromAnyWindowAndIsConsumed()
{
    QFETCH(QString, target);
    QFETCH(bool, hides);
    Fixture &f = *m_fixture;
    KeyRecorder other;
    // An application-wide shortcut on Escape must not take the key away from the panel.
    QShortcut shortcut(QKeySequence(Qt::Key_Escape), &other);
    // The shortcut plays a different part in each row. For the panel and its content it is
    // application-wide and enabled, and must lose to the panel. For "closing" it belongs to the
    // focused window and must win. For "other" and "dialog" it is disabled, so that only the
    // window's own key handling is left.
    shortcut.setContext(target == QStringLiteral("closing") ? Qt::WindowShortcut : Qt::ApplicationShortcut);
    shortcut.setEnabled(target != QStringLiteral("other") && target != QStringLiteral("dialog"));
    QSignalSpy shortcutSpy(&shortcut, &QShortcut::activated);
    QDialog dialog;
    // The dialog row relies on QDialog's own behaviour of closing on Escape; the other rows use
    // the recording window.
    QWidget *window = target == QStringLiteral("dialog") ? static_cast<QWidget *>(&dialog) : &other;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    f.controller->show(centred);
    f.settle();
    QVERIFY(f.platform.isRunning());

    // In the content row the key goes to a child widget of the panel, which is where it lands when
    // a control inside has the focus.
    QWidget *receiver = target == QStringLiteral("panel")     ? static_cast<QWidget *>(f.controller->panel())
                        : target == QStringLiteral("content") ? f.panel().content()
                                                              : window;
    // Keys go to the active window.
    receiver->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(receiver));
    QTest::keyClick(receiver, Qt::Key_Escape);

    // No settling before this: the panel must be hidden by the time the key press has been
    // handled.
    QCOMPARE(f.controller->isShown(), !hides);
    // Holds in every row: Escape was taken by the panel, by the shortcut or by the dialog, and
    // never arrived as an ordinary key press.
    QVERIFY(other.pressedKeys.isEmpty());
    QCOMPARE(shortcutSpy.count(), target == QStringLiteral("closing") ? 1 : 0);
    if (target == QStringLiteral("dialog"))
        QVERIFY2(!dialog.isVisible(), "the dialog kept its Escape");
    // Where the panel stays, the camera rightly keeps running, so the check for a stopped camera
    // applies only to the rows that hide.
    if (!hides)
        return;
    f.settle();
    QVERIFY(!f.platform.isRunning());
}

// Two Escapes are sent to the other window but only one is recorded at the end, since the first
// was used up in hiding the panel.
void TestPreviewPanelController::otherKeysAndLaterEscapesPassOn()
{
    Fixture &f = *m_fixture;
    KeyRecorder other;
    other.show();
    f.controller->show(centred);

    QTest::keyClick(&other, Qt::Key_A);
    QCOMPARE(other.pressedKeys, QList<int>{Qt::Key_A});
    QVERIFY(f.controller->isShown());

    QTest::keyClick(&other, Qt::Key_Escape);
    QVERIFY(!f.controller->isShown());
    // With the panel hidden, the monitor is gone: Escape reaches the window again.
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(other.pressedKeys, (QList<int>{Qt::Key_A, Qt::Key_Escape}));
}

void TestPreviewPanelController::escapeInAnOpenMenuClosesOnlyTheMenu()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    QMenu menu;
    menu.addAction(QStringLiteral("Settings"));
    // popup returns at once, whereas exec would block the test in the menu's own event loop.
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    QTest::keyClick(&menu, Qt::Key_Escape);
    QVERIFY(!menu.isVisible());
    QVERIFY(f.controller->isShown());

    // The second Escape shows that the panel still reacts to the key after a menu has taken one.
    QTest::keyClick(&f.panel(), Qt::Key_Escape);
    QVERIFY(!f.controller->isShown());
}

void TestPreviewPanelController::toggleShowsThenHides()
{
    Fixture &f = *m_fixture;
    // No tray anchor is given, and the panel must still come up.
    f.controller->toggle(PreviewPanelPositioning::statusItem(std::nullopt));
    QVERIFY(f.controller->isShown());
    f.settle();
    QVERIFY(f.platform.isRunning());

    f.controller->toggle(PreviewPanelPositioning::statusItem(std::nullopt));
    QVERIFY(!f.controller->isShown());
    f.settle();
    QVERIFY(!f.platform.isRunning());

    const QStringList log = f.platform.log();
    QVERIFY(log.contains(QStringLiteral("start")));
    // lastIndexOf gives -1 for a missing entry, so this also fails if no stop was logged, not only
    // if it came before the last start.
    QVERIFY(log.lastIndexOf(QStringLiteral("stop")) > log.lastIndexOf(QStringLiteral("start")));

    // A third toggle shows the panel again, so toggling depends on the current state and works
    // after a complete cycle.
    f.controller->toggle(centred);
    QVERIFY(f.controller->isShown());
}

void TestPreviewPanelController::showOnAShownPanelRepeatsTheShowSteps()
{
    Fixture &f = *m_fixture;
    KeyRecorder other;
    other.show();
    f.controller->show(centred);
    f.settle();
    PreviewPanel *panel = f.controller->panel();
    const QPointer<QWidget> firstContent = panel->content();
    // Moves the panel away from the centre, so the position check below can only pass if the
    // second show placed it again.
    panel->move(availableGeometry().topLeft());

    f.controller->show(centred);
    QCOMPARE(f.controller->panel(), panel);
    // Each showing installs new content, and the old view must already be gone when show returns.
    QVERIFY(!firstContent);
    QVERIFY(qobject_cast<PreviewView *>(panel->content()));
    const QRect area = availableGeometry();
    // Centred in the available area: for an area of 800 by 800 at the origin this gives (160,
    // 220).
    QCOMPARE(panel->pos(), QPoint(area.x() + (area.width() - 480) / 2, area.y() + (area.height() - 360) / 2));
    QCOMPARE(f.windowSystemCalls(QStringLiteral("allWorkspaces")).size(), 2);
    f.settle();
    QVERIFY(f.cameraManager.state().kind() == CameraSessionState::Kind::running);

    // One monitor: the first Escape hides, the next reaches the other window.
    QTest::keyClick(&other, Qt::Key_Escape);
    QVERIFY(!f.controller->isShown());
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(other.pressedKeys, QList<int>{Qt::Key_Escape});
}

void TestPreviewPanelController::alwaysOnTopFollowsTheSettingOnAVisiblePanel_data()
{
    QTest::addColumn<bool>("windowSystemCan");

    QTest::newRow("in place by the window system") << true;
    QTest::newRow("through Qt's flag") << false;
}

void TestPreviewPanelController::alwaysOnTopFollowsTheSettingOnAVisiblePanel()
{
    QFETCH(bool, windowSystemCan);
    Fixture &f = *m_fixture;
    // Sets how the fake answers a keepAbove request, and with it which of the two ways the panel
    // has to take.
    f.windowSystem.keepAboveSucceeds = windowSystemCan;
    f.controller->show(centred);
    PreviewPanel &panel = f.panel();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Created once the panel is on screen, so it counts only what the setting causes.
    HideCounter hideCounter(panel);
    // Drops the calls made by the showing itself, so the lists below hold only those caused by the
    // setting.
    f.windowSystem.calls.clear();

    f.settings.setAlwaysOnTop(true);
    // Applied on a later turn of the event loop, not inside the change notice.
    QVERIFY(f.windowSystemCalls(QStringLiteral("keepAbove")).isEmpty());
    QTRY_VERIFY(!f.windowSystemCalls(QStringLiteral("keepAbove")).isEmpty());
    // The request is expected in both rows: the window system is asked first, and Qt's flag is
    // used only when it declines.
    QCOMPARE(f.windowSystemCalls(QStringLiteral("keepAbove")), QStringList{keepAbove(panel.winId(), true)});
    QVERIFY(panel.isVisible());
    // Qt hides a visible window when its flags change, so the fallback costs one unmapping and the
    // panel has to be shown again. The direct way costs none.
    QCOMPARE(hideCounter.hides, windowSystemCan ? 0 : 1);
    QCOMPARE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint), !windowSystemCan);
    // The brief hide during a flag change must not be taken for a real one, which would end the
    // showing.
    QVERIFY(f.controller->isShown());

    f.settings.setAlwaysOnTop(false);
    QTRY_COMPARE(f.windowSystemCalls(QStringLiteral("keepAbove")).size(), 2);
    QCOMPARE(f.windowSystemCalls(QStringLiteral("keepAbove")).last(), keepAbove(panel.winId(), false));
    QVERIFY(!panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // One unmapping for each change of the flag, on and then off, makes two.
    QCOMPARE(hideCounter.hides, windowSystemCan ? 0 : 2);
    QVERIFY(panel.isVisible());
}

void TestPreviewPanelController::alwaysOnTopOnAHiddenPanelTakesEffectAtTheNextShowing()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    f.controller->windowWillClose();
    f.settle();
    // Clears what the showing recorded, so the empty list below speaks only for the time the panel
    // was hidden.
    f.windowSystem.calls.clear();

    f.settings.setAlwaysOnTop(true);
    f.settle();
    QVERIFY(!f.controller->isShown());
    // With nothing on screen there is no flicker to avoid, so Qt's flag is set directly and the
    // window system is not asked.
    QVERIFY(f.panel().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f.windowSystemCalls(QStringLiteral("keepAbove")).isEmpty());

    f.controller->show(centred);
    QVERIFY(f.panel().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(f.panel().isVisible());

    // The way back: turning the setting off while hidden must clear the flag before the next
    // showing.
    f.controller->windowWillClose();
    f.settings.setAlwaysOnTop(false);
    f.settle();
    f.controller->show(centred);
    QVERIFY(!f.panel().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestPreviewPanelController::placement_data()
{
    QTest::addColumn<bool>("underTray");
    QTest::addColumn<QRect>("trayGeometry");
    QTest::addColumn<QPoint>("expectedTopLeft");

    // The panel is 480 by 360; the tray icons are 22 by 22, centred at x + 11.
    const QRect area = availableGeometry();
    // Half of what the 480 by 360 panel leaves free on each axis, measured from the corner of the
    // available area and not from the origin.
    const QPoint centre(area.x() + (area.width() - 480) / 2, area.y() + (area.height() - 360) / 2);
    // The offscreen screen reserves no room for a tray: the icons lie inside the available area, as
    // under a tray without a strut, and the panel keeps off them.
    QTest::newRow("under a top tray: right edge 24 right of the icon's centre, 10 below the icon")
        << true << QRect(area.x() + 600, area.y(), 22, 22) << QPoint(area.x() + 611 + 24 - 480, area.y() + 22 + 10);
    // QRect::bottom() is the last row inside the rectangle, so bottom - 21 is the top of a 22
    // pixel icon that ends on it. In an area 800 high the icon starts at 778 and the panel at 778
    // - 10 - 360 = 408.
    QTest::newRow("over a bottom tray: 10 above the icon")
        << true << QRect(area.x() + 600, area.bottom() - 21, 22, 22)
        << QPoint(area.x() + 611 + 24 - 480, area.bottom() - 21 - 10 - 360);
    // In an area 800 wide the icon's centre is at 778 + 11 = 789, and 24 more would put the right
    // edge at 813. It is held at 800, so the left is 320.
    QTest::newRow("tray at the right edge: clamped to the right edge")
        << true << QRect(area.right() - 21, area.y(), 22, 22)
        << QPoint(area.x() + area.width() - 480, area.y() + 22 + 10);
    // Without the limit the left edge would be at 11 + 24 - 480 = -445.
    QTest::newRow("tray at the left edge: clamped to the left edge")
        << true << QRect(area.x(), area.y(), 22, 22) << QPoint(area.x(), area.y() + 22 + 10);
    // The empty rectangle only fills the column; the test does not read it when underTray is
    // false.
    QTest::newRow("active screen centre") << false << QRect() << centre;
}

void TestPreviewPanelController::placement()
{
    QFETCH(bool, underTray);
    QFETCH(QRect, trayGeometry);
    QFETCH(QPoint, expectedTopLeft);
    Fixture &f = *m_fixture;
    const PreviewPanelPositioning positioning =
        underTray ? PreviewPanelPositioning::statusItem(ScreenPositioningQt::statusItemAnchor(trayGeometry)) : centred;

    f.controller->show(positioning);
    QCOMPARE(f.panel().pos(), expectedTopLeft);
    QCOMPARE(f.panel().size(), QSize(480, 360));

    // Placed afresh at each showing, wherever the panel was left.
    f.controller->windowWillClose();
    // Any spot other than the expected one will do: had the panel kept its last position, the
    // second comparison would fail.
    f.panel().move(3, 4);
    f.controller->show(positioning);
    QCOMPARE(f.panel().pos(), expectedTopLeft);
}

void TestPreviewPanelController::trayAnchorWithoutGeometryIsThePointer()
{
    const QRect area = availableGeometry();
    const QPoint pointer(area.x() + 300, area.y() + 5);
    QCursor::setPos(pointer);
    // Some platforms ignore setPos, and the expected values below would then be measured from the
    // wrong point.
    if (QCursor::pos() != pointer)
        QSKIP("This platform does not move the pointer");

    const StatusItemAnchor anchor = ScreenPositioningQt::statusItemAnchor(QRect());
    QCOMPARE(anchor.buttonRect.toQtRect(), QRectF(pointer, QSizeF(1, 1)));
    // Checked before the next line reads through it.
    QVERIFY(anchor.screen);
    QCOMPARE(anchor.screen->visibleFrame.toQtRect(), QRectF(area));

    Fixture &f = *m_fixture;
    f.controller->show(PreviewPanelPositioning::statusItem(anchor));
    // Right edge 24 right of the pointer's 1 by 1 rectangle's centre; the left edge stops at the screen.
    const double left = pointer.x() + 0.5 + 24 - 480;
    QCOMPARE(f.panel().x(), std::max(area.x(), qRound(left)));
    // Below the pointer, which stands where the icon is.
    QCOMPARE(f.panel().y(), pointer.y() + 1 + 10);
}

// The panel owns its content: installing a widget makes the panel its parent, and installing
// another deletes the one before. The caller must not keep a plain pointer to the old one.
void TestPreviewPanelController::panelTracksItsContent()
{
    PreviewPanel panel;
    const QPointer<QWidget> first = new QWidget;
    panel.setContent(first);
    QCOMPARE(panel.content(), first.data());
    QCOMPARE(first->parentWidget(), &panel);

    auto *second = new QWidget;
    panel.setContent(second);
    // No event loop has run since setContent, so the old widget is deleted at once and not later.
    QVERIFY(!first);
    QCOMPARE(panel.content(), second);
    panel.resize(500, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(second->isVisible());
    QCOMPARE(second->geometry(), panel.rect());
}

void TestPreviewPanelController::oneCloseButtonInTheControlBarTakesTheFirstFocus()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    PreviewPanel &panel = f.panel();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    auto *view = qobject_cast<PreviewView *>(panel.content());
    QVERIFY(view);

    // One way to close by pointer: the control bar's button, a full-size target; nothing else in
    // the panel, over the picture's corner or elsewhere, says it closes.
    QList<QAbstractButton *> closing;
    const QList<QAbstractButton *> buttons = panel.findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        // Invisible buttons are left out, since only what the user can see and press counts as a
        // way to close.
        if (button->isVisible() && button->accessibleName() == QStringLiteral("Close preview"))
            closing.append(button);
    }
    QCOMPARE(closing.size(), 1);
    QVERIFY(view->controls()->isAncestorOf(closing.first()));
    QVERIFY(closing.first()->width() >= 24 && closing.first()->height() >= 24);

    // The keyboard starts on the control bar, and Tab walks it from its first control.
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cameraMenu"));
    QVERIFY(view->controls()->isAncestorOf(QApplication::focusWidget()));

    // Shown again, focus is back on the bar's first control.
    view->controls()->findChild<SymbolButton *>(QStringLiteral("settingsButton"))->setFocus();
    f.controller->windowWillClose();
    f.controller->show(centred);
    // (The offscreen platform does not activate a window shown again, so this asks the panel for
    // the widget it gives focus to.)
    QVERIFY(panel.focusWidget());
    QCOMPARE(panel.focusWidget()->objectName(), QStringLiteral("cameraMenu"));

    // The window manager's close (Alt+F4) still hides the panel through the hide steps.
    QSignalSpy closeSpy(&panel, &PreviewPanel::closeRequested);
    // close returns false because the panel ignores the event and emits closeRequested instead;
    // the controller has hidden it by the time the call returns.
    QVERIFY(!panel.close());
    QCOMPARE(closeSpy.count(), 1);
    QVERIFY(!f.controller->isShown());
}

void TestPreviewPanelController::withoutACompositorThePanelIsSquare()
{
    PreviewPanel panel;
    panel.setContent(new QWidget);
    panel.resize(480, 360);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // In a 480 by 360 panel the last pixel is (479, 359). The point (3, 3) is a little way in but
    // still outside the rounded curve, so it has to be transparent too.
    const QList<QPoint> corners{QPoint(0, 0), QPoint(479, 0), QPoint(0, 359), QPoint(479, 359), QPoint(3, 3)};

    // Composited: the rounded corners are transparent, and only they.
    QVERIFY(panel.isComposited());
    // grab renders the widget into an image of its own, so the alpha values are what the panel
    // paints and do not depend on what lies behind it on the screen.
    QImage image = panel.grab().toImage();
    for (const QPoint corner : corners)
        QCOMPARE(image.pixelColor(corner).alpha(), 0);
    // The middle of the top edge is opaque, so the transparency belongs to the corners and not to
    // a border all the way round.
    QCOMPARE(image.pixelColor(240, 1).alpha(), 255);

    // Without a compositor every pixel is opaque, so no corner shows black; the window keeps its
    // whole rectangle, so that its corners take the presses that resize it.
    panel.setComposited(false);
    image = panel.grab().toImage();
    for (const QPoint corner : corners)
        QCOMPARE(image.pixelColor(corner).alpha(), 255);
    QVERIFY(panel.mask().isEmpty());
    // The point is 2 pixels from the left and 2 from the last row, 359, so both edges are reported
    // and a press there resizes diagonally.
    QCOMPARE(panel.resizeEdgesAt(QPoint(2, 357)), Qt::LeftEdge | Qt::BottomEdge);
}

void TestPreviewPanelController::materialFollowsTheContentsColourScheme_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("text");

    QTest::newRow("dark") << QColor(30, 30, 32) << QColor(Qt::white);
    QTest::newRow("light") << QColor(246, 246, 246) << QColor(Qt::black);
}

void TestPreviewPanelController::materialFollowsTheContentsColourScheme()
{
    QFETCH(QColor, window);
    QFETCH(QColor, text);
    PreviewPanel panel;
    auto *content = new QWidget;
    panel.setContent(content);
    panel.resize(480, 360);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // The content takes a scheme of its own after it is installed, as the appearance setting does.
    QPalette scheme = content->palette();
    scheme.setColor(QPalette::Window, window);
    scheme.setColor(QPalette::WindowText, text);
    // The palette is set on the content only, so the panel has to read the colours from its
    // content and notice a change made after installation.
    content->setPalette(scheme);

    const QImage image = panel.grab().toImage();
    const auto lightness = [](const QColor &color) { return color.lightness(); };
    // Inside: the opaque fill in the scheme's window colour.
    const QColor inside = image.pixelColor(240, 180);
    // A tolerance rather than an exact match, yet narrow enough to tell the schemes apart: the
    // dark colour has a lightness of 31 and accepts 8 to 54, the light one has 246 and accepts 223
    // and up.
    QVERIFY2(std::abs(lightness(inside) - lightness(window)) < 24, qPrintable(inside.name(QColor::HexArgb)));
    QCOMPARE(inside.alpha(), 255);
    // Outside the rounded corner: nothing at all.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

void TestPreviewPanelController::edgesShowResizeCursors_data()
{
    QTest::addColumn<QPoint>("position");
    // Test data travels through Qt's metatype system, which is what the declaration ahead of the
    // namespace is for.
    QTest::addColumn<Qt::CursorShape>("cursor");

    // A 480 by 360 panel.
    QTest::newRow("left edge") << QPoint(2, 180) << Qt::SizeHorCursor;
    QTest::newRow("right edge") << QPoint(478, 180) << Qt::SizeHorCursor;
    QTest::newRow("top edge") << QPoint(240, 1) << Qt::SizeVerCursor;
    QTest::newRow("bottom edge") << QPoint(240, 357) << Qt::SizeVerCursor;
    QTest::newRow("top-left corner") << QPoint(1, 1) << Qt::SizeFDiagCursor;
    // Corners reach further along an edge than the edge is deep: 12 pixels below the top still
    // counts as the corner, while 6 pixels in from the left, further down, is already plain
    // content.
    QTest::newRow("left edge near the top") << QPoint(2, 12) << Qt::SizeFDiagCursor;
    QTest::newRow("bottom-right corner") << QPoint(478, 358) << Qt::SizeFDiagCursor;
    // 10 pixels from the right edge and 2 from the top, so this is the corner and not the top
    // edge.
    QTest::newRow("top-right corner") << QPoint(470, 2) << Qt::SizeBDiagCursor;
    QTest::newRow("bottom-left corner") << QPoint(3, 350) << Qt::SizeBDiagCursor;
    QTest::newRow("just inside the edges") << QPoint(6, 180) << Qt::ArrowCursor;
    QTest::newRow("middle") << QPoint(240, 180) << Qt::ArrowCursor;
}

void TestPreviewPanelController::edgesShowResizeCursors()
{
    QFETCH(QPoint, position);
    QFETCH(Qt::CursorShape, cursor);
    PreviewPanel panel;
    // The content covers the whole panel, edges included: the cursor must change over it too.
    panel.setContent(new QWidget);
    panel.resize(480, 360);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Starts from the middle, so the next call is a real movement even for a point near the
    // pointer's earlier place. The events go to the window and not to a widget, so Qt delivers
    // them to the content under the pointer, as with a real mouse.
    QTest::mouseMove(panel.windowHandle(), QPoint(240, 180));
    QTest::mouseMove(panel.windowHandle(), position);
    QCOMPARE(panel.cursor().shape(), cursor);
    // The cursor and the resize area must agree: edges are reported exactly where the cursor is
    // not the arrow.
    QCOMPARE(panel.resizeEdgesAt(position) != Qt::Edges(), cursor != Qt::ArrowCursor);
}

// The panel has not been shown and has no controller, so the minimum must already be set by its
// constructor.
void TestPreviewPanelController::panelNeverShrinksBelowTheMinimum()
{
    PreviewPanel panel;
    panel.resize(100, 100);
    QCOMPARE(panel.size(), QSize(320, 240));
}

void TestPreviewPanelController::x11IntegrationDeclinesWithoutAnX11Connection()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    // Uses the real integration and not the recording fake. Without an X11 connection both
    // requests must return false instead of failing in some other way, so that the caller can turn
    // to another means.
    X11WindowSystemIntegration x11;
    QVERIFY(!x11.setKeepAbove(f.panel().winId(), true));
    QVERIFY(!x11.setOnAllWorkspaces(f.panel().winId()));
}

// Supplies main, which creates the application object before running the slots. The generated file
// included after it is needed because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestPreviewPanelController)
#include "tst_PreviewPanelController.moc"
