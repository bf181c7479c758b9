// SPDX-License-Identifier: MIT
// The privacy and about pages of the settings window: the camera permission as read once and
// refreshed on request, the way to the desktop's privacy settings, which addresses may be opened,
// the build values with their fallbacks, and the links.
#include "Settings/AboutSettingsView.h"
#include "Settings/ExternalLinks.h"
#include "Settings/PrivacySettingsView.h"
#include "Settings/SettingsForm.h"
#include "Utilities/AppConstants.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/BundleInfo.h"
#include "Utilities/ColorContrast.h"

#include "AppTestEnvironment.h"
#include "SettingsPageWindow.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Drives the privacy and about pages the way a user would: finds child widgets by object name,
// clicks them or sends keys, then compares the texts shown and the requests recorded by the test
// workspace. Qt Test fills a table from each _data function and runs the function of the same name
// once per row. Each run makes its own environment or workspace, so nothing recorded in one row
// reaches the next. Where a page is made, its environment is declared before it and so outlives
// it. Address rules and fallbacks are also tested directly, without a page.
class TestPrivacyAboutSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the slots by name alone. A data function renamed without its test leaves the
    // test with no rows, and QFETCH then finds no data.
    void permissionStaysUntilRefreshed_data();
    void permissionStaysUntilRefreshed();
    void openPrivacySettingsStartsDesktopSettings_data();
    void openPrivacySettingsStartsDesktopSettings();
    void secondaryTextIsReadable_data();
    void secondaryTextIsReadable();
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
    // The column name and type must match the QFETCH in the test exactly, since the data is looked
    // up by that name at run time.
    QTest::addColumn<CameraPermissionState>("atCreation");
    QTest::addColumn<CameraPermissionState>("later");

    // The two states differ in every row; with equal ones the test could not tell an early read
    // from none.
    QTest::newRow("granted later") << CameraPermissionState::notDetermined << CameraPermissionState::authorized;
    QTest::newRow("revoked later") << CameraPermissionState::authorized << CameraPermissionState::denied;
    QTest::newRow("restricted later") << CameraPermissionState::denied << CameraPermissionState::restricted;
}

void TestPrivacyAboutSettings::permissionStaysUntilRefreshed()
{
    QFETCH(CameraPermissionState, atCreation);
    QFETCH(CameraPermissionState, later);

    // The state is set before the page exists, so what the page reads while being built is
    // atCreation.
    AppTestEnvironment test({}, atCreation);
    PrivacySettingsView page(test.environment);
    auto *value = page.findChild<QLabel *>(QStringLiteral("cameraPermissionValue"));
    auto *refresh = page.findChild<QPushButton *>(QStringLiteral("refreshPermissionButton"));
    // findChild gives null if the name or type does not match. A failed QVERIFY returns from the
    // test, so the pointers are not used after that.
    QVERIFY(value && refresh);
    QCOMPARE(refresh->text(), QStringLiteral("Refresh Status"));
    QCOMPARE(value->text(), displayName(atCreation));

    // The permission changes in the desktop's settings; the page is shown again, and repainted,
    // but has not been asked to look.
    test.cameraAuthorization.setState(later);
    // Two show events and the pending paint are delivered here. A page that read the permission in
    // either handler would already show the later state in the comparison below.
    page.show();
    page.hide();
    page.show();
    QCoreApplication::processEvents();
    QCOMPARE(value->text(), displayName(atCreation));
    QCOMPARE(page.permissionState(), atCreation);

    // The click is delivered before mouseClick returns, so the label can be compared at once,
    // without running the event loop.
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(value->text(), displayName(later));
    QCOMPARE(page.permissionState(), later);
}

void TestPrivacyAboutSettings::openPrivacySettingsStartsDesktopSettings_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QStringList>("missingPrograms");
    // Each inner list is a program followed by its arguments, in the order tried. Starts that fail
    // are expected here too, not just the one that succeeds.
    QTest::addColumn<QList<QStringList>>("requests");
    QTest::addColumn<bool>("saysNoneFound");

    // Splits at every space: "gnome-control-center camera" becomes the two entries
    // "gnome-control-center" and "camera". An argument that contains a space cannot be written
    // this way.
    const auto line = [](const char *words) { return QString::fromLatin1(words).split(QLatin1Char(' ')); };
    const QStringList gnomeCamera = line("gnome-control-center camera");
    const QStringList gnomePrivacy = line("gnome-control-center privacy");
    const QStringList none;
    // Qt Test stores a plain literal streamed into a row as a QString, so it fits the desktop
    // column. The single request also shows that the privacy panel is not tried once the camera
    // panel has started.
    QTest::newRow("GNOME") << "GNOME" << none << QList<QStringList>{gnomeCamera} << false;
    // The desktop is a colon-separated list, as in XDG_CURRENT_DESKTOP; here the second entry,
    // GNOME, decides.
    QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << none << QList<QStringList>{gnomeCamera} << false;
    // One missing program fails both requests, because they differ only in the panel argument.
    // With both tried and neither started, the notice has to appear.
    QTest::newRow("GNOME without GNOME Settings") << "GNOME" << QStringList{QStringLiteral("gnome-control-center")}
                                                  << QList<QStringList>{gnomeCamera, gnomePrivacy} << true;
    QTest::newRow("KDE") << "KDE" << none << QList<QStringList>{line("systemsettings")} << false;
    QTest::newRow("KDE of Plasma 5's first years")
        << "KDE" << QStringList{QStringLiteral("systemsettings")}
        << QList<QStringList>{line("systemsettings"), line("systemsettings5")} << false;
    QTest::newRow("KDE without System Settings")
        << "KDE" << QStringList{QStringLiteral("systemsettings"), QStringLiteral("systemsettings5")}
        << QList<QStringList>{line("systemsettings"), line("systemsettings5")} << true;
    // Budgie says it is GNOME as well, but has settings of its own.
    QTest::newRow("Budgie") << "Budgie:GNOME" << none << QList<QStringList>{line("budgie-control-center privacy")}
                            << false;
    QTest::newRow("Cinnamon") << "X-Cinnamon" << none << QList<QStringList>{line("cinnamon-settings privacy")} << false;
    QTest::newRow("XFCE") << "XFCE" << none << QList<QStringList>{line("xfce4-settings-manager")} << false;
    // Same result as the row above, so desktop names are matched without regard to case.
    QTest::newRow("case of the name") << "xfce" << none << QList<QStringList>{line("xfce4-settings-manager")} << false;
    // A window manager alone, or a desktop it does not know: GNOME Settings refuses to run there.
    QTest::newRow("openbox") << "openbox" << none << QList<QStringList>() << true;
    // An empty request list means that no program is even attempted; the notice appears straight
    // away.
    QTest::newRow("no desktop named") << "" << none << QList<QStringList>() << true;
}

void TestPrivacyAboutSettings::openPrivacySettingsStartsDesktopSettings()
{
    QFETCH(QString, desktop);
    QFETCH(QStringList, missingPrograms);
    QFETCH(QList<QStringList>, requests);
    QFETCH(bool, saysNoneFound);

    AppTestEnvironment test;
    // The workspace is prepared before the page is made, so the row holds whether the page looks
    // at the desktop when built or when the button is pressed.
    test.workspace.failingPrograms = missingPrograms;
    test.workspace.desktop = desktop;
    PrivacySettingsView page(test.environment);
    // isVisible is false for every child of a hidden page. Without this call the check before the
    // click would pass whatever the notice did, and the rows expecting it would fail.
    page.show();
    auto *button = page.findChild<QPushButton *>(QStringLiteral("openPrivacySettingsButton"));
    auto *notice = page.findChild<QLabel *>(QStringLiteral("noPrivacySettingsNotice"));
    QVERIFY(button && notice);
    QCOMPARE(button->text(), QStringLiteral("Open Privacy Settings"));
    QVERIFY2(!notice->isVisible(), "nothing to say before the button is pressed");

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(test.workspace.startRequests, requests);
    // Settings are reached by starting a program, never by opening an address, in all of these
    // rows.
    QVERIFY(test.workspace.openedURLs.isEmpty());
    QCOMPARE(notice->isVisible(), saysNoneFound);
    if (saysNoneFound)
        QVERIFY(notice->text().startsWith(QStringLiteral("No privacy settings were found for this desktop.")));
    // The button carries the same words as the notice for screen readers, and carries none while
    // the notice is hidden.
    QCOMPARE(button->accessibleDescription(), saysNoneFound ? notice->text() : QString());

    // The settings program installed meanwhile: the next press starts it and the line goes.
    if (saysNoneFound && !requests.isEmpty()) {
        // Rows with no requests, such as openbox, are left out: no program is tried there, so
        // clearing the failures would change nothing.
        test.workspace.failingPrograms.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!notice->isVisible());
    }
}

void TestPrivacyAboutSettings::secondaryTextIsReadable_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("faded");

    // setColor without a colour group sets the role for all groups, so the Active colours read by
    // the test are these.
    const auto desktop = [](QColor window, QColor text) {
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        return palette;
    };
    QTest::newRow("own light") << AppearanceColorScheme::palette(ColorScheme::light) << true;
    QTest::newRow("own dark") << AppearanceColorScheme::palette(ColorScheme::dark) << true;
    // The text is translucent: 204/255 is 0.8, so black over #fafafa is drawn as 250 × 0.2 = 50,
    // or #323232. Contrast has to be measured on the drawn colour, not on pure black.
    QTest::newRow("Adwaita") << desktop(QColor(0xfa, 0xfa, 0xfa), QColor(0x00, 0x00, 0x00, 204)) << true;
    QTest::newRow("Breeze light") << desktop(QColor(0xef, 0xf0, 0xf1), QColor(0x23, 0x26, 0x29)) << true;
    QTest::newRow("Breeze dark") << desktop(QColor(0x31, 0x36, 0x3b), QColor(0xfc, 0xfc, 0xfc)) << true;
    // Text that only just reaches the contrast itself has no room to fade: it stays as it is.
    QTest::newRow("low-contrast theme") << desktop(QColor(0x70, 0x70, 0x70), QColor(0x00, 0x00, 0x00)) << false;
}

void TestPrivacyAboutSettings::secondaryTextIsReadable()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, faded);

    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    // The same function gives the expected colour for the label further down, so the contrast
    // checks here also cover what the page draws.
    const QColor secondary = SettingsFormText::secondaryColor(palette);
    const double ratio = ColorContrast::ratio(secondary, window);
    QVERIFY2(secondary.alpha() == 255, "an opaque colour, measured as drawn");
    if (faded) {
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1:1").arg(ratio)));
        // The fade must cost more than 1.0 of the ratio, so a difference of a rounding step does
        // not count: text at 15:1 needs a secondary colour below 14:1. With the floor of 4.5
        // above, only text beyond 5.5:1 can pass as faded.
        QVERIFY2(ratio < ColorContrast::ratio(ColorContrast::blended(text, window, 1.0), window) - 1.0,
                 "secondary text is fainter than the text");
    } else {
        // By the WCAG formula, black on #707070 has about 4.2:1, already below the 4.5 asked of
        // faded text, so the colour must come back unchanged.
        QCOMPARE(secondary, text);
    }

    // As the privacy page draws its explanation, in a group's box on the window.
    AppTestEnvironment test;
    PrivacySettingsView page(test.environment);
    // Set after the page is built, so the note has to follow a palette change and not just the
    // colours it started with.
    page.setPalette(palette);
    page.show();
    QCoreApplication::processEvents();
    QLabel *note = nullptr;
    // The note is found by its wording, and the last match is kept. Rewording the explanation
    // without "works locally" fails the check after the loop.
    for (QLabel *label : page.findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral("works locally")))
            note = label;
    }
    QVERIFY(note);
    QCOMPARE(note->palette().color(QPalette::Active, QPalette::WindowText), secondary);
    const QImage shot = page.grab().toImage();
    // Samples the box just outside the note's top left corner, clear of its letters: a note at
    // (30, 50) is sampled at (28, 48). This needs at least two pixels of space around the note,
    // and a device pixel ratio of 1 for widget coordinates to match image pixels.
    const QColor box = shot.pixelColor(note->mapTo(&page, QPoint(0, 0)) - QPoint(2, 2));
    // The box may be drawn in another shade than the window, so the contrast is checked again
    // against the pixel behind the text.
    if (faded)
        QVERIFY2(ColorContrast::ratio(secondary, box) >= 4.5, qPrintable(box.name()));
}

void TestPrivacyAboutSettings::privacyPolicyOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    // Empty means that the address must be refused; otherwise it is the address as the workspace
    // receives it.
    QTest::addColumn<QString>("opened");

    QTest::newRow("placeholder") << AppConstants::privacyPolicyURLString << QString();
    QTest::newRow("https") << "https://example.com/privacy"
                           << "https://example.com/privacy";
    QTest::newRow("http") << "http://example.com/privacy"
                          << "http://example.com/privacy";
    // Scheme and host are case-insensitive and come out in lower case.
    QTest::newRow("scheme in capitals") << "HTTP://Example.com"
                                        << "http://example.com";
    QTest::newRow("ftp") << "ftp://x" << QString();
    QTest::newRow("script") << "javascript:alert(1)" << QString();
    QTest::newRow("mail") << "mailto:privacy@example.com" << QString();
    // Begins with the four letters http, but is another scheme.
    QTest::newRow("httpx") << "httpx://example.com" << QString();
    // Three slashes leave the host empty and make "nohost" the path, so a right scheme alone is
    // not enough.
    QTest::newRow("no host") << "http:///nohost" << QString();
    QTest::newRow("scheme only") << "https:" << QString();
    QTest::newRow("sentence") << "not a url" << QString();
    // QUrl's tolerant mode would turn the space into %20 and accept the address; this row requires
    // a refusal instead.
    QTest::newRow("space inside") << "https://example.com/privacy policy" << QString();
    QTest::newRow("no scheme") << "example.com/privacy" << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestPrivacyAboutSettings::privacyPolicyOpensOnlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);

    RecordingDesktopWorkspace workspace;
    // The return value has to agree with what was recorded: true exactly in the rows where an
    // address is opened.
    QCOMPARE(PrivacySettingsView::openPrivacyPolicy(workspace, address), !opened.isEmpty());
    if (opened.isEmpty()) {
        QVERIFY(workspace.openedURLs.isEmpty());
        // Refusal shows as an empty URL from webAddress too, so the rule can be checked there
        // without a workspace.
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
    // Pins the constant, because the click below opens nothing only as long as it is not a web
    // address. Putting a web address there means changing this test and the first row of the table
    // above as well.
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

    // The key names are easily swapped: shortVersionKey leads to the version, such as 2.4.1, while
    // versionKey leads to the build, such as 318.
    const QString versionKey = BundleInfo::shortVersionKey;
    const QString buildKey = BundleInfo::versionKey;
    QTest::newRow("strings") << QVariantMap{{versionKey, QStringLiteral("2.4.1")}, {buildKey, QStringLiteral("318")}}
                             << "2.4.1"
                             << "318";
    QTest::newRow("no values") << QVariantMap() << "1.0.0"
                               << "1";
    // The fallbacks are independent: a missing version becomes 1.0.0 while the build given is
    // still shown, and the next row shows the reverse.
    QTest::newRow("no version") << QVariantMap{{buildKey, QStringLiteral("318")}} << "1.0.0"
                                << "318";
    QTest::newRow("no build") << QVariantMap{{versionKey, QStringLiteral("2.4.1")}} << "2.4.1"
                              << "1";
    // Only strings count. QVariant could convert 318 to "318", and the byte arrays in the next row
    // as well, but both rows expect the fallbacks.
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
    // A missing key would give an empty string here while the page showed its fallback, so this
    // also requires the build to supply both values as strings.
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

    // Unlike the privacy policy, which opens nothing when its address is unusable, the website
    // link has a fixed address to fall back to.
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
    // Calls the function directly, since the page offers no way to pass in another address.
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

    // The order matters for the indexes below: website, support, then by keyboard support and
    // website. Entry 2 must therefore repeat entry 1, and entry 3 entry 0.
    QTest::mouseClick(website, Qt::LeftButton);
    QTest::mouseClick(support, Qt::LeftButton);
    // From the keyboard too: Space as on any button, Return as in a browser.
    QTest::keyClick(support, Qt::Key_Space);
    QTest::keyClick(website, Qt::Key_Return);
    // Exactly four for four actions, so no link opens its address twice, for instance on both
    // press and release.
    QCOMPARE(test.workspace.openedURLs.size(), 4);
    QCOMPARE(test.workspace.openedURLs.at(0).toString(), QStringLiteral("https://quorvel.app"));
    QCOMPARE(test.workspace.openedURLs.at(1).toString(), QStringLiteral("mailto:support@quorvel.app"));
    // The default text form may decode characters for reading. Comparing the fully encoded form as
    // well makes sure that the @ is not sent as %40.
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

    // Two pages, two appearances and two sizes give eight rows.
    for (const QString &page : {QStringLiteral("privacy"), QStringLiteral("about")}) {
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            // Page and appearance go into the name, and the smaller size adds a suffix, so every
            // row can be told apart and run alone.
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
    // The title is the page name with its first letter raised: "privacy" becomes "Privacy".
    SettingsPageWindow window(content, page.at(0).toUpper() + page.mid(1), appearance, size);
    // Checks only that a screenshot was saved; no pixels are compared, so a change in looks does
    // not fail here. QUORVEL_SCREENSHOT_DIR must expand to a quoted literal, as QStringLiteral
    // accepts nothing else.
    QVERIFY(!window.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR)).isEmpty());
}

// Supplies main and the application object that widgets need. The moc include has to follow
// because a class with Q_OBJECT is defined in this .cpp; without it the meta-object code is not
// linked.
QTEST_MAIN(TestPrivacyAboutSettings)
#include "tst_PrivacyAboutSettings.moc"
