// SPDX-License-Identifier: MIT
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "X11/X11WindowSystemIntegration.h"

#include "AppTestEnvironment.h"
#include "HideCounter.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <memory>

// The panel against a real window manager (openbox) in a private Xvfb: what the window manager
// records about the panel's window is read back with xprop, as a pager or taskbar would see it.

namespace {

const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};

/// The services over a fake camera, with the real X11 integration in place of the recording one,
/// and the controller under test.
struct Fixture {
    AppTestEnvironment app{{usbCamera}};
    X11WindowSystemIntegration windowSystem;
    AppEnvironment environment{{app.settings, app.cameraAuthorization, app.manager(), app.updateProvider, app.workspace,
                                windowSystem, app.trayHostWatcher, app.shortcutManager, app.launchAtLogin},
                               app.actions};
    SettingsService &settings = app.settings;
    std::unique_ptr<PreviewPanelController> controller = std::make_unique<PreviewPanelController>(environment);

    PreviewPanel &panel() const { return *controller->panel(); }
    /// The panel's native window as shown now: Qt replaces it when the stays-on-top flag changed
    /// while it was hidden, and the widget's own id then goes on naming the old one.
    quintptr window() const { return panel().windowHandle()->winId(); }
};

/// The standard output of a tool of the X11 utilities, empty when it failed.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QStringList windowArguments(quintptr window)
{
    if (!window)
        return {QStringLiteral("-root")};
    return {QStringLiteral("-id"), QString::number(window)};
}

/// What xprop prints for a property of window (or of the root window when window is 0), without
/// the name and type: "_NET_WM_STATE_ABOVE, _NET_WM_STATE_STICKY"; empty when not set.
QString propertyValue(quintptr window, const QString &name)
{
    // "NAME = value", "NAME: window id # 0x1, 0x2" or "NAME:  not found."
    const QString output =
        run(QStringLiteral("xprop"), QStringList{QStringLiteral("-notype")} << windowArguments(window) << name);
    for (const QString &separator : {QStringLiteral(" = "), QStringLiteral("# ")}) {
        const qsizetype at = output.indexOf(separator);
        if (at >= 0)
            return output.mid(at + separator.size()).trimmed();
    }
    return QString();
}

/// Whether the window manager has taken the window over and shows it: its WM_STATE is Normal.
bool isManaged(quintptr window)
{
    return run(QStringLiteral("xprop"), windowArguments(window) << QStringLiteral("WM_STATE"))
        .contains(QStringLiteral("window state: Normal"));
}

/// Whether the server shows the window: mapped, and every ancestor (the manager's frame) mapped too.
bool isViewable(quintptr window)
{
    return run(QStringLiteral("xwininfo"), windowArguments(window)).contains(QStringLiteral("Map State: IsViewable"));
}

QStringList atomList(quintptr window, const QString &name)
{
    return propertyValue(window, name).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

bool hasState(quintptr window, const char *state)
{
    return atomList(window, QStringLiteral("_NET_WM_STATE")).contains(QLatin1StringView(state));
}

/// Numbers of a CARDINAL or WINDOW list property.
QList<quint64> numbers(quintptr window, const QString &name)
{
    QList<quint64> result;
    const QStringList items =
        propertyValue(window, name).split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        bool ok = false;
        const quint64 value = item.toULongLong(&ok, 0);
        if (ok)
            result.append(value);
    }
    return result;
}

/// Whether the window manager stacks client window upper above lower, bottom to top as it lists them.
bool isStackedAbove(quintptr upper, quintptr lower)
{
    const QList<quint64> stacking = numbers(0, QStringLiteral("_NET_CLIENT_LIST_STACKING"));
    const qsizetype upperIndex = stacking.indexOf(upper);
    const qsizetype lowerIndex = stacking.indexOf(lower);
    return upperIndex >= 0 && lowerIndex >= 0 && upperIndex > lowerIndex;
}

bool runXdotool(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

/// Switches the window manager to another desktop and waits until it has.
void switchToDesktop(int desktop)
{
    QVERIFY(runXdotool({QStringLiteral("set_desktop"), QString::number(desktop)}));
    QTRY_COMPARE(propertyValue(0, QStringLiteral("_NET_CURRENT_DESKTOP")), QString::number(desktop));
}

const auto centred = PreviewPanelPositioning::activeScreenCenter();
constexpr quint64 allDesktops = 0xFFFFFFFF;

} // namespace

class TestPreviewPanelX11 final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void panelIsAFramelessToolWindowOffTheTaskbar();
    void panelStaysOnScreenOnEveryDesktop();
    void alwaysOnTopChangesInPlace();
    void alwaysOnTopKeepsThePanelAboveAnotherWindow_data();
    void alwaysOnTopKeepsThePanelAboveAnotherWindow();
    void aLevelChangedWhileHiddenHoldsAtTheNextShowing();
    void unpinningAPanelShownPinnedReachesTheWindowManager_data();
    void unpinningAPanelShownPinnedReachesTheWindowManager();
    void theCornersFollowWhetherACompositorRuns();
    void escapeFromTheKeyboardHidesThePanel();
    void draggingTheBackgroundMovesThePanel();
    void draggingAnEdgeResizesThePanel();

private:
    QProcess m_windowManager;
    std::unique_ptr<Fixture> m_fixture;
};

void TestPreviewPanelX11::initTestCase()
{
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(QStringLiteral("openbox"), {});
    QVERIFY2(m_windowManager.waitForStarted(10000), "openbox did not start");
    QTRY_VERIFY_WITH_TIMEOUT(!propertyValue(0, QStringLiteral("_NET_SUPPORTING_WM_CHECK")).isEmpty(), 20000);
}

void TestPreviewPanelX11::cleanupTestCase()
{
    m_windowManager.terminate();
    if (!m_windowManager.waitForFinished(10000))
        m_windowManager.kill();
}

void TestPreviewPanelX11::init()
{
    m_fixture = std::make_unique<Fixture>();
}

void TestPreviewPanelX11::cleanup()
{
    m_fixture.reset();
}

void TestPreviewPanelX11::panelIsAFramelessToolWindowOffTheTaskbar()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
    const quintptr window = f.window();
    QTRY_VERIFY(isManaged(window));

    // No frame around it: the window manager adds nothing on any side, as the window asks.
    QCOMPARE(numbers(window, QStringLiteral("_NET_FRAME_EXTENTS")), (QList<quint64>{0, 0, 0, 0}));
    const QList<quint64> motifHints = numbers(window, QStringLiteral("_MOTIF_WM_HINTS"));
    QCOMPARE(motifHints.size(), 5);
    QVERIFY(motifHints[0] & 0x2);
    QCOMPARE(motifHints[2], quint64(0));
    // A utility window that belongs to the application's other windows: what taskbars and pagers
    // leave out.
    QVERIFY(atomList(window, QStringLiteral("_NET_WM_WINDOW_TYPE"))
                .startsWith(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")));
    QVERIFY(!numbers(window, QStringLiteral("WM_TRANSIENT_FOR")).isEmpty());
    QCOMPARE(propertyValue(window, QStringLiteral("WM_NAME")), QStringLiteral("\"Quorvel\""));
}

void TestPreviewPanelX11::panelStaysOnScreenOnEveryDesktop()
{
    Fixture &f = *m_fixture;
    QVERIFY(numbers(0, QStringLiteral("_NET_NUMBER_OF_DESKTOPS")).value(0) >= 3);
    // An ordinary window, which stays behind on the desktop it was shown on.
    QWidget other;
    other.setGeometry(40, 40, 200, 150);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTRY_VERIFY(isManaged(other.winId()));

    for (int showing = 1; showing <= 2; ++showing) {
        switchToDesktop(0);
        if (QTest::currentTestFailed())
            return;
        f.controller->show(centred);
        QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
        const quintptr window = f.window();
        QTRY_COMPARE(numbers(window, QStringLiteral("_NET_WM_DESKTOP")), QList<quint64>{allDesktops});

        switchToDesktop(showing);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!isViewable(other.winId()));
        QVERIFY(isViewable(window));
        QVERIFY(f.controller->isShown());

        f.controller->windowWillClose();
        QTRY_VERIFY(!isViewable(window));
    }
    switchToDesktop(0);
}

void TestPreviewPanelX11::alwaysOnTopChangesInPlace()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    PreviewPanel &panel = f.panel();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const quintptr window = f.window();
    QTRY_VERIFY(isManaged(window));
    QVERIFY(!hasState(window, "_NET_WM_STATE_ABOVE"));
    HideCounter hideCounter(panel);

    f.settings.setAlwaysOnTop(true);
    QTRY_VERIFY(hasState(window, "_NET_WM_STATE_ABOVE"));
    f.settings.setAlwaysOnTop(false);
    QTRY_VERIFY(!hasState(window, "_NET_WM_STATE_ABOVE"));

    // Never unmapped on the way, and still the same window, on every desktop.
    QCOMPARE(hideCounter.hides, 0);
    QCOMPARE(f.window(), window);
    QVERIFY(isViewable(window));
    QCOMPARE(numbers(window, QStringLiteral("_NET_WM_DESKTOP")), QList<quint64>{allDesktops});
}

void TestPreviewPanelX11::alwaysOnTopKeepsThePanelAboveAnotherWindow_data()
{
    QTest::addColumn<bool>("alwaysOnTop");
    QTest::addColumn<bool>("setWhileShown");

    QTest::newRow("off") << false << false;
    QTest::newRow("on before showing") << true << false;
    QTest::newRow("turned on while shown") << true << true;
}

void TestPreviewPanelX11::alwaysOnTopKeepsThePanelAboveAnotherWindow()
{
    QFETCH(bool, alwaysOnTop);
    QFETCH(bool, setWhileShown);
    Fixture &f = *m_fixture;
    if (!setWhileShown)
        f.settings.setAlwaysOnTop(alwaysOnTop);
    f.controller->show(centred);
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
    const quintptr panel = f.window();
    if (setWhileShown)
        f.settings.setAlwaysOnTop(alwaysOnTop);
    QTRY_COMPARE(hasState(panel, "_NET_WM_STATE_ABOVE"), alwaysOnTop);

    // Another window, over the panel, brought forward as a click on it would.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.setGeometry(f.panel().geometry().adjusted(-40, -40, 40, 40));
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.raise();
    other.activateWindow();
    QTRY_COMPARE(propertyValue(0, QStringLiteral("_NET_ACTIVE_WINDOW")).split(QLatin1Char(' ')).last(),
                 QStringLiteral("0x%1").arg(other.winId(), 0, 16));

    QTRY_COMPARE(isStackedAbove(panel, other.winId()), alwaysOnTop);
    QVERIFY(f.controller->isShown());
}

void TestPreviewPanelX11::aLevelChangedWhileHiddenHoldsAtTheNextShowing()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
    f.settings.setAlwaysOnTop(true);
    QTRY_VERIFY(hasState(f.window(), "_NET_WM_STATE_ABOVE"));

    f.controller->windowWillClose();
    QTRY_VERIFY(!f.panel().windowHandle()->isExposed());
    f.settings.setAlwaysOnTop(false);
    QCoreApplication::processEvents();

    f.controller->show(centred);
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
    const quintptr window = f.window();
    // Once the window manager has taken the window over again, the old level must go.
    QTRY_VERIFY(isManaged(window));
    QTRY_VERIFY(!hasState(window, "_NET_WM_STATE_ABOVE"));
}

void TestPreviewPanelX11::unpinningAPanelShownPinnedReachesTheWindowManager_data()
{
    QTest::addColumn<QString>("route");

    QTest::newRow("pinned before the first showing") << QStringLiteral("first");
    QTest::newRow("shown pinned again") << QStringLiteral("again");
    QTest::newRow("pinned while hidden") << QStringLiteral("hidden");
}

void TestPreviewPanelX11::unpinningAPanelShownPinnedReachesTheWindowManager()
{
    QFETCH(QString, route);
    Fixture &f = *m_fixture;
    const auto showAndWait = [&f] {
        f.controller->show(centred);
        QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
        QTRY_VERIFY(isManaged(f.window()));
    };
    const auto hideAndWait = [&f] {
        const quintptr shown = f.window();
        f.controller->windowWillClose();
        QTRY_VERIFY(!isViewable(shown));
    };

    f.settings.setAlwaysOnTop(route != QStringLiteral("hidden"));
    showAndWait();
    if (route != QStringLiteral("first")) {
        hideAndWait();
        f.settings.setAlwaysOnTop(true);
        QCoreApplication::processEvents();
        showAndWait();
    }
    if (QTest::currentTestFailed())
        return;
    const quintptr window = f.window();
    QTRY_VERIFY(hasState(window, "_NET_WM_STATE_ABOVE"));
    QTRY_COMPARE(numbers(window, QStringLiteral("_NET_WM_DESKTOP")), QList<quint64>{allDesktops});

    // Off, on and off again, as the pin in the control bar does, with the panel on screen.
    for (const bool above : {false, true, false}) {
        f.settings.setAlwaysOnTop(above);
        QTRY_COMPARE(hasState(window, "_NET_WM_STATE_ABOVE"), above);
    }

    // And the level holds at the next showing.
    hideAndWait();
    showAndWait();
    QTRY_COMPARE(numbers(f.window(), QStringLiteral("_NET_WM_DESKTOP")), QList<quint64>{allDesktops});
    QVERIFY(!hasState(f.window(), "_NET_WM_STATE_ABOVE"));
}

void TestPreviewPanelX11::theCornersFollowWhetherACompositorRuns()
{
    Fixture &f = *m_fixture;
    // No compositor yet: the panel draws itself square.
    QVERIFY(!f.windowSystem.composites());
    f.controller->show(centred);
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
    QVERIFY(!f.panel().isComposited());
    f.controller->windowWillClose();

    // With one, the corners are rounded and transparent, from the next showing.
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {QStringLiteral("-n")});
    QVERIFY2(compositor.waitForStarted(10000), "xcompmgr did not start");
    QTRY_VERIFY_WITH_TIMEOUT(f.windowSystem.composites(), 20000);
    f.controller->show(centred);
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel()));
    QVERIFY(f.panel().isComposited());
    f.controller->windowWillClose();

    compositor.terminate();
    if (!compositor.waitForFinished(10000))
        compositor.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!f.windowSystem.composites(), 20000);
}

void TestPreviewPanelX11::escapeFromTheKeyboardHidesThePanel()
{
    Fixture &f = *m_fixture;
    f.controller->show(centred);
    QVERIFY(QTest::qWaitForWindowActive(&f.panel()));

    QVERIFY(runXdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY(!f.controller->isShown());
    QVERIFY(!f.controller->isEscapeMonitorInstalled());
}

void TestPreviewPanelX11::draggingTheBackgroundMovesThePanel()
{
    PreviewPanel panel;
    panel.setContent(new QWidget);
    panel.setGeometry(200, 150, 480, 360);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_COMPARE(panel.pos(), QPoint(200, 150));

    const QPoint grip = panel.mapToGlobal(QPoint(240, 200));
    const QPoint target = grip + QPoint(70, 45);
    QVERIFY(runXdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y())}));
    QTest::qWait(50);
    QVERIFY(runXdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QTest::qWait(100);
    QVERIFY(runXdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y())}));
    QTest::qWait(100);
    QVERIFY(runXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));

    QTRY_COMPARE(panel.pos(), QPoint(270, 195));
    QCOMPARE(panel.size(), QSize(480, 360));
}

void TestPreviewPanelX11::draggingAnEdgeResizesThePanel()
{
    PreviewPanel panel;
    panel.setContent(new QWidget);
    panel.setGeometry(200, 150, 480, 360);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_COMPARE(panel.pos(), QPoint(200, 150));

    const QPoint grip = panel.mapToGlobal(QPoint(478, 358));
    const QPoint target = grip + QPoint(60, 40);
    QVERIFY(runXdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y())}));
    QTest::qWait(50);
    QVERIFY(runXdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QTest::qWait(100);
    QVERIFY(runXdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y())}));
    QTest::qWait(100);
    QVERIFY(runXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));

    QTRY_COMPARE(panel.size(), QSize(540, 400));
    QCOMPARE(panel.pos(), QPoint(200, 150));
}

QTEST_MAIN(TestPreviewPanelX11)
#include "tst_PreviewPanelX11.moc"
