// SPDX-License-Identifier: MIT
#include "Settings/KeyboardSettingsView.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/ShortcutRecorderView.h"
#include "X11/X11GlobalShortcutManager.h"

#include "AppTestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QTest>

// The keyboard page with the real X11 global shortcut in the private Xvfb that the test runner
// gives this test: the recorder is clicked and keys are pressed with xdotool as a user would, so
// the key codes and modifier states are the X server's, and the global grab is the real one.

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

/// Ctrl+Alt+Super+J in Xvfb's default keymap: J is key code 44.
const GlobalKeyboardShortcut controlAltSuperJ(44, QStringLiteral("J"),
                                              Modifiers::control | Modifiers::option | Modifiers::command);
const QString controlAltSuperJKeys = QStringLiteral("ctrl+alt+super+j");

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// xdotool's key, keydown or keyup command; the server has seen all of it on return.
bool xdotool(const QString &command, const QString &keys)
{
    return run(QStringLiteral("xdotool"), {command, keys});
}

/// Clicks the middle of widget with the pointer, as a user does.
bool click(QWidget *widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                           QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
}

/// What the application does on reconfiguring: the stored shortcut grabbed again, when it is on,
/// with a handler that counts the presses the desktop reports.
class GrabbingActions final : public AppActions
{
public:
    GrabbingActions(SettingsService &settings, GlobalShortcutManaging &manager)
        : m_settings(settings),
          m_manager(manager)
    {}

    void showSettings() override {}
    void quit() override {}
    void showPreview() override {}
    void configureShortcut() override
    {
        m_manager.unregister();
        if (m_settings.shortcutEnabled())
            m_manager.registerShortcut(m_settings.keyboardShortcut(), [this] { ++toggles; });
    }

    int toggles = 0;

private:
    SettingsService &m_settings;
    GlobalShortcutManaging &m_manager;
};

/// The keyboard page over the real X11 shortcut manager, the default shortcut grabbed.
struct Fixture {
    Fixture() { actions.configureShortcut(); }
    ~Fixture() { manager.unregister(); }
    Q_DISABLE_COPY_MOVE(Fixture)

    bool showActive()
    {
        page.resize(560, 400);
        page.show();
        page.activateWindow();
        return QTest::qWaitForWindowActive(&page);
    }

    ShortcutRecorderView *recorder() const
    {
        return page.findChild<ShortcutRecorderView *>(QStringLiteral("shortcutRecorder"));
    }

    AppTestEnvironment app;
    X11GlobalShortcutManager manager;
    AppServices services{app.settings,     app.cameraAuthorization, *app.cameraManager,  app.updateProvider,
                         app.workspace,    app.windowSystem,        app.trayHostWatcher, manager,
                         app.launchAtLogin};
    GrabbingActions actions{app.settings, manager};
    AppEnvironment environment{services, actions};
    KeyboardSettingsView page{environment};
};

} // namespace

class tst_ShortcutRecorderX11 final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsFromTheKeyboardAndTakesTheShortcutAtOnce();
    void focusAloneLeavesTheShortcutWorking();
};

void tst_ShortcutRecorderX11::recordsFromTheKeyboardAndTakesTheShortcutAtOnce()
{
    Fixture fixture;
    QVERIFY(fixture.showActive());
    AppTestEnvironment &app = fixture.app;
    GrabbingActions &actions = fixture.actions;
    KeyboardSettingsView &page = fixture.page;
    ShortcutRecorderView *recorder = fixture.recorder();
    auto *refusal = page.findChild<QLabel *>(QStringLiteral("shortcutRefusal"));
    QVERIFY(recorder && refusal);

    QVERIFY(click(recorder));
    QTRY_VERIFY(recorder->isListening());
    QCOMPARE(recorder->displayedText(), QStringLiteral("Press the new shortcut…"));

    // The modifiers show as they go down, from the server's own key events.
    QVERIFY(xdotool(QStringLiteral("keydown"), QStringLiteral("ctrl")));
    QTRY_COMPARE(recorder->displayedText(), QStringLiteral("Ctrl+…"));
    QVERIFY(xdotool(QStringLiteral("keydown"), QStringLiteral("alt")));
    QTRY_COMPARE(recorder->displayedText(), QStringLiteral("Ctrl+Alt+…"));
    QVERIFY(xdotool(QStringLiteral("keyup"), QStringLiteral("alt")));
    QVERIFY(xdotool(QStringLiteral("keyup"), QStringLiteral("ctrl")));
    QTRY_COMPARE(recorder->displayedText(), QStringLiteral("Press the new shortcut…"));

    // Ctrl+W is refused, with why, and the recorder goes on listening.
    QVERIFY(xdotool(QStringLiteral("key"), QStringLiteral("ctrl+w")));
    QTRY_COMPARE(recorder->refusalReason(), QStringLiteral("Ctrl+W is used by most applications; add Alt or Super"));
    QVERIFY(refusal->isVisible());
    QVERIFY(recorder->isListening());

    QVERIFY(xdotool(QStringLiteral("key"), controlAltSuperJKeys));
    QTRY_COMPARE(app.settings.keyboardShortcut(), controlAltSuperJ);
    QVERIFY(!recorder->isListening());
    QVERIFY(recorder->hasFocus());
    QVERIFY(!refusal->isVisible());
    QCOMPARE(recorder->displayedText(), QStringLiteral("Ctrl+Alt+Super+J"));

    // Grabbed at once, with the recorder still focused: the press is the desktop's, not a recording.
    QCOMPARE(actions.toggles, 0);
    QVERIFY(xdotool(QStringLiteral("key"), controlAltSuperJKeys));
    QTRY_COMPARE(actions.toggles, 1);
    QVERIFY(!recorder->isListening());

    // Escape ends another round and the grab is back.
    QVERIFY(click(recorder));
    QTRY_VERIFY(recorder->isListening());
    QVERIFY(xdotool(QStringLiteral("key"), QStringLiteral("Escape")));
    QTRY_VERIFY(!recorder->isListening());
    QVERIFY(page.isVisible());
    QCOMPARE(app.settings.keyboardShortcut(), controlAltSuperJ);
    QVERIFY(xdotool(QStringLiteral("key"), controlAltSuperJKeys));
    QTRY_COMPARE(actions.toggles, 2);
}

void tst_ShortcutRecorderX11::focusAloneLeavesTheShortcutWorking()
{
    Fixture fixture;
    QVERIFY(fixture.showActive());
    AppTestEnvironment &app = fixture.app;
    GrabbingActions &actions = fixture.actions;
    ShortcutRecorderView *recorder = fixture.recorder();
    fixture.page.findChild<QCheckBox *>(QStringLiteral("shortcutEnabledSwitch"))->setFocus();

    QVERIFY(xdotool(QStringLiteral("key"), QStringLiteral("Tab")));
    QTRY_VERIFY(recorder->hasFocus());
    QVERIFY(!recorder->isListening());
    // The default shortcut still toggles, and reaches the recorder as nothing.
    QVERIFY(xdotool(QStringLiteral("key"), QStringLiteral("ctrl+alt+super+k")));
    QTRY_COMPARE(actions.toggles, 1);
    QCOMPARE(app.settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
    QVERIFY(!recorder->isListening());

    // Space starts listening; then the same keys record instead of toggling.
    QVERIFY(xdotool(QStringLiteral("key"), QStringLiteral("space")));
    QTRY_VERIFY(recorder->isListening());
    QVERIFY(xdotool(QStringLiteral("key"), controlAltSuperJKeys));
    QTRY_COMPARE(app.settings.keyboardShortcut(), controlAltSuperJ);
    QCOMPARE(actions.toggles, 1);
}

QTEST_MAIN(tst_ShortcutRecorderX11)
#include "tst_ShortcutRecorderX11.moc"
