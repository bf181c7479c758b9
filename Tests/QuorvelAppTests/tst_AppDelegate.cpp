// SPDX-License-Identifier: MIT
#include "App/AppCommands.h"
#include "App/AppDelegate.h"
#include "App/SettingsWindowController.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Settings/SettingsService.h"

#include "AppTestEnvironment.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Tests how AppDelegate behaves from launch to quit, with recording fakes in place of the desktop.
// Each test builds its own Fixture, launches the delegate, then drives it through settings,
// shortcut presses or instance requests. The fake shortcut manager logs its calls in order, so
// tests clear that log after launch when they check only what follows. Camera work waits in a
// manual queue until settle() runs it, while panel changes need turns of the real event loop.
const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};
const QString registerDefault = QStringLiteral("register Ctrl + Alt + Super + K");
const QString unregisterCall = QStringLiteral("unregister");

// Member order matters: the delegate is built last from app.services and destroyed first, so the
// services it refers to outlive it.
struct Fixture {
    AppTestEnvironment app{{usbCamera}};
    RecordingShortcutManager &shortcuts = app.shortcutManager;
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>(app.services);

    // Ends the delegate before the members go. A test that has already called
    // applicationWillTerminate() but kept the delegate gets a second call here, so that method has
    // to bear being repeated.
    ~Fixture()
    {
        if (delegate)
            delegate->applicationWillTerminate();
    }

    PreviewPanelController &panelController() const { return *delegate->previewPanelController(); }
};

} // namespace

class tst_AppDelegate final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launchRegistersTheStoredShortcut_data();
    void launchRegistersTheStoredShortcut();
    void turningTheShortcutOffRemovesTheRegistration();
    void changedShortcutReplacesTheRegistration();
    void firingTheShortcutTogglesThePanelCentredLater();
    void firingAfterTheDelegateIsGoneDoesNothing();
    void quitUnregistersAndStopsTheCamera();
    void refusedRegistrationLeavesTheAppRunning();
    void quitIsNotRefusedByAWindow();
};

// Qt Test pairs this with the test by its _data suffix and runs the test once per row. Both rows
// expect an unregister first, even though nothing is registered yet at launch.
void tst_AppDelegate::launchRegistersTheStoredShortcut_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::newRow("enabled") << true << QStringList{unregisterCall, registerDefault};
    QTest::newRow("disabled") << false << QStringList{unregisterCall};
}

void tst_AppDelegate::launchRegistersTheStoredShortcut()
{
    QFETCH(bool, enabled);
    QFETCH(QStringList, expectedCalls);
    Fixture fixture;
    // Set before launch, because launching is what reads the setting and registers the shortcut.
    fixture.app.settings.setShortcutEnabled(enabled);

    fixture.delegate->applicationDidFinishLaunching();

    QCOMPARE(fixture.shortcuts.calls, expectedCalls);
    QCOMPARE(fixture.shortcuts.registered.has_value(), enabled);
}

void tst_AppDelegate::turningTheShortcutOffRemovesTheRegistration()
{
    Fixture fixture;
    fixture.delegate->applicationDidFinishLaunching();
    fixture.shortcuts.calls.clear();

    fixture.app.settings.setShortcutEnabled(false);
    fixture.delegate->configureShortcut();

    // The exact comparison also shows that saving the setting and applying it produce one
    // unregister between them.
    QCOMPARE(fixture.shortcuts.calls, QStringList{unregisterCall});
    QVERIFY(!fixture.shortcuts.registered);
}

void tst_AppDelegate::changedShortcutReplacesTheRegistration()
{
    Fixture fixture;
    fixture.delegate->applicationDidFinishLaunching();
    fixture.shortcuts.calls.clear();
    const GlobalKeyboardShortcut ctrlShiftM(
        58, QStringLiteral("m"), GlobalKeyboardShortcut::Modifiers::control | GlobalKeyboardShortcut::Modifiers::shift);

    fixture.app.settings.setKeyboardShortcut(ctrlShiftM);
    fixture.delegate->configureShortcut();

    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // another macro argument.
    QCOMPARE(fixture.shortcuts.calls, (QStringList{unregisterCall, QStringLiteral("register Ctrl + Shift + M")}));
    QCOMPARE(fixture.shortcuts.registered, ctrlShiftM);
}

void tst_AppDelegate::firingTheShortcutTogglesThePanelCentredLater()
{
    Fixture fixture;
    fixture.delegate->applicationDidFinishLaunching();
    // No tray icon offscreen: the shortcut works without one.
    QVERIFY(fixture.shortcuts.press());
    QVERIFY2(!fixture.panelController().isShown(), "the toggle runs on a later turn of the event loop");

    QTRY_VERIFY(fixture.panelController().isShown());
    // screenAt() gives null when the pointer is on no screen, hence the fallback to the primary
    // one.
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect frame = fixture.panelController().panel()->frameGeometry();
    // One pixel of slack absorbs integer rounding: a 300 wide panel centred on an 801 wide screen
    // starts at 250 and has its centre at 399, while the screen's is 400.
    QVERIFY2(qAbs(frame.center().x() - screen->availableGeometry().center().x()) <= 1,
             qPrintable(QStringLiteral("panel at %1,%2").arg(frame.x()).arg(frame.y())));

    QVERIFY(fixture.shortcuts.press());
    QTRY_VERIFY(!fixture.panelController().isShown());
}

void tst_AppDelegate::firingAfterTheDelegateIsGoneDoesNothing()
{
    Fixture fixture;
    fixture.delegate->applicationDidFinishLaunching();
    // Leaves a toggle waiting for the event loop, which the delegate's end must cancel; the
    // processEvents() after the reset would run it otherwise.
    QVERIFY(fixture.shortcuts.press());
    fixture.delegate->applicationWillTerminate();
    fixture.delegate.reset();

    QCoreApplication::processEvents();
    // The manager outlives the delegate; a late press must not reach it.
    fixture.shortcuts.registered = GlobalKeyboardShortcut::defaultShortcut();
    // The fake's unregister() empties registered but keeps the handler, so with registered filled
    // again this press really calls the old handler, and true confirms it.
    QVERIFY(fixture.shortcuts.press());
    QCoreApplication::processEvents();
}

void tst_AppDelegate::quitUnregistersAndStopsTheCamera()
{
    Fixture fixture;
    fixture.delegate->applicationDidFinishLaunching();
    fixture.delegate->handleInstanceRequest(SingleInstanceChannel::Request::showPreview);
    fixture.app.settle();
    // Without this check the last one would also pass for a camera that had never started.
    QVERIFY((fixture.app.manager().state().kind() == CameraSessionState::Kind::running));
    fixture.shortcuts.calls.clear();

    fixture.delegate->applicationWillTerminate();
    fixture.app.settle();

    QCOMPARE(fixture.shortcuts.calls, QStringList{unregisterCall});
    QVERIFY(!fixture.shortcuts.registered);
    QVERIFY(fixture.app.manager().state().kind() != CameraSessionState::Kind::running);
}

void tst_AppDelegate::refusedRegistrationLeavesTheAppRunning()
{
    Fixture fixture;
    // Refusal has to be switched on before launch, since the registration happens during it.
    fixture.shortcuts.refuses = true;
    fixture.delegate->applicationDidFinishLaunching();

    QCOMPARE(fixture.shortcuts.registrationError(),
             QStringLiteral("Could not register Ctrl + Alt + Super + K. Try a different shortcut."));
    QVERIFY(fixture.delegate->previewPanelController());
    QVERIFY(fixture.delegate->menuBarController());
}

void tst_AppDelegate::quitIsNotRefusedByAWindow()
{
    Fixture fixture;
    fixture.delegate->applicationDidFinishLaunching();
    // A panel that was shown once declines to close (closing only hides it), visible or not.
    fixture.delegate->handleInstanceRequest(SingleInstanceChannel::Request::showPreview);
    QTRY_VERIFY(fixture.panelController().isShown());
    // So does the settings window, once shown and closed.
    fixture.delegate->showSettings();
    QWidget *settingsWindow = fixture.delegate->settingsController()->window();
    // Waits until the window is really on screen, so that the close() below acts on a window that
    // was shown.
    QVERIFY(QTest::qWaitForWindowExposed(settingsWindow));
    settingsWindow->close();
    bool quitSequenceRan = false;
    const QMetaObject::Connection connection =
        connect(qApp, &QCoreApplication::aboutToQuit, this, [&] { quitSequenceRan = true; });
    bool gaveUp = false;
    // A zero timer fires once exec() is running; a quit asked for before that would find no loop
    // to end.
    QTimer::singleShot(0, this, [] { AppCommands::quit(); });
    // Turns a refused quit into a failure with status 1 after ten seconds instead of a test that
    // hangs.
    QTimer::singleShot(10000, this, [&] {
        gaveUp = true;
        QCoreApplication::exit(1);
    });

    const int status = QCoreApplication::exec();

    // The lambda refers to a local variable, while the test object it is connected through
    // outlives this function.
    disconnect(connection);
    QVERIFY2(!gaveUp, "the quit was refused");
    QCOMPARE(status, 0);
    QVERIFY(quitSequenceRan);
}

QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
