// SPDX-License-Identifier: MIT
#include "Preview/CameraErrorView.h"
#include "Preview/NoCameraView.h"
#include "Preview/PermissionView.h"
#include "Preview/SymbolImageView.h"
#include "Utilities/AppConstants.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Each value picks one status view for the tests to build and inspect. A test function hands it to
// make(), shows the resulting view at a fixed size, then reads its child widgets by object name or
// sends it clicks and keys, so a row in a data table can cover a view by naming a value. Every
// test builds its own view and shares no state with the others.
enum class Content { permissionNotDetermined, permissionDenied, permissionRestricted, noCamera, error };

// Builds the view for content and hands ownership to the caller. Only the error case uses message;
// the permission and camera cases ignore it, so callers may leave it out or pass the same text for
// every row.
std::unique_ptr<StatusContentView> make(Content content, std::function<void()> action,
                                        const QString &message = QString())
{
    // The permission contents' way out always works here.
    auto taken = [action] {
        // This lambda holds its own copy of action, so the cases below that move the original into
        // their view are unaffected by it.
        action();
        return true;
    };
    switch (content) {
    case Content::permissionNotDetermined:
        return std::make_unique<PermissionView>(PermissionViewKind::notDetermined, std::move(taken));
    case Content::permissionDenied:
        return std::make_unique<PermissionView>(PermissionViewKind::denied, std::move(taken));
    case Content::permissionRestricted:
        return std::make_unique<PermissionView>(PermissionViewKind::restricted, std::move(taken));
    case Content::noCamera:
        return std::make_unique<NoCameraView>(std::move(action));
    case Content::error:
        return std::make_unique<CameraErrorView>(message, std::move(action));
    }
    // Every enumerator returns above. A new one needs its own case, or the tests would get a null
    // view and dereference it.
    return nullptr;
}

// Finds a label at any depth below view by its object name. The result is null when no label has
// that name, and callers dereference it directly, so renaming a label in a view means renaming it
// here too.
QLabel *label(const StatusContentView &view, const char *name)
{
    return view.findChild<QLabel *>(QLatin1StringView(name));
}

} // namespace

// Lets Content be a test data column and be read back with QFETCH. The macro has to stand at
// global scope, outside the unnamed namespace, and before the first use of the type in a column.
Q_DECLARE_METATYPE(Content)

class TestStatusViews final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the slot of the same name plus _data, and runs the test once for
    // each row the latter adds.
    void showsItsTexts_data();
    void showsItsTexts();
    void buttonRunsTheActionOncePerPress_data();
    void buttonRunsTheActionOncePerPress();
    void returnPressesOnlyThePermissionButton_data();
    void returnPressesOnlyThePermissionButton();
    void emptyErrorMessageKeepsTheRest();
    void longMessageWrapsWithinItsWidth();
    void dropsTheSymbolBeforeCuttingText();
};

void TestStatusViews::showsItsTexts_data()
{
    QTest::addColumn<Content>("content");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("secondarySymbol");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("prominent");

    QTest::newRow("not determined") << Content::permissionNotDetermined << QStringLiteral("video.badge.plus") << true
                                    << QStringLiteral("Allow Camera Access") << AppConstants::cameraUsageDescription
                                    << QStringLiteral("Allow Camera Access") << true;
    QTest::newRow("denied") << Content::permissionDenied << QStringLiteral("video.slash") << true
                            << QStringLiteral("Camera Access Is Off")
                            << QStringLiteral("Enable camera access for ") + AppConstants::appName +
                                   QStringLiteral(" in System Settings to use the private preview.")
                            << QStringLiteral("Open Privacy Settings") << true;
    // The empty button text means that no button is expected. The test returns before it reads
    // prominent, so the false here is only a filler.
    QTest::newRow("restricted") << Content::permissionRestricted << QStringLiteral("lock.shield") << true
                                << QStringLiteral("Camera Access Is Restricted")
                                << QStringLiteral("Camera access is restricted by a system policy or an administrator.")
                                << QString() << false;
    QTest::newRow("no camera") << Content::noCamera << QStringLiteral("web.camera") << false
                               << QStringLiteral("No Camera Found")
                               << QStringLiteral(
                                      "Connect a built-in or USB camera: it appears here as soon as it is plugged in.")
                               << QStringLiteral("Refresh Cameras") << false;
    // The message has to equal the text that showsItsTexts() passes to make(), since this view
    // shows what it is given while the others bring their own text.
    QTest::newRow("error") << Content::error << QStringLiteral("exclamationmark.triangle") << false
                           << QStringLiteral("Preview Could Not Start") << QStringLiteral("The camera is busy.")
                           << QStringLiteral("Try Again") << false;
}

void TestStatusViews::showsItsTexts()
{
    QFETCH(Content, content);
    QFETCH(QString, symbol);
    QFETCH(bool, secondarySymbol);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, button);
    QFETCH(bool, prominent);

    const std::unique_ptr<StatusContentView> view = make(
        content, [] {}, QStringLiteral("The camera is busy."));
    view->resize(456, 290);
    view->show();

    auto *icon = view->findChild<SymbolImageView *>(QStringLiteral("statusIcon"));
    QVERIFY(icon && icon->isVisible());
    QCOMPARE(icon->symbolName(), symbol);
    // Secondary means any colour other than opaque white. QColor's comparison includes alpha, so
    // white at a lower alpha counts as secondary too.
    QCOMPARE(icon->color() != QColor(Qt::white), secondarySymbol);
    QCOMPARE(view->title(), title);
    QCOMPARE(label(*view, "statusTitle")->text(), title);
    QCOMPARE(label(*view, "statusMessage")->text(), message);
    QVERIFY(label(*view, "statusMessage")->isVisible());
    // Everything is white on the near-black backdrop; the message a dimmer white.
    QCOMPARE(label(*view, "statusTitle")->palette().color(QPalette::WindowText), QColor(Qt::white));
    const QColor messageColor = label(*view, "statusMessage")->palette().color(QPalette::WindowText);
    // rgb() leaves the alpha out, so this checks the three channels alone; the dimming is checked
    // separately on the next line.
    QCOMPARE(messageColor.rgb(), QColor(Qt::white).rgb());
    QVERIFY(messageColor.alpha() < 255);
    QVERIFY(label(*view, "statusTitle")->font().bold());

    StatusButton *shown = view->button();
    if (button.isEmpty()) {
        QVERIFY(!shown);
        // The accessor returning null is not enough: a button left among the children would still
        // be seen or focused, so the search covers every kind of button.
        QVERIFY(!view->findChild<QAbstractButton *>());
        return;
    }
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->text(), button);
    QCOMPARE(shown->buttonStyle() == StatusButton::Style::prominent, prominent);
    // Prominent look and default status go together: a row with prominent true must also have the
    // button that Return presses.
    QCOMPARE(shown->isDefault(), prominent);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), button);
    // A screen reader that lands on the button gets the explanation as its description, without
    // having to visit the message label.
    QCOMPARE(accessible->text(QAccessible::Description), message);
}

// The restricted content has no row because it has no button, and the test clicks view->button()
// without checking it.
void TestStatusViews::buttonRunsTheActionOncePerPress_data()
{
    QTest::addColumn<Content>("content");
    QTest::newRow("not determined") << Content::permissionNotDetermined;
    QTest::newRow("denied") << Content::permissionDenied;
    QTest::newRow("no camera") << Content::noCamera;
    QTest::newRow("error") << Content::error;
}

void TestStatusViews::buttonRunsTheActionOncePerPress()
{
    QFETCH(Content, content);
    int runs = 0;
    const std::unique_ptr<StatusContentView> view = make(content, [&runs] { ++runs; });
    view->resize(456, 290);
    view->show();
    QCOMPARE(runs, 0);
    QTest::mouseClick(view->button(), Qt::LeftButton);
    // Compared without waiting, so the action has to run while the click is handled. The second
    // click then shows that the button still works after its first use, and the total of 2 rules
    // out a double run.
    QCOMPARE(runs, 1);
    QTest::mouseClick(view->button(), Qt::LeftButton);
    QCOMPARE(runs, 2);
}

void TestStatusViews::returnPressesOnlyThePermissionButton_data()
{
    QTest::addColumn<Content>("content");
    QTest::addColumn<int>("runs");
    QTest::newRow("not determined") << Content::permissionNotDetermined << 1;
    QTest::newRow("denied") << Content::permissionDenied << 1;
    // Zero for two different reasons: this content has no button at all, while the two below have
    // one that is not the default.
    QTest::newRow("restricted") << Content::permissionRestricted << 0;
    QTest::newRow("no camera") << Content::noCamera << 0;
    QTest::newRow("error") << Content::error << 0;
}

void TestStatusViews::returnPressesOnlyThePermissionButton()
{
    QFETCH(Content, content);
    QFETCH(int, runs);

    int ran = 0;
    const std::unique_ptr<StatusContentView> view = make(content, [&ran] { ++ran; });
    view->resize(456, 290);
    view->show();
    QApplication::setActiveWindow(view.get());
    // Activation comes asynchronously from the window system, so the key is held back until the
    // window is active.
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    // The key goes to the view and not to its button, so a count of 1 shows that Return finds the
    // button by itself.
    QTest::keyClick(view.get(), Qt::Key_Return);
    QCOMPARE(ran, runs);
}

void TestStatusViews::emptyErrorMessageKeepsTheRest()
{
    const std::unique_ptr<StatusContentView> view = make(
        Content::error, [] {}, QString());
    view->resize(456, 290);
    view->show();
    QVERIFY(view->findChild<SymbolImageView *>(QStringLiteral("statusIcon"))->isVisible());
    QCOMPARE(view->title(), QStringLiteral("Preview Could Not Start"));
    QVERIFY(label(*view, "statusTitle")->isVisible());
    QVERIFY(view->button() && view->button()->isVisible());
    QCOMPARE(view->button()->text(), QStringLiteral("Try Again"));
}

void TestStatusViews::longMessageWrapsWithinItsWidth()
{
    // The trailing space separates the repeated sentences; trimmed() then drops the last one.
    const QString sentence = QStringLiteral("The camera could not be opened because another application is using it. ");
    const std::unique_ptr<StatusContentView> view = make(
        Content::error, [] {}, sentence.repeated(3).trimmed());
    view->resize(456, 290);
    view->show();

    QLabel *message = label(*view, "statusMessage");
    QVERIFY(message->width() <= StatusContentView::messageWidth);
    QVERIFY2(message->height() >= 3 * message->fontMetrics().lineSpacing(), "the message wraps onto several lines");
    // Its box holds all of its lines: none is cut off at the bottom.
    QVERIFY(message->height() >= message->heightForWidth(message->width()));
    QVERIFY(message->geometry().bottom() < view->button()->geometry().top());
    QCOMPARE(message->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Geometry is relative to the parent, so this holds only while the label is a direct child of
    // the view. Centres are rounded to whole pixels: a view 456 wide spans 0 to 455 and has its
    // centre at 227.
    QCOMPARE(message->geometry().center().x(), view->rect().center().x());

    const QSize natural = view->sizeHint();
    // The size hint has to be bounded as well, or a long message would ask for a window as wide as
    // its unwrapped text.
    QVERIFY(natural.width() <= StatusContentView::messageWidth + 2 * StatusContentView::padding);
    // Never shown: its size hint alone serves as the one-line height to compare with.
    const std::unique_ptr<StatusContentView> shortOne = make(
        Content::error, [] {}, QStringLiteral("Busy."));
    QVERIFY2(natural.height() > shortOne->sizeHint().height(), "the wrapped message makes the content taller");
}

void TestStatusViews::dropsTheSymbolBeforeCuttingText()
{
    const std::unique_ptr<StatusContentView> view = make(Content::permissionNotDetermined, [] {});
    auto *icon = view->findChild<SymbolImageView *>(QStringLiteral("statusIcon"));
    view->resize(456, 290);
    view->show();
    QVERIFY(icon->isVisible());

    // The content of the smallest panel.
    view->resize(296, 174);
    // Read right after the resize, so the view has to decide about the symbol while it handles the
    // resize and not in a later event.
    QVERIFY(!icon->isVisible());
    // bottom() is the last row inside the button, so 173 is the largest value that still fits in a
    // height of 174. Together with the title's top edge this shows that the column fits from top
    // to bottom.
    QVERIFY(view->button()->geometry().bottom() < view->height());
    QVERIFY(label(*view, "statusTitle")->geometry().top() >= 0);

    view->resize(456, 290);
    // Hiding must be reversible: the choice follows the current size, so the symbol returns once
    // there is room.
    QVERIFY(icon->isVisible());
}

// Widgets need a QApplication, which this main() creates before it runs the slots. The class is
// declared in a source file, so its moc output has to be included here as well.
QTEST_MAIN(TestStatusViews)
#include "tst_StatusViews.moc"
