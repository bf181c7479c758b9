// SPDX-License-Identifier: MIT
// The privacy and about pages of the settings window: the camera permission as read once and
// refreshed on request, the way to the desktop's privacy settings, which addresses may be opened,
// the build values with their fallbacks, and the links.
#include "Settings/AboutSettingsView.h"
#include "Settings/ExternalLinks.h"
#include "Settings/PrivacySettingsView.h"
#include "Utilities/AppConstants.h"
#include "Utilities/BundleInfo.h"

#include "AppTestEnvironment.h"
#include "SettingsPageWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestPrivacyAboutSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void permissionStaysUntilRefreshed_data();
    void permissionStaysUntilRefreshed();
    void openPrivacySettingsStartsDesktopSettings();
    void privacyPolicyOpensOnlyWebAddresses_data();
    void privacyPolicyOpensOnlyWebAddresses();
    void privacyPolicyButtonWithPlaceholderOpensNothing();
    void aboutShowsBuildValues_data();
    void aboutShowsBuildValues();
    void aboutShowsProduct();
    void websiteFallsBackForUnusableAddress_data();
    void websiteFallsBackForUnusableAddress();
    void aboutLinksOpenTheirAddresses();
    void rendersPages_data();
    void rendersPages();
};

void TestPrivacyAboutSettings::permissionStaysUntilRefreshed_data()
{
    QTest::addColumn<CameraPermissionState>("atCreation");
    QTest::addColumn<CameraPermissionState>("later");

    QTest::newRow("granted later") << CameraPermissionState::notDetermined << CameraPermissionState::authorized;
    QTest::newRow("revoked later") << CameraPermissionState::authorized << CameraPermissionState::denied;
    QTest::newRow("restricted later") << CameraPermissionState::denied << CameraPermissionState::restricted;
}

void TestPrivacyAboutSettings::permissionStaysUntilRefreshed()
{
    QFETCH(CameraPermissionState, atCreation);
    QFETCH(CameraPermissionState, later);

    AppTestEnvironment test({}, atCreation);
    PrivacySettingsView page(test.environment);
    auto *value = page.findChild<QLabel *>(QStringLiteral("cameraPermissionValue"));
    auto *refresh = page.findChild<QPushButton *>(QStringLiteral("refreshPermissionButton"));
    QVERIFY(value && refresh);
    QCOMPARE(refresh->text(), QStringLiteral("Refresh Status"));
    QCOMPARE(value->text(), displayName(atCreation));

    // The permission changes in the desktop's settings; the page is shown again, and repainted,
    // but has not been asked to look.
    test.cameraAuthorization.setState(later);
    page.show();
    page.hide();
    page.show();
    QCoreApplication::processEvents();
    QCOMPARE(value->text(), displayName(atCreation));
    QCOMPARE(page.permissionState(), atCreation);

    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(value->text(), displayName(later));
    QCOMPARE(page.permissionState(), later);
}

void TestPrivacyAboutSettings::openPrivacySettingsStartsDesktopSettings()
{
    AppTestEnvironment test;
    PrivacySettingsView page(test.environment);
    auto *button = page.findChild<QPushButton *>(QStringLiteral("openPrivacySettingsButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Open Privacy Settings"));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(test.workspace.startRequests,
             (QList<QStringList>{{QStringLiteral("gnome-control-center"), QStringLiteral("camera")}}));
    QVERIFY(test.workspace.openedURLs.isEmpty());
}

void TestPrivacyAboutSettings::privacyPolicyOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");

    QTest::newRow("placeholder") << AppConstants::privacyPolicyURLString << QString();
    QTest::newRow("https") << "https://example.com/privacy"
                           << "https://example.com/privacy";
    QTest::newRow("http") << "http://example.com/privacy"
                          << "http://example.com/privacy";
    QTest::newRow("scheme in capitals") << "HTTP://Example.com"
                                        << "http://example.com";
    QTest::newRow("ftp") << "ftp://x" << QString();
    QTest::newRow("script") << "javascript:alert(1)" << QString();
    QTest::newRow("mail") << "mailto:privacy@example.com" << QString();
    // Begins with the four letters http, but is another scheme.
    QTest::newRow("httpx") << "httpx://example.com" << QString();
    QTest::newRow("no host") << "http:///nohost" << QString();
    QTest::newRow("scheme only") << "https:" << QString();
    QTest::newRow("sentence") << "not a url" << QString();
    QTest::newRow("space inside") << "https://example.com/privacy policy" << QString();
    QTest::newRow("no scheme") << "example.com/privacy" << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestPrivacyAboutSettings::privacyPolicyOpensOnlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);

    RecordingDesktopWorkspace workspace;
    QCOMPARE(PrivacySettingsView::openPrivacyPolicy(workspace, address), !opened.isEmpty());
    if (opened.isEmpty()) {
        QVERIFY(workspace.openedURLs.isEmpty());
        QVERIFY(ExternalLinks::webAddress(address).isEmpty());
    } else {
        QCOMPARE(workspace.openedURLs.size(), 1);
        QCOMPARE(workspace.openedURLs.first().toString(), opened);
    }
    QVERIFY(workspace.startRequests.isEmpty());
}

void TestPrivacyAboutSettings::privacyPolicyButtonWithPlaceholderOpensNothing()
{
    AppTestEnvironment test;
    PrivacySettingsView page(test.environment);
    auto *button = page.findChild<QPushButton *>(QStringLiteral("openPrivacyPolicyButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Open Privacy Policy"));
    QCOMPARE(AppConstants::privacyPolicyURLString, QStringLiteral("[YOUR_PRIVACY_POLICY_URL]"));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(test.workspace.openedURLs.isEmpty());
    QVERIFY(test.workspace.startRequests.isEmpty());
}

void TestPrivacyAboutSettings::aboutShowsBuildValues_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");

    const QString versionKey = BundleInfo::shortVersionKey;
    const QString buildKey = BundleInfo::versionKey;
    QTest::newRow("strings") << QVariantMap{{versionKey, QStringLiteral("2.4.1")}, {buildKey, QStringLiteral("318")}}
                             << "2.4.1"
                             << "318";
    QTest::newRow("no values") << QVariantMap() << "1.0.0"
                               << "1";
    QTest::newRow("no version") << QVariantMap{{buildKey, QStringLiteral("318")}} << "1.0.0"
                                << "318";
    QTest::newRow("no build") << QVariantMap{{versionKey, QStringLiteral("2.4.1")}} << "2.4.1"
                              << "1";
    QTest::newRow("numbers") << QVariantMap{{versionKey, 2.4}, {buildKey, 318}} << "1.0.0"
                             << "1";
    QTest::newRow("bytes") << QVariantMap{{versionKey, QByteArray("2.4.1")}, {buildKey, QByteArray("318")}} << "1.0.0"
                           << "1";
}

void TestPrivacyAboutSettings::aboutShowsBuildValues()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, version);
    QFETCH(QString, build);

    AppTestEnvironment test;
    AboutSettingsView page(test.environment, info);
    page.show();
    auto *versionValue = page.findChild<QLabel *>(QStringLiteral("versionValue"));
    auto *buildValue = page.findChild<QLabel *>(QStringLiteral("buildValue"));
    QVERIFY(versionValue && buildValue);
    QCOMPARE(versionValue->text(), version);
    QCOMPARE(buildValue->text(), build);
}

void TestPrivacyAboutSettings::aboutShowsProduct()
{
    AppTestEnvironment test;
    AboutSettingsView page(test.environment);
    page.show();
    // This build's own values, as the application is built.
    const QVariantMap current = BundleInfo::current();
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("versionValue"))->text(),
             current.value(BundleInfo::shortVersionKey).toString());
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("buildValue"))->text(),
             current.value(BundleInfo::versionKey).toString());
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("developerValue"))->text(), QStringLiteral("Quorvel Developers"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("aboutAppName"))->text(), QStringLiteral("Quorvel"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("aboutTagline"))->text(),
             QStringLiteral("Look ready before you join."));
}

void TestPrivacyAboutSettings::websiteFallsBackForUnusableAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");

    QTest::newRow("placeholder") << AppConstants::websiteURLString << "https://quorvel.app";
    QTest::newRow("web address") << "https://example.com/quorvel"
                                 << "https://example.com/quorvel";
    QTest::newRow("other scheme") << "ftp://example.com"
                                  << "https://quorvel.app";
    QTest::newRow("no host") << "https://"
                             << "https://quorvel.app";
    QTest::newRow("empty") << QString() << "https://quorvel.app";
}

void TestPrivacyAboutSettings::websiteFallsBackForUnusableAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    QCOMPARE(ExternalLinks::website(address).toString(), opened);
}

void TestPrivacyAboutSettings::aboutLinksOpenTheirAddresses()
{
    AppTestEnvironment test;
    AboutSettingsView page(test.environment);
    page.resize(620, 600);
    page.show();
    auto *website = page.findChild<QAbstractButton *>(QStringLiteral("websiteLink"));
    auto *support = page.findChild<QAbstractButton *>(QStringLiteral("supportEmailLink"));
    QVERIFY(website && support);
    QCOMPARE(website->text(), QStringLiteral("Website"));
    QCOMPARE(support->text(), QStringLiteral("Support Email"));
    QVERIFY(test.workspace.openedURLs.isEmpty());

    QTest::mouseClick(website, Qt::LeftButton);
    QTest::mouseClick(support, Qt::LeftButton);
    // From the keyboard too: Space as on any button, Return as in a browser.
    QTest::keyClick(support, Qt::Key_Space);
    QTest::keyClick(website, Qt::Key_Return);
    QCOMPARE(test.workspace.openedURLs.size(), 4);
    QCOMPARE(test.workspace.openedURLs.at(0).toString(), QStringLiteral("https://quorvel.app"));
    QCOMPARE(test.workspace.openedURLs.at(1).toString(), QStringLiteral("mailto:support@quorvel.app"));
    QCOMPARE(test.workspace.openedURLs.at(1).toString(QUrl::FullyEncoded),
             QStringLiteral("mailto:support@quorvel.app"));
    QCOMPARE(test.workspace.openedURLs.at(2), test.workspace.openedURLs.at(1));
    QCOMPARE(test.workspace.openedURLs.at(3), test.workspace.openedURLs.at(0));
    QVERIFY(test.workspace.startRequests.isEmpty());
}

void TestPrivacyAboutSettings::rendersPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<AppAppearance>("appearance");
    QTest::addColumn<QSize>("size");

    for (const QString &page : {QStringLiteral("privacy"), QStringLiteral("about")}) {
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            const QString name = page + QLatin1Char('-') + rawValue(appearance);
            QTest::newRow(qPrintable(name)) << page << appearance << QSize(620, 600);
            QTest::newRow(qPrintable(name + QStringLiteral("-560x520"))) << page << appearance << QSize(560, 520);
        }
    }
}

void TestPrivacyAboutSettings::rendersPages()
{
    QFETCH(QString, page);
    QFETCH(AppAppearance, appearance);
    QFETCH(QSize, size);

    AppTestEnvironment test({}, CameraPermissionState::authorized);
    QWidget *content = nullptr;
    if (page == QStringLiteral("privacy"))
        content = new PrivacySettingsView(test.environment);
    else
        content = new AboutSettingsView(test.environment);
    SettingsPageWindow window(content, page.at(0).toUpper() + page.mid(1), appearance, size);
    QVERIFY(!window.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR)).isEmpty());
}

QTEST_MAIN(TestPrivacyAboutSettings)
#include "tst_PrivacyAboutSettings.moc"
