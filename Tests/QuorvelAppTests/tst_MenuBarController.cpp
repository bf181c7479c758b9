// SPDX-License-Identifier: MIT
#include "App/AppEnvironment.h"
#include "App/SettingsWindowController.h"
#include "Desktop/TrayHostWatcher.h"
#include "MenuBar/AboutDialog.h"
#include "MenuBar/ApplicationShortcuts.h"
#include "MenuBar/MenuBarController.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Shortcuts/ShortcutRecorderView.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/BundleInfo.h"
#include "Utilities/SymbolIcon.h"

#include "AppTestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// QTest stores each cell of a data table by its metatype, so both types must be known to it before
// they can be columns: `UpdateCheckResult` for the update alert and `AppAppearance` for the
// dialogs' colours.
Q_DECLARE_METATYPE(UpdateCheckResult)
Q_DECLARE_METATYPE(AppAppearance)

namespace {

const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};

/// Holds every check until the test answers it, as a provider that asks a server would.
class HeldUpdateProvider final : public UpdateProviding
{
public:
    // Returns without calling the completion, so the check stays open. That lets a test look at
    // the controller between the question and its answer, or destroy the controller in between.
    void checkForUpdates(Completion completion) override { pending.append(std::move(completion)); }

    // Answers the oldest open check. At least one must be pending, because `takeFirst()` may not
    // be called on an empty list.
    void answer(const UpdateCheckResult &result)
    {
        // Taken off the list before it is called, so a completion that starts another check
        // appends to a list that no longer holds this one.
        const Completion completion = pending.takeFirst();
        completion(result);
    }

    QList<Completion> pending;
};

/// The application's services over fakes with one camera, with the update provider the test asks
/// for and the delegate's actions recorded; the real preview panel controller; the menu-bar
/// controller once the test creates it.
struct Fixture {
    // `development` uses the provider of `AppTestEnvironment`; `held` uses `heldUpdates`, whose
    // answers the test gives by hand.
    enum class Updates { development, held };

    // The environment is put together from members of `app` and from `heldUpdates`, which is why
    // both are declared before it: members are initialised in the order of their declaration, not
    // in that of this list. The cast gives the conditional expression the base class as its common
    // type, so either provider can be passed by reference.
    explicit Fixture(Updates updates = Updates::development)
        : environment{{app.settings, app.cameraAuthorization, *app.cameraManager,
                       updates == Updates::held ? static_cast<UpdateProviding &>(heldUpdates) : app.updateProvider,
                       app.workspace, app.windowSystem, app.trayHostWatcher, app.shortcutManager, app.launchAtLogin},
                      app.actions},
          actionLog(app.actions.calls)
    {
        // Made here for each test, while the menu-bar controller waits for `create()`. A test can
        // therefore change settings in between, such as turning the icon off, and have the new
        // controller start with them.
        panelController = std::make_unique<PreviewPanelController>(environment);
    }

    ~Fixture()
    {
        // As at the end of a run: the controllers go while the services still exist.
        controller.reset();
        // Second, because the menu-bar controller was built with a reference to this one and must
        // not outlive it.
        panelController.reset();
    }

    MenuBarController &create()
    {
        // Meant to be called once per fixture. The reference it returns is good until `controller`
        // is reset, which some tests do themselves to see what remains afterwards.
        controller = std::make_unique<MenuBarController>(environment, *panelController);
        return *controller;
    }

    bool cameraRunning()
    {
        // Settles first, so that a start or stop still under way is finished before the answer is
        // read. The platform and the manager must then both say running; if either does not, the
        // result is false.
        app.settle();
        return app.cameraPlatform.isRunning() && app.cameraManager->state().kind() == CameraSessionState::Kind::running;
    }

    // Declared first and so destroyed last: the environment and both controllers are built on what
    // it holds.
    AppTestEnvironment app{{usbCamera}};
    HeldUpdateProvider heldUpdates;
    AppEnvironment environment;
    std::unique_ptr<PreviewPanelController> panelController;
    // Null until `create()` has run, and again after a test resets it. The destructor's reset does
    // nothing in that case.
    std::unique_ptr<MenuBarController> controller;
    /// The delegate's actions, as the controller called them.
    const QStringList &actionLog;
};

/// A menu as its items read: titles, "|" for a separator, shortcuts after a tab.
QStringList menuItems(const QMenu &menu)
{
    // Joins two ways in which a key can appear in the menu. The global shortcut is part of the
    // first item's own text, after a tab, while "Settings" has a real action shortcut that is
    // added here. Both end up in the same form: "Settings" with Ctrl+Comma reads "Settings", a tab
    // and "Ctrl+,".
    QStringList items;
    const QList<QAction *> actions = menu.actions();
    for (const QAction *action : actions) {
        if (action->isSeparator()) {
            items.append(QStringLiteral("|"));
            continue;
        }
        QString item = action->text();
        // Portable text is the same on each platform and in each language, so the expected strings
        // can be written out. An item without an action shortcut keeps its text as it is,
        // including a hint it already holds.
        if (!action->shortcut().isEmpty())
            item += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::PortableText);
        items.append(item);
    }
    return items;
}

// The whole menu in order, compared as one list, so an added, missing or moved item fails the test
// as well as a changed title. The first hint is the default global shortcut.
const QStringList expectedMenu{
    QStringLiteral("Open Camera Preview\tCtrl+Alt+Super+K"),
    QStringLiteral("Settings\tCtrl+,"),
    QStringLiteral("About Quorvel"),
    QStringLiteral("Check for Updates"),
    QStringLiteral("|"),
    QStringLiteral("Quit Quorvel\tCtrl+Q"),
};

// The alert's text for all four results of a check, not just for the disabled one; both update
// tests compare with these two strings.
const QString updateMessage = QStringLiteral("Updates are not configured in this development build.");
const QString updateDetails =
    QStringLiteral("Quorvel is ready for integration with an external update framework for direct distribution. "
                   "The release guide describes the setup.");

/// The item with title, whatever key hint follows it after a tab.
QAction *menuAction(const QMenu &menu, const QString &title)
{
    // Compares the part before the first tab, which is the whole text where there is none. "Open
    // Camera Preview" is found whether or not a shortcut is shown behind it. The result is null
    // when no item matches.
    const QList<QAction *> actions = menu.actions();
    for (QAction *action : actions) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == title)
            return action;
    }
    return nullptr;
}

// Null unless there is exactly one button, so `closeWithButton` reports failure rather than
// picking one of several.
QAbstractButton *onlyButton(const QMessageBox &box)
{
    return box.buttons().size() == 1 ? box.buttons().constFirst() : nullptr;
}

// The counterpart for the about dialog, which names its close button itself. With both overloads
// the template below works for either dialog type.
QAbstractButton *onlyButton(const AboutDialog &box)
{
    return box.closeButton();
}

/// Closes a dialog as its button does, then lets its deferred deletion run.
template <typename Dialog>
bool closeWithButton(MenuBarController &controller, Dialog *(MenuBarController::*dialog)() const)
{
    // The getter is passed rather than the dialog, because it is asked twice: now for the dialog
    // to close, and afterwards to see that the controller has let go of it. The dialog's type is
    // deduced from the getter. With no dialog open the result is false.
    Dialog *box = (controller.*dialog)();
    QAbstractButton *button = box ? onlyButton(*box) : nullptr;
    if (!button)
        return false;
    button->click();
    // The click alone does not prove the end of the dialog, as its deletion needs the event loop.
    // This runs the loop until the getter gives null, or returns false when the wait times out.
    return QTest::qWaitFor([&] { return !(controller.*dialog)(); });
}

/// Shows window and waits until it has the keyboard, as a window the user clicked into has.
bool activate(QWidget &window)
{
    // Key presses set off shortcuts only in the active window, so the tests that send keys go
    // through here first. The result is false if the window does not become active in time.
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

/// Presses keys in window, where the focus is, as a key press from the window system arrives.
void press(QWidget &window, const QKeySequence &keys)
{
    // Sends just the first combination of the sequence; the sequences used here have no more than
    // one. An empty sequence would send no useful key.
    const QKeyCombination combination = keys[0];
    // Without a focus widget the window itself gets the key, as happens with a menu, which handles
    // its keys itself.
    QWidget *target = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

/// The keys whose presses reached a widget, rather than setting off a shortcut on the way; the
/// modifier keys pressed before them are left out.
class KeyPressRecorder final : public QObject
{
public:
    // Records from its construction on, so it is created after the window is shown and activated.
    // Qt drops the filter by itself when the recorder is destroyed.
    explicit KeyPressRecorder(QWidget &widget) { widget.installEventFilter(this); }
    QList<int> keys;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt looks for a matching shortcut before it delivers a key press. A press that sets one
        // off does not arrive here, so an entry in `keys` means that the widget got the key
        // itself.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // `QTest::keyClick` sends presses of the modifier keys too. Leaving out Control is
            // enough for the two combinations used here; a test with Shift or Alt would find those
            // in the list.
            if (key != Qt::Key_Control)
                keys.append(key);
        }
        // The base class returns false, so the widget still handles the key; the recorder watches
        // without taking anything away.
        return QObject::eventFilter(watched, event);
    }
};

const QKeySequence settingsKeys(Qt::CTRL | Qt::Key_Comma);
const QKeySequence quitKeys(Qt::CTRL | Qt::Key_Q);

} // namespace

// Slots whose names end in `_data` fill the table for the slot of the same name, which QTest then
// runs once for each row. The fixtures are local to the test functions, so no panel, setting or
// recorded action carries over from one test or row to the next.
class TestMenuBarController final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconIsReadOnceAtLaunch();
    void iconWithoutTheSettingIsNeverMade();
    void leftClickTogglesThePanelAndTheCamera_data();
    void leftClickTogglesThePanelAndTheCamera();
    void activationFromTheTrayReachesTheController();
    void menuClicksOpenTheMenuAndNeverToggle_data();
    void menuClicksOpenTheMenuAndNeverToggle();
    void leftClickTogglesAgainAfterTheMenu();
    void otherClicksDoNothing_data();
    void otherClicksDoNothing();
    void menuItemsRunTheirCommands();
    void menuShowsTheGlobalShortcutAsItWorks_data();
    void menuShowsTheGlobalShortcutAsItWorks();
    void menuItemsAreNamedForAssistiveTechnology();
    void applicationKeysWorkInEveryWindow_data();
    void applicationKeysWorkInEveryWindow();
    void applicationKeysWorkInTheOpenMenu_data();
    void applicationKeysWorkInTheOpenMenu();
    void listeningRecorderKeepsTheApplicationKeys_data();
    void listeningRecorderKeepsTheApplicationKeys();
    void openPreviewNeverHides();
    void withoutAnIconTheCommandsStillWork();
    void aboutShowsNameVersionAndIcon_data();
    void aboutShowsNameVersionAndIcon();
    void aboutIsOneDialogThatNeverBlocks();
    void aboutTellsWhatItIsAndLinksTheWebsite();
    void aboutIsAKeyboardUsableDialog();
    void dialogsFollowTheAppearance_data();
    void dialogsFollowTheAppearance();
    void developmentBuildAnswersWithTheUpdateAlertAtOnce();
    void updateAlertWaitsForTheAnswerAndIsTheSameForEvery_data();
    void updateAlertWaitsForTheAnswerAndIsTheSameForEvery();
    void updateAnswerAfterTheControllerIsGoneDoesNothing();
    void quitRunsTheQuitAction();
    void newTrayHostGetsTheIconAgain();
    void trayHostWatcherIsInertWithoutX11OrSessionBus();
};

void TestMenuBarController::iconIsReadOnceAtLaunch()
{
    Fixture f;
    MenuBarController &controller = f.create();

    QSystemTrayIcon *icon = controller.statusItem();
    QVERIFY(icon);
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), QStringLiteral("Quorvel: open camera preview"));
    const QIcon symbol = SymbolIcon::icon(QStringLiteral("video.fill"));
    // `QIcon` cannot be compared for equality, so the names stand for the icons. The next two
    // checks make sure that there is something to draw too: an icon can have a name and still give
    // no pixmap.
    QCOMPARE(icon->icon().name(), symbol.name());
    QVERIFY(!icon->icon().isNull());
    QVERIFY(!icon->icon().pixmap(22).isNull());
    // A menu attached to the icon would take the left click away on some trays.
    QVERIFY(!icon->contextMenu());

    // Turned off and on again in the settings, the icon goes and comes back at once.
    f.app.settings.setShowMenuBarIcon(false);
    // The getter is asked again here and below instead of using `icon`, since turning the setting
    // off takes the item away and the earlier pointer must not be relied on any more.
    QVERIFY(!controller.statusItem());
    f.app.settings.setShowMenuBarIcon(true);
    QVERIFY(controller.statusItem());
    QVERIFY(controller.statusItem()->isVisible());
}

void TestMenuBarController::iconWithoutTheSettingIsNeverMade()
{
    Fixture f;
    // Set before `create()`, so the controller starts without an icon instead of making one and
    // removing it.
    f.app.settings.setShowMenuBarIcon(false);
    MenuBarController &controller = f.create();
    QVERIFY(!controller.statusItem());
    // A tray host appearing meanwhile makes no icon either.
    f.app.trayHostWatcher.announceHost();
    QVERIFY(!controller.statusItem());

    f.app.settings.setShowMenuBarIcon(true);
    // Starting without an icon is not final: the controller still follows the setting.
    QVERIFY(controller.statusItem());
}

void TestMenuBarController::leftClickTogglesThePanelAndTheCamera_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::newRow("left click") << QSystemTrayIcon::Trigger;
    // XEmbed trays send the second press of a double click this way.
    QTest::newRow("second press of a double click") << QSystemTrayIcon::DoubleClick;
}

void TestMenuBarController::leftClickTogglesThePanelAndTheCamera()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    Fixture f;
    MenuBarController &controller = f.create();

    // Called directly rather than through the icon's signal, which carries the reason but no
    // keyboard modifiers. `activationFromTheTrayReachesTheController` covers the way through the
    // signal.
    controller.statusItemPressed(reason, Qt::NoModifier);
    QVERIFY(f.panelController->isShown());
    QVERIFY(f.cameraRunning());
    QVERIFY(!controller.openMenu());

    // The same press again must undo the first in full: the panel hides and the camera stops, so
    // it is not left on behind a hidden panel.
    controller.statusItemPressed(reason, Qt::NoModifier);
    QVERIFY(!f.panelController->isShown());
    QVERIFY(!f.cameraRunning());

    // Ctrl is what turns a left click into a menu click; Shift alone changes nothing, so this
    // toggles the panel on again.
    controller.statusItemPressed(reason, Qt::ShiftModifier);
    QVERIFY(f.panelController->isShown());
}

void TestMenuBarController::activationFromTheTrayReachesTheController()
{
    Fixture f;
    MenuBarController &controller = f.create();

    // Emitted by hand, as no real tray takes part. This checks the connection between icon and
    // controller, which the direct calls in the other tests pass by.
    Q_EMIT controller.statusItem()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(f.panelController->isShown());

    // The same connection has to pass the reason on: a context click opens the menu and leaves the
    // panel from the first click in place.
    Q_EMIT controller.statusItem()->activated(QSystemTrayIcon::Context);
    QVERIFY(controller.openMenu());
    QVERIFY(f.panelController->isShown());
}

void TestMenuBarController::menuClicksOpenTheMenuAndNeverToggle_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("panelShownBefore");

    // Typed variables, because QTest wants each cell to have exactly the type of its column.
    // `Qt::ControlModifier` by itself is a `Qt::KeyboardModifier`, not the `Qt::KeyboardModifiers`
    // declared above.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    QTest::newRow("right click") << QSystemTrayIcon::Context << none << false;
    QTest::newRow("right click on a shown panel") << QSystemTrayIcon::Context << none << true;
    QTest::newRow("Ctrl with right click") << QSystemTrayIcon::Context << ctrl << false;
    QTest::newRow("Ctrl with left click") << QSystemTrayIcon::Trigger << ctrl << false;
    QTest::newRow("Ctrl with left click on a shown panel") << QSystemTrayIcon::Trigger << ctrl << true;
    QTest::newRow("Ctrl and Shift with left click")
        << QSystemTrayIcon::Trigger << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl with double click") << QSystemTrayIcon::DoubleClick << ctrl << false;
}

void TestMenuBarController::menuClicksOpenTheMenuAndNeverToggle()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, panelShownBefore);
    Fixture f;
    MenuBarController &controller = f.create();
    if (panelShownBefore)
        controller.openPreview();
    // Reading the state settles the camera first, so a session that is still starting after
    // `openPreview()` is not mistaken for one that the menu click started.
    const bool cameraBefore = f.cameraRunning();

    controller.statusItemPressed(reason, modifiers);

    // A `QPointer` turns null when the menu is deleted, so it can be used below to see the old
    // menu go without touching freed memory.
    QPointer<QMenu> menu = controller.openMenu();
    QVERIFY(menu);
    QVERIFY(menu->isVisible());
    QCOMPARE(menuItems(*menu), expectedMenu);
    QVERIFY(!controller.statusItem()->contextMenu());
    QCOMPARE(f.panelController->isShown(), panelShownBefore);
    QCOMPARE(f.cameraRunning(), cameraBefore);

    // A second menu click replaces the menu rather than stacking another.
    controller.statusItemPressed(reason, modifiers);
    QVERIFY(controller.openMenu());
    // The old menu may still exist at this point, waiting for its deferred deletion, or be gone
    // already and read as null. The new one differs from it in both cases, and the wait below then
    // sees the old one out.
    QVERIFY(controller.openMenu() != menu);
    QTRY_VERIFY(!menu);
    QCOMPARE(f.panelController->isShown(), panelShownBefore);
}

void TestMenuBarController::leftClickTogglesAgainAfterTheMenu()
{
    Fixture f;
    MenuBarController &controller = f.create();
    controller.statusItemPressed(QSystemTrayIcon::Context, Qt::NoModifier);
    QPointer<QMenu> menu = controller.openMenu();
    QVERIFY(menu);

    // Dismissed without a choice, as Escape or a click elsewhere does.
    menu->hide();
    // Hiding is not yet the end of the menu. The wait lets the event loop delete it; only then is
    // the controller expected to have no open menu.
    QTRY_VERIFY(!menu);
    QVERIFY(!controller.openMenu());

    // A dismissed menu must leave nothing behind that swallows the next click or turns it into a
    // menu click. The first press shows the panel, the second hides it.
    controller.statusItemPressed(QSystemTrayIcon::Trigger, Qt::NoModifier);
    QVERIFY(f.panelController->isShown());
    QVERIFY(f.cameraRunning());
    controller.statusItemPressed(QSystemTrayIcon::Trigger, Qt::NoModifier);
    QVERIFY(!f.panelController->isShown());
}

void TestMenuBarController::otherClicksDoNothing_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown;
}

void TestMenuBarController::otherClicksDoNothing()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    Fixture f;
    MenuBarController &controller = f.create();

    controller.statusItemPressed(reason, Qt::NoModifier);
    // Ctrl makes a menu click out of a left click or a double click, but not out of these reasons.
    controller.statusItemPressed(reason, Qt::ControlModifier);
    QVERIFY(!controller.openMenu());
    // Stronger than a hidden panel: there is none at all, so the click did not even lead to one
    // being made.
    QVERIFY(!f.panelController->panel());
    QVERIFY(!f.cameraRunning());
}

void TestMenuBarController::menuItemsRunTheirCommands()
{
    Fixture f;
    MenuBarController &controller = f.create();
    // Opens a new menu for each choice, as the previous one is gone by then. It returns false if
    // the title is not in the menu or if the menu is not deleted afterwards.
    const auto choose = [&](const QString &title) {
        controller.statusItemPressed(QSystemTrayIcon::Context, Qt::NoModifier);
        QPointer<QMenu> menu = controller.openMenu();
        QAction *action = menu ? menuAction(*menu, title) : nullptr;
        if (!action)
            return false;
        // As a chosen item does: the menu hides, then the item triggers.
        menu->hide();
        // The action is used after the menu was hidden, so hiding must not delete the menu on the
        // spot. Its deletion comes later from the event loop, which the next line waits for.
        action->trigger();
        return QTest::qWaitFor([&] { return !menu; });
    };

    QVERIFY(choose(QStringLiteral("Open Camera Preview")));
    QVERIFY(f.panelController->isShown());
    QVERIFY(f.cameraRunning());

    QVERIFY(choose(QStringLiteral("Settings")));
    QVERIFY(choose(QStringLiteral("Quit Quorvel")));
    // Compared as a whole list: opening the preview is no action of the delegate and leaves no
    // entry, and the other two appear once each in the order chosen.
    QCOMPARE(f.actionLog, (QStringList{QStringLiteral("showSettings"), QStringLiteral("quit")}));

    QVERIFY(choose(QStringLiteral("About Quorvel")));
    QVERIFY(controller.aboutBox());
    QVERIFY(controller.aboutBox()->isVisible());

    QVERIFY(choose(QStringLiteral("Check for Updates")));
    // Can be checked at once because the development provider used by this fixture answers during
    // the call.
    QVERIFY(controller.updateAlert());
    QVERIFY(controller.updateAlert()->isVisible());

    // None of them hid the panel.
    QVERIFY(f.panelController->isShown());
}

void TestMenuBarController::menuShowsTheGlobalShortcutAsItWorks_data()
{
    // `refusedLater` picks one of two ways to reach the title. When false, the settings change and
    // the shortcut is registered again. When true, the settings stay as they are and just the
    // manager's status changes; `serviceAvailable` is used in this case alone.
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QByteArray>("shortcut");
    QTest::addColumn<bool>("desktopRefuses");
    QTest::addColumn<bool>("refusedLater");
    QTest::addColumn<bool>("serviceAvailable");
    QTest::addColumn<QString>("title");

    const QByteArray defaultKeys = GlobalKeyboardShortcut::defaultShortcut().toJson();
    // Shortcuts go through the table as JSON and are read back in the test. In the titles
    // `command` shows as Super, `option` as Alt and `control` as Ctrl, so command and shift with p
    // give "Shift+Super+P".
    const QByteArray superP =
        GlobalKeyboardShortcut(33, QStringLiteral("p"),
                               GlobalKeyboardShortcut::Modifiers::command | GlobalKeyboardShortcut::Modifiers::shift)
            .toJson();
    const QString plain = QStringLiteral("Open Camera Preview");
    QTest::newRow("the default, registered")
        << true << defaultKeys << false << false << true << QStringLiteral("Open Camera Preview\tCtrl+Alt+Super+K");
    QTest::newRow("changed and registered")
        << true << superP << false << false << true << QStringLiteral("Open Camera Preview\tShift+Super+P");
    // In a menu item's text an ampersand marks a mnemonic, unless it is doubled.
    const QByteArray ampersand =
        GlobalKeyboardShortcut(16, QStringLiteral("&"),
                               GlobalKeyboardShortcut::Modifiers::control | GlobalKeyboardShortcut::Modifiers::option)
            .toJson();
    // The key is a single ampersand, so the title ends in two. The test turns them back into one
    // for the name that is read out.
    QTest::newRow("changed to a key that is an ampersand")
        << true << ampersand << false << false << true << QStringLiteral("Open Camera Preview\tCtrl+Alt+&&");
    // In this row and the three after it the shortcut does not work, each for a different reason,
    // and the title is the plain one: the menu shows no key that would do nothing.
    QTest::newRow("turned off") << false << defaultKeys << false << false << true << plain;
    QTest::newRow("changed, refused by the desktop") << true << superP << true << false << true << plain;
    QTest::newRow("taken by another application later") << true << defaultKeys << true << true << true << plain;
    QTest::newRow("no shortcut service on this desktop") << true << defaultKeys << false << true << false << plain;
}

void TestMenuBarController::menuShowsTheGlobalShortcutAsItWorks()
{
    QFETCH(bool, enabled);
    QFETCH(QByteArray, shortcut);
    QFETCH(bool, desktopRefuses);
    QFETCH(bool, refusedLater);
    QFETCH(bool, serviceAvailable);
    QFETCH(QString, title);
    Fixture f;
    RecordingShortcutManager &manager = f.app.shortcutManager;
    MenuBarController &controller = f.create();
    // As the delegate registers the stored shortcut at launch and after each change.
    const auto reconfigure = [&] {
        // Unregistering comes first, so a shortcut that was turned off is left unregistered and a
        // changed one does not stay beside the old. The callback is empty because this test is
        // about the menu's text, not about pressing the keys.
        manager.unregister();
        if (f.app.settings.shortcutEnabled())
            manager.registerShortcut(f.app.settings.keyboardShortcut(), [] {});
    };
    reconfigure();
    controller.statusItemPressed(QSystemTrayIcon::Context, Qt::NoModifier);
    QPointer<QMenu> menu = controller.openMenu();
    QVERIFY(menu);
    // Each row starts from the default shortcut, registered and shown. A different title further
    // down is then the result of the change made while this menu is open.
    QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("Open Camera Preview\tCtrl+Alt+Super+K"));

    // The change comes while the menu is open.
    if (refusedLater) {
        // The status changes by itself, as a grab lost or a service that answers late.
        manager.refuses = desktopRefuses;
        // The row for another application has the manager refuse a new registration and then
        // report a service that is there. The row without a service skips this and depends on
        // `answerService(false)` alone.
        if (desktopRefuses)
            reconfigure();
        manager.answerService(serviceAvailable);
    } else {
        manager.refuses = desktopRefuses;
        f.app.settings.setShortcutEnabled(enabled);
        // Dereferenced without a check, as each row's bytes come from `toJson()`. Both settings
        // are in place before `reconfigure()`, so the manager sees the final combination once and
        // not a state in between.
        f.app.settings.setKeyboardShortcut(*GlobalKeyboardShortcut::fromJson(shortcut));
        reconfigure();
    }
    // Waits instead of comparing at once, as the new status may need the event loop to get to the
    // open menu.
    QTRY_COMPARE(menu->actions().constFirst()->text(), title);
    // Read out as shown: the key's own ampersand stays, and marks no mnemonic.
    QAccessibleInterface *accessibleMenu = QAccessible::queryAccessibleInterface(menu.data());
    QVERIFY(accessibleMenu && accessibleMenu->childCount() > 0);
    QCOMPARE(accessibleMenu->child(0)->text(QAccessible::Name),
             QString(title).replace(QStringLiteral("&&"), QStringLiteral("&")));
    // Looks for a marked letter in the title: a doubled ampersand is plain text, so "Ctrl+Alt+&&"
    // has no mnemonic. A single one would be hidden in the menu and take the key behind it as a
    // mnemonic.
    QVERIFY(QKeySequence::mnemonic(title).isEmpty());
    // The next menu says the same, and its item still opens the preview.
    menu->hide();
    QTRY_VERIFY(!menu);
    // A newly built menu has to take its title from the present status; the one above was
    // corrected while open. The two ways must agree.
    QCOMPARE(controller.buildMenu()->actions().constFirst()->text(), title);
    controller.statusItemPressed(QSystemTrayIcon::Context, Qt::NoModifier);
    QVERIFY(controller.openMenu());
    controller.openMenu()->actions().constFirst()->trigger();
    QVERIFY(f.panelController->isShown());
}

void TestMenuBarController::menuItemsAreNamedForAssistiveTechnology()
{
    Fixture f;
    MenuBarController &controller = f.create();
    controller.statusItemPressed(QSystemTrayIcon::Context, Qt::NoModifier);
    QMenu *menu = controller.openMenu();
    QVERIFY(menu);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::PopupMenu);

    // Each item is a menu item named by its title; the application's keys are its accelerators.
    QStringList names;
    QStringList accelerators;
    for (int index = 0; index < accessible->childCount(); ++index) {
        // Separators are children too, so they are skipped before the role is checked. The lists
        // then hold five entries, with "Settings" at 1 and "Quit Quorvel" at 4.
        QAccessibleInterface *item = accessible->child(index);
        if (item->role() == QAccessible::Separator)
            continue;
        QCOMPARE(item->role(), QAccessible::MenuItem);
        QVERIFY(!item->state().disabled);
        names.append(item->text(QAccessible::Name));
        accelerators.append(item->text(QAccessible::Accelerator));
    }
    // The first name contains its key, because that hint is part of the item's text. The
    // application's keys are action shortcuts and are given separately as accelerators, so they
    // are missing from these names.
    QCOMPARE(names, (QStringList{QStringLiteral("Open Camera Preview\tCtrl+Alt+Super+K"), QStringLiteral("Settings"),
                                 QStringLiteral("About Quorvel"), QStringLiteral("Check for Updates"),
                                 QStringLiteral("Quit Quorvel")}));
    QCOMPARE(accelerators.at(1), QKeySequence(Qt::CTRL | Qt::Key_Comma).toString());
    QCOMPARE(accelerators.at(4), QKeySequence(Qt::CTRL | Qt::Key_Q).toString());

    // The arrow keys walk the items and Return chooses one.
    QTest::keyClick(menu, Qt::Key_Down);
    // The first Down selects the first item, the second moves on to "Settings", which the next
    // line confirms before Return chooses it.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction() ? menu->activeAction()->text() : QString(), QStringLiteral("Settings"));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!controller.openMenu());
    QCOMPARE(f.actionLog, QStringList{QStringLiteral("showSettings")});
}

void TestMenuBarController::applicationKeysWorkInEveryWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("action");

    // Four windows with two keys each make eight rows. The window's name is also what the test
    // uses to choose how to open it, and a name it does not know would open the about dialog.
    for (const char *window : {"panel", "settings", "onboarding", "about"}) {
        QTest::addRow("Ctrl+, in the %s window", window)
            << QString::fromLatin1(window) << settingsKeys << QStringLiteral("showSettings");
        QTest::addRow("Ctrl+Q in the %s window", window)
            << QString::fromLatin1(window) << quitKeys << QStringLiteral("quit");
    }
}

void TestMenuBarController::applicationKeysWorkInEveryWindow()
{
    QFETCH(QString, window);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, action);
    Fixture f;
    MenuBarController &controller = f.create();
    // The windows are made by their own controllers, after the key commands exist.
    std::unique_ptr<SettingsWindowController> settings;
    // Both are declared after the fixture and so are destroyed before it, while the environment
    // they were made with still exists.
    std::unique_ptr<OnboardingWindowController> onboarding;
    QWidget *target = nullptr;
    if (window == QLatin1StringView("panel")) {
        controller.openPreview();
        target = f.panelController->panel();
    } else if (window == QLatin1StringView("settings")) {
        settings = std::make_unique<SettingsWindowController>(f.environment);
        settings->showWindow();
        target = settings->window();
    } else if (window == QLatin1StringView("onboarding")) {
        onboarding = std::make_unique<OnboardingWindowController>(f.environment);
        onboarding->showWindow();
        target = onboarding->window();
    } else {
        controller.showAbout();
        target = controller.aboutBox();
    }
    QVERIFY(target);
    QVERIFY(activate(*target));

    press(*target, keys);
    // Exactly one entry: the key was neither lost nor handled twice. For the settings window too,
    // Ctrl+Comma is expected to call the delegate's action, whether or not the window is already
    // open.
    QCOMPARE(f.actionLog, QStringList{action});
}

void TestMenuBarController::applicationKeysWorkInTheOpenMenu_data()
{
    QTest::addColumn<bool>("panelShown");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("action");
    QTest::newRow("Ctrl+,") << false << settingsKeys << QStringLiteral("showSettings");
    QTest::newRow("Ctrl+Q") << false << quitKeys << QStringLiteral("quit");
    // The panel has the same actions; the key must still act once, not be ambiguous.
    QTest::newRow("Ctrl+, over the panel") << true << settingsKeys << QStringLiteral("showSettings");
    QTest::newRow("Ctrl+Q over the panel") << true << quitKeys << QStringLiteral("quit");
}

void TestMenuBarController::applicationKeysWorkInTheOpenMenu()
{
    QFETCH(bool, panelShown);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, action);
    Fixture f;
    MenuBarController &controller = f.create();
    if (panelShown) {
        controller.openPreview();
        // The panel is the active window when the menu opens over it, so its own actions for the
        // same keys are really in play.
        QVERIFY(activate(*f.panelController->panel()));
    }
    controller.statusItemPressed(QSystemTrayIcon::Context, Qt::NoModifier);
    QPointer<QMenu> menu = controller.openMenu();
    QVERIFY(menu);
    QVERIFY(menu->isVisible());

    press(*menu, keys);
    // With the same key on two actions Qt could report an ambiguous shortcut and run neither. A
    // single entry rules out that and a double call.
    QCOMPARE(f.actionLog, QStringList{action});
    // As after a click, the menu is gone.
    QTRY_VERIFY(!menu);
}

void TestMenuBarController::listeningRecorderKeepsTheApplicationKeys_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("action");
    QTest::newRow("Ctrl+,") << settingsKeys << QStringLiteral("showSettings");
    QTest::newRow("Ctrl+Q") << quitKeys << QStringLiteral("quit");
}

void TestMenuBarController::listeningRecorderKeepsTheApplicationKeys()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, action);
    Fixture f;
    // The controller is not used by name, but it must exist for the application keys to work. The
    // window below is a plain widget that no controller knows, so the keys have to reach windows
    // of any kind.
    f.create();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *recorder = new ShortcutRecorderView;
    recorder->setBeepHandler([] {});
    layout->addWidget(field);
    layout->addWidget(recorder);
    QVERIFY(activate(window));
    // Installed once the window is active, so it holds just the presses sent from here on.
    KeyPressRecorder recorderKeys(*recorder);

    // Clicked, the recorder listens: the keys are the shortcut being recorded, not a command.
    QTest::mouseClick(recorder, Qt::LeftButton);
    QCOMPARE(window.focusWidget(), recorder);
    press(window, keys);
    // The keys go to the focused widget, which is the listening recorder, and set off no action.
    QCOMPARE(f.actionLog, QStringList());
    // The modifiers are not part of the list: for Ctrl+Comma it is the comma key alone. Equality
    // also shows that the key arrived once.
    const QList<int> recorded{keys[0].key()};
    QCOMPARE(recorderKeys.keys, recorded);

    // Elsewhere in the same window the keys are the command again.
    field->setFocus(Qt::MouseFocusReason);
    press(window, keys);
    QCOMPARE(f.actionLog, QStringList{action});
    // The recorder's list is unchanged, so the second press ran the command without passing
    // through the recorder.
    QCOMPARE(recorderKeys.keys, recorded);
}

void TestMenuBarController::openPreviewNeverHides()
{
    Fixture f;
    MenuBarController &controller = f.create();

    controller.openPreview();
    QVERIFY(f.panelController->isShown());
    QVERIFY(f.cameraRunning());
    // Held weakly, since the panel replaces its content when it is shown again and the old widget
    // may be deleted. A null pointer also differs from the new content in the wait below.
    const QPointer<QWidget> firstContent = f.panelController->panel()->content();

    controller.openPreview();
    QVERIFY(f.panelController->isShown());
    QVERIFY(f.cameraRunning());
    // The show steps ran again: fresh content.
    QTRY_VERIFY(firstContent != f.panelController->panel()->content());
}

void TestMenuBarController::withoutAnIconTheCommandsStillWork()
{
    Fixture f;
    f.app.settings.setShowMenuBarIcon(false);
    MenuBarController &controller = f.create();

    // What a press does does not depend on the icon. The same calls as from the tray show the
    // panel, hide it and, at the end, open the menu without one.
    controller.statusItemPressed(QSystemTrayIcon::Trigger, Qt::NoModifier);
    QVERIFY(f.panelController->isShown());
    controller.statusItemPressed(QSystemTrayIcon::Trigger, Qt::NoModifier);
    QVERIFY(!f.panelController->isShown());
    controller.openPreview();
    QVERIFY(f.panelController->isShown());
    controller.statusItemPressed(QSystemTrayIcon::Context, Qt::NoModifier);
    QVERIFY(controller.openMenu());
}

void TestMenuBarController::aboutShowsNameVersionAndIcon_data()
{
    // Each value falls back on its own: a missing version becomes 1.0 and a missing build number
    // 1, so a map with just version 2.4.1 gives "Version 2.4.1 (1)".
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("versionLine");

    const QString shortKey = BundleInfo::shortVersionKey;
    const QString buildKey = BundleInfo::versionKey;
    QTest::newRow("both values") << QVariantMap{{shortKey, QStringLiteral("2.4.1")}, {buildKey, QStringLiteral("318")}}
                                 << QStringLiteral("Version 2.4.1 (318)");
    QTest::newRow("no values") << QVariantMap() << QStringLiteral("Version 1.0 (1)");
    QTest::newRow("only the version") << QVariantMap{{shortKey, QStringLiteral("2.4.1")}}
                                      << QStringLiteral("Version 2.4.1 (1)");
    QTest::newRow("only the build number")
        << QVariantMap{{buildKey, QStringLiteral("318")}} << QStringLiteral("Version 1.0 (318)");
    // Numbers are not turned into text: 2.4 and 318 both count as missing here, and the line is
    // the same as for an empty map. The next row shows this for bytes and lists, although bytes
    // could easily be converted.
    QTest::newRow("numbers, not strings")
        << QVariantMap{{shortKey, 2.4}, {buildKey, 318}} << QStringLiteral("Version 1.0 (1)");
    QTest::newRow("bytes and a list, not strings")
        << QVariantMap{{shortKey, QByteArray("2.4.1")}, {buildKey, QStringList{QStringLiteral("318")}}}
        << QStringLiteral("Version 1.0 (1)");
    QTest::newRow("empty strings are strings")
        << QVariantMap{{shortKey, QString()}, {buildKey, QStringLiteral("")}} << QStringLiteral("Version  ()");
}

void TestMenuBarController::aboutShowsNameVersionAndIcon()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, versionLine);
    Fixture f;
    MenuBarController &controller = f.create();
    // Replaces the values the controller would otherwise use, so the expected line does not depend
    // on how the test program was built. It must come before `showAbout()`, which reads them.
    controller.setBundleInfo(info);

    controller.showAbout();

    AboutDialog *box = controller.aboutBox();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("About Quorvel"));
    const auto *name = box->findChild<QLabel *>(QStringLiteral("aboutName"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("Quorvel"));
    QCOMPARE(box->versionText(), versionLine);
}

void TestMenuBarController::aboutIsOneDialogThatNeverBlocks()
{
    Fixture f;
    MenuBarController &controller = f.create();
    // Empty values give the dialog a known start, "Version 1.0 (1)", so the later change to 3.0 is
    // sure to be visible.
    controller.setBundleInfo({});
    controller.showAbout();
    QPointer<AboutDialog> box = controller.aboutBox();
    QVERIFY(box);
    // Without a parent the dialog is a window of its own, which neither the panel nor another
    // window takes along when it closes.
    QVERIFY(!box->parent());
    QCOMPARE(box->windowModality(), Qt::NonModal);
    // Showing returned without a nested event loop, and the tray icon still works.
    controller.statusItemPressed(QSystemTrayIcon::Trigger, Qt::NoModifier);
    QVERIFY(f.panelController->isShown());

    // Asked again: the same dialog, brought forward, now with the values of this build.
    controller.setBundleInfo({{BundleInfo::shortVersionKey, QStringLiteral("3.0")}});
    controller.showAbout();
    // The same object is shown again, yet its version line is new: `showAbout()` has to refresh
    // the text of an open dialog as well as raise it.
    QCOMPARE(controller.aboutBox(), box.data());
    QCOMPARE(box->versionText(), QStringLiteral("Version 3.0 (1)"));

    QVERIFY(closeWithButton(controller, &MenuBarController::aboutBox));
    QVERIFY(!box);
    // Closing deleted the first dialog, so this has to make another; a controller that kept the
    // old pointer would fail here.
    controller.showAbout();
    QVERIFY(controller.aboutBox());
}

void TestMenuBarController::aboutTellsWhatItIsAndLinksTheWebsite()
{
    Fixture f;
    MenuBarController &controller = f.create();
    controller.showAbout();
    AboutDialog *box = controller.aboutBox();
    QVERIFY(box);

    // A label that is missing or hidden gives an empty string, so the comparisons below fail with
    // a readable difference and no null pointer is followed.
    const auto text = [box](const char *name) {
        const auto *label = box->findChild<QLabel *>(QLatin1StringView(name));
        return label && label->isVisible() ? label->text() : QString();
    };
    QCOMPARE(
        text("aboutDescription"),
        QStringLiteral("A private camera preview in your system tray, to check how you look before a video call."));
    QCOMPARE(text("aboutLicence"),
             QStringLiteral("© Quorvel Developers\nLicensed under the MIT License, without any warranty."));

    // The website constant is still a placeholder: the link leads to the product's fallback site.
    QCOMPARE(box->websiteAddress(), QUrl(QStringLiteral("https://quorvel.app")));
    QAbstractButton *link = box->websiteButton();
    QVERIFY(link->isVisible());
    QCOMPARE(link->text(), QStringLiteral("quorvel.app"));
    link->click();
    // The workspace of the test environment notes the address, and the test reads it there. One
    // entry means that one click opens the link once.
    QCOMPARE(f.app.workspace.openedURLs, QList<QUrl>{QUrl(QStringLiteral("https://quorvel.app"))});
    // Following the link leaves the dialog where it is.
    QVERIFY(box->isVisible());
}

void TestMenuBarController::aboutIsAKeyboardUsableDialog()
{
    Fixture f;
    MenuBarController &controller = f.create();
    controller.showAbout();
    QPointer<AboutDialog> box = controller.aboutBox();
    QVERIFY(box);
    QVERIFY(activate(*box));

    // Announced as a dialog with its title.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box.data());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Dialog);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("About Quorvel"));

    // The focus starts on Close; Tab reaches the link, whose Return follows it.
    QCOMPARE(box->focusWidget(), box->closeButton());
    QTest::keyClick(box->focusWidget(), Qt::Key_Tab);
    // The order of the focus matters to someone using the keyboard: Return right after opening
    // acts on Close, and one Tab leads to the link.
    QCOMPARE(box->focusWidget(), box->websiteButton());
    QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    // Return pressed the focused link. Had it gone to a default button, no address would be noted
    // and the dialog would have closed.
    QCOMPARE(f.app.workspace.openedURLs.size(), 1);
    QVERIFY(box->isVisible());

    // Escape closes it, and the dialog is gone.
    QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!box);
    QVERIFY(!controller.aboutBox());
}

void TestMenuBarController::dialogsFollowTheAppearance_data()
{
    QTest::addColumn<AppAppearance>("appearance");
    QTest::newRow("dark") << AppAppearance::dark;
    QTest::newRow("light") << AppAppearance::light;
}

void TestMenuBarController::dialogsFollowTheAppearance()
{
    QFETCH(AppAppearance, appearance);
    const bool dark = appearance == AppAppearance::dark;
    const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
    // Expected colours are taken from the scheme itself and not written out, so a changed palette
    // needs no change here.
    const QPalette expected = AppearanceColorScheme::palette(scheme);
    Fixture f;
    // Set before the dialog exists, so the first part checks the colours it is made with; the
    // changes further down check that an open one follows.
    f.app.settings.setAppearance(appearance);
    MenuBarController &controller = f.create();
    controller.showAbout();
    AboutDialog *box = controller.aboutBox();
    QVERIFY(box);

    // The dialog and what it holds are in the scheme's colours, its link in the scheme's link colour.
    QCOMPARE(AppearanceColorScheme::isDark(box->palette()), dark);
    QCOMPARE(box->palette().color(QPalette::Window), expected.color(QPalette::Window));
    const auto *name = box->findChild<QLabel *>(QStringLiteral("aboutName"));
    QVERIFY(name);
    // Asked of the label and the link as well as of the dialog, since a child with a palette of
    // its own would not take over the new colours.
    QCOMPARE(name->palette().color(QPalette::WindowText), expected.color(QPalette::WindowText));
    QCOMPARE(box->websiteButton()->palette().color(QPalette::Link), expected.color(QPalette::Link));
    // What is painted is what the palette says: the window's background around the text.
    const QImage picture = box->grab().toImage();
    QCOMPARE(picture.pixelColor(1, 1), expected.color(QPalette::Window));

    // Changed while it is open, the dialog follows at once; back to the system, it takes the desktop's.
    const AppAppearance other = dark ? AppAppearance::light : AppAppearance::dark;
    // The opposite of the row's own appearance, so both directions, dark to light and light to
    // dark, are covered by the two rows.
    f.app.settings.setAppearance(other);
    QCOMPARE(AppearanceColorScheme::isDark(box->palette()), !dark);
    f.app.settings.setAppearance(AppAppearance::system);
    QCOMPARE(box->palette().color(QPalette::Window), QApplication::palette(box).color(QPalette::Window));
    // Equal colours alone could be a copy of the desktop's palette. With the attribute cleared the
    // dialog has none of its own and goes on following the application's.
    QVERIFY(!box->testAttribute(Qt::WA_SetPalette));

    // The update alert too.
    f.app.settings.setAppearance(appearance);
    // The appearance was set back first, so the alert is made in the row's scheme. It then has to
    // follow the switch to the other one while open, as the about dialog did.
    controller.checkForUpdates();
    QMessageBox *alert = controller.updateAlert();
    QVERIFY(alert);
    QCOMPARE(alert->palette().color(QPalette::Window), expected.color(QPalette::Window));
    f.app.settings.setAppearance(other);
    QCOMPARE(AppearanceColorScheme::isDark(alert->palette()), !dark);
}

void TestMenuBarController::developmentBuildAnswersWithTheUpdateAlertAtOnce()
{
    Fixture f;
    MenuBarController &controller = f.create();

    controller.checkForUpdates();

    // Read right after the call with no event loop in between: the development provider's
    // completion runs inside `checkForUpdates()`.
    QMessageBox *alert = controller.updateAlert();
    QVERIFY(alert);
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->windowModality(), Qt::NonModal);
    QCOMPARE(alert->text(), updateMessage);
    QCOMPARE(alert->informativeText(), updateDetails);
    QCOMPARE(alert->buttons().size(), 1);
    QCOMPARE(alert->buttons().constFirst()->text(), QStringLiteral("OK"));

    // A second check while the alert is up brings the same alert forward.
    controller.checkForUpdates();
    // The same pointer, so repeated checks do not pile up alerts, and a single click on its button
    // closes it.
    QCOMPARE(controller.updateAlert(), alert);
    QVERIFY(closeWithButton(controller, &MenuBarController::updateAlert));
}

void TestMenuBarController::updateAlertWaitsForTheAnswerAndIsTheSameForEvery_data()
{
    QTest::addColumn<UpdateCheckResult>("result");
    QTest::newRow("disabled") << UpdateCheckResult::disabled();
    QTest::newRow("up to date") << UpdateCheckResult::upToDate();
    // The version and the error text of these rows are expected nowhere in the alert, which stays
    // the same for each result. If the controller began to show them, these two rows would fail.
    QTest::newRow("update available") << UpdateCheckResult::updateAvailable(QStringLiteral("9.9"));
    QTest::newRow("failed") << UpdateCheckResult::failed(QStringLiteral("The server did not answer."));
}

void TestMenuBarController::updateAlertWaitsForTheAnswerAndIsTheSameForEvery()
{
    QFETCH(UpdateCheckResult, result);
    Fixture f(Fixture::Updates::held);
    MenuBarController &controller = f.create();

    controller.checkForUpdates();
    QCOMPARE(f.heldUpdates.pending.size(), 1);
    // Gives queued work a chance to run, so the missing alert means that the controller is waiting
    // and not merely that an event has yet to be delivered.
    QCoreApplication::processEvents();
    QVERIFY(!controller.updateAlert());

    // The completion runs within this call, so the alert can be read directly after it.
    f.heldUpdates.answer(result);
    QMessageBox *alert = controller.updateAlert();
    QVERIFY(alert);
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->text(), updateMessage);
    QCOMPARE(alert->informativeText(), updateDetails);
    QCOMPARE(alert->buttons().size(), 1);
}

void TestMenuBarController::updateAnswerAfterTheControllerIsGoneDoesNothing()
{
    Fixture f(Fixture::Updates::held);
    f.create().checkForUpdates();
    // The completion is still held in `heldUpdates` and outlives the controller it was made by.
    // Answering it must not reach into the destroyed object.
    f.controller.reset();

    f.heldUpdates.answer(UpdateCheckResult::disabled());
    QCoreApplication::processEvents();
    // There is no controller left to ask for its alert, so all top-level windows are searched.
    // Events were processed just before, so an alert shown with a delay would be found too.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows)
        QVERIFY2(!qobject_cast<const QMessageBox *>(window), "an alert outlived its controller");
}

void TestMenuBarController::quitRunsTheQuitAction()
{
    Fixture f;
    MenuBarController &controller = f.create();
    controller.quit();
    QCOMPARE(f.actionLog, QStringList{QStringLiteral("quit")});
    // Settings go to the same log, so the second comparison also shows that the first entry was
    // not repeated.
    controller.openSettings();
    QCOMPARE(f.actionLog, (QStringList{QStringLiteral("quit"), QStringLiteral("showSettings")}));
}

void TestMenuBarController::newTrayHostGetsTheIconAgain()
{
    Fixture f;
    MenuBarController &controller = f.create();
    QVERIFY(f.app.trayHostWatcher.hasHandler());

    // The icon lost its host meanwhile; a new one appears.
    controller.statusItem()->hide();
    // The announcement has to bring back the icon that was hidden. The second one finds it visible
    // already and must leave it so.
    f.app.trayHostWatcher.announceHost();
    QVERIFY(controller.statusItem()->isVisible());
    f.app.trayHostWatcher.announceHost();
    QVERIFY(controller.statusItem()->isVisible());

    // The watcher outlives the controller: the handler goes with it.
    f.controller.reset();
    // A handler left behind would be called at the next announcement with its controller gone.
    QVERIFY(!f.app.trayHostWatcher.hasHandler());
}

void TestMenuBarController::trayHostWatcherIsInertWithoutX11OrSessionBus()
{
    // Offscreen, and under ctest with a session bus address that leads nowhere (see MenuBar.cmake).
    TrayHostWatcher watcher;
    QVERIFY(!watcher.watchesX11());
    // Compared with the real state of the bus and not with false, because the test may also be run
    // outside ctest, where a session bus can be present.
    QCOMPARE(watcher.watchesDBus(), QDBusConnection::sessionBus().isConnected());
    int appearances = 0;
    // Counts announcements of the real watcher, not of the fake used in the fixtures. Without X11
    // and with no new tray host, the count must still be 0 after the events are processed.
    QObject::connect(&watcher, &TrayHostWatching::hostAppeared, [&] { ++appearances; });
    QCoreApplication::processEvents();
    QCOMPARE(appearances, 0);
}

// Creates the `QApplication` that the widgets need and runs the slots. The include below is
// required because the class with `Q_OBJECT` is defined in a source file, so its generated code
// has to be compiled in here.
QTEST_MAIN(TestMenuBarController)
#include "tst_MenuBarController.moc"
