// SPDX-License-Identifier: MIT
// The tray icon in a real XEmbed tray: trayer under openbox, inside the private Xvfb and session bus
// that the test runner gives this test, clicked with xdotool as a user would.
#include "App/AppEnvironment.h"
#include "Desktop/TrayHostWatcher.h"
#include "MenuBar/MenuBarController.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"

#include "AppTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};
const QString statusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
/// Generous: trayer and openbox start as separate processes on a loaded machine.
constexpr int startTimeout = 15000;

/// The real watcher, counting the hosts that it reports while anyone listens.
class CountingTrayHostWatcher final : public TrayHostWatching
{
public:
    CountingTrayHostWatcher()
    {
        connect(&watcher, &TrayHostWatching::hostAppeared, this, [this] {
            if (!isSignalConnected(QMetaMethod::fromSignal(&TrayHostWatching::hostAppeared)))
                return;
            ++appearances;
            Q_EMIT hostAppeared();
        });
    }
    bool iconWaitsForHost() const override { return watcher.iconWaitsForHost(); }

    TrayHostWatcher watcher;
    int appearances = 0;
};

/// The services over fakes with one camera, except the tray watcher, which is the real one; the real
/// preview panel controller; the menu-bar controller once the test creates it.
struct Fixture {
    Fixture() { panelController = std::make_unique<PreviewPanelController>(environment); }

    ~Fixture()
    {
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
        return app.cameraPlatform.isRunning();
    }

    AppTestEnvironment app{{usbCamera}};
    CountingTrayHostWatcher trayHostWatcher;
    AppEnvironment environment{{app.settings, app.cameraAuthorization, *app.cameraManager, app.updateProvider,
                                app.workspace, app.windowSystem, trayHostWatcher, app.shortcutManager,
                                app.launchAtLogin},
                               app.actions};
    std::unique_ptr<PreviewPanelController> panelController;
    std::unique_ptr<MenuBarController> controller;
};

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, FreeDeleter>;

xcb_connection_t *x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root;
}

xcb_atom_t atom(const QByteArray &name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        x11(), xcb_intern_atom(x11(), 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

/// Asked of the server directly, so that Qt's own tray lookup is not stirred.
bool selectionOwned(const QByteArray &selection)
{
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(x11(), xcb_get_selection_owner(x11(), atom(selection)), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool trayRunning()
{
    return selectionOwned(QByteArrayLiteral("_NET_SYSTEM_TRAY_S0"));
}

/// The windows Qt made for tray icons: one per docked icon, none while it has no tray.
QList<QWidget *> iconWindows()
{
    QList<QWidget *> windows;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget *widget : all) {
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys"))
            windows.append(widget);
    }
    return windows;
}

/// Where the server has the one icon window, in root coordinates: empty unless it has been moved
/// out of the root window into the tray, is visible there and lies inside the tray's own window, so
/// that the tray has finished laying it out.
QRect embeddedIconRect()
{
    const QList<QWidget *> windows = iconWindows();
    if (windows.size() != 1)
        return {};
    const auto window = static_cast<xcb_window_t>(windows.constFirst()->winId());
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x11(), xcb_get_window_attributes(x11(), window), nullptr));
    const XcbReply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), window), nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(x11(), xcb_translate_coordinates(x11(), window, rootWindow(), 0, 0), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !size || !origin)
        return {};

    // The tray's window is the icon's ancestor just below the root.
    xcb_window_t trayWindow = window;
    for (;;) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x11(), xcb_query_tree(x11(), trayWindow), nullptr));
        if (!tree)
            return {};
        if (tree->parent == tree->root)
            break;
        trayWindow = tree->parent;
    }
    if (trayWindow == window)
        return {};
    const XcbReply<xcb_get_geometry_reply_t> tray(
        xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), trayWindow), nullptr));
    const QRect icon(origin->dst_x, origin->dst_y, size->width, size->height);
    if (!tray || !QRect(tray->x, tray->y, tray->width, tray->height).contains(icon))
        return {};
    return icon;
}

/// Docked, laid out, and Qt knows where: a click at the centre of its geometry() reaches the icon.
bool iconSettled(const MenuBarController &controller)
{
    const QRect icon = embeddedIconRect();
    return !icon.isEmpty() && controller.statusItem()->geometry() == icon;
}

/// A MANAGER client message on the root, as a new owner of selection sends it.
void announceManager(const QByteArray &selection)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = rootWindow();
    event.type = atom(QByteArrayLiteral("MANAGER"));
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = atom(selection);
    xcb_send_event(x11(), 0, rootWindow(), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
    xcb_flush(x11());
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool clickAt(const QPoint &point, int button, const QStringList &heldKeys = {})
{
    // No --sync: it waits for a motion that never comes when the pointer is there already, and the
    // server runs the fake events in order anyway.
    QStringList arguments{QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
    for (const QString &key : heldKeys)
        arguments << QStringLiteral("keydown") << key;
    arguments << QStringLiteral("click") << QString::number(button);
    for (const QString &key : heldKeys)
        arguments << QStringLiteral("keyup") << key;
    return xdotool(arguments);
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

class TestTrayIconX11 final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // First, while Qt has never looked for a tray in this process.
    void trayStartedLaterGetsTheIcon();
    void iconDocksIntoARunningTray();
    void realClicksToggleThePanelOrOpenTheMenu();
    void menuShowsWhatItsKeysDoAndTheyDoIt();
    void watcherIgnoresOtherManagers();
    void watcherHearsTheStatusNotifierWatcher();

private:
    bool startTray();
    bool stopTray();

    QProcess m_windowManager;
    QProcess m_tray;
    std::unique_ptr<Fixture> m_fixture;
};

void TestTrayIconX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (const char *program : {"trayer", "openbox", "xdotool"}) {
        const QString name = QString::fromLatin1(program);
        QVERIFY2(!QStandardPaths::findExecutable(name).isEmpty(), qPrintable(name + QStringLiteral(" is missing")));
    }
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no private session bus");
    // A window manager, so that the tray's strut becomes the screen's work area and the panel opens
    // beside the tray rather than over it.
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(m_windowManager.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(selectionOwned(QByteArrayLiteral("WM_S0")), startTimeout);
}

void TestTrayIconX11::cleanupTestCase()
{
    stop(m_windowManager);
}

void TestTrayIconX11::init()
{
    m_fixture = std::make_unique<Fixture>();
}

void TestTrayIconX11::cleanup()
{
    m_fixture.reset();
    QVERIFY(stopTray());
}

bool TestTrayIconX11::startTray()
{
    m_tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without the explicit strut option trayer leaves the work area alone.
    m_tray.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                  QStringLiteral("--height"), QStringLiteral("26"), QStringLiteral("--SetDockType"),
                  QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
    return m_tray.waitForStarted() && QTest::qWaitFor(trayRunning, startTimeout);
}

bool TestTrayIconX11::stopTray()
{
    stop(m_tray);
    // The server drops the selection once the tray's connection has closed; Qt notices a little later,
    // and until then it would dock a new icon into the tray that is gone.
    return QTest::qWaitFor([] { return !trayRunning() && !QSystemTrayIcon::isSystemTrayAvailable(); }, startTimeout);
}

void TestTrayIconX11::iconDocksIntoARunningTray()
{
    Fixture &f = *m_fixture;
    QVERIFY(startTray());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), startTimeout);

    MenuBarController &controller = f.create();
    QTRY_VERIFY_WITH_TIMEOUT(iconSettled(controller), startTimeout);
    const QRect geometry = controller.statusItem()->geometry();
    QVERIFY(!geometry.isEmpty());
    QVERIFY2(QGuiApplication::primaryScreen()->geometry().contains(geometry), qPrintable(QDebug::toString(geometry)));
}

void TestTrayIconX11::trayStartedLaterGetsTheIcon()
{
    Fixture &f = *m_fixture;
    QVERIFY(!trayRunning());
    MenuBarController &controller = f.create();
    QVERIFY(controller.statusItem()->isVisible());
    QVERIFY(iconWindows().isEmpty());
    QVERIFY(controller.statusItem()->geometry().isEmpty());

    QVERIFY(startTray());
    QTRY_VERIFY_WITH_TIMEOUT(f.trayHostWatcher.appearances >= 1, startTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(iconSettled(controller), startTimeout);
    QVERIFY(!controller.statusItem()->geometry().isEmpty());

    // The tray restarts: the icon goes with the old one and comes back in the new one, once.
    const int before = f.trayHostWatcher.appearances;
    QVERIFY(stopTray());
    QTRY_VERIFY_WITH_TIMEOUT(iconWindows().isEmpty(), startTimeout);
    QVERIFY(startTray());
    QTRY_VERIFY_WITH_TIMEOUT(f.trayHostWatcher.appearances > before, startTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(iconSettled(controller), startTimeout);
    // Docking again did not take the tray down.
    QCOMPARE(m_tray.state(), QProcess::Running);
    QVERIFY(trayRunning());
}

void TestTrayIconX11::realClicksToggleThePanelOrOpenTheMenu()
{
    Fixture &f = *m_fixture;
    QVERIFY(startTray());
    MenuBarController &controller = f.create();
    QTRY_VERIFY_WITH_TIMEOUT(iconSettled(controller), startTimeout);
    // The window manager takes the tray's strut off the work area.
    const QScreen *screen = QGuiApplication::primaryScreen();
    QTRY_VERIFY_WITH_TIMEOUT(screen->availableGeometry().bottom() < screen->geometry().bottom(), startTimeout);
    const QRect icon = controller.statusItem()->geometry();
    QVERIFY(!icon.isEmpty());

    QVERIFY(clickAt(icon.center(), 1));
    QTRY_VERIFY_WITH_TIMEOUT(f.panelController->isShown(), startTimeout);
    QVERIFY(f.cameraRunning());
    // Opened beside the icon, leaving it free for the next click.
    const QRect panel = f.panelController->panel()->frameGeometry();
    QVERIFY2(panel.bottom() < icon.top(), qPrintable(QDebug::toString(panel) + QDebug::toString(icon)));
    QVERIFY2(panel.right() >= icon.center().x(), qPrintable(QDebug::toString(panel) + QDebug::toString(icon)));

    QVERIFY(clickAt(icon.center(), 1));
    QTRY_VERIFY_WITH_TIMEOUT(!f.panelController->isShown(), startTimeout);
    QVERIFY(!f.cameraRunning());

    // A right click and a Ctrl-click open the menu and leave the panel alone; Escape dismisses it.
    for (const QStringList &held : {QStringList(), QStringList{QStringLiteral("ctrl")}}) {
        const int button = held.isEmpty() ? 3 : 1;
        QVERIFY(clickAt(icon.center(), button, held));
        QTRY_VERIFY_WITH_TIMEOUT(controller.openMenu() && controller.openMenu()->isVisible(), startTimeout);
        QVERIFY(!f.panelController->isShown());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!controller.openMenu(), startTimeout);
        QVERIFY(!f.panelController->isShown());
    }

    // Nothing stayed attached to the icon: the next left click toggles again.
    QVERIFY(clickAt(icon.center(), 1));
    QTRY_VERIFY_WITH_TIMEOUT(f.panelController->isShown(), startTimeout);
}

void TestTrayIconX11::menuShowsWhatItsKeysDoAndTheyDoIt()
{
    Fixture &f = *m_fixture;
    QVERIFY(startTray());
    MenuBarController &controller = f.create();
    QTRY_VERIFY_WITH_TIMEOUT(iconSettled(controller), startTimeout);
    const QRect icon = controller.statusItem()->geometry();

    // The menu, opened by a real right click, shows the keys and its item takes them from the server.
    QVERIFY(clickAt(icon.center(), 3));
    QTRY_VERIFY_WITH_TIMEOUT(controller.openMenu() && controller.openMenu()->isVisible(), startTimeout);
    QStringList titles;
    const QList<QAction *> actions = controller.openMenu()->actions();
    for (const QAction *action : actions) {
        if (!action->isSeparator())
            titles.append(action->text() + (action->shortcut().isEmpty()
                                                ? QString()
                                                : QLatin1Char('\t') + action->shortcut().toString()));
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("Open Camera Preview\tCtrl+Alt+Super+K"),
                                  QStringLiteral("Settings\tCtrl+,"), QStringLiteral("About Quorvel"),
                                  QStringLiteral("Check for Updates"), QStringLiteral("Quit Quorvel\tCtrl+Q")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")}));
    QTRY_COMPARE_WITH_TIMEOUT(f.app.actions.calls, QStringList{QStringLiteral("showSettings")}, startTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.openMenu(), startTimeout);

    // In the panel, once the window manager gave it the keyboard, Ctrl+Q quits.
    QVERIFY(clickAt(icon.center(), 1));
    QTRY_VERIFY_WITH_TIMEOUT(f.panelController->isShown(), startTimeout);
    QWidget *panel = f.panelController->panel();
    QTRY_VERIFY_WITH_TIMEOUT(panel->isActiveWindow(), startTimeout);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    QTRY_COMPARE_WITH_TIMEOUT(f.app.actions.calls,
                              (QStringList{QStringLiteral("showSettings"), QStringLiteral("quit")}), startTimeout);
}

void TestTrayIconX11::watcherIgnoresOtherManagers()
{
    TrayHostWatcher watcher;
    QVERIFY(watcher.watchesX11());
    int appearances = 0;
    QObject::connect(&watcher, &TrayHostWatching::hostAppeared, [&] { ++appearances; });

    // Window managers, compositors and trays of other screens announce their selections the same way.
    announceManager(QByteArrayLiteral("WM_S0"));
    announceManager(QByteArrayLiteral("_NET_WM_CM_S0"));
    announceManager(QByteArrayLiteral("_NET_SYSTEM_TRAY_S5"));
    QVERIFY(startTray());
    QTRY_VERIFY_WITH_TIMEOUT(appearances >= 1, startTimeout);
    // Whatever arrived meanwhile has been handled by now.
    QTest::qWait(200);
    QCOMPARE(appearances, 1);

    announceManager(QByteArrayLiteral("_NET_SYSTEM_TRAY_S0"));
    QTRY_COMPARE_WITH_TIMEOUT(appearances, 2, startTimeout);
}

void TestTrayIconX11::watcherHearsTheStatusNotifierWatcher()
{
    TrayHostWatcher watcher;
    QVERIFY(watcher.watchesDBus());
    int appearances = 0;
    QObject::connect(&watcher, &TrayHostWatching::hostAppeared, [&] { ++appearances; });

    // Other clients of the session bus start a watcher, replace it with another one, stop that and
    // start the first again.
    const QString firstName = QStringLiteral("quorvel-test-first-watcher");
    const QString secondName = QStringLiteral("quorvel-test-second-watcher");
    {
        QDBusConnection first = QDBusConnection::connectToBus(QDBusConnection::SessionBus, firstName);
        QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, secondName);
        QVERIFY(first.isConnected() && second.isConnected());

        QVERIFY(first.interface()
                    ->registerService(statusNotifierWatcher, QDBusConnectionInterface::DontQueueService,
                                      QDBusConnectionInterface::AllowReplacement)
                    .isValid());
        QTRY_COMPARE_WITH_TIMEOUT(appearances, 1, startTimeout);

        // Handed straight over: the name never goes away.
        QVERIFY(second.interface()
                    ->registerService(statusNotifierWatcher, QDBusConnectionInterface::ReplaceExistingService)
                    .isValid());
        QTRY_COMPARE_WITH_TIMEOUT(appearances, 2, startTimeout);

        QVERIFY(second.unregisterService(statusNotifierWatcher));
        QVERIFY(first.registerService(statusNotifierWatcher));
        QTRY_COMPARE_WITH_TIMEOUT(appearances, 3, startTimeout);
        QVERIFY(first.unregisterService(statusNotifierWatcher));
    }
    QDBusConnection::disconnectFromBus(firstName);
    QDBusConnection::disconnectFromBus(secondName);
    // Whatever arrived meanwhile has been handled by now: the name going away is no new host.
    QTest::qWait(200);
    QCOMPARE(appearances, 3);
}

QTEST_MAIN(TestTrayIconX11)
#include "tst_TrayIconX11.moc"
