// SPDX-License-Identifier: MIT
#include "App/AppEnvironment.h"
#include "Desktop/TrayHostWatcher.h"
#include "MenuBar/MenuBarController.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Utilities/BundleInfo.h"
#include "Utilities/SymbolIcon.h"

#include "AppTestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTextDocumentFragment>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(UpdateCheckResult)

namespace {

const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};

/// Holds every check until the test answers it, as a provider that asks a server would.
class HeldUpdateProvider final : public UpdateProviding
{
public:
    void checkForUpdates(Completion completion) override { pending.append(std::move(completion)); }

    void answer(const UpdateCheckResult &result)
    {
        const Completion completion = pending.takeFirst();
        completion(result);
    }

    QList<Completion> pending;
};

/// The application's services over fakes with one camera, with the update provider the test asks
/// for and the delegate's actions recorded; the real preview panel controller; the menu-bar
/// controller once the test creates it.
struct Fixture {
    enum class Updates { development, held };

    explicit Fixture(Updates updates = Updates::development)
        : environment{{app.settings, app.cameraAuthorization, *app.cameraManager,
                       updates == Updates::held ? static_cast<UpdateProviding &>(heldUpdates) : app.updateProvider,
                       app.workspace, app.windowSystem, app.trayHostWatcher, app.shortcutManager, app.launchAtLogin},
                      app.actions},
          actionLog(app.actions.calls)
    {
        panelController = std::make_unique<PreviewPanelController>(environment);
    }

    ~Fixture()
    {
        // As at the end of a run: the controllers go while the services still exist.
        controller.reset();
        panelController.reset();
    }

    MenuBarController &create()
    {
        controller = std::make_unique<MenuBarController>(environment, *panelController);
        return *controller;
    }

    bool cameraRunning()
    {
        app.settle();
        return app.cameraPlatform.isRunning() && app.cameraManager->state().kind() == CameraSessionState::Kind::running;
    }

    AppTestEnvironment app{{usbCamera}};
    HeldUpdateProvider heldUpdates;
    AppEnvironment environment;
    std::unique_ptr<PreviewPanelController> panelController;
    std::unique_ptr<MenuBarController> controller;
    /// The delegate's actions, as the controller called them.
    const QStringList &actionLog;
};

/// A menu as its items read: titles, "|" for a separator, shortcuts after a tab.
QStringList menuItems(const QMenu &menu)
{
    QStringList items;
    const QList<QAction *> actions = menu.actions();
    for (const QAction *action : actions) {
        if (action->isSeparator()) {
            items.append(QStringLiteral("|"));
            continue;
        }
        QString item = action->text();
        if (!action->shortcut().isEmpty())
            item += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::PortableText);
        items.append(item);
    }
    return items;
}

const QStringList expectedMenu{
    QStringLiteral("Open Camera Preview"),
    QStringLiteral("Settings\tCtrl+,"),
    QStringLiteral("About Quorvel"),
    QStringLiteral("Check for Updates"),
    QStringLiteral("|"),
    QStringLiteral("Quit Quorvel\tCtrl+Q"),
};

const QString updateMessage = QStringLiteral("Updates are not configured in this development build.");
const QString updateDetails =
    QStringLiteral("Quorvel is ready for integration with an external update framework for direct distribution. "
                   "The release guide describes the setup.");

QAction *menuAction(const QMenu &menu, const QString &title)
{
    const QList<QAction *> actions = menu.actions();
    for (QAction *action : actions) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

/// Closes a dialog as its button does, then lets its deferred deletion run.
bool closeWithButton(MenuBarController &controller, QMessageBox *(MenuBarController::*dialog)() const)
{
    QMessageBox *box = (controller.*dialog)();
    if (!box || box->buttons().size() != 1)
        return false;
    box->buttons().constFirst()->click();
    return QTest::qWaitFor([&] { return !(controller.*dialog)(); });
}

} // namespace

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
    void openPreviewNeverHides();
    void withoutAnIconTheCommandsStillWork();
    void aboutShowsNameVersionAndIcon_data();
    void aboutShowsNameVersionAndIcon();
    void aboutIsOneDialogThatNeverBlocks();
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
    QCOMPARE(icon->icon().name(), symbol.name());
    QVERIFY(!icon->icon().isNull());
    QVERIFY(!icon->icon().pixmap(22).isNull());
    // A menu attached to the icon would take the left click away on some trays.
    QVERIFY(!icon->contextMenu());

    // Turned off and on again in the settings, the icon goes and comes back at once.
    f.app.settings.setShowMenuBarIcon(false);
    QVERIFY(!controller.statusItem());
    f.app.settings.setShowMenuBarIcon(true);
    QVERIFY(controller.statusItem());
    QVERIFY(controller.statusItem()->isVisible());
}

void TestMenuBarController::iconWithoutTheSettingIsNeverMade()
{
    Fixture f;
    f.app.settings.setShowMenuBarIcon(false);
    MenuBarController &controller = f.create();
    QVERIFY(!controller.statusItem());
    // A tray host appearing meanwhile makes no icon either.
    f.app.trayHostWatcher.announceHost();
    QVERIFY(!controller.statusItem());

    f.app.settings.setShowMenuBarIcon(true);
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

    controller.statusItemPressed(reason, Qt::NoModifier);
    QVERIFY(f.panelController->isShown());
    QVERIFY(f.cameraRunning());
    QVERIFY(!controller.openMenu());

    controller.statusItemPressed(reason, Qt::NoModifier);
    QVERIFY(!f.panelController->isShown());
    QVERIFY(!f.cameraRunning());

    controller.statusItemPressed(reason, Qt::ShiftModifier);
    QVERIFY(f.panelController->isShown());
}

void TestMenuBarController::activationFromTheTrayReachesTheController()
{
    Fixture f;
    MenuBarController &controller = f.create();

    Q_EMIT controller.statusItem()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(f.panelController->isShown());

    Q_EMIT controller.statusItem()->activated(QSystemTrayIcon::Context);
    QVERIFY(controller.openMenu());
    QVERIFY(f.panelController->isShown());
}

void TestMenuBarController::menuClicksOpenTheMenuAndNeverToggle_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("panelShownBefore");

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
    const bool cameraBefore = f.cameraRunning();

    controller.statusItemPressed(reason, modifiers);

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
    QTRY_VERIFY(!menu);
    QVERIFY(!controller.openMenu());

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
    controller.statusItemPressed(reason, Qt::ControlModifier);
    QVERIFY(!controller.openMenu());
    QVERIFY(!f.panelController->panel());
    QVERIFY(!f.cameraRunning());
}

void TestMenuBarController::menuItemsRunTheirCommands()
{
    Fixture f;
    MenuBarController &controller = f.create();
    const auto choose = [&](const QString &title) {
        controller.statusItemPressed(QSystemTrayIcon::Context, Qt::NoModifier);
        QPointer<QMenu> menu = controller.openMenu();
        QAction *action = menu ? menuAction(*menu, title) : nullptr;
        if (!action)
            return false;
        // As a chosen item does: the menu hides, then the item triggers.
        menu->hide();
        action->trigger();
        return QTest::qWaitFor([&] { return !menu; });
    };

    QVERIFY(choose(QStringLiteral("Open Camera Preview")));
    QVERIFY(f.panelController->isShown());
    QVERIFY(f.cameraRunning());

    QVERIFY(choose(QStringLiteral("Settings")));
    QVERIFY(choose(QStringLiteral("Quit Quorvel")));
    QCOMPARE(f.actionLog, (QStringList{QStringLiteral("showSettings"), QStringLiteral("quit")}));

    QVERIFY(choose(QStringLiteral("About Quorvel")));
    QVERIFY(controller.aboutBox());
    QVERIFY(controller.aboutBox()->isVisible());

    QVERIFY(choose(QStringLiteral("Check for Updates")));
    QVERIFY(controller.updateAlert());
    QVERIFY(controller.updateAlert()->isVisible());

    // None of them hid the panel.
    QVERIFY(f.panelController->isShown());
}

void TestMenuBarController::openPreviewNeverHides()
{
    Fixture f;
    MenuBarController &controller = f.create();

    controller.openPreview();
    QVERIFY(f.panelController->isShown());
    QVERIFY(f.cameraRunning());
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
    controller.setBundleInfo(info);

    controller.showAbout();

    QMessageBox *box = controller.aboutBox();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("About Quorvel"));
    QCOMPARE(QTextDocumentFragment::fromHtml(box->text()).toPlainText(), QStringLiteral("Quorvel"));
    QCOMPARE(box->informativeText(), versionLine);
    QVERIFY(!box->iconPixmap().isNull());
}

void TestMenuBarController::aboutIsOneDialogThatNeverBlocks()
{
    Fixture f;
    MenuBarController &controller = f.create();
    controller.setBundleInfo({});
    controller.showAbout();
    QPointer<QMessageBox> box = controller.aboutBox();
    QVERIFY(box);
    QVERIFY(!box->parent());
    QCOMPARE(box->windowModality(), Qt::NonModal);
    // Showing returned without a nested event loop, and the tray icon still works.
    controller.statusItemPressed(QSystemTrayIcon::Trigger, Qt::NoModifier);
    QVERIFY(f.panelController->isShown());

    // Asked again: the same dialog, brought forward, now with the values of this build.
    controller.setBundleInfo({{BundleInfo::shortVersionKey, QStringLiteral("3.0")}});
    controller.showAbout();
    QCOMPARE(controller.aboutBox(), box.data());
    QCOMPARE(box->informativeText(), QStringLiteral("Version 3.0 (1)"));

    QVERIFY(closeWithButton(controller, &MenuBarController::aboutBox));
    QVERIFY(!box);
    controller.showAbout();
    QVERIFY(controller.aboutBox());
}

void TestMenuBarController::developmentBuildAnswersWithTheUpdateAlertAtOnce()
{
    Fixture f;
    MenuBarController &controller = f.create();

    controller.checkForUpdates();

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
    QCOMPARE(controller.updateAlert(), alert);
    QVERIFY(closeWithButton(controller, &MenuBarController::updateAlert));
}

void TestMenuBarController::updateAlertWaitsForTheAnswerAndIsTheSameForEvery_data()
{
    QTest::addColumn<UpdateCheckResult>("result");
    QTest::newRow("disabled") << UpdateCheckResult::disabled();
    QTest::newRow("up to date") << UpdateCheckResult::upToDate();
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
    QCoreApplication::processEvents();
    QVERIFY(!controller.updateAlert());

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
    f.controller.reset();

    f.heldUpdates.answer(UpdateCheckResult::disabled());
    QCoreApplication::processEvents();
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
    f.app.trayHostWatcher.announceHost();
    QVERIFY(controller.statusItem()->isVisible());
    f.app.trayHostWatcher.announceHost();
    QVERIFY(controller.statusItem()->isVisible());

    // The watcher outlives the controller: the handler goes with it.
    f.controller.reset();
    QVERIFY(!f.app.trayHostWatcher.hasHandler());
}

void TestMenuBarController::trayHostWatcherIsInertWithoutX11OrSessionBus()
{
    // Offscreen, and under ctest with a session bus address that leads nowhere (see MenuBar.cmake).
    TrayHostWatcher watcher;
    QVERIFY(!watcher.watchesX11());
    QCOMPARE(watcher.watchesDBus(), QDBusConnection::sessionBus().isConnected());
    int appearances = 0;
    QObject::connect(&watcher, &TrayHostWatching::hostAppeared, [&] { ++appearances; });
    QCoreApplication::processEvents();
    QCOMPARE(appearances, 0);
}

QTEST_MAIN(TestMenuBarController)
#include "tst_MenuBarController.moc"
