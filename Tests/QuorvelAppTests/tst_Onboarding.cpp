// SPDX-License-Identifier: MIT
// The first-run window, offscreen, over a whole test environment: its pages, its buttons and keys,
// going back and forth, what finishing, skipping and closing leave in the settings, the camera and
// the preview panel, what a screen reader is told, the delegate's launch step, and pictures of every
// page in both schemes.
#include "App/AppDelegate.h"
#include "MenuBar/PreviewPanelController.h"
#include "Onboarding/OnboardingView.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/WindowScreenFit.h"

#include "AppTestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#ifndef QUORVEL_SCREENSHOT_DIR
#error "QUORVEL_SCREENSHOT_DIR names the directory the screenshots go to"
#endif

using Kind = CameraSessionState::Kind;

// Lets the enum be the type of a table column: addColumn and QFETCH carry each cell through Qt's
// meta-type system and check the type asked for against the one declared.
Q_DECLARE_METATYPE(CameraSessionState::Kind)
Q_DECLARE_METATYPE(CameraPermissionState)

namespace {

// The one camera every environment here is built with. allowAsksForTheCameraAndFinishes also
// compares the manager's device list with it, so a changed field changes both sides together.
const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};
// The forward button's three texts. Pages 0 and 1 show this one; the last page shows allowText
// while the camera permission is notDetermined, and showText for authorized, denied and
// restricted.
const QString continueText = QStringLiteral("Continue");
const QString allowText = QStringLiteral("Allow Camera Access");
const QString showText = QStringLiteral("Show My Camera");
/// The last page where nothing asks for the camera: it says where to find the preview later.
const QString trayShortcutMessage = QStringLiteral(
    "Quorvel waits in the system tray: click its icon or press Ctrl + Alt + Super + K to show and hide the preview.");
/// The last page where the desktop's portal asks for the camera first.
const QString portalShortcutMessage =
    QStringLiteral("Allow camera access when you are ready, then use Ctrl + Alt + Super + K to toggle the preview.");
// Zero-based, so three pages end at 2. Several tables write the page as a plain 2, and
// pagesShowTheirTexts pins the number of pages to 3; a page added or removed has to be carried
// through all of them.
constexpr int lastPage = 2;
// The entry that finishing leaves in the environment's list of calls. The tests compare the whole
// list with it, so a second call or a different one fails them too.
const QString showPreviewCall = QStringLiteral("showPreview");

/// The window as the delegate makes it, over a whole environment; prepare runs on the environment
/// before the window exists.
struct Fixture {
    // The defaults give the common case: nothing to prepare and a camera that may be used at once.
    // The permission goes to the environment's constructor, so it is settled before prepare runs
    // and before the window is made.
    explicit Fixture(const std::function<void(AppTestEnvironment &)> &prepare = {},
                     CameraPermissionState permission = CameraPermissionState::authorized)
        : app({usbCamera}, permission)
    {
        // The default argument is an empty std::function, which would throw when called.
        if (prepare)
            prepare(app);
        // Made in the body and not in the initialiser list, so that whatever prepare stores in the
        // settings is already there when the controller is built.
        controller = std::make_unique<OnboardingWindowController>(app.environment);
    }

    OnboardingView &view() const { return *controller->view(); }
    QWidget &window() const { return *controller->window(); }
    // The buttons are found by object name, and findChild gives null when the name is not there.
    // Renaming one in the view therefore breaks these tests at run time, not when they are
    // compiled.
    QPushButton *primaryButton() const { return view().findChild<QPushButton *>(QStringLiteral("primaryButton")); }
    QPushButton *skipButton() const { return view().findChild<QPushButton *>(QStringLiteral("skipButton")); }
    QPushButton *backButton() const { return view().findChild<QPushButton *>(QStringLiteral("backButton")); }
    QAbstractButton *dot(int index) const
    {
        // The object name counts from 0 while the accessible name counts from 1: dot(0) is
        // "pageDot0" and is read out as "Page 1".
        return view().findChild<QAbstractButton *>(QStringLiteral("pageDot%1").arg(index));
    }
    QStackedWidget *pageStack() const { return view().findChild<QStackedWidget *>(QStringLiteral("onboardingPages")); }
    QLabel *label(int page, const char *name) const
    {
        // Searches inside one page's widget, because the pages use the same object names for their
        // labels. A search from the whole view could return the label of another page.
        return pageStack()->widget(page)->findChild<QLabel *>(QLatin1StringView(name));
    }

    /// Shows the window and waits until it has the focus, as keys need.
    bool showActive() const
    {
        // The wait gives false when the window has not become active in time. Callers wrap the
        // result in QVERIFY, since without an active window there is no focus widget to send keys
        // to.
        controller->showWindow();
        return QTest::qWaitForWindowActive(&window());
    }

    // Declared before the controller so that it is built first and destroyed last: the controller
    // is made from its environment member.
    AppTestEnvironment app;
    std::unique_ptr<OnboardingWindowController> controller;
};

/// A delegate over an environment, ending as the application ends.
struct DelegateRun {
    // One object stands for one run of the application: constructing it launches and destroying it
    // quits. The environment is only borrowed and must outlive it, which lets a test start a
    // second run over the same settings.
    explicit DelegateRun(AppTestEnvironment &app) : delegate(app.environment)
    {
        delegate.applicationDidFinishLaunching();
    }
    // The destructor's body runs before its members are destroyed, so the delegate is still whole
    // when it is told to end. This also happens when a failing QVERIFY returns early from a test.
    ~DelegateRun() { delegate.applicationWillTerminate(); }
    Q_DISABLE_COPY_MOVE(DelegateRun)

    QWidget *onboardingWindow() const
    {
        // Null when the launch made no onboarding controller, as happens once onboarding is
        // completed. Tests that expect the window check for null before they use it.
        return delegate.onboardingController() ? delegate.onboardingController()->window() : nullptr;
    }

    AppDelegate delegate;
};

// Looks at every top-level widget of the application, whoever made it. Comparing the whole list
// with an expected one therefore also proves that no other window is open.
QList<QWidget *> visibleWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            windows.append(widget);
    }
    return windows;
}

/// Whether label shows all of its text: each wrapped line fits its width, and the lines its height.
bool showsAllOf(const QLabel &label)
{
    // Lays the text out in the label's own width with wrapping on. The result outgrows the label
    // when one word is wider than a line or when there are too many lines: three lines of 18
    // pixels need 54, so a label 40 high gives false.
    const QRect needed =
        label.fontMetrics().boundingRect(label.contentsRect(), int(label.alignment()) | Qt::TextWordWrap, label.text());
    return needed.width() <= label.contentsRect().width() && needed.height() <= label.contentsRect().height();
}

/// The text a label shows, with non-breaking spaces read as spaces.
QString shownText(const QLabel *label)
{
    // Works on a copy, so the label keeps its own text. The message holds non-breaking spaces
    // inside the key combination, and without this step it would not equal the plain strings
    // above.
    return QString(label->text()).replace(QChar(QChar::Nbsp), QLatin1Char(' '));
}

/// Saves window's content as name.png in the screenshot directory, to look at.
bool saveScreenshot(QWidget &window, const QString &name)
{
    // Making the path "." creates the directory itself with any parents, and succeeds when it is
    // already there. If it fails, nothing is drawn; a failed save gives false as well, so callers
    // can put the result in QVERIFY.
    const QDir directory(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    return directory.mkpath(QStringLiteral(".")) &&
           window.grab().save(directory.filePath(name + QStringLiteral(".png")));
}

/// color drawn over background, as the eye sees it.
QColor composited(const QColor &color, const QColor &background)
{
    // Each channel is weighted by the alpha of the upper colour: black at alpha 0.5 over white
    // gives 0 * 0.5 + 1 * 0.5 = 0.5, a middle grey. The background's own alpha is not looked at,
    // so it has to be opaque.
    const qreal alpha = color.alphaF();
    const auto mix = [alpha](qreal top, qreal bottom) { return top * alpha + bottom * (1.0 - alpha); };
    return QColor::fromRgbF(float(mix(color.redF(), background.redF())),
                            float(mix(color.greenF(), background.greenF())),
                            float(mix(color.blueF(), background.blueF())));
}

/// The WCAG contrast ratio of two opaque colours.
qreal contrast(const QColor &first, const QColor &second)
{
    // Each channel is made linear before the weighted sum, because stored colour values are not
    // proportional to light. The weights add up to 1, so white has a luminance of 1 and black of
    // 0.
    const auto luminance = [](const QColor &color) {
        const auto channel = [](qreal value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    // Sorting the two makes the order of the arguments irrelevant. Black and white give 1.05 /
    // 0.05 = 21, the highest ratio, and two equal colours give 1, the lowest.
    const qreal lighter = std::max(luminance(first), luminance(second));
    const qreal darker = std::min(luminance(first), luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

// The ways a test can end the window. nextLaunchFollowsHowOnboardingEnded handles all four;
// closingWritesNothing uses only the last two and treats whatever is not escape as the close
// button.
enum class Ending { skip, allow, closeButton, escape };

} // namespace

// Stands after the unnamed namespace because the macro specialises a Qt template and has to be
// used at global scope.
Q_DECLARE_METATYPE(Ending)

class TestOnboarding final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: a slot ending in _data fills the table, and the slot of
    // the same name then runs once for each row. Each run builds its own environment, so no row
    // sees settings left by another.
    void pagesShowTheirTexts_data();
    void pagesShowTheirTexts();
    void continueTwiceReachesTheLastPage();
    void choosingAPageMovesTheSelection_data();
    void choosingAPageMovesTheSelection();
    void backAndForth_data();
    void backAndForth();
    void skipFinishesWithoutTouchingTheCamera_data();
    void skipFinishesWithoutTouchingTheCamera();
    void finishingShowsThePreview_data();
    void finishingShowsThePreview();
    void finishingOpensThePanelWithThePicture_data();
    void finishingOpensThePanelWithThePicture();
    void allowAsksForTheCameraAndFinishes_data();
    void allowAsksForTheCameraAndFinishes();
    void returnActivatesThePrimaryButton_data();
    void returnActivatesThePrimaryButton();
    void closingWritesNothing_data();
    void closingWritesNothing();
    void lastPageShowsTheDefaultShortcut();
    void windowIsFixedTitledAndCentred();
    void screenReadersMeetATitledFrameAndNamedControls_data();
    void screenReadersMeetATitledFrameAndNamedControls();
    void contentFitsTheWindow_data();
    void contentFitsTheWindow();
    void followsTheAppearance_data();
    void followsTheAppearance();
    void launchShowsOnboardingUntilCompleted_data();
    void launchShowsOnboardingUntilCompleted();
    void nextLaunchFollowsHowOnboardingEnded_data();
    void nextLaunchFollowsHowOnboardingEnded();
    void rendersEachPage_data();
    void rendersEachPage();
};

void TestOnboarding::pagesShowTheirTexts_data()
{
    QTest::addColumn<CameraPermissionState>("permission");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("symbolName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    // Two permissions by three pages make six rows, and the denied row below is the seventh. Only
    // the last page's message depends on the permission; the other texts are repeated to show that
    // they do not.
    for (const CameraPermissionState permission :
         {CameraPermissionState::authorized, CameraPermissionState::notDetermined}) {
        const bool portal = permission == CameraPermissionState::notDetermined;
        const char *const asking = portal ? ", portal asks" : "";
        // addRow formats the name as printf does, giving "purpose" and "purpose, portal asks".
        // Distinct names tell the rows apart in the output and let one be run alone.
        QTest::addRow("purpose%s", asking) << permission << 0 << QStringLiteral("video.fill")
                                           << QStringLiteral("Check your camera before the call starts.")
                                           << QStringLiteral("Look ready before you join.");
        QTest::addRow("privacy%s", asking) << permission << 1 << QStringLiteral("lock.shield.fill")
                                           << QStringLiteral("Your preview stays on your computer.")
                                           << QStringLiteral("Nothing is recorded or uploaded.");
        QTest::addRow("shortcut%s", asking)
            << permission << 2 << QStringLiteral("keyboard") << QStringLiteral("Open Quorvel instantly.")
            << (portal ? portalShortcutMessage : trayShortcutMessage);
    }
    // Refused outside a sandbox, there is nobody to ask either: finishing shows the panel's reason.
    QTest::newRow("shortcut, camera denied") << CameraPermissionState::denied << 2 << QStringLiteral("keyboard")
                                             << QStringLiteral("Open Quorvel instantly.") << trayShortcutMessage;
}

void TestOnboarding::pagesShowTheirTexts()
{
    QFETCH(int, page);
    QFETCH(QString, symbolName);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(CameraPermissionState, permission);
    Fixture fixture({}, permission);

    // Comes before at(page) on purpose: QCOMPARE leaves the function when it fails, so a shorter
    // list is reported here and never indexed out of range.
    QCOMPARE(fixture.view().pages().size(), 3);
    const OnboardingPage &record = fixture.view().pages().at(page);
    QCOMPARE(record.symbolName, symbolName);
    QCOMPARE(record.title, title);
    QCOMPARE(record.message, message);
    // The record and the label are checked separately, since a right record does not prove that
    // the right text reached the screen.
    QCOMPARE(fixture.label(page, "pageTitle")->text(), title);
    QCOMPARE(shownText(fixture.label(page, "pageMessage")), message);
    // Each row compares its own page's id with the other two; over the rows for pages 0, 1 and 2
    // every pair is covered.
    for (int other = 0; other < fixture.view().pages().size(); ++other) {
        if (other != page)
            QVERIFY(fixture.view().pages().at(other).id != record.id);
    }
}

void TestOnboarding::continueTwiceReachesTheLastPage()
{
    Fixture fixture;
    // The spy starts on a finished view, so it counts only what the clicks cause: 0 to 1 and 1 to
    // 2, two signals.
    QSignalSpy selections(&fixture.view(), &OnboardingView::selectionChanged);
    QCOMPARE(fixture.view().selection(), 0);
    QCOMPARE(fixture.primaryButton()->text(), continueText);

    QTest::mouseClick(fixture.primaryButton(), Qt::LeftButton);
    QCOMPARE(fixture.view().selection(), 1);
    QCOMPARE(fixture.primaryButton()->text(), continueText);

    QTest::mouseClick(fixture.primaryButton(), Qt::LeftButton);
    QCOMPARE(fixture.view().selection(), lastPage);
    QCOMPARE(fixture.pageStack()->currentIndex(), lastPage);
    QVERIFY(fixture.dot(lastPage)->isChecked());
    QVERIFY(!fixture.dot(0)->isChecked());
    QCOMPARE(fixture.primaryButton()->text(), showText);
    QCOMPARE(selections.count(), 2);

    // Moving on is only looking: nothing is written and nothing asked.
    QCOMPARE(fixture.app.store.writeCount(), 0);
    // The environment here allows the camera, so a request would be needless; the zero shows that
    // reaching the last page does not start what finishing there would.
    QCOMPARE(fixture.app.cameraAuthorization.requestCount(), 0);
    QCOMPARE(fixture.app.actions.calls, QStringList());
}

void TestOnboarding::choosingAPageMovesTheSelection_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("buttonText");

    QTest::newRow("first to last") << 0 << 2 << showText;
    QTest::newRow("first to middle") << 0 << 1 << continueText;
    QTest::newRow("last to first") << 2 << 0 << continueText;
    QTest::newRow("last to middle") << 2 << 1 << continueText;
    QTest::newRow("middle to last") << 1 << 2 << showText;
    // Choosing the page already shown must leave its dot checked and send no signal, although the
    // click lands on a checkable button.
    QTest::newRow("the page shown") << 2 << 2 << showText;
}

void TestOnboarding::choosingAPageMovesTheSelection()
{
    QFETCH(int, from);
    QFETCH(int, chosen);
    QFETCH(QString, buttonText);
    Fixture fixture;
    // Set before the spy is made, so that this move is not counted with the click's.
    fixture.view().setSelection(from);
    QSignalSpy selections(&fixture.view(), &OnboardingView::selectionChanged);

    QAbstractButton *dot = fixture.dot(chosen);
    QCOMPARE(dot->accessibleName(), QStringLiteral("Page %1").arg(chosen + 1));
    QTest::mouseClick(dot, Qt::LeftButton);

    QCOMPARE(fixture.view().selection(), chosen);
    QCOMPARE(fixture.pageStack()->currentIndex(), chosen);
    QCOMPARE(fixture.primaryButton()->text(), buttonText);
    // The window is never shown in this test, so isVisible() would be false for every widget.
    // isVisibleTo asks whether Back would appear if the view did.
    QCOMPARE(fixture.backButton()->isVisibleTo(&fixture.view()), chosen > 0);
    // Exactly one dot may be checked, so the loop looks at the unchecked ones as well as the
    // chosen one.
    for (int index = 0; index < fixture.view().pages().size(); ++index)
        QCOMPARE(fixture.dot(index)->isChecked(), index == chosen);
    // From 0 to 2 there is one signal carrying 2; from 2 to 2 there is none, and then there is no
    // first entry to read, hence the condition below.
    QCOMPARE(selections.count(), from == chosen ? 0 : 1);
    if (from != chosen)
        QCOMPARE(selections.first().first().toInt(), chosen);
}

void TestOnboarding::backAndForth_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<QString>("expectedFocus");

    // Each step is what a person does: a click on a button, or a key pressed where the focus is.
    const auto steps = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    // The text is split at spaces, so a step may not contain one, and each must be a word that
    // backAndForth knows. Here the page goes 0, 1, 0; Back had the focus from its click and
    // disappears with page 0, so the focus ends on the forward button.
    QTest::newRow("Continue, Back") << steps("click:primary click:back") << 0 << QStringLiteral("primaryButton");
    // A click leaves the focus on the button clicked, while it stays.
    QTest::newRow("to the end and one back")
        << steps("click:primary click:primary click:back") << 1 << QStringLiteral("backButton");
    // The pages go 0, 1, 2, 1. Keys do not move the focus as a click does, so it stays on the
    // forward button throughout.
    QTest::newRow("Return, Return, Alt+Left")
        << steps("Return Return Alt+Left") << 1 << QStringLiteral("primaryButton");
    // There is no page before the first: the key leaves page 0 and the focus as they are.
    QTest::newRow("Alt+Left on the first page") << steps("Alt+Left") << 0 << QStringLiteral("primaryButton");
    // Shift+Tab from the forward button reaches Back; Space presses it. Back leaving with the first
    // page hands its focus on to the forward button.
    QTest::newRow("Space on Back") << steps("Return Shift+Tab Space") << 0 << QStringLiteral("primaryButton");
    // The pages go 0, 1, 2, then Space on Back leads to 1. Back is still shown there, so it keeps
    // the focus, and the next row can press Space again to reach page 0.
    QTest::newRow("Space on Back, twice")
        << steps("Return Return Shift+Tab Space") << 1 << QStringLiteral("backButton");
    QTest::newRow("Space on Back to the first page")
        << steps("Return Return Shift+Tab Space Space") << 0 << QStringLiteral("primaryButton");
    // Return stays the forward button's, also with the focus on Back.
    QTest::newRow("Return on Back") << steps("Return Shift+Tab Return") << 2 << QStringLiteral("backButton");
    // Focus order: the dots, Skip, Back, the forward button.
    QTest::newRow("Shift+Tab twice reaches Skip")
        << steps("Return Shift+Tab Shift+Tab") << 1 << QStringLiteral("skipButton");
    // Goes one stop forward again after two backwards, so that the order is tested in both
    // directions.
    QTest::newRow("Tab from Skip reaches Back")
        << steps("Return Shift+Tab Shift+Tab Tab") << 1 << QStringLiteral("backButton");
    // Back is hidden on page 0, and Tab passes over hidden widgets, so one step backwards from the
    // forward button lands on Skip.
    QTest::newRow("on the first page Skip is next to the forward button")
        << steps("Shift+Tab") << 0 << QStringLiteral("skipButton");
    // The dot jumps from 0 straight to 2, and Back then leads to 1: it goes to the page before,
    // not to the one visited last.
    QTest::newRow("a dot, then Back") << steps("click:dot2 click:back") << 1 << QStringLiteral("backButton");
}

void TestOnboarding::backAndForth()
{
    QFETCH(QStringList, steps);
    QFETCH(int, expectedPage);
    QFETCH(QString, expectedFocus);
    Fixture fixture;
    QVERIFY(fixture.showActive());
    // The rows that begin with a key count on this starting point, because keys go to whatever
    // widget has the focus.
    QCOMPARE(QApplication::focusWidget(), fixture.primaryButton());

    // Back stays where it is while the pages change, so that clicking it again goes on back.
    std::optional<QRect> backGeometry;
    // Remembers Back's place the first time it is seen and compares later ones with it. While Back
    // is hidden there is nothing to compare, so that counts as unchanged. It runs before each step
    // and once after the last, so no page on the way is left out.
    const auto backStaysPut = [&fixture, &backGeometry] {
        if (!fixture.backButton()->isVisible())
            return true;
        // Measured in window coordinates, so a shift of any container between Back and the window
        // is noticed too.
        const QRect geometry(fixture.backButton()->mapTo(&fixture.window(), QPoint()), fixture.backButton()->size());
        if (!backGeometry)
            backGeometry = geometry;
        return *backGeometry == geometry;
    };
    for (const QString &step : steps) {
        QVERIFY2(backStaysPut(), qPrintable(step));
        // Read again for each step, since the step before may have moved the focus. Shift+Tab is
        // sent as Key_Backtab with Shift, the form in which Qt delivers that combination.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused, qPrintable(step));
        if (step == QLatin1String("click:primary"))
            QTest::mouseClick(fixture.primaryButton(), Qt::LeftButton);
        else if (step == QLatin1String("click:back"))
            QTest::mouseClick(fixture.backButton(), Qt::LeftButton);
        else if (step == QLatin1String("click:dot2"))
            QTest::mouseClick(fixture.dot(2), Qt::LeftButton);
        else if (step == QLatin1String("Return"))
            QTest::keyClick(focused, Qt::Key_Return);
        else if (step == QLatin1String("Space"))
            QTest::keyClick(focused, Qt::Key_Space);
        else if (step == QLatin1String("Tab"))
            QTest::keyClick(focused, Qt::Key_Tab);
        else if (step == QLatin1String("Shift+Tab"))
            QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
        else if (step == QLatin1String("Alt+Left"))
            QTest::keyClick(focused, Qt::Key_Left, Qt::AltModifier);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }

    QVERIFY(backStaysPut());
    QCOMPARE(fixture.view().selection(), expectedPage);
    QCOMPARE(fixture.pageStack()->currentIndex(), expectedPage);
    QCOMPARE(fixture.backButton()->isVisible(), expectedPage > 0);
    QCOMPARE(fixture.primaryButton()->text(), expectedPage == lastPage ? showText : continueText);
    // Checked by itself because the next line dereferences it.
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), expectedFocus);
    // Paging is only looking, whichever way it goes.
    QVERIFY(fixture.window().isVisible());
    QCOMPARE(fixture.app.store.writeCount(), 0);
    QCOMPARE(fixture.app.actions.calls, QStringList());
}

void TestOnboarding::skipFinishesWithoutTouchingTheCamera_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("first page") << 0;
    QTest::newRow("middle page") << 1;
    QTest::newRow("last page") << 2;
}

void TestOnboarding::skipFinishesWithoutTouchingTheCamera()
{
    QFETCH(int, page);
    Fixture fixture;
    fixture.controller->showWindow();
    // Moves to the row's page directly and not through the buttons, so that the only click in the
    // test is the one on Skip.
    fixture.view().setSelection(page);

    QTest::mouseClick(fixture.skipButton(), Qt::LeftButton);

    QVERIFY(fixture.app.settings.onboardingCompleted());
    QVERIFY(!fixture.window().isVisible());
    // The camera is looked at after settling and not right after the click, so that work the click
    // might have put off would show up as well.
    fixture.app.settle();
    QCOMPARE(fixture.app.cameraAuthorization.requestCount(), 0);
    QCOMPARE(fixture.app.manager().state(), CameraSessionState(Kind::idle));
    QCOMPARE(fixture.app.cameraPlatform.openInputCount(), 0);
    QVERIFY(!fixture.app.cameraPlatform.isRunning());
    QCOMPARE(fixture.app.actions.calls, QStringList());
}

void TestOnboarding::finishingShowsThePreview_data()
{
    QTest::addColumn<CameraPermissionState>("permission");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<int>("requests");

    // Outside a sandbox there is no prompt: the button says what it does, and asks nothing.
    QTest::newRow("camera usable") << CameraPermissionState::authorized << showText << 0;
    QTest::newRow("camera refused by the system") << CameraPermissionState::denied << showText << 0;
    QTest::newRow("camera turned off by policy") << CameraPermissionState::restricted << showText << 0;
    // A portal asks: the button says so, and the request goes out as the panel opens.
    QTest::newRow("portal asks") << CameraPermissionState::notDetermined << allowText << 1;
}

void TestOnboarding::finishingShowsThePreview()
{
    QFETCH(CameraPermissionState, permission);
    QFETCH(QString, buttonText);
    QFETCH(int, requests);
    Fixture fixture({}, permission);
    fixture.controller->showWindow();
    // Only on the last page does the forward button finish; on the others a click would just turn
    // the page.
    fixture.view().setSelection(lastPage);
    QCOMPARE(fixture.primaryButton()->text(), buttonText);

    QTest::mouseClick(fixture.primaryButton(), Qt::LeftButton);

    QVERIFY(fixture.app.settings.onboardingCompleted());
    QVERIFY(!fixture.window().isVisible());
    QCOMPARE(fixture.app.actions.calls, QStringList{showPreviewCall});
    // Compared exactly, so a request sent where none is needed fails, and so does a second one
    // where a single request is expected.
    QCOMPARE(fixture.app.cameraAuthorization.requestCount(), requests);
}

void TestOnboarding::finishingOpensThePanelWithThePicture_data()
{
    QTest::addColumn<CameraPermissionState>("permission");
    QTest::newRow("camera usable") << CameraPermissionState::authorized;
    QTest::newRow("portal asks, then allows") << CameraPermissionState::notDetermined;
}

void TestOnboarding::finishingOpensThePanelWithThePicture()
{
    QFETCH(CameraPermissionState, permission);
    // Uses a real delegate and not a Fixture, because the panel opened at the end belongs to the
    // delegate's own preview controller.
    AppTestEnvironment app({usbCamera}, permission);
    DelegateRun run(app);
    QWidget *window = run.onboardingWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Three presses: the first goes from page 0 to 1, the second to 2, and the third finishes. The
    // focus widget is asked for each time, as a page change may move it.
    for (int press = 0; press <= lastPage; ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // The pointer is still used after finishing, so the window must be hidden then and not
    // destroyed.
    QVERIFY(!window->isVisible());
    QVERIFY(app.settings.onboardingCompleted());
    // Offscreen there is no tray: the panel opens as the tray menu would open it without an icon.
    PreviewPanelController *panels = run.delegate.previewPanelController();
    QVERIFY(panels->panel());
    QVERIFY(panels->panel()->isVisible());
    // One comparison covers two things: the panel is open, and the onboarding window is not left
    // beside it.
    QCOMPARE(visibleWindows(), QList<QWidget *>{panels->panel()});
    if (permission == CameraPermissionState::notDetermined) {
        // The request stays open until the test answers it, so the count is taken first. It must
        // be one, although onboarding has finished and the panel has opened by now.
        QCOMPARE(app.cameraAuthorization.requestCount(), 1);
        QVERIFY(app.cameraAuthorization.answer(CameraPermissionState::authorized));
    }
    app.settle();
    QCOMPARE(app.manager().state(), CameraSessionState(Kind::running));
    QVERIFY(app.cameraPlatform.isRunning());
    // The available geometry leaves out the space the desktop keeps for its own bars. The whole
    // panel has to lie inside it, not just its corner.
    const QRect available = panels->panel()->screen()->availableGeometry();
    QVERIFY(available.contains(panels->panel()->geometry()));
}

void TestOnboarding::allowAsksForTheCameraAndFinishes_data()
{
    QTest::addColumn<bool>("previewShown");
    QTest::addColumn<Kind>("settledState");

    // The grant alone opens no camera that nobody sees: the manager lists the cameras and waits
    // for the preview. A preview already waiting for the permission starts on the grant.
    QTest::newRow("no preview shown") << false << Kind::idle;
    QTest::newRow("preview waiting for the permission") << true << Kind::running;
}

void TestOnboarding::allowAsksForTheCameraAndFinishes()
{
    QFETCH(bool, previewShown);
    QFETCH(Kind, settledState);
    Fixture fixture({}, CameraPermissionState::notDetermined);
    // Starting the manager stands in for a preview that is already open: with the permission
    // undecided it stops at requestingPermission and waits.
    if (previewShown) {
        fixture.app.manager().start();
        QCOMPARE(fixture.app.manager().state(), CameraSessionState(Kind::requestingPermission));
    }
    fixture.controller->showWindow();
    fixture.view().setSelection(lastPage);
    QCOMPARE(fixture.primaryButton()->text(), allowText);

    QTest::mouseClick(fixture.primaryButton(), Qt::LeftButton);

    // The window goes at once; the request carries on without it.
    QVERIFY(fixture.app.settings.onboardingCompleted());
    QVERIFY(!fixture.window().isVisible());
    // In the row with the waiting preview, start() had already brought the manager to
    // requestingPermission. The count is still one, so finishing joins that request and does not
    // send another.
    QCOMPARE(fixture.app.cameraAuthorization.requestCount(), 1);
    QCOMPARE(fixture.app.manager().state(), CameraSessionState(Kind::requestingPermission));

    QVERIFY(fixture.app.cameraAuthorization.answer(CameraPermissionState::authorized));
    fixture.app.settle();

    QCOMPARE(fixture.app.manager().state(), CameraSessionState(settledState));
    QCOMPARE(fixture.app.manager().devices(), QList<CameraDevice>{usbCamera});
    // The grant starts the camera only for the waiting preview. In the other row the device list
    // is filled while the platform stays stopped.
    QCOMPARE(fixture.app.cameraPlatform.isRunning(), settledState == Kind::running);
}

void TestOnboarding::returnActivatesThePrimaryButton_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("focusOnSkip");
    QTest::addColumn<int>("expectedSelection");
    QTest::addColumn<bool>("finished");

    QTest::newRow("first page") << 0 << false << 1 << false;
    QTest::newRow("middle page") << 1 << false << 2 << false;
    // There is no page after the last, so the selection stays at 2 and the finished column tells
    // this row from one where nothing happened.
    QTest::newRow("last page") << 2 << false << 2 << true;
    // Return means the prominent button, whichever button has the focus; Space presses that one.
    QTest::newRow("first page, Skip focused") << 0 << true << 1 << false;
    QTest::newRow("last page, Skip focused") << 2 << true << 2 << true;
}

void TestOnboarding::returnActivatesThePrimaryButton()
{
    QFETCH(int, page);
    QFETCH(bool, focusOnSkip);
    QFETCH(int, expectedSelection);
    QFETCH(bool, finished);
    Fixture fixture;
    QVERIFY(fixture.showActive());
    fixture.view().setSelection(page);
    // Set after the page change, which could otherwise move the focus away again.
    if (focusOnSkip)
        fixture.skipButton()->setFocus();
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    // Confirms the starting point. If Skip did not take the focus, its two rows would only repeat
    // the plain ones and prove nothing.
    QCOMPARE(focused == fixture.skipButton(), focusOnSkip);

    QTest::keyClick(focused, Qt::Key_Return);

    QCOMPARE(fixture.view().selection(), expectedSelection);
    QCOMPARE(fixture.app.settings.onboardingCompleted(), finished);
    QCOMPARE(fixture.window().isVisible(), !finished);
    // On earlier pages the list must be empty: Return there turns the page and must not open the
    // preview.
    QCOMPARE(fixture.app.actions.calls, finished ? QStringList{showPreviewCall} : QStringList());
}

void TestOnboarding::closingWritesNothing_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("page");

    QTest::newRow("close button, first page") << Ending::closeButton << 0;
    QTest::newRow("close button, last page") << Ending::closeButton << 2;
    QTest::newRow("Escape, first page") << Ending::escape << 0;
    QTest::newRow("Escape, last page") << Ending::escape << 2;
}

void TestOnboarding::closingWritesNothing()
{
    QFETCH(Ending, ending);
    QFETCH(int, page);
    Fixture fixture;
    QVERIFY(fixture.showActive());
    fixture.view().setSelection(page);
    // Made after the window is up and the page is set, so it counts only what closing does. The
    // store's write count below covers the whole life of the fixture, including showing the
    // window.
    QSignalSpy settingsChanges(&fixture.app.settings, &SettingsService::changed);

    if (ending == Ending::escape)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        QVERIFY(fixture.window().close());

    QVERIFY(!fixture.window().isVisible());
    QVERIFY(!fixture.app.settings.onboardingCompleted());
    QCOMPARE(settingsChanges.count(), 0);
    QCOMPARE(fixture.app.store.writeCount(), 0);
    QCOMPARE(fixture.app.cameraAuthorization.requestCount(), 0);
    // Closed, not gone: the controller keeps its window.
    QVERIFY(fixture.controller->window());
}

void TestOnboarding::lastPageShowsTheDefaultShortcut()
{
    // A shortcut unlike the default, stored before the window exists. The message must still name
    // Ctrl + Alt + Super + K, which it would not do if it were built from the settings.
    const GlobalKeyboardShortcut ctrlShiftM(
        58, QStringLiteral("m"), GlobalKeyboardShortcut::Modifiers::control | GlobalKeyboardShortcut::Modifiers::shift);
    Fixture fixture([&ctrlShiftM](AppTestEnvironment &app) { app.settings.setKeyboardShortcut(ctrlShiftM); });
    // Proves that the settings took the shortcut. Had they kept the default, the checks below
    // would pass without testing anything.
    QCOMPARE(fixture.app.settings.keyboardShortcut(), ctrlShiftM);

    QCOMPARE(fixture.view().pages().at(lastPage).message, trayShortcutMessage);
    QCOMPARE(shownText(fixture.label(lastPage, "pageMessage")), trayShortcutMessage);
    // Wrapped, the message keeps the key combination on one line.
    const QString nonBreaking(QChar::Nbsp);
    // Seven pieces joined by six non-breaking spaces, one on either side of each plus sign. A
    // plain space in any of these places would let the line break there, and the search would
    // fail.
    QVERIFY(fixture.label(lastPage, "pageMessage")
                ->text()
                .contains(QStringList{QStringLiteral("Ctrl"), QStringLiteral("+"), QStringLiteral("Alt"),
                                      QStringLiteral("+"), QStringLiteral("Super"), QStringLiteral("+"),
                                      QStringLiteral("K")}
                              .join(nonBreaking)));

    // A shortcut stored while the window is open changes nothing either.
    fixture.app.settings.setKeyboardShortcut(
        GlobalKeyboardShortcut(46, QStringLiteral("l"),
                               GlobalKeyboardShortcut::Modifiers::option | GlobalKeyboardShortcut::Modifiers::command));
    QCOMPARE(shownText(fixture.label(lastPage, "pageMessage")), trayShortcutMessage);
}

void TestOnboarding::windowIsFixedTitledAndCentred()
{
    Fixture fixture;
    QWidget &window = fixture.window();
    QCOMPARE(window.windowTitle(), QStringLiteral("Welcome to Quorvel"));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Qt::Tool includes the bit of Qt::Window, so the first flag check would pass for a tool
    // window too; this one rules it out.
    QVERIFY(!flags.testFlag(Qt::Tool));
    // Equal minimum and maximum sizes are what keeps the window from being resized. The size it
    // really has is checked once it is shown.
    QCOMPARE(window.minimumSize(), QSize(460, 360));
    QCOMPARE(window.maximumSize(), QSize(460, 360));

    QVERIFY(fixture.showActive());
    QCOMPARE(window.size(), QSize(460, 360));
    const QScreen *screen = window.screen();
    QVERIFY(screen);
    // Centred before the first showing, when the decorations' size is not known yet: off by at most
    // half of what they add, or of what was assumed for them.
    const QRect frame = window.frameGeometry();
    const QMargins assumed = WindowScreenFit::assumedDecoration;
    // Takes the larger of the real and the assumed decoration, halves it and adds 1 for what is
    // lost when centres are rounded to whole pixels. If the frame really added 30 pixels in height
    // and less was assumed, 30 / 2 + 1 = 16 pixels would be allowed.
    const QPoint slack(std::max(frame.width() - window.width(), assumed.left() + assumed.right()) / 2 + 1,
                       std::max(frame.height() - window.height(), assumed.top() + assumed.bottom()) / 2 + 1);
    const QPoint offset = frame.center() - screen->availableGeometry().center();
    QVERIFY2(qAbs(offset.x()) <= slack.x() && qAbs(offset.y()) <= slack.y(),
             qPrintable(QStringLiteral("frame at %1,%2").arg(frame.x()).arg(frame.y())));
    QCOMPARE(QApplication::focusWidget(), fixture.primaryButton());
}

void TestOnboarding::screenReadersMeetATitledFrameAndNamedControls_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("first page") << 0;
    QTest::newRow("middle page") << 1;
    QTest::newRow("last page") << 2;
}

void TestOnboarding::screenReadersMeetATitledFrameAndNamedControls()
{
    QFETCH(int, page);
    Fixture fixture;
    fixture.view().setSelection(page);
    // The window has to be shown before the loop below, which skips every widget that is not
    // visible.
    QVERIFY(fixture.showActive());

    // A frame with the window's title, as AT-SPI announces a Window role, never a filler.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&fixture.window());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Welcome to Quorvel"));

    // Everything the Tab key reaches has a name to read out.
    QStringList reached;
    const QList<QWidget *> widgets = fixture.window().findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // Qt::TabFocus is one bit of the policy, also set in StrongFocus and WheelFocus but not in
        // ClickFocus. The visibility check leaves out Back on the first page.
        if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(control);
        const QString name = control->text(QAccessible::Name);
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(widget->objectName()));
        // The dots are one of a set, which the reader says as it says radio buttons.
        const QAccessible::Role role =
            qobject_cast<QPushButton *>(widget) ? QAccessible::Button : QAccessible::RadioButton;
        // Skip, Back and the forward button are QPushButtons and the dots are not, so the cast
        // above tells them apart. Any other kind of control added to the Tab order would be
        // expected to be a radio button and needs a case of its own.
        QVERIFY2(control->role() == role, qPrintable(widget->objectName()));
        reached.append(name);
    }
    // Five names on the first page and six on the others, where Back joins them.
    QStringList expected{QStringLiteral("Page 1"), QStringLiteral("Page 2"), QStringLiteral("Page 3"),
                         QStringLiteral("Skip")};
    if (page > 0)
        expected.append(QStringLiteral("Back"));
    expected.append(page == lastPage ? showText : continueText);
    // findChildren does not promise the Tab order, so both lists are sorted. Missing, extra and
    // doubled names still show up; the order itself is tested in backAndForth.
    reached.sort();
    expected.sort();
    QCOMPARE(reached, expected);
}

void TestOnboarding::contentFitsTheWindow_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<qreal>("fontScale");
    // Two scales by three pages make six rows. At 1.25 a desktop font of 10 points becomes 12.5,
    // while the window keeps its fixed size.
    for (const qreal scale : {1.0, 1.25}) {
        const char *const size = scale > 1.0 ? ", larger desktop font" : "";
        QTest::addRow("first page%s", size) << 0 << scale;
        QTest::addRow("middle page%s", size) << 1 << scale;
        QTest::addRow("last page%s", size) << 2 << scale;
    }
}

void TestOnboarding::contentFitsTheWindow()
{
    QFETCH(int, page);
    QFETCH(qreal, fontScale);
    const QFont desktopFont = QApplication::font();
    // A failing check returns from the middle of the test, and the guard puts the font back on
    // that way out too; otherwise later tests would run with the larger one. It is declared before
    // the fixture, so the window is gone before the font changes back.
    const auto restoreFont = qScopeGuard([&desktopFont] { QApplication::setFont(desktopFont); });
    QFont font = desktopFont;
    font.setPointSizeF(desktopFont.pointSizeF() * fontScale);
    // Set before the fixture is made, so the window is built with this font from the start.
    QApplication::setFont(font);
    Fixture fixture;
    fixture.view().setSelection(page);
    QVERIFY(fixture.showActive());
    // Only the larger font is pictured here; the pages in the normal size are saved by
    // rendersEachPage.
    if (fontScale > 1.0)
        QVERIFY(saveScreenshot(fixture.window(), QStringLiteral("onboarding-%1-large-font").arg(page)));

    for (const char *name : {"pageTitle", "pageMessage"}) {
        const QLabel *label = fixture.label(page, name);
        // Both checks are needed: a label can be large enough for its text and still stick out of
        // the view, or lie inside the view and cut its text off.
        QVERIFY2(showsAllOf(*label), name);
        QVERIFY2(fixture.view().rect().contains(QRect(label->mapTo(&fixture.view(), QPoint()), label->size())), name);
    }
    QVERIFY(fixture.label(page, "pageMessage")->width() <= 360);
    const QWidget *symbol = fixture.pageStack()->widget(page)->findChild<QWidget *>(QStringLiteral("pageSymbol"));
    // The same in the rows with the larger font, so the symbol must not grow with the text.
    QCOMPARE(symbol->size(), QSize(48, 48));
    QCOMPARE(fixture.backButton()->isVisible(), page > 0);
    for (const QPushButton *button : {fixture.skipButton(), fixture.backButton(), fixture.primaryButton()}) {
        if (!button->isVisible())
            continue;
        // A button narrower than its size hint would cut its own text, which matters most with the
        // larger font and the longer text of the last page.
        QVERIFY(button->width() >= button->sizeHint().width());
        QVERIFY(fixture.view().rect().contains(QRect(button->mapTo(&fixture.view(), QPoint()), button->size())));
    }
    // The prominent button sits at the trailing edge with Back beside it, Skip at the leading one,
    // all of a height.
    QVERIFY(fixture.skipButton()->x() < fixture.primaryButton()->x());
    QCOMPARE(fixture.skipButton()->height(), fixture.primaryButton()->height());
    if (page > 0) {
        // QRect::right() is the last pixel inside, x + width - 1. Strictly less therefore lets two
        // buttons touch but not overlap.
        QVERIFY(fixture.skipButton()->geometry().right() < fixture.backButton()->x());
        QVERIFY(fixture.backButton()->geometry().right() < fixture.primaryButton()->x());
        QCOMPARE(fixture.backButton()->height(), fixture.primaryButton()->height());
    }
}

void TestOnboarding::followsTheAppearance_data()
{
    QTest::addColumn<AppAppearance>("before");
    QTest::addColumn<AppAppearance>("after");

    QTest::newRow("light, then dark") << AppAppearance::light << AppAppearance::dark;
    QTest::newRow("dark, then light") << AppAppearance::dark << AppAppearance::light;
    // The desktop's appearance has no palette of its own here, so going back to it must restore
    // the application's palette and not keep the dark one.
    QTest::newRow("dark, then the desktop's") << AppAppearance::dark << AppAppearance::system;
    QTest::newRow("the desktop's, then dark") << AppAppearance::system << AppAppearance::dark;
}

void TestOnboarding::followsTheAppearance()
{
    QFETCH(AppAppearance, before);
    QFETCH(AppAppearance, after);
    Fixture fixture([before](AppTestEnvironment &app) { app.settings.setAppearance(before); });
    QWidget &window = fixture.window();
    const QLabel *message = fixture.label(0, "pageMessage");

    // Works out the expected colour from the appearance alone, without asking the window. An
    // appearance that gives no colour scheme falls back to the application's palette.
    const auto expectedText = [](AppAppearance appearance) {
        const std::optional<ColorScheme> scheme = colorScheme(appearance);
        return (scheme ? AppearanceColorScheme::palette(*scheme) : QApplication::palette())
            .color(QPalette::Active, QPalette::WindowText);
    };
    // A failing check inside the lambda returns only from the lambda. That is why each call is
    // followed by a look at currentTestFailed(); without it the test would run on after a failure.
    const auto checkColours = [&](AppAppearance appearance) {
        const QColor text = expectedText(appearance);
        QCOMPARE(window.palette().color(QPalette::Active, QPalette::WindowText), text);
        QCOMPARE(fixture.view().palette().color(QPalette::Active, QPalette::WindowText), text);
        // The message is fainter than the text, however the secondary colour is made.
        const QColor background = window.palette().color(QPalette::Active, QPalette::Window);
        // The secondary colour may be translucent, and contrast() takes only opaque ones, so it is
        // first blended with the background.
        const QColor secondary =
            composited(message->palette().color(QPalette::Active, QPalette::WindowText), background);
        // Holds the message between two bounds: fainter than the main text, yet above a ratio of
        // 1.5, so that it does not sink into a background where equal colours would give 1.
        QVERIFY(contrast(secondary, background) < contrast(text, background));
        QVERIFY(contrast(secondary, background) > 1.5);
    };
    checkColours(before);
    if (QTest::currentTestFailed())
        return;

    // Changes the setting under a window that already exists, so the window has to pick up the new
    // palette without being built again.
    fixture.app.settings.setAppearance(after);
    checkColours(after);
    if (QTest::currentTestFailed())
        return;
    // Left out for the desktop's appearance, since whether that is dark depends on where the test
    // runs.
    if (after != AppAppearance::system)
        QCOMPARE(AppearanceColorScheme::isDark(window.palette()), after == AppAppearance::dark);
}

void TestOnboarding::launchShowsOnboardingUntilCompleted_data()
{
    QTest::addColumn<bool>("completed");
    QTest::newRow("fresh store") << false;
    QTest::newRow("onboarding completed") << true;
}

void TestOnboarding::launchShowsOnboardingUntilCompleted()
{
    QFETCH(bool, completed);
    AppTestEnvironment app{{usbCamera}};
    // Has to come before the DelegateRun, whose constructor already carries out the launch step.
    if (completed)
        app.settings.setOnboardingCompleted(true);

    DelegateRun run(app);

    if (completed) {
        // Not merely hidden: with onboarding completed the controller is not made at all.
        QVERIFY(!run.delegate.onboardingController());
        QCOMPARE(visibleWindows(), QList<QWidget *>());
    } else {
        QVERIFY(run.onboardingWindow());
        QCOMPARE(visibleWindows(), QList<QWidget *>{run.onboardingWindow()});
        QVERIFY(QTest::qWaitForWindowActive(run.onboardingWindow()));
    }
    // Showing the window asks nothing of the camera.
    QCOMPARE(app.cameraAuthorization.requestCount(), 0);
    QCOMPARE(app.cameraPlatform.openInputCount(), 0);
}

void TestOnboarding::nextLaunchFollowsHowOnboardingEnded_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("shownAgain");

    QTest::newRow("skipped") << Ending::skip << false;
    QTest::newRow("camera access asked") << Ending::allow << false;
    QTest::newRow("closed") << Ending::closeButton << true;
    QTest::newRow("Escape") << Ending::escape << true;
}

void TestOnboarding::nextLaunchFollowsHowOnboardingEnded()
{
    QFETCH(Ending, ending);
    QFETCH(bool, shownAgain);
    // Shared by both runs, so what the first one leaves in the settings is what the second one
    // finds.
    AppTestEnvironment app{{usbCamera}};
    {
        // The inner block ends the first run before the second begins, so there are never two
        // delegates over one environment. The window and view pointers taken from it are used only
        // inside the block.
        DelegateRun first(app);
        QWidget *window = first.onboardingWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        OnboardingView &view = *first.delegate.onboardingController()->view();
        auto *primary = view.findChild<QPushButton *>(QStringLiteral("primaryButton"));
        switch (ending) {
        case Ending::skip:
            QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("skipButton")), Qt::LeftButton);
            break;
        case Ending::allow:
            // Goes straight to the last page, where one click on the forward button finishes. On
            // an earlier page it would only turn the page and leave the window open.
            view.setSelection(lastPage);
            QTest::mouseClick(primary, Qt::LeftButton);
            break;
        case Ending::closeButton:
            // The result of close() is not looked at here, because the check after the switch
            // covers all four endings alike.
            window->close();
            break;
        case Ending::escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        }
        QVERIFY(!window->isVisible());
    }
    // Lets what the first run started come to rest before the next launch, most of all in the row
    // that finishes, where the preview is asked for.
    app.settle();

    DelegateRun next(app);
    QCOMPARE(next.onboardingWindow() != nullptr, shownAgain);
    // Covers all windows, so after skipping or finishing the next launch shows nothing, neither
    // onboarding nor a preview panel.
    QCOMPARE(!visibleWindows().isEmpty(), shownAgain);
}

void TestOnboarding::rendersEachPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<AppAppearance>("appearance");

    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        for (int page = 0; page <= lastPage; ++page) {
            // Serves as the row's name and as the picture's file name, so it must be unique and
            // fit for a file. Two appearances by three pages give six pictures, numbered from 0.
            const QString name = QStringLiteral("onboarding-%1-%2").arg(page).arg(rawValue(appearance));
            QTest::newRow(qPrintable(name)) << page << appearance;
        }
    }
}

void TestOnboarding::rendersEachPage()
{
    QFETCH(int, page);
    QFETCH(AppAppearance, appearance);
    Fixture fixture([appearance](AppTestEnvironment &app) { app.settings.setAppearance(appearance); });
    fixture.view().setSelection(page);
    QVERIFY(fixture.showActive());

    // The test checks that the picture could be drawn and written, and compares it with nothing. A
    // later run overwrites the file, since the name stays the same.
    QVERIFY(saveScreenshot(fixture.window(), QString::fromLatin1(QTest::currentDataTag())));
}

// Provides main(), which creates the QApplication that the widgets need and runs the slots. The
// include after it brings in the generated code for the Q_OBJECT class, needed here because the
// class is declared in a source file and not in a header.
QTEST_MAIN(TestOnboarding)
#include "tst_Onboarding.moc"
