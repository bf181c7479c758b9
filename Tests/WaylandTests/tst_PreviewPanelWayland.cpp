// SPDX-License-Identifier: MIT
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Preview/SymbolButton.h"
#include "X11/X11WindowSystemIntegration.h"

#include "AppTestEnvironment.h"
#include "HideCounter.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <memory>

// The panel on a Wayland compositor (weston), which places windows itself and lets no client keep
// one above the others: the panel still shows, resizes, hides and keeps its size, and the
// always-on-top setting waits for the next showing instead of making a shown panel vanish and come
// back elsewhere.

namespace {

const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};
const PreviewPanelPositioning centred = PreviewPanelPositioning::activeScreenCenter();

/// The services over a fake camera, with the real window-system integration (which has nothing to
/// offer on Wayland), and the controller under test.
struct Fixture {
    AppTestEnvironment app{{usbCamera}};
    X11WindowSystemIntegration windowSystem;
    AppEnvironment environment{{app.settings, app.cameraAuthorization, app.manager(), app.updateProvider, app.workspace,
                                windowSystem, app.trayHostWatcher, app.shortcutManager, app.launchAtLogin},
                               app.actions};
    SettingsService &settings = app.settings;
    std::unique_ptr<PreviewPanelController> controller = std::make_unique<PreviewPanelController>(environment);

    PreviewPanel &panel() const { return *controller->panel(); }
    CameraSessionState::Kind camera() const { return app.cameraManager->state().kind(); }
};

} // namespace

class tst_PreviewPanelWayland final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsResizesHidesAndKeepsItsSize();
    void closeButtonHidesAndSavesTheSize();
    void alwaysOnTopOnAShownPanelWaitsForTheNextShowing();
};

void tst_PreviewPanelWayland::initTestCase()
{
    QVERIFY(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")));
}

void tst_PreviewPanelWayland::showsResizesHidesAndKeepsItsSize()
{
    Fixture f;
    f.controller->toggle(centred);
    PreviewPanel &panel = f.panel();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.size(), QSize(480, 360));
    f.app.settle();
    QCOMPARE(f.camera(), CameraSessionState::Kind::running);

    // As the compositor's resize hands the panel a new size.
    panel.resize(640, 500);
    QTRY_COMPARE(panel.windowHandle()->size(), QSize(640, 500));
    QVERIFY(panel.isVisible());

    f.controller->toggle(centred);
    QVERIFY(!f.controller->isShown());
    QCOMPARE(f.settings.panelSize().width, 640.0);
    QCOMPARE(f.settings.panelSize().height, 500.0);
    f.app.settle();
    QCOMPARE(f.camera(), CameraSessionState::Kind::idle);

    f.controller->toggle(centred);
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.size(), QSize(640, 500));
    f.controller->windowWillClose();
}

void tst_PreviewPanelWayland::closeButtonHidesAndSavesTheSize()
{
    Fixture f;
    f.controller->show(centred);
    PreviewPanel &panel = f.panel();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.resize(400, 300);

    // The control bar's close button, the panel's one close control.
    auto *closeButton = panel.findChild<SymbolButton *>(QStringLiteral("closeButton"));
    QVERIFY(closeButton);
    QTest::mouseClick(closeButton, Qt::LeftButton);

    QVERIFY(!f.controller->isShown());
    QVERIFY(!f.controller->isEscapeMonitorInstalled());
    QCOMPARE(f.settings.panelSize().width, 400.0);
    QCOMPARE(f.settings.panelSize().height, 300.0);
}

void tst_PreviewPanelWayland::alwaysOnTopOnAShownPanelWaitsForTheNextShowing()
{
    Fixture f;
    f.controller->show(centred);
    PreviewPanel &panel = f.panel();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(!panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    HideCounter hideCounter(panel);

    f.settings.setAlwaysOnTop(true);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    QVERIFY(f.settings.alwaysOnTop());
    QCOMPARE(hideCounter.hides, 0);
    QVERIFY(panel.isVisible());
    QVERIFY(f.controller->isShown());

    f.controller->windowWillClose();
    f.controller->show(centred);
    QVERIFY(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Turned off again while shown: the same, the other way.
    const int hidesBefore = hideCounter.hides;
    f.settings.setAlwaysOnTop(false);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(hideCounter.hides, hidesBefore);
    f.controller->windowWillClose();
    f.controller->show(centred);
    QVERIFY(!panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    f.controller->windowWillClose();
}

QTEST_MAIN(tst_PreviewPanelWayland)
#include "tst_PreviewPanelWayland.moc"
