// SPDX-License-Identifier: MIT
#include "App/AppDelegate.h"
#include "Portal/PortalGlobalShortcutManager.h"
#include "Settings/KeyboardSettingsView.h"

#include "AppTestEnvironment.h"
#include "FakePortalProcess.h"

#include <QDir>
#include <QTest>

#include <memory>

#ifndef QUORVEL_SCREENSHOT_DIR
#error "QUORVEL_SCREENSHOT_DIR names the directory the screenshots go to"
#endif

// The Keyboard settings page on a Wayland compositor, with the real portal shortcut manager and the
// test support's fake desktop portal on the session bus: where the portal has global shortcuts the
// page shows the recorder alone, where it has none the page says so under the recorder and the
// registration error is the one the application reports.

class tst_KeyboardPageWayland final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageFollowsWhatThePortalOffers_data();
    void pageFollowsWhatThePortalOffers();
};

void tst_KeyboardPageWayland::pageFollowsWhatThePortalOffers_data()
{
    QTest::addColumn<QStringList>("portalArguments");
    QTest::addColumn<bool>("hintShown");
    QTest::addColumn<QString>("registrationError");

    QTest::newRow("with global shortcuts") << QStringList() << false << QString();
    QTest::newRow("without them") << QStringList{QStringLiteral("--without-global-shortcuts")} << true
                                  << QStringLiteral("Could not install the shortcut handler.");
}

void tst_KeyboardPageWayland::pageFollowsWhatThePortalOffers()
{
    QFETCH(QStringList, portalArguments);
    QFETCH(bool, hintShown);
    QFETCH(QString, registrationError);
    QVERIFY(QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")));

    FakePortalProcess portal(portalArguments);
    QVERIFY(portal.waitUntilReady());
    AppTestEnvironment app;
    PortalGlobalShortcutManager manager;
    const AppServices services{app.settings,     app.cameraAuthorization, app.manager(),       app.updateProvider,
                               app.workspace,    app.windowSystem,        app.trayHostWatcher, manager,
                               app.launchAtLogin};
    AppDelegate delegate(services);
    AppEnvironment &environment = delegate.environment();
    delegate.applicationDidFinishLaunching();

    KeyboardSettingsView page(environment);
    page.resize(560, 420);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *hintRow = page.findChild<QWidget *>(QStringLiteral("shortcutServiceHintRow"));
    QVERIFY(hintRow);

    if (hintShown) {
        QTRY_VERIFY(hintRow->isVisible());
        QTRY_COMPARE(manager.registrationError().value_or(QString()), registrationError);
    } else {
        QTRY_COMPARE(portal.count(QStringLiteral("BindShortcuts")), 1);
        QCOMPARE(manager.registrationError(), std::nullopt);
        QVERIFY(!hintRow->isVisible());
    }
    QTest::qWait(100);
    QCOMPARE(hintRow->isVisible(), hintShown);

    QDir screenshots(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    QVERIFY(screenshots.mkpath(QStringLiteral(".")));
    const QString name = hintShown ? QStringLiteral("keyboard-without-portal.png") : QStringLiteral("keyboard.png");
    QVERIFY(page.grab().save(screenshots.filePath(name)));

    delegate.applicationWillTerminate();
}

QTEST_MAIN(tst_KeyboardPageWayland)
#include "tst_KeyboardPageWayland.moc"
