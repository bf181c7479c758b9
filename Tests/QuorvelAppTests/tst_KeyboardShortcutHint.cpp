// SPDX-License-Identifier: MIT
#include "App/AppDelegate.h"
#include "App/SettingsWindowController.h"
#include "Settings/AppSettingsView.h"
#include "Settings/KeyboardSettingsView.h"
#include "Shortcuts/CustomShortcutInstalling.h"

#include "AppTestEnvironment.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <vector>

#ifndef QUORVEL_SCREENSHOT_DIR
#error "QUORVEL_SCREENSHOT_DIR names the directory the screenshots go to"
#endif

// The Keyboard page on a desktop that gives applications no global shortcuts (GNOME on Wayland
// before its portal has them): the line under the recorder, following the manager's status through
// the delegate, and the button that adds the shortcut to the desktop's own settings.

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;
using Result = CustomShortcutInstalling::Result;

const GlobalKeyboardShortcut controlShiftJ(44, QStringLiteral("J"), Modifiers::control | Modifiers::shift);

/// A desktop's custom shortcuts that records every installation asked for and answers when the test
/// says, as the real one answers from its worker thread on a later turn.
class ScriptedCustomShortcuts final : public CustomShortcutInstalling
{
public:
    bool isAvailable() const override { return available; }
    QString settingsName() const override { return QStringLiteral("GNOME Settings"); }
    void install(const Binding &binding, std::function<void(Result)> done) override
    {
        requests.push_back(binding);
        m_pending.push_back(std::move(done));
    }

    /// Answers the oldest installation still open; false when none is.
    bool answer(Result result)
    {
        if (m_pending.empty())
            return false;
        const std::function<void(Result)> done = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        done(result);
        return true;
    }

    bool available = true;
    std::vector<Binding> requests;

private:
    std::vector<std::function<void(Result)>> m_pending;
};

/// The application as main wires it, the desktop's custom shortcuts included, and a Keyboard page
/// made on demand, since the page looks for them when it is built.
struct Fixture {
    explicit Fixture(bool serviceAvailable, bool withCustomShortcuts = true) : delegate(services(withCustomShortcuts))
    {
        app.shortcutManager.serviceAvailable = serviceAvailable;
        delegate.applicationDidFinishLaunching();
    }

    /// The application's parts, with the desktop's custom shortcuts where the test has them.
    const AppServices &services(bool withCustomShortcuts)
    {
        app.services.customShortcuts = withCustomShortcuts ? &customShortcuts : nullptr;
        return app.services;
    }

    ~Fixture()
    {
        page.reset();
        delegate.applicationWillTerminate();
    }

    KeyboardSettingsView &showPage()
    {
        page = std::make_unique<KeyboardSettingsView>(delegate.environment());
        page->resize(560, 420);
        page->show();
        return *page;
    }

    template <typename T>
    T *find(const char *name) const
    {
        return page->findChild<T *>(QLatin1StringView(name));
    }
    QWidget *hintRow() const { return find<QWidget>("shortcutServiceHintRow"); }
    QLabel *hint() const { return find<QLabel>("shortcutServiceHint"); }
    QPushButton *addButton() const { return find<QPushButton>("addDesktopShortcutButton"); }
    QLabel *outcome() const { return find<QLabel>("desktopShortcutResult"); }

    ScriptedCustomShortcuts customShortcuts;
    AppTestEnvironment app;
    AppDelegate delegate;
    std::unique_ptr<KeyboardSettingsView> page;
};

/// The tab's page inside the settings window, as the window shows it.
KeyboardSettingsView *keyboardPageOf(AppDelegate &delegate)
{
    return delegate.settingsController()->window()->findChild<KeyboardSettingsView *>();
}

} // namespace

Q_DECLARE_METATYPE(Result)

class tst_KeyboardShortcutHint final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hintFollowsTheShortcutService_data();
    void hintFollowsTheShortcutService();
    void addButtonOnlyWhereTheDesktopTakesCustomShortcuts_data();
    void addButtonOnlyWhereTheDesktopTakesCustomShortcuts();
    void addingSendsTheStoredShortcutAndShowsTheOutcome_data();
    void addingSendsTheStoredShortcutAndShowsTheOutcome();
    void addButtonFollowsTheShortcutSwitch();
    void answerAfterThePageIsGoneIsDropped();
    void delegateLetsGoOfTheManagerAndTheEnvironment();
    void pageFitsTheSmallestWindowAndRenders_data();
    void pageFitsTheSmallestWindowAndRenders();

private:
    QDir m_screenshots;
};

void tst_KeyboardShortcutHint::initTestCase()
{
    m_screenshots = QDir(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    QVERIFY(m_screenshots.mkpath(QStringLiteral(".")));
}

void tst_KeyboardShortcutHint::hintFollowsTheShortcutService_data()
{
    QTest::addColumn<bool>("availableAtStart");
    // -1: the service never answers again; 0 and 1: it answers later that it has none, or has them.
    QTest::addColumn<int>("answerLater");
    QTest::addColumn<bool>("hintShown");

    QTest::newRow("service from the start") << true << -1 << false;
    QTest::newRow("no service from the start") << false << -1 << true;
    QTest::newRow("the service answers later that it has none") << true << 0 << true;
    QTest::newRow("a service answers later") << false << 1 << false;
}

void tst_KeyboardShortcutHint::hintFollowsTheShortcutService()
{
    QFETCH(bool, availableAtStart);
    QFETCH(int, answerLater);
    QFETCH(bool, hintShown);
    Fixture f(availableAtStart);
    f.showPage();
    QVERIFY(f.hintRow());
    QCOMPARE(f.hintRow()->isVisible(), !availableAtStart);

    if (answerLater >= 0)
        f.app.shortcutManager.answerService(answerLater == 1);

    QCOMPARE(f.hintRow()->isVisible(), hintShown);
    QVERIFY(f.hint()->isVisibleTo(f.hintRow()));
    QCOMPARE(f.find<QLabel>("shortcutServiceCommand")->text(), QStringLiteral("quorvel --toggle"));
    // The recorder still sets the combination that the desktop's own shortcut is to use.
    QVERIFY(f.find<QWidget>("shortcutRow")->isEnabled());
}

void tst_KeyboardShortcutHint::addButtonOnlyWhereTheDesktopTakesCustomShortcuts_data()
{
    QTest::addColumn<bool>("serviceAvailable");
    QTest::addColumn<bool>("withCustomShortcuts");
    QTest::addColumn<bool>("customShortcutsAvailable");
    QTest::addColumn<bool>("buttonShown");

    QTest::newRow("GNOME without a service") << false << true << true << true;
    QTest::newRow("another desktop without a service") << false << true << false << false;
    QTest::newRow("nothing to add custom shortcuts with") << false << false << false << false;
    QTest::newRow("a service: nothing to add") << true << true << true << false;
}

void tst_KeyboardShortcutHint::addButtonOnlyWhereTheDesktopTakesCustomShortcuts()
{
    QFETCH(bool, serviceAvailable);
    QFETCH(bool, withCustomShortcuts);
    QFETCH(bool, customShortcutsAvailable);
    QFETCH(bool, buttonShown);
    Fixture f(serviceAvailable, withCustomShortcuts);
    f.customShortcuts.available = customShortcutsAvailable;
    f.showPage();

    QCOMPARE(f.addButton() && f.addButton()->isVisible(), buttonShown);
    if (buttonShown) {
        QCOMPARE(f.addButton()->text(), QStringLiteral("Add Shortcut in GNOME Settings"));
        QVERIFY(f.addButton()->isEnabled());
        QVERIFY(!f.outcome()->isVisible());
    }
}

void tst_KeyboardShortcutHint::addingSendsTheStoredShortcutAndShowsTheOutcome_data()
{
    QTest::addColumn<Result>("result");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("added") << Result::added << QStringLiteral("Added to GNOME Settings.");
    QTest::newRow("updated") << Result::updated << QStringLiteral("Updated in GNOME Settings.");
    QTest::newRow("failed") << Result::failed << QStringLiteral("GNOME Settings could not be changed.");
}

void tst_KeyboardShortcutHint::addingSendsTheStoredShortcutAndShowsTheOutcome()
{
    QFETCH(Result, result);
    QFETCH(QString, outcome);
    Fixture f(false);
    f.app.settings.setKeyboardShortcut(controlShiftJ);
    f.showPage();

    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QCOMPARE(f.customShortcuts.requests.size(), std::size_t(1));
    const CustomShortcutInstalling::Binding &binding = f.customShortcuts.requests.front();
    QCOMPARE(binding.shortcut, controlShiftJ);
    QCOMPARE(binding.program, QCoreApplication::applicationFilePath());
    QVERIFY(QFileInfo(binding.program).isAbsolute());
    QCOMPARE(binding.arguments, QStringList{QStringLiteral("--toggle")});
    QVERIFY2(binding.name.contains(QStringLiteral("Quorvel")), qPrintable(binding.name));
    // One installation at a time: the button waits for the answer.
    QVERIFY(!f.addButton()->isEnabled());
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QCOMPARE(f.customShortcuts.requests.size(), std::size_t(1));

    QVERIFY(f.customShortcuts.answer(result));
    QVERIFY(f.addButton()->isEnabled());
    QVERIFY(f.outcome()->isVisible());
    QCOMPARE(f.outcome()->text(), outcome);

    // A new combination is not in the desktop's settings yet, so the outcome no longer speaks of it.
    f.app.settings.restoreDefaultShortcut();
    QVERIFY(!f.outcome()->isVisible());
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QCOMPARE(f.customShortcuts.requests.size(), std::size_t(2));
    QCOMPARE(f.customShortcuts.requests.back().shortcut, GlobalKeyboardShortcut::defaultShortcut());
    QVERIFY(!f.outcome()->isVisible());
}

void tst_KeyboardShortcutHint::addButtonFollowsTheShortcutSwitch()
{
    Fixture f(false);
    f.showPage();
    auto *enabled = f.find<QCheckBox>("shortcutEnabledSwitch");

    enabled->click();
    QVERIFY(!f.app.settings.shortcutEnabled());
    QVERIFY(!f.addButton()->isEnabled());
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    QVERIFY(f.customShortcuts.requests.empty());

    enabled->click();
    QVERIFY(f.addButton()->isEnabled());
}

void tst_KeyboardShortcutHint::answerAfterThePageIsGoneIsDropped()
{
    Fixture f(false);
    f.showPage();
    QTest::mouseClick(f.addButton(), Qt::LeftButton);
    f.page.reset();

    QVERIFY(f.customShortcuts.answer(Result::added));
    // A page made afterwards starts without an outcome.
    f.showPage();
    QVERIFY(!f.outcome()->isVisible());
}

void tst_KeyboardShortcutHint::delegateLetsGoOfTheManagerAndTheEnvironment()
{
    // Both outlive the delegate in main: a status change afterwards reaches nothing of the
    // delegate's, and a page made afterwards follows the manager itself.
    AppTestEnvironment app;
    {
        AppDelegate delegate(app.services);
        delegate.applicationDidFinishLaunching();
        delegate.applicationWillTerminate();
    }
    app.shortcutManager.answerService(false);
    KeyboardSettingsView page(app.environment);
    page.show();
    auto *row = page.findChild<QWidget *>(QStringLiteral("shortcutServiceHintRow"));
    QVERIFY(row->isVisible());
    app.shortcutManager.answerService(true);
    QVERIFY(!row->isVisible());
}

void tst_KeyboardShortcutHint::pageFitsTheSmallestWindowAndRenders_data()
{
    QTest::addColumn<AppAppearance>("appearance");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("fileName");

    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        const QString scheme = rawValue(appearance);
        QTest::newRow(qPrintable(scheme))
            << appearance << QSize(620, 600) << QStringLiteral("settings-keyboard-no-service-%1.png").arg(scheme);
        QTest::newRow(qPrintable(scheme + QStringLiteral(" smallest")))
            << appearance << QSize(560, 520)
            << QStringLiteral("settings-keyboard-no-service-%1-smallest.png").arg(scheme);
    }
}

void tst_KeyboardShortcutHint::pageFitsTheSmallestWindowAndRenders()
{
    QFETCH(AppAppearance, appearance);
    QFETCH(QSize, size);
    QFETCH(QString, fileName);
    Fixture f(false);
    f.app.settings.setAppearance(appearance);
    f.delegate.showSettings();
    QWidget *window = f.delegate.settingsController()->window();
    window->resize(size);
    f.delegate.settingsController()->content()->tabs()->setCurrentIndex(2);
    KeyboardSettingsView *page = keyboardPageOf(f.delegate);
    QVERIFY(page);
    // The longest the page gets: the hint, the button and an outcome beside it.
    auto *button = page->findChild<QPushButton *>(QStringLiteral("addDesktopShortcutButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(f.customShortcuts.answer(Result::failed));
    QCoreApplication::sendPostedEvents();

    QVERIFY2(!page->verticalScrollBar()->isVisible(), "the page scrolls");
    QVERIFY(page->widget()->minimumSizeHint().width() <= page->viewport()->width());
    const QImage shot = window->grab().toImage();
    QVERIFY(shot.save(m_screenshots.filePath(fileName)));
}

QTEST_MAIN(tst_KeyboardShortcutHint)
#include "tst_KeyboardShortcutHint.moc"
