// SPDX-License-Identifier: MIT
#include "App/AppDelegate.h"
#include "App/SettingsWindowController.h"
#include "Settings/AppSettingsView.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/ShortcutRecorderView.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/WindowScreenFit.h"

#include "AppTestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#ifndef QUORVEL_SCREENSHOT_DIR
#error "QUORVEL_SCREENSHOT_DIR names the directory the screenshots go to"
#endif

namespace {

// Opens the settings window through the application delegate and checks what a user, a keyboard
// and a screen reader meet there: placement, tabs, focus order, closing, colours, the storage
// notice and the fit at the smallest size. Tests that need the window build a Fixture of their
// own, so each starts before the window has been made. State that must be there at the first
// showing is set on the fixture beforehand, and posted events are delivered before layouts are
// measured. The placement arithmetic is tested on plain rectangles, without a window. The last
// test saves pictures into the directory that initTestCase prepares.
const CameraDevice integrated{QStringLiteral("integrated"), QStringLiteral("Integrated Camera"), false, true};
const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};
const QString windowTitle = QStringLiteral("Quorvel Settings");

// A label's position is its tab index. The tests below use bare numbers for it, 0 for General, 2
// for Keyboard and 5 for About, so a change of order here must be carried over to them.
const QStringList tabLabels{QStringLiteral("General"),    QStringLiteral("Camera"),  QStringLiteral("Keyboard"),
                            QStringLiteral("Appearance"), QStringLiteral("Privacy"), QStringLiteral("About")};

/// The application as main builds it, with the settings window reached through the delegate.
struct Fixture {
    // Both members are complete before this body runs, so the delegate already has its services
    // when the launch is announced.
    Fixture() { delegate.applicationDidFinishLaunching(); }

    // Runs before the members are destroyed, so the delegate shuts down while the environment
    // still exists.
    ~Fixture() { delegate.applicationWillTerminate(); }

    // Null until the delegate has a settings controller, which lets a test prove that launching
    // alone opens nothing.
    QWidget *window() const
    {
        return delegate.settingsController() ? delegate.settingsController()->window() : nullptr;
    }
    // Unlike window(), this has no null check: call it, and tabs() with it, only after the
    // settings have been shown.
    AppSettingsView *content() const { return delegate.settingsController()->content(); }
    QTabWidget *tabs() const { return content()->tabs(); }

    /// Shows the window and waits until it has the keyboard.
    bool showActive()
    {
        // Takes the route of the environment's action, where other tests call showSettings() on
        // the delegate directly. The window exists only after this call, so the wait has to follow
        // it.
        delegate.environment().actions.showSettings();
        return QTest::qWaitForWindowActive(window());
    }

    /// Chooses a tab as a user does, by clicking it.
    void clickTab(int index) const
    {
        QTabBar *bar = tabs()->tabBar();
        // The click goes to the tab bar, not the tab widget, because tabRect() is in the bar's own
        // coordinates.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // Must stay declared before the delegate, which is built from its services. Members are
    // destroyed in reverse order, so the delegate also goes first.
    AppTestEnvironment app{{integrated, usbCamera}};
    AppDelegate delegate{app.services};
};

QColor colorInTheCorner(QWidget &window)
{
    // The position counts pixels of the image, not points: at twice the density, 4 pixels lie 2
    // points in from each edge.
    return window.grab().toImage().pixelColor(4, 4);
}

// Hidden windows are counted too, since topLevelWidgets() lists them, so a second window left
// behind after closing would be noticed.
QStringList settingsWindowTitles()
{
    QStringList titles;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == windowTitle)
            titles.append(widget->windowTitle());
    }
    return titles;
}

} // namespace

class tst_SettingsWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showSettingsOpensAnOrdinaryWindowOnGeneral();
    void assistiveTechnologyMeetsAFrameWithItsTitle();
    void everyTabStopIsNamed_data();
    void everyTabStopIsNamed();
    void fitsTheScreenItOpensOn_data();
    void fitsTheScreenItOpensOn();
    void tabsAreTheSixPagesInOrder();
    void showingAgainReusesTheWindowWhereTheUserLeftIt();
    void selectedTabSurvivesClosing();
    void closeKeysHideTheWindow_data();
    void closeKeysHideTheWindow();
    void escapeWhileRecordingStaysInTheRecorder();
    void appearanceTurnsTheWindowDarkAndBack();
    void storageNoticeSaysWhySettingsAreNotSaved();
    void everyTabStaysInReachOfTheSmallestWindow();
    void generalAndKeyboardFitTheSmallestWindow_data();
    void generalAndKeyboardFitTheSmallestWindow();
    void rendersEveryTab_data();
    void rendersEveryTab();

private:
    // Set once by initTestCase() and read by rendersEveryTab().
    QDir m_screenshots;
};

void tst_SettingsWindow::initTestCase()
{
    m_screenshots = QDir(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    // Creates the directory itself with any missing parents, and succeeds if it is already there.
    // A failure here keeps the other tests from running.
    QVERIFY(m_screenshots.mkpath(QStringLiteral(".")));
}

void tst_SettingsWindow::showSettingsOpensAnOrdinaryWindowOnGeneral()
{
    Fixture fixture;
    // Launching must not make the window; the first showing does.
    QVERIFY(!fixture.window());

    QVERIFY(fixture.showActive());

    QWidget *window = fixture.window();
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), windowTitle);
    QCOMPARE(window->size(), QSize(620, 600));
    QCOMPARE(window->minimumSize(), QSize(560, 520));
    QCOMPARE(window->windowType(), Qt::Window);
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QCOMPARE(fixture.tabs()->currentIndex(), 0);
    QCOMPARE(fixture.tabs()->tabText(0), QStringLiteral("General"));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Placed before the window manager's frame is known: the frame it will likely draw is centred.
    QVERIFY2(available.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("at %1,%2").arg(window->x()).arg(window->y())));
    // The frame is centred, not the content, so the title bar pushes the content down. With a
    // title bar of 40 and a bottom edge of 8, the content's centre lies (40 - 8) / 2 = 16 below
    // the screen's, well within the height of the title bar.
    QVERIFY2((window->geometry().center() - available.center()).manhattanLength() <=
                 WindowScreenFit::assumedDecoration.top(),
             qPrintable(QStringLiteral("at %1,%2").arg(window->x()).arg(window->y())));
}

void tst_SettingsWindow::assistiveTechnologyMeetsAFrameWithItsTitle()
{
    Fixture fixture;
    QVERIFY(fixture.showActive());

    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(fixture.window());
    QVERIFY(window);
    // A frame, not a filler: what a screen reader announces on entering an application's window.
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), windowTitle);
}

void tst_SettingsWindow::everyTabStopIsNamed_data()
{
    QTest::addColumn<int>("tab");
    // One row for each page, named after its label, so that a failure tells which page it was.
    for (int tab = 0; tab < tabLabels.size(); ++tab)
        QTest::newRow(qPrintable(tabLabels.at(tab))) << tab;
}

void tst_SettingsWindow::everyTabStopIsNamed()
{
    QFETCH(int, tab);
    Fixture fixture;
    // Every row of the General page that can be shown is.
    fixture.app.settings.setShowMenuBarIcon(false);
    QVERIFY(fixture.showActive());
    fixture.tabs()->setCurrentIndex(tab);
    fixture.tabs()->tabBar()->setFocus(Qt::TabFocusReason);
    // The walk below ends when the focus returns to the tab bar, which means nothing unless it
    // started there.
    QCOMPARE(QApplication::focusWidget(), fixture.tabs()->tabBar());

    // Round the window with Tab, as a keyboard user does, until the focus is back on the tabs.
    QStringList stops;
    // The limit turns a focus trap, or a ring that leaves out the tab bar, into a failure instead
    // of an endless loop. It leaves room for 39 stops, the fortieth press being the one that
    // returns.
    for (int press = 0; press < 40; ++press) {
        // Sent to whatever has the focus now, so each press carries on from the stop the last one
        // reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (focused == fixture.tabs()->tabBar())
            break;
        // A scroll area in the ring would be a stop with no control for the user to work.
        QVERIFY2(!qobject_cast<QScrollArea *>(focused), "the page's scroll area takes the focus");
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(focused);
        QVERIFY(control);
        const QString name = control->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(),
                 qPrintable(QStringLiteral("an unnamed %1 (%2)")
                                .arg(QString::fromLatin1(focused->metaObject()->className()), focused->objectName())));
        QVERIFY2(focused->isVisible(), qPrintable(name + QStringLiteral(" takes the focus unseen")));
        stops.append(name);
    }
    // The loop also ends when its presses run out; this tells that apart from a completed round.
    QVERIFY2(QApplication::focusWidget() == fixture.tabs()->tabBar(),
             qPrintable(QStringLiteral("Tab never came back to the tabs: ") + stops.join(QStringLiteral(", "))));
    // Each page has controls, the About page its links at least.
    QVERIFY2(!stops.isEmpty(), "no control on the page takes the focus");
}

void tst_SettingsWindow::fitsTheScreenItOpensOn_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("available");
    // The outer rectangle, decoration included, while the next two columns measure the content
    // alone.
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QSize>("size");
    // The minimum gives way where the screen is too small for it: a height of 540 leaves 540 - 48
    // = 492 for the content, so 520 falls to 492.
    QTest::addColumn<QSize>("minimum");

    // With the decoration, 620 by 600 becomes a frame of 636 by 648. On 1920 by 1080 it is centred
    // at (1920 - 636) / 2 = 642 and (1080 - 648) / 2 = 216.
    const QSize wanted(620, 600);
    // The decoration of the cases: 8 at the sides and bottom, a 40 high title bar.
    QTest::newRow("room to spare") << wanted << QRect(0, 0, 1920, 1080) << QRect(642, 216, 636, 648) << wanted
                                   << QSize(560, 520);
    // Centred in the available area, not on the whole screen: 32 + (1048 - 648) / 2 = 232.
    QTest::newRow("beside a top panel") << wanted << QRect(0, 32, 1920, 1048) << QRect(642, 232, 636, 648) << wanted
                                        << QSize(560, 520);
    // 1920 by 1080 at a scale factor of 2, as the window once opened 1240 by 1200 with its title bar
    // above the screen.
    QTest::newRow("scale factor 2") << wanted << QRect(0, 0, 960, 540) << QRect(162, 0, 636, 540) << QSize(620, 492)
                                    << QSize(560, 492);
    // Both directions fall below the minimum. The content gets 500 - 16 = 484 by 400 - 48 = 352,
    // and the frame fills the screen.
    QTest::newRow("small screen both ways")
        << wanted << QRect(0, 0, 500, 400) << QRect(0, 0, 500, 400) << QSize(484, 352) << QSize(484, 352);
    // The screen's own offset must be kept: 1920 + (960 - 636) / 2 = 2082 across, and the top
    // stays at 24 because the frame takes the whole height of 516.
    QTest::newRow("second screen") << wanted << QRect(1920, 24, 960, 516) << QRect(2082, 24, 636, 516)
                                   << QSize(620, 468) << QSize(560, 468);
    // The size is raised to the minimum of 560 by 520 before centring, which gives a frame of 576
    // by 568 at (1920 - 576) / 2 = 672 and (1080 - 568) / 2 = 256.
    QTest::newRow("below the minimum asked") << QSize(300, 200) << QRect(0, 0, 1920, 1080) << QRect(672, 256, 576, 568)
                                             << QSize(560, 520) << QSize(560, 520);
}

void tst_SettingsWindow::fitsTheScreenItOpensOn()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, available);
    QFETCH(QRect, frame);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);

    // The decoration is passed in as left, top, right and bottom, so the result does not depend on
    // the desktop the test runs on.
    const WindowScreenFit::Placement placement =
        WindowScreenFit::place(wanted, QSize(560, 520), QMargins(8, 40, 8, 8), available);

    QCOMPARE(placement.frame, frame);
    QCOMPARE(placement.size, size);
    QCOMPARE(placement.minimumSize, minimum);
    QVERIFY(available.contains(placement.frame));
    // Holds for every row, whatever was shrunk: the sides add 8 + 8 = 16, the title bar and the
    // bottom 40 + 8 = 48.
    QCOMPARE(placement.frame.size(), placement.size + QSize(16, 48));
}

void tst_SettingsWindow::tabsAreTheSixPagesInOrder()
{
    Fixture fixture;
    fixture.delegate.showSettings();
    QTabWidget *tabs = fixture.tabs();

    QStringList labels;
    for (int index = 0; index < tabs->count(); ++index) {
        labels.append(tabs->tabText(index));
        QVERIFY2(!tabs->tabIcon(index).isNull(), qPrintable(tabs->tabText(index)));
    }
    QCOMPARE(labels, tabLabels);
    const QStringList pageClasses{QStringLiteral("GeneralSettingsView"),  QStringLiteral("CameraSettingsView"),
                                  QStringLiteral("KeyboardSettingsView"), QStringLiteral("AppearanceSettingsView"),
                                  QStringLiteral("PrivacySettingsView"),  QStringLiteral("AboutSettingsView")};
    for (int index = 0; index < tabs->count(); ++index) {
        // The widget of a tab is a container and the page is its direct child, so the search stops
        // at that level.
        const QWidget *page = tabs->widget(index)->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(page);
        // Compared by the name in the meta-object, so the page classes need not be included here.
        QCOMPARE(QString::fromLatin1(page->metaObject()->className()), pageClasses.at(index));
    }
}

void tst_SettingsWindow::showingAgainReusesTheWindowWhereTheUserLeftIt()
{
    Fixture fixture;
    fixture.delegate.showSettings();
    // This pointer is used again after close(), so the test depends on closing to hide the window,
    // not destroy it.
    QWidget *first = fixture.window();
    // Moved and resized away from the opening placement, so that placing the window afresh on the
    // second showing would be noticed.
    first->move(first->pos() + QPoint(40, 30));
    first->resize(700, 640);
    const QRect frame = first->geometry();
    first->close();

    fixture.delegate.showSettings();

    QCOMPARE(fixture.window(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->geometry(), frame);
    QCOMPARE(settingsWindowTitles().size(), 1);
}

void tst_SettingsWindow::selectedTabSurvivesClosing()
{
    Fixture fixture;
    QVERIFY(fixture.showActive());
    fixture.clickTab(5);
    QCOMPARE(fixture.tabs()->currentIndex(), 5);

    fixture.window()->close();
    QVERIFY(!fixture.window()->isVisible());
    fixture.delegate.showSettings();

    QCOMPARE(fixture.tabs()->tabText(fixture.tabs()->currentIndex()), QStringLiteral("About"));
}

void tst_SettingsWindow::closeKeysHideTheWindow_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    // May be the same keys as Ctrl+W, depending on the platform.
    QTest::newRow("the platform's Close") << QKeySequence(QKeySequence::Close);
}

void tst_SettingsWindow::closeKeysHideTheWindow()
{
    QFETCH(QKeySequence, keys);
    Fixture fixture;
    // The window has to be active, or its shortcuts would not answer the keys.
    QVERIFY(fixture.showActive());
    QWidget *window = fixture.window();

    QTest::keySequence(window, keys);

    QVERIFY(!window->isVisible());
    fixture.delegate.showSettings();
    // The same pointer again: the keys hid the window and did not make the delegate build another.
    QCOMPARE(fixture.window(), window);
    QVERIFY(window->isVisible());
}

void tst_SettingsWindow::escapeWhileRecordingStaysInTheRecorder()
{
    Fixture fixture;
    QVERIFY(fixture.showActive());
    fixture.clickTab(2);
    auto *recorder = fixture.content()->findChild<ShortcutRecorderView *>();
    QVERIFY(recorder);
    int beeps = 0;
    // Replaces the beep with a counter, so that an error signalled by sound can be checked.
    recorder->setBeepHandler([&beeps] { ++beeps; });
    QTest::mouseClick(recorder, Qt::LeftButton);
    QVERIFY(recorder->isListening());

    // The window closes on Escape as well, so the recorder must use up the key before it gets that
    // far.
    QTest::keyClick(recorder, Qt::Key_Escape);

    // Escape cancels the recording, no error, and the window stays.
    QVERIFY(fixture.window()->isVisible());
    QVERIFY(!recorder->isListening());
    // The focus stays too, so a keyboard user can go on from the same control.
    QVERIFY(recorder->hasFocus());
    QCOMPARE(beeps, 0);
    QCOMPARE(fixture.app.settings.keyboardShortcut(), GlobalKeyboardShortcut::defaultShortcut());
}

void tst_SettingsWindow::appearanceTurnsTheWindowDarkAndBack()
{
    Fixture fixture;
    // Set before the window exists, which tests the palette it is built with; the later changes
    // test an open window.
    fixture.app.settings.setAppearance(AppAppearance::dark);
    fixture.delegate.showSettings();
    QWidget *window = fixture.window();
    QVERIFY2(AppearanceColorScheme::isDark(fixture.content()->palette()), "dark from the first showing");
    // Lightness runs from 0 to 1. The wide gap between 0.3 here and 0.7 below leaves the exact
    // shades free to change.
    QVERIFY(colorInTheCorner(*window).lightnessF() < 0.3);

    fixture.app.settings.setAppearance(AppAppearance::light);
    // Asks the current page, not the content view, so the new palette must have reached the
    // widgets inside the tabs.
    QVERIFY(!AppearanceColorScheme::isDark(fixture.tabs()->currentWidget()->palette()));
    QVERIFY(colorInTheCorner(*window).lightnessF() > 0.7);

    // Dark once more before the system setting, so that a palette left behind would stand out on a
    // light desktop.
    fixture.app.settings.setAppearance(AppAppearance::dark);
    QVERIFY(AppearanceColorScheme::isDark(fixture.tabs()->currentWidget()->palette()));

    fixture.app.settings.setAppearance(AppAppearance::system);
    // Qt sets this attribute on a widget given a palette of its own. While it is set, the widget
    // would not simply follow the application's palette.
    QVERIFY2(!fixture.content()->testAttribute(Qt::WA_SetPalette), "no palette of its own: it follows the desktop");
    QCOMPARE(fixture.tabs()->currentWidget()->palette().color(QPalette::WindowText),
             QApplication::palette().color(QPalette::WindowText));
    QCOMPARE(colorInTheCorner(*window), QApplication::palette().color(QPalette::Window));
}

void tst_SettingsWindow::storageNoticeSaysWhySettingsAreNotSaved()
{
    Fixture fixture;
    const SettingsStorageProblem readOnly(SettingsStorageProblem::Kind::folderReadOnly,
                                          QDir::homePath() + QStringLiteral("/.config/quorvel"));
    // Known before the window is first made, as the store finds a read-only folder at the start.
    fixture.app.store.setStorageProblem(readOnly);
    QVERIFY(fixture.showActive());
    const QLabel *notice = fixture.content()->storageNotice();
    // isVisibleTo() asks whether the notice would show along with its window, so it does not
    // depend on the window being on screen.
    QVERIFY(notice->isVisibleTo(fixture.window()));
    QCOMPARE(notice->text(), QStringLiteral("Settings cannot be saved: the folder ~/.config/quorvel is read-only. "
                                            "Changes last until Quorvel quits."));
    // Above the tabs, seen whichever page is open.
    QVERIFY(notice->mapTo(fixture.window(), QPoint()).y() < fixture.tabs()->mapTo(fixture.window(), QPoint()).y());

    // A write that reaches the disk again takes the line away, while the window is open.
    fixture.app.store.setStorageProblem(std::nullopt);
    // The problem is cleared first and the setting changed second, because the change is the write
    // that has to find the store working again.
    fixture.app.settings.setAlwaysOnTop(true);
    QVERIFY(!notice->isVisibleTo(fixture.window()));

    // One that fails brings it back, with its own reason.
    const SettingsStorageProblem full(SettingsStorageProblem::Kind::diskFull,
                                      QDir::homePath() + QStringLiteral("/.config"));
    fixture.app.store.setStorageProblem(full);
    // The opposite of the value set above, so this is a real change and not a repeat.
    fixture.app.settings.setAlwaysOnTop(false);
    QVERIFY(notice->isVisibleTo(fixture.window()));
    // Compared with the problem's own message; the wording in full is checked once, for the
    // read-only folder above.
    QCOMPARE(notice->text(), full.message());

    // Found while the window was closed: said when it opens again.
    fixture.window()->close();
    fixture.app.store.setStorageProblem(readOnly);
    fixture.delegate.showSettings();
    // No setting was changed since the window closed, so opening it must itself replace the
    // disk-full text.
    QCOMPARE(notice->text(), readOnly.message());
}

void tst_SettingsWindow::everyTabStaysInReachOfTheSmallestWindow()
{
    Fixture fixture;
    fixture.delegate.showSettings();
    fixture.window()->resize(fixture.window()->minimumSize());
    // Delivers the pending layout requests; without it the tabs could be measured at their old
    // size.
    QCoreApplication::sendPostedEvents();

    const QTabBar *bar = fixture.tabs()->tabBar();
    for (int index = 0; index < bar->count(); ++index) {
        const QRect tab = bar->tabRect(index);
        // A tab partly outside the bar could be reached only by scrolling the bar.
        QVERIFY2(bar->rect().contains(tab), qPrintable(bar->tabText(index)));
        // Measured against the full label with 8 to spare, since a tab narrower than its text
        // would shorten it.
        QVERIFY2(tab.width() > bar->fontMetrics().horizontalAdvance(bar->tabText(index)) + 8,
                 qPrintable(bar->tabText(index) + QStringLiteral(" is cut short")));
    }

    // At the smallest size the labels matter more than the icons, so icons are asked for only
    // after the window has grown again.
    fixture.window()->resize(620, 600);
    QCoreApplication::sendPostedEvents();
    for (int index = 0; index < bar->count(); ++index)
        QVERIFY2(!bar->tabIcon(index).isNull(), "icons come back once there is room");
}

void tst_SettingsWindow::generalAndKeyboardFitTheSmallestWindow_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("General") << 0;
    QTest::newRow("Keyboard") << 2;
}

void tst_SettingsWindow::generalAndKeyboardFitTheSmallestWindow()
{
    QFETCH(int, tab);
    Fixture fixture;
    // The launch error is the longest the General page gets.
    fixture.app.loginItems.registerFails = true;
    // The failure is armed first, so that this attempt runs into it and the error is there when
    // the page is shown.
    fixture.app.launchAtLogin.setEnabled(true);
    fixture.delegate.showSettings();
    fixture.window()->resize(fixture.window()->minimumSize());
    fixture.tabs()->setCurrentIndex(tab);
    QCoreApplication::sendPostedEvents();

    auto *page = fixture.tabs()->currentWidget()->findChild<QScrollArea *>();
    QVERIFY(page);
    // Looks at the height only; the width is checked separately on the next line.
    QVERIFY2(!page->verticalScrollBar()->isVisible(), "the page scrolls at the smallest window");
    QVERIFY(page->widget()->minimumSizeHint().width() <= page->viewport()->width());
}

void tst_SettingsWindow::rendersEveryTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<AppAppearance>("appearance");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("launchFailed");
    QTest::addColumn<bool>("notSaved");
    QTest::addColumn<QString>("fileName");

    const QSize normal(620, 600);
    const QSize smallest(560, 520);
    // Each appearance gives six pages at the normal size, two at the smallest, one failed launch
    // and one storage notice: 10 rows, 20 pictures in all.
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        const QString scheme = rawValue(appearance);
        for (int tab = 0; tab < tabLabels.size(); ++tab) {
            // Serves as row name and file name, so it must differ between rows or one picture
            // would overwrite another.
            const QString name = QStringLiteral("settings-%1-%2").arg(tabLabels.at(tab).toLower(), scheme);
            QTest::newRow(qPrintable(name))
                << tab << appearance << normal << false << false << name + QStringLiteral(".png");
        }
        // The two pages that must fit the smallest window without scrolling.
        for (const int tab : {0, 2}) {
            const QString name = QStringLiteral("settings-%1-%2-smallest").arg(tabLabels.at(tab).toLower(), scheme);
            QTest::newRow(qPrintable(name))
                << tab << appearance << smallest << false << false << name + QStringLiteral(".png");
        }
        const QString failed = QStringLiteral("settings-general-%1-launch-failed").arg(scheme);
        QTest::newRow(qPrintable(failed))
            << 0 << appearance << smallest << true << false << failed + QStringLiteral(".png");
        const QString notSaved = QStringLiteral("settings-general-%1-not-saved").arg(scheme);
        QTest::newRow(qPrintable(notSaved))
            << 0 << appearance << normal << false << true << notSaved + QStringLiteral(".png");
    }
}

void tst_SettingsWindow::rendersEveryTab()
{
    QFETCH(int, tab);
    QFETCH(AppAppearance, appearance);
    QFETCH(QSize, size);
    QFETCH(bool, launchFailed);
    QFETCH(bool, notSaved);
    QFETCH(QString, fileName);
    Fixture fixture;
    // Appearance, launch error and storage problem are all set before the first showing, so the
    // window opens with them.
    fixture.app.settings.setAppearance(appearance);
    if (launchFailed) {
        fixture.app.loginItems.registerFails = true;
        fixture.app.launchAtLogin.setEnabled(true);
    }
    if (notSaved) {
        fixture.app.store.setStorageProblem(SettingsStorageProblem(
            SettingsStorageProblem::Kind::folderReadOnly, QDir::homePath() + QStringLiteral("/.config/quorvel")));
    }
    fixture.delegate.showSettings();
    fixture.window()->resize(size);
    fixture.tabs()->setCurrentIndex(tab);
    QCoreApplication::sendPostedEvents();

    const QImage shot = fixture.window()->grab().toImage();
    // The picture is in device pixels: 620 by 600 at a ratio of 2 gives 1240 by 1200. A resize
    // held back by the minimum size would fail here as well.
    QCOMPARE(shot.size(), size * fixture.window()->devicePixelRatioF());
    // The picture is not compared with a reference. The test proves that the page renders at the
    // right size and can be saved; its look is left to whoever opens the file.
    QVERIFY(shot.save(m_screenshots.filePath(fileName)));
}

QTEST_MAIN(tst_SettingsWindow)
#include "tst_SettingsWindow.moc"
