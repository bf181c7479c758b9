// SPDX-License-Identifier: MIT
#include "App/AppDelegate.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Settings/GeneralSettingsView.h"
#include "Settings/KeyboardSettingsView.h"
#include "Shortcuts/ShortcutRecorderView.h"
#include "Utilities/AppearanceColorScheme.h"

#include "AppTestEnvironment.h"

#include <QAccessible>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};
// The text the shortcut manager's call log holds when a shortcut is released; the tests compare it
// word for word.
const QString unregisterCall = QStringLiteral("unregister");

/// Both pages over one environment, with the delegate behind the environment's actions as main
/// wires it, so a reconfigured shortcut shows in the shortcut manager's calls.
struct Fixture {
    // Launching registers the default shortcut, so the call log is cleared after it and each test
    // sees just the calls it causes. The pages are shown because isVisible() is false for a label
    // on a hidden page, whatever the label's own state.
    Fixture()
    {
        delegate->applicationDidFinishLaunching();
        app.shortcutManager.calls.clear();
        general.resize(560, 400);
        keyboard.resize(560, 400);
        general.show();
        keyboard.show();
    }

    // Runs before the members are destroyed, so the delegate shuts down while the environment and
    // both pages still exist.
    ~Fixture() { delegate->applicationWillTerminate(); }

    template <typename T>
    T *find(const QWidget &page, const char *name) const
    {
        // Gives null when the page has no child of that type and name, so renaming an object in a
        // view breaks the accessors below, which pass the result on unchecked.
        return page.findChild<T *>(QLatin1StringView(name));
    }

    QCheckBox *launchSwitch() const { return find<QCheckBox>(general, "launchAtLoginSwitch"); }
    QLabel *launchStatus() const { return find<QLabel>(general, "launchStatus"); }
    QLabel *launchError() const { return find<QLabel>(general, "launchError"); }
    ShortcutRecorderView *recorder() const { return find<ShortcutRecorderView>(keyboard, "shortcutRecorder"); }
    QLabel *refusal() const { return find<QLabel>(keyboard, "shortcutRefusal"); }

    // The order of these members matters. The delegate is built from app.services and both pages
    // from the delegate's environment, so each needs the ones above it at construction, and the
    // reverse order of destruction takes the pages away first.
    AppTestEnvironment app{{usbCamera}};
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>(app.services);
    GeneralSettingsView general{delegate->environment()};
    KeyboardSettingsView keyboard{delegate->environment()};
};

/// Flips a control through the Toggle action its accessible interface offers, as a screen reader does.
void toggleAsScreenReader(QWidget *control)
{
    // Neither focus nor a key is involved here, so a switch that reacts just to input events, and
    // not to a changed check state, would fail the tests that use this path.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible && accessible->actionInterface());
    QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

/// Flips a check box the way a user does from the keyboard.
void flip(QCheckBox *box)
{
    // Space toggles a check box on key release, and keyClick sends both halves. Taking the focus
    // first also means that whatever had it before loses it, as with a real user.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

/// A key press and its release as the X11 platform plugin delivers them, offered as a shortcut
/// override first, as Qt does.
void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, quint32 keyCode, quint32 nativeModifiers,
              const QString &text = QString())
{
    // The key code goes in as the native scan code, which is where X11 key codes arrive, and the
    // native virtual key stays 0. A recorder that read the virtual key would see nothing useful in
    // these events.
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, keyCode, 0, nativeModifiers, text);
    QCoreApplication::sendEvent(target, &override);
    QKeyEvent pressed(QEvent::KeyPress, key, modifiers, keyCode, 0, nativeModifiers, text);
    QCoreApplication::sendEvent(target, &pressed);
    QKeyEvent released(QEvent::KeyRelease, key, modifiers, keyCode, 0, nativeModifiers, text);
    QCoreApplication::sendEvent(target, &released);
}

/// Ctrl+Alt+J: key code 44, a control character as text.
void pressControlAltJ(QWidget *target)
{
    // J is the tenth letter, so Ctrl+J yields character 10, which is 0x0a. The recorded label can
    // therefore not be taken from the event's text and has to come out as J all the same.
    pressKey(target, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, 44, 0xc, QStringLiteral("\x0a"));
}

// Holds the same key code and label that pressControlAltJ() should lead to, so a recorded shortcut
// can be compared with it as a whole.
const GlobalKeyboardShortcut controlAltJ(44, QStringLiteral("J"), Modifiers::control | Modifiers::option);
const GlobalKeyboardShortcut controlShiftJ(44, QStringLiteral("J"), Modifiers::control | Modifiers::shift);

/// WCAG's contrast ratio between two opaque colours.
double contrast(const QColor &first, const QColor &second)
{
    // Relative luminance, from 0 for black to 1 for white. Each channel is turned from its
    // gamma-encoded value into linear light before the weighted sum, in which green counts most
    // and blue least.
    const auto luminance = [](const QColor &color) {
        const auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    };
    // Sorting the two makes the order of the arguments irrelevant. The result runs from 1 for
    // equal colours to (1 + 0.05) / (0 + 0.05) = 21 for black and white.
    const double lighter = std::max(luminance(first), luminance(second));
    const double darker = std::min(luminance(first), luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

// A getter and setter pair as member pointers, which lets one test body serve each switch: a data
// row picks the setting and the test calls it on the fixture's own SettingsService.
struct SwitchSetting {
    bool (SettingsService::*read)() const;
    void (SettingsService::*write)(bool);
};

} // namespace

// Test data columns travel as QVariants, so the types used in addColumn and QFETCH here have to be
// declared. The macro belongs at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(SwitchSetting)
Q_DECLARE_METATYPE(LoginItemStatus)
Q_DECLARE_METATYPE(Qt::FocusReason)

class tst_GeneralKeyboardSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchesFollowAndWriteTheirSettings_data();
    void switchesFollowAndWriteTheirSettings();
    void launchSwitchShowsTheDesktopsRecord_data();
    void launchSwitchShowsTheDesktopsRecord();
    void launchErrorGoesAfterALaterSuccess();
    void launchErrorReadsInBothSchemes();
    void trayIconOffSaysHowToReachThePreview_data();
    void trayIconOffSaysHowToReachThePreview();
    void turningTheShortcutOffUnregistersAndDisablesTheRecorder();
    void recordingAShortcutStoresAndRegistersIt();
    void focusingTheRecorderKeepsTheShortcut_data();
    void focusingTheRecorderKeepsTheShortcut();
    void theShortcutIsTakenAgainWhenListeningEnds_data();
    void theShortcutIsTakenAgainWhenListeningEnds();
    void hintSaysWhatAShortcutNeeds();
    void restoreDefaultStoresAndShowsTheDefault();
    void alwaysOnTopOffLowersAShownPanel();
};

void tst_GeneralKeyboardSettings::switchesFollowAndWriteTheirSettings_data()
{
    QTest::addColumn<bool>("onKeyboardPage");
    QTest::addColumn<QString>("switchName");
    QTest::addColumn<SwitchSetting>("setting");
    QTest::addColumn<bool>("byScreenReader");
    // Flipped from the keyboard, and through the Toggle action a screen reader offers.
    for (const bool byScreenReader : {false, true}) {
        const char *how = byScreenReader ? ", by a screen reader" : "";
        QTest::addRow("show tray icon%s", how)
            << false << QStringLiteral("showMenuBarIconSwitch")
            << SwitchSetting{&SettingsService::showMenuBarIcon, &SettingsService::setShowMenuBarIcon} << byScreenReader;
        QTest::addRow("reopen last camera%s", how)
            << false << QStringLiteral("reopenLastSelectedCameraSwitch")
            << SwitchSetting{&SettingsService::reopenLastSelectedCamera, &SettingsService::setReopenLastSelectedCamera}
            << byScreenReader;
        QTest::addRow("always on top%s", how)
            << false << QStringLiteral("alwaysOnTopSwitch")
            << SwitchSetting{&SettingsService::alwaysOnTop, &SettingsService::setAlwaysOnTop} << byScreenReader;
        QTest::addRow("global shortcut%s", how)
            << true << QStringLiteral("shortcutEnabledSwitch")
            << SwitchSetting{&SettingsService::shortcutEnabled, &SettingsService::setShortcutEnabled} << byScreenReader;
    }
}

void tst_GeneralKeyboardSettings::switchesFollowAndWriteTheirSettings()
{
    QFETCH(bool, onKeyboardPage);
    QFETCH(QString, switchName);
    QFETCH(SwitchSetting, setting);
    QFETCH(bool, byScreenReader);
    Fixture fixture;
    SettingsService &settings = fixture.app.settings;
    // The cast gives both branches the type QWidget, without which the conditional has no common
    // type for the two views.
    QWidget &page = onKeyboardPage ? static_cast<QWidget &>(fixture.keyboard) : fixture.general;
    auto *box = page.findChild<QCheckBox *>(switchName);
    QVERIFY(box);
    // Read from the settings instead of being written into the rows, so a changed default does not
    // break the test.
    const bool initial = (settings.*setting.read)();
    QCOMPARE(box->isChecked(), initial);
    const auto flipIt = [&] { byScreenReader ? toggleAsScreenReader(box) : flip(box); };

    // Flipping there and back shows that the switch writes both values. The direct writes further
    // down test the opposite direction, where the box has to follow a setting changed elsewhere.
    flipIt();
    QCOMPARE((settings.*setting.read)(), !initial);
    QCOMPARE(box->isChecked(), !initial);
    flipIt();
    QCOMPARE((settings.*setting.read)(), initial);

    (settings.*setting.write)(!initial);
    QCOMPARE(box->isChecked(), !initial);
    (settings.*setting.write)(initial);
    QCOMPARE(box->isChecked(), initial);
}

void tst_GeneralKeyboardSettings::launchSwitchShowsTheDesktopsRecord_data()
{
    QTest::addColumn<LoginItemStatus>("recordBefore");
    // Matters just in the rows that register. In the two rows that start out enabled, the flip
    // unregisters and this value is not used.
    QTest::addColumn<LoginItemStatus>("recordAfterRegister");
    QTest::addColumn<bool>("changeFails");
    QTest::addColumn<bool>("storedSetting");
    QTest::addColumn<bool>("shownChecked");
    QTest::addColumn<QString>("shownStatus");
    QTest::addColumn<QString>("shownError");

    const QString noError;
    const QString couldNotUpdate = QStringLiteral("Launch at login could not be updated.");
    QTest::newRow("registered") << LoginItemStatus::notRegistered << LoginItemStatus::enabled << false << true << true
                                << QStringLiteral("Enabled") << noError;
    // Wish and outcome differ here: the setting is stored as on, yet the box ends unchecked
    // because the desktop has not enabled the item.
    QTest::newRow("waiting for approval") << LoginItemStatus::notRegistered << LoginItemStatus::requiresApproval
                                          << false << true << false << QStringLiteral("Requires Approval") << noError;
    // The record does not change, so the service announces nothing; the box must still drop the wish.
    QTest::newRow("still waiting for approval")
        << LoginItemStatus::requiresApproval << LoginItemStatus::requiresApproval << false << true << false
        << QStringLiteral("Requires Approval") << noError;
    // A failure does not take the stored wish back: the setting stays on, while the box, the
    // status and the error tell what really happened.
    QTest::newRow("register fails") << LoginItemStatus::notRegistered << LoginItemStatus::enabled << true << true
                                    << false << QStringLiteral("Failed") << couldNotUpdate;
    QTest::newRow("unregistered") << LoginItemStatus::enabled << LoginItemStatus::enabled << false << false << false
                                  << QStringLiteral("Disabled") << noError;
    QTest::newRow("unregister fails") << LoginItemStatus::enabled << LoginItemStatus::enabled << true << false << false
                                      << QStringLiteral("Failed") << couldNotUpdate;
}

void tst_GeneralKeyboardSettings::launchSwitchShowsTheDesktopsRecord()
{
    QFETCH(LoginItemStatus, recordBefore);
    QFETCH(LoginItemStatus, recordAfterRegister);
    QFETCH(bool, changeFails);
    QFETCH(bool, storedSetting);
    QFETCH(bool, shownChecked);
    QFETCH(QString, shownStatus);
    QFETCH(QString, shownError);
    Fixture fixture;
    fixture.app.loginItems.currentStatus = recordBefore;
    // Makes the service read the record just set, so that the page starts from it. What
    // registering will lead to is set afterwards and comes into play with the flip.
    fixture.app.launchAtLogin.refresh();
    fixture.app.loginItems.statusAfterRegister = recordAfterRegister;
    fixture.app.loginItems.registerFails = changeFails;
    fixture.app.loginItems.unregisterFails = changeFails;
    // Starts the setting at the opposite value, so that the flip has something to change. The call
    // list checked below holds one entry, so this direct write must not reach the login items
    // itself.
    fixture.app.settings.setLaunchAtLogin(!storedSetting);
    // The box follows the desktop's record and not the setting: in the row still waiting for
    // approval it starts unchecked.
    QCOMPARE(fixture.launchSwitch()->isChecked(), recordBefore == LoginItemStatus::enabled);

    flip(fixture.launchSwitch());

    QCOMPARE(fixture.app.settings.launchAtLogin(), storedSetting);
    QCOMPARE(fixture.app.loginItems.calls,
             QStringList{storedSetting ? QStringLiteral("register") : QStringLiteral("unregister")});
    QCOMPARE(fixture.launchSwitch()->isChecked(), shownChecked);
    QCOMPARE(fixture.launchStatus()->text(), shownStatus);
    QCOMPARE(fixture.launchError()->isVisible(), !shownError.isEmpty());
    if (!shownError.isEmpty())
        QCOMPARE(fixture.launchError()->text(), shownError);
}

void tst_GeneralKeyboardSettings::launchErrorGoesAfterALaterSuccess()
{
    Fixture fixture;
    fixture.app.loginItems.registerFails = true;
    flip(fixture.launchSwitch());
    QVERIFY(fixture.launchError()->isVisible());

    // The failed attempt must have left the box unchecked, or this second flip would unregister
    // instead of trying again. Success then has to replace the status and hide the old error.
    fixture.app.loginItems.registerFails = false;
    flip(fixture.launchSwitch());

    QVERIFY(fixture.launchSwitch()->isChecked());
    QCOMPARE(fixture.launchStatus()->text(), QStringLiteral("Enabled"));
    QVERIFY(!fixture.launchError()->isVisible());
}

void tst_GeneralKeyboardSettings::trayIconOffSaysHowToReachThePreview_data()
{
    QTest::addColumn<bool>("shortcutEnabled");
    QTest::addColumn<bool>("shortcutService");
    QTest::addColumn<QString>("text");

    // The shortcut is spelled with spaces around the plus signs, as in the call log; the recorder
    // uses the compact form without them.
    QTest::newRow("shortcut on") << true << true
                                 << "Without the icon, show and hide the preview with Ctrl + Alt + Super + K, or by "
                                    "running quorvel --toggle.";
    QTest::newRow("shortcut off") << false << true
                                  << "Without the icon, show and hide the preview by running quorvel --toggle. The "
                                     "global shortcut is off; it can be turned on on the Keyboard tab.";
    // The shortcut is on in the settings, but without a service to take it the text must not offer
    // it, nor send the user to the Keyboard tab.
    QTest::newRow("no shortcuts on this desktop")
        << true << false
        << "Without the icon, show and hide the preview by running quorvel --toggle, for example from a custom "
           "shortcut in the desktop's keyboard settings.";
}

void tst_GeneralKeyboardSettings::trayIconOffSaysHowToReachThePreview()
{
    QFETCH(bool, shortcutEnabled);
    QFETCH(bool, shortcutService);
    QFETCH(QString, text);
    Fixture fixture;
    fixture.app.settings.setShortcutEnabled(shortcutEnabled);
    // Sets whether the desktop offers global shortcuts. It is answered before the switch is
    // touched, so the text is right from the moment it appears.
    fixture.app.shortcutManager.answerService(shortcutService);
    auto *trayIcon = fixture.find<QCheckBox>(fixture.general, "showMenuBarIconSwitch");
    auto *fallback = fixture.find<QLabel>(fixture.general, "trayIconFallback");
    QVERIFY(trayIcon && fallback);
    QVERIFY(trayIcon->isChecked());
    QVERIFY2(!fallback->isVisible(), "nothing to explain while the icon is there");

    // Turned off by a screen reader: the way back is said at once, right under the switch, and
    // read out with the switch.
    toggleAsScreenReader(trayIcon);
    QVERIFY(!fixture.app.settings.showMenuBarIcon());
    QVERIFY(fallback->isVisible());
    QCOMPARE(fallback->text(), text);
    // Both positions are mapped to the page, since the two widgets may have different parents. The
    // label must start below the top of the switch by less than three times the height of the
    // switch.
    const int below = fallback->mapTo(&fixture.general, QPoint()).y() - trayIcon->mapTo(&fixture.general, QPoint()).y();
    QVERIFY(below > 0 && below < 3 * trayIcon->height());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(trayIcon);
    QCOMPARE(accessible->text(QAccessible::Description), text);

    // It names the shortcut as it is now.
    fixture.app.settings.setKeyboardShortcut(controlShiftJ);
    // With the shortcut off or no service, the new shortcut must stay out of the text, so the
    // comparison covers its absence too.
    QCOMPARE(fallback->text().contains(QStringLiteral("Ctrl + Shift + J")), shortcutEnabled && shortcutService);

    flip(trayIcon);
    QVERIFY(fixture.app.settings.showMenuBarIcon());
    QVERIFY(!fallback->isVisible());
    // The description has to go with the label, or a screen reader would go on explaining a
    // missing icon that is back.
    QVERIFY(accessible->text(QAccessible::Description).isEmpty());
}

void tst_GeneralKeyboardSettings::launchErrorReadsInBothSchemes()
{
    Fixture fixture;
    fixture.app.loginItems.registerFails = true;
    flip(fixture.launchSwitch());
    // Indexed by whether the scheme is dark: 0 for light, 1 for dark.
    QColor colors[2];
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        AppearanceColorScheme::apply(fixture.general,
                                     scheme == ColorScheme::dark ? AppAppearance::dark : AppAppearance::light);
        const QColor text = fixture.launchError()->palette().color(QPalette::WindowText);
        const QColor background = fixture.general.palette().color(QPalette::Window);
        // Red lies on both sides of the point where the hue circle wraps, hence 345 and up or 15
        // and below. A grey has hue -1 and would pass that part, so the saturation is tested as
        // well.
        QVERIFY2((text.hslHue() <= 15 || text.hslHue() >= 345) && text.hslSaturation() > 150, qPrintable(text.name()));
        // 4.5 is WCAG's minimum for normal text at level AA.
        QVERIFY2(contrast(text, background) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(text.name(), background.name())));
        colors[scheme == ColorScheme::dark] = text;
    }
    // Rules out a single red used for both schemes, even one that passed the tests above.
    QVERIFY(colors[0] != colors[1]);
}

void tst_GeneralKeyboardSettings::turningTheShortcutOffUnregistersAndDisablesTheRecorder()
{
    Fixture fixture;
    // Focus exists just in the active window. Without activation the later check that the recorder
    // lacks focus would pass for the wrong reason.
    fixture.keyboard.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.keyboard));
    auto *shortcutSwitch = fixture.keyboard.findChild<QCheckBox *>(QStringLiteral("shortcutEnabledSwitch"));
    auto *shortcutLabel = fixture.keyboard.findChild<QWidget *>(QStringLiteral("shortcutRow"));
    QVERIFY(fixture.recorder()->isEnabled());

    flip(shortcutSwitch);
    QCOMPARE(fixture.app.shortcutManager.calls, QStringList{unregisterCall});
    QVERIFY(!fixture.app.shortcutManager.registered);
    QVERIFY(!shortcutLabel->isEnabled());
    QVERIFY(!fixture.recorder()->isEnabled());
    // A click on the disabled recorder does not make it listen for keys.
    QTest::mouseClick(fixture.recorder(), Qt::LeftButton);
    QVERIFY(!fixture.recorder()->hasFocus());

    // Leaves just the calls of switching on again. Registering first releases what may be held, so
    // the expected list starts with an unregister even though nothing is registered.
    fixture.app.shortcutManager.calls.clear();
    flip(shortcutSwitch);
    QCOMPARE(fixture.app.shortcutManager.calls,
             (QStringList{unregisterCall, QStringLiteral("register Ctrl + Alt + Super + K")}));
    QVERIFY(fixture.recorder()->isEnabled());
}

void tst_GeneralKeyboardSettings::recordingAShortcutStoresAndRegistersIt()
{
    Fixture fixture;
    fixture.keyboard.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.keyboard));
    QTest::mouseClick(fixture.recorder(), Qt::LeftButton);
    QVERIFY(fixture.recorder()->isListening());
    // While the recorder listens, the shortcut in use is released, so that pressing it records it
    // instead of toggling the preview.
    QCOMPARE(fixture.app.shortcutManager.calls, QStringList{unregisterCall});
    // Separates the release at the start of listening from the calls that recording causes.
    fixture.app.shortcutManager.calls.clear();

    pressControlAltJ(fixture.recorder());

    QCOMPARE(fixture.app.settings.keyboardShortcut(), controlAltJ);
    QCOMPARE(fixture.recorder()->shortcut().compactDisplayString(), QStringLiteral("Ctrl+Alt+J"));
    // Taken for the desktop at once, with the recorder still focused.
    QVERIFY(fixture.recorder()->hasFocus());
    // Recording ends the listening but not the focus, so further keys are not recorded until the
    // recorder is made to listen again.
    QVERIFY(!fixture.recorder()->isListening());
    QCOMPARE(fixture.app.shortcutManager.calls,
             (QStringList{unregisterCall, QStringLiteral("register Ctrl + Alt + J")}));
    QCOMPARE(fixture.app.shortcutManager.registered, controlAltJ);

    // Leaving the recorder afterwards changes nothing.
    fixture.app.shortcutManager.calls.clear();
    // Losing the focus also ends listening. As it has ended already, the shortcut must not be
    // registered a second time.
    fixture.recorder()->clearFocus();
    QVERIFY(fixture.app.shortcutManager.calls.isEmpty());
}

void tst_GeneralKeyboardSettings::focusingTheRecorderKeepsTheShortcut_data()
{
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::newRow("Tab") << Qt::TabFocusReason;
    QTest::newRow("window reopened on the page") << Qt::ActiveWindowFocusReason;
}

void tst_GeneralKeyboardSettings::focusingTheRecorderKeepsTheShortcut()
{
    QFETCH(Qt::FocusReason, reason);
    Fixture fixture;
    fixture.keyboard.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.keyboard));

    // Focus that arrives without a click must not start listening, or passing through the page
    // would release the shortcut and swallow the next key combination.
    fixture.recorder()->setFocus(reason);
    QVERIFY(fixture.recorder()->hasFocus());
    QVERIFY(!fixture.recorder()->isListening());
    // An empty log means the default shortcut from launch was held throughout, not released and
    // taken again.
    QVERIFY(fixture.app.shortcutManager.calls.isEmpty());
    // Ctrl+W, say to close the window, reaches the window and is not recorded.
    pressKey(fixture.recorder(), Qt::Key_W, Qt::ControlModifier, 25, 0x4, QStringLiteral("\x17"));
    QCOMPARE(fixture.app.settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
    QCOMPARE(fixture.app.shortcutManager.registered, GlobalKeyboardShortcut::defaultShortcut());
    QVERIFY(!fixture.refusal()->isVisibleTo(&fixture.keyboard));
}

void tst_GeneralKeyboardSettings::theShortcutIsTakenAgainWhenListeningEnds_data()
{
    // Selects the branch in the test that ends the listening; a name without a branch of its own
    // closes the window.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("recorded");

    QTest::newRow("recorded") << QStringLiteral("record") << true;
    QTest::newRow("Escape") << QStringLiteral("Escape") << false;
    QTest::newRow("Tab") << QStringLiteral("Tab") << false;
    QTest::newRow("Shift+Tab") << QStringLiteral("Shift+Tab") << false;
    QTest::newRow("focus elsewhere") << QStringLiteral("focus elsewhere") << false;
    QTest::newRow("window closed") << QStringLiteral("close") << false;
}

void tst_GeneralKeyboardSettings::theShortcutIsTakenAgainWhenListeningEnds()
{
    QFETCH(QString, how);
    QFETCH(bool, recorded);
    Fixture fixture;
    fixture.keyboard.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fixture.keyboard));
    ShortcutRecorderView *recorder = fixture.recorder();
    QTest::mouseClick(recorder, Qt::LeftButton);
    // The precondition for each row: the click released the shortcut, so finding it registered at
    // the end proves that it was taken again.
    QVERIFY(!fixture.app.shortcutManager.registered);
    // A refused combination on the way: its reason shows under the recorder, the shortcut stays
    // released while the recorder goes on listening.
    pressKey(recorder, Qt::Key_W, Qt::ControlModifier, 25, 0x4, QStringLiteral("\x17"));
    QVERIFY(recorder->isListening());
    QVERIFY(fixture.refusal()->isVisibleTo(&fixture.keyboard));
    QCOMPARE(fixture.refusal()->text(), QStringLiteral("Ctrl+W is used by most applications; add Alt or Super"));
    // One release and no more: the refused combination neither registers anything nor releases a
    // second time.
    QCOMPARE(fixture.app.shortcutManager.calls, QStringList{unregisterCall});
    QCOMPARE(fixture.app.settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());

    if (how == QStringLiteral("record"))
        pressControlAltJ(recorder);
    else if (how == QStringLiteral("Escape"))
        pressKey(recorder, Qt::Key_Escape, Qt::NoModifier, 9, 0, QStringLiteral("\x1b"));
    else if (how == QStringLiteral("Tab"))
        pressKey(recorder, Qt::Key_Tab, Qt::NoModifier, 23, 0);
    else if (how == QStringLiteral("Shift+Tab"))
        pressKey(recorder, Qt::Key_Backtab, Qt::ShiftModifier, 23, 0x1);
    else if (how == QStringLiteral("focus elsewhere"))
        fixture.keyboard.findChild<QCheckBox *>(QStringLiteral("shortcutEnabledSwitch"))->setFocus();
    else
        fixture.keyboard.close();

    // Just the recording row ends with a new shortcut. In the others the one from before comes
    // back and the refused Ctrl+W leaves no trace.
    const GlobalKeyboardShortcut expected = recorded ? controlAltJ : GlobalKeyboardShortcut::defaultShortcut();
    QVERIFY(!recorder->isListening());
    QCOMPARE(fixture.app.settings.keyboardShortcut(), expected);
    QCOMPARE(fixture.app.shortcutManager.registered, expected);
    // The log still holds the release from the click, so the last entry is the one compared.
    // Registration has to be the final call, or the shortcut would end up released.
    QCOMPARE(fixture.app.shortcutManager.calls.last(), QStringLiteral("register ") + expected.displayString());
    // isVisibleTo asks whether the label would show if the page did. In the row that closes the
    // window, isVisible() would be false even with the refusal still set.
    QVERIFY(!fixture.refusal()->isVisibleTo(&fixture.keyboard));
    // Escape and recording leave the focus on the recorder; the shortcut works all the same.
    if (how == QStringLiteral("record") || how == QStringLiteral("Escape"))
        QVERIFY(recorder->hasFocus());
    // Presses the registered shortcut through the manager, which has to accept it after each way
    // of ending.
    QVERIFY(fixture.app.shortcutManager.press());
}

void tst_GeneralKeyboardSettings::hintSaysWhatAShortcutNeeds()
{
    Fixture fixture;
    auto *hint = fixture.keyboard.findChild<QLabel *>(QStringLiteral("shortcutHint"));
    QVERIFY(hint);
    QCOMPARE(hint->text(), QStringLiteral("A shortcut needs Ctrl, Alt or Super and a character key."));
}

void tst_GeneralKeyboardSettings::restoreDefaultStoresAndShowsTheDefault()
{
    Fixture fixture;
    // Moves away from the default first, so that the button has something to restore; the recorder
    // has to follow this write too.
    fixture.app.settings.setKeyboardShortcut(controlShiftJ);
    QCOMPARE(fixture.recorder()->shortcut(), controlShiftJ);
    auto *restore = fixture.keyboard.findChild<QPushButton *>(QStringLiteral("restoreDefaultShortcutButton"));

    QTest::mouseClick(restore, Qt::LeftButton);

    QCOMPARE(fixture.app.settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
    QCOMPARE(fixture.recorder()->shortcut().compactDisplayString(), QStringLiteral("Ctrl+Alt+Super+K"));
    // The log was not cleared after the direct write of Ctrl + Shift + J, so that write is
    // expected to leave no call behind: the single pair belongs to the button.
    QCOMPARE(fixture.app.shortcutManager.calls,
             (QStringList{unregisterCall, QStringLiteral("register Ctrl + Alt + Super + K")}));
}

void tst_GeneralKeyboardSettings::alwaysOnTopOffLowersAShownPanel()
{
    Fixture fixture;
    // Set before the preview opens, so that the panel is shown raised and switching off has an
    // effect to undo.
    fixture.app.settings.setAlwaysOnTop(true);
    fixture.delegate->handleInstanceRequest(SingleInstanceChannel::Request::showPreview);
    PreviewPanelController &panels = *fixture.delegate->previewPanelController();
    QVERIFY(panels.isShown());
    // Built from the shown panel's own window id, so a call for another window does not match. Its
    // absence before the flip ties the later call to the switch.
    const QString lowered = QStringLiteral("keepAbove %1 false").arg(panels.panel()->winId());
    QVERIFY(!fixture.app.windowSystem.calls.contains(lowered));

    flip(fixture.general.findChild<QCheckBox *>(QStringLiteral("alwaysOnTopSwitch")));

    QVERIFY(!fixture.app.settings.alwaysOnTop());
    // The call may come from a later turn of the event loop, so it is waited for. Afterwards the
    // panel must still be shown: it is lowered, not closed.
    QTRY_VERIFY(fixture.app.windowSystem.calls.contains(lowered));
    QVERIFY(panels.isShown());
}

QTEST_MAIN(tst_GeneralKeyboardSettings)
#include "tst_GeneralKeyboardSettings.moc"
