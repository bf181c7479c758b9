// SPDX-License-Identifier: MIT
#include "Desktop/TrayHostWatcher.h"
#include "MenuBar/MenuBarController.h"
#include "MenuBar/PreviewPanelController.h"
#include "X11/X11WindowSystemIntegration.h"

#include "AppTestEnvironment.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <memory>

#ifndef QUORVEL_FAKE_WATCHER
#error "QUORVEL_FAKE_WATCHER names the fake StatusNotifierWatcher program"
#endif

// The tray icon on Wayland, where it can only be a StatusNotifierItem: the real icon, watcher and
// controller on weston and a private session bus, with a fake tray's watcher started before or after
// them. Qt 6.4 settles once per process whether icons go over D-Bus, so ctest runs each case in a
// process of its own (see CMakeLists.txt).

namespace {

constexpr int startTimeout = 20000;
const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};

/// The fake watcher in a process of its own: the application under test must reach it over the bus
/// as it reaches a desktop's tray.
class WatcherProcess final
{
public:
    ~WatcherProcess() { stop(); }

    bool start(const QStringList &arguments = {})
    {
        m_output.clear();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUORVEL_FAKE_WATCHER), arguments);
        return m_process.waitForStarted(startTimeout) && waitForLine(QStringLiteral("ready")).has_value();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(startTimeout);
    }

    /// Tells the watcher to do something: "host", "activate", "context".
    void tell(const QByteArray &command) { m_process.write(command + '\n'); }

    /// The rest of the first line that starts with prefix and was not taken yet, once one comes.
    std::optional<QString> waitForLine(const QString &prefix)
    {
        std::optional<QString> found;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                qsizetype start = 0;
                while (!found) {
                    const qsizetype end = m_output.indexOf(QLatin1Char('\n'), start);
                    if (end < 0)
                        break;
                    const QString line = m_output.mid(start, end - start);
                    if (line.startsWith(prefix)) {
                        found = line.mid(prefix.size()).trimmed();
                        m_output.remove(0, end + 1);
                    }
                    start = end + 1;
                }
                return found.has_value();
            },
            startTimeout));
        return found;
    }

    /// Whether the watcher has told of a line starting with prefix so far, without waiting.
    bool hasToldOf(const QString &prefix)
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.startsWith(prefix) || m_output.contains(QLatin1Char('\n') + prefix);
    }

private:
    QProcess m_process;
    QString m_output;
};

/// The real watcher and window-system integration over the test environment's fakes, with the
/// controllers made on demand, after the test has set up the tray.
struct Fixture {
    AppTestEnvironment app{{usbCamera}};
    TrayHostWatcher trayHostWatcher;
    X11WindowSystemIntegration windowSystem;
    AppEnvironment environment{{app.settings, app.cameraAuthorization, app.manager(), app.updateProvider, app.workspace,
                                windowSystem, trayHostWatcher, app.shortcutManager, app.launchAtLogin},
                               app.actions};
    std::unique_ptr<PreviewPanelController> panels;
    std::unique_ptr<MenuBarController> controller;

    MenuBarController &create()
    {
        panels = std::make_unique<PreviewPanelController>(environment);
        controller = std::make_unique<MenuBarController>(environment, *panels);
        return *controller;
    }

    ~Fixture()
    {
        controller.reset();
        if (panels)
            panels->windowWillClose();
        panels.reset();
    }
};

/// A few turns of the event loop, for what would go wrong at once.
void turnTheEventLoop()
{
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

/// The registered item is the application's icon, live: the watcher read its title from it.
bool itemIsOurs(WatcherProcess &watcher)
{
    return watcher.waitForLine(QStringLiteral("item ")) &&
           watcher.waitForLine(QStringLiteral("title ")) == QGuiApplication::applicationDisplayName();
}

} // namespace

class tst_TrayIconWayland final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void watcherStartingLaterGetsTheIcon();
    void watcherRunningAtStartGetsTheIcon();
    void hostRegisteringLaterGetsTheIcon();
    void clicksFromTheTrayReachTheController();
};

void tst_TrayIconWayland::initTestCase()
{
    QVERIFY(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void tst_TrayIconWayland::watcherStartingLaterGetsTheIcon()
{
    Fixture f;
    MenuBarController &controller = f.create();
    turnTheEventLoop();
    // Made now, the icon could never show: Qt would settle on XEmbed for good.
    QVERIFY(!controller.statusItem());

    WatcherProcess watcher;
    QVERIFY(watcher.start());
    QVERIFY(itemIsOurs(watcher));
    QVERIFY(controller.statusItem());
    QVERIFY(controller.statusItem()->isVisible());

    // The tray restarts: its new watcher gets the icon again.
    watcher.stop();
    QVERIFY(watcher.start());
    QVERIFY(itemIsOurs(watcher));
}

void tst_TrayIconWayland::watcherRunningAtStartGetsTheIcon()
{
    WatcherProcess watcher;
    QVERIFY(watcher.start());
    Fixture f;
    MenuBarController &controller = f.create();

    QVERIFY(itemIsOurs(watcher));
    QVERIFY(controller.statusItem());
    turnTheEventLoop();
    // One registration: the icon made for the host found at start is not dropped and made again.
    QVERIFY(!watcher.hasToldOf(QStringLiteral("item ")));
}

void tst_TrayIconWayland::hostRegisteringLaterGetsTheIcon()
{
    WatcherProcess watcher;
    QVERIFY(watcher.start({QStringLiteral("--no-host")}));
    Fixture f;
    MenuBarController &controller = f.create();
    turnTheEventLoop();
    QVERIFY(!controller.statusItem());
    QVERIFY(!watcher.hasToldOf(QStringLiteral("item ")));

    watcher.tell("host");
    QVERIFY(itemIsOurs(watcher));
    QVERIFY(controller.statusItem());
}

void tst_TrayIconWayland::clicksFromTheTrayReachTheController()
{
    WatcherProcess watcher;
    QVERIFY(watcher.start());
    Fixture f;
    MenuBarController &controller = f.create();
    QVERIFY(itemIsOurs(watcher));

    watcher.tell("activate");
    QTRY_VERIFY_WITH_TIMEOUT(f.panels->isShown(), startTimeout);
    watcher.tell("activate");
    QTRY_VERIFY_WITH_TIMEOUT(!f.panels->isShown(), startTimeout);

    // A right click opens the menu, and leaves the panel as it was.
    watcher.tell("context");
    QTRY_VERIFY_WITH_TIMEOUT(controller.openMenu() && controller.openMenu()->isVisible(), startTimeout);
    QVERIFY(!f.panels->isShown());
    controller.openMenu()->close();
}

QTEST_MAIN(tst_TrayIconWayland)
#include "tst_TrayIconWayland.moc"
