// SPDX-License-Identifier: MIT
// The picture controls beside the preview over a scripted model: a row for each kind of control,
// what the person changes reaching the model and what the model announces not coming back, the
// reset, the text of each state, their place beside the panel, and opening and closing them in
// the real panel; with the lighting hint that points at them.
#include "Camera/CameraControlCatalog.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Preview/CameraControlRow.h"
#include "Preview/CameraControlsPopover.h"
#include "Preview/ControlComboBox.h"
#include "Preview/LightingHintBadge.h"
#include "Preview/PreviewControlsView.h"
#include "Preview/PreviewView.h"
#include "Preview/SymbolButton.h"

#include "AppTestEnvironment.h"
#include "ScriptedCameraControlsModel.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QWindow>

#include <memory>

using Catalog = CameraControlCatalog;
using Kind = CameraControlRow::Kind;
using Availability = CameraControlsModel::Availability;

// Test data columns and QFETCH carry their values through Qt's meta-type system, so the enums used
// as columns are declared to it here. The macro has to stand at global scope, ahead of the first
// addColumn that names the type.
Q_DECLARE_METATYPE(CameraControlRow::Kind)
Q_DECLARE_METATYPE(CameraControlsModel::Availability)

namespace {

// Fills in what the camera would report and hands it to the catalog, whose described() has the
// last word on what the tests see. The helpers below differ only in the numbers and flags they
// pass, so a change here reaches every control in these tests.
CameraControl control(quint32 id, CameraControlType type, qint64 minimum, qint64 maximum, qint64 step, qint64 value,
                      CameraControl::Flags flags = CameraControl::noFlags)
{
    CameraControl result;
    result.id = id;
    result.reportedName = QStringLiteral("Reported 0x%1").arg(id, 0, 16);
    result.type = type;
    result.minimum = minimum;
    result.maximum = maximum;
    result.step = step;
    // The default is the minimum, so brightness(128) counts as changed from its default of 0. The
    // reset test relies on this: its button stays disabled in spite of that difference until the
    // model says otherwise.
    result.defaultValue = minimum;
    result.value = value;
    result.flags = flags;
    return Catalog::described(result);
}

// With a step of 1 each whole number from 0 to 255 lies on a step, so a written value comes back
// unrounded.
CameraControl brightness(qint64 value = 128)
{
    return control(Catalog::brightness, CameraControlType::integer, 0, 255, 1, value);
}

// The range holds (6500 - 2800) / 10 = 370 steps, which makes this the control for testing steps,
// pages and rounding. Its four-digit values also show the digit grouping of the value text.
CameraControl whiteBalance(qint64 value = 4000, CameraControl::Flags flags = CameraControl::noFlags)
{
    return control(Catalog::whiteBalanceTemperature, CameraControlType::integer, 2800, 6500, 10, value, flags);
}

CameraControl focusAuto(qint64 value = 1)
{
    return control(Catalog::focusAuto, CameraControlType::boolean, 0, 1, 1, value);
}

CameraControl powerLine(qint64 value = 1)
{
    // The items are added after described() has run, so the catalog never sees them. Their values
    // 0, 1 and 2 match the minimum and maximum passed here, and also their positions in the list.
    CameraControl result = control(Catalog::powerLineFrequency, CameraControlType::menu, 0, 2, 1, value);
    result.menuItems = {{0, QStringLiteral("Disabled")}, {1, QStringLiteral("50 Hz")}, {2, QStringLiteral("60 Hz")}};
    return result;
}

// The inactive flag is what makes the row disabled with the note "Set automatically"; its value,
// 250, is still shown.
CameraControl exposureUnderAuto()
{
    return control(Catalog::exposureAbsolute, CameraControlType::integer, 3, 2047, 1, 250,
                   CameraControl::inactive | CameraControl::volatileValue);
}

// A boolean that can't be written gets no check box: its value 1 appears as the text "On".
CameraControl readOnlyPrivacy()
{
    return control(Catalog::cameraClassBase + 16, CameraControlType::boolean, 0, 1, 1, 1, CameraControl::readOnly);
}

// For the lighting hint, 0 means compensation is off and 1 means it is on. The flags let a test
// make the same control read-only.
CameraControl backlight(qint64 value, CameraControl::Flags flags = CameraControl::noFlags)
{
    return control(Catalog::backlightCompensation, CameraControlType::integer, 0, 2, 1, value, flags);
}

// Builds the entry expected in the scripted model's call log for one write. The id is padded to
// eight hexadecimal digits, so id 0x1f with value 5 reads "set 0x0000001f 5"; the text has to
// match the log exactly.
QString set(quint32 id, qint64 value)
{
    return QStringLiteral("set 0x%1 %2").arg(id, 8, 16, QLatin1Char('0')).arg(value);
}

/// The popover on its own over the model, anchored to a button in a window that stands for the panel.
struct Fixture {
    Fixture()
    {
        panel.resize(480, 360);
        anchor = new QPushButton(QStringLiteral("anchor"), &panel);
        panel.show();
        popover = std::make_unique<CameraControlsPopover>(model, anchor, &panel);
    }

    // Looks the row up again on each call, since the popover may replace a row when its control
    // changes kind. Returns null when no row shows the control.
    CameraControlRow *row(quint32 id) const
    {
        for (CameraControlRow *each : popover->rows()) {
            if (each->controlId() == id)
                return each;
        }
        return nullptr;
    }
    template <typename W>
    W *input(quint32 id) const
    {
        // Null when there is no row, when the row has no input, and when the input is of another
        // class, so one check of the pointer covers all three.
        return row(id) ? qobject_cast<W *>(row(id)->input()) : nullptr;
    }

    ScriptedCameraControlsModel model;
    QWidget panel;
    QPushButton *anchor = nullptr;
    // Declared last, so it is destroyed first, while the model, the anchor and the panel it was
    // given still exist. Keep this order when adding members.
    std::unique_ptr<CameraControlsPopover> popover;
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs a test once for each row of the
// slot that has its name plus "_data". Each run builds its own model and widgets, so no state
// passes from one row to the next. Most tests use Fixture; the placement test needs no window, the
// panel test builds the real controller, and the hint test uses only the badge.
class TestCameraControlsPopover final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowForEachKindOfControl_data();
    void rowForEachKindOfControl();
    void sliderTakesTheCamerasRangeAndStep();
    void switchAndMenuWriteWhoeverChangesThem();
    void valueFromTheModelIsNotWrittenBack();
    void autoModeTurnedOffEnablesItsControl();
    void resetFollowsTheModel();
    void eachStateSaysWhy_data();
    void eachStateSaysWhy();
    void everyFocusableControlHasAName();
    void placedBesideThePanel_data();
    void placedBesideThePanel();
    void openingAndClosingInThePanel();
    void lightingHintPointsAtBacklightCompensation_data();
    void lightingHintPointsAtBacklightCompensation();
};

void TestCameraControlsPopover::rowForEachKindOfControl_data()
{
    QTest::addColumn<CameraControl>("control");
    QTest::addColumn<Kind>("kind");
    // The class name of the input widget as text; empty means that the row must have no input at
    // all.
    QTest::addColumn<QString>("inputClass");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("valueText");

    QTest::newRow("slider") << brightness(128) << Kind::slider << "QSlider" << true << QString() << "128";
    QTest::newRow("switch") << focusAuto(1) << Kind::toggle << "QCheckBox" << true << QString() << QString();
    QTest::newRow("menu") << powerLine(1) << Kind::menu << "ControlComboBox" << true << QString() << QString();
    QTest::newRow("manual under its auto mode")
        << exposureUnderAuto() << Kind::slider << "QSlider" << false << "Set automatically"
        << "250";
    // The value text is written out here, so the row expects a locale that groups thousands with a
    // comma.
    QTest::newRow("locked while streaming") << whiteBalance(4000, CameraControl::grabbed) << Kind::slider << "QSlider"
                                            << false << "Locked while the camera streams"
                                            << "4,000";
    // Without an input the test returns before it looks at the "enabled" column, so the true given
    // here has no effect.
    QTest::newRow("read-only") << readOnlyPrivacy() << Kind::value << QString() << true << QString() << "On";
}

void TestCameraControlsPopover::rowForEachKindOfControl()
{
    QFETCH(CameraControl, control);
    QFETCH(Kind, kind);
    QFETCH(QString, inputClass);
    QFETCH(bool, enabled);
    QFETCH(QString, note);
    QFETCH(QString, valueText);

    Fixture f;
    // The popover already exists when the controls arrive, so the row can only appear if the
    // popover follows the model's announcement.
    f.model.showControls({control});
    CameraControlRow *row = f.row(control.id);
    QVERIFY(row);
    QCOMPARE(f.popover->rows().size(), 1);
    QCOMPARE(row->kind(), kind);
    QCOMPARE(row->note(), note);
    QCOMPARE(row->valueText(), valueText);
    if (inputClass.isEmpty()) {
        QVERIFY(!row->input());
        // Shown, and named for a screen reader, but nothing to operate.
        auto *value = row->findChild<QLabel *>(QStringLiteral("value"));
        QVERIFY(value);
        QCOMPARE(value->accessibleName(), Catalog::displayName(control));
        return;
    }
    QVERIFY(row->input());
    // Compares the exact class name, where a qobject_cast would also accept a subclass.
    QCOMPARE(QString::fromLatin1(row->input()->metaObject()->className()), inputClass);
    QCOMPARE(row->input()->isEnabled(), enabled);
    QCOMPARE(row->input()->accessibleName(), Catalog::displayName(control));
    // The note is repeated as the accessible description, so a screen reader can tell why the
    // input is disabled.
    QCOMPARE(row->input()->accessibleDescription(), note);
}

void TestCameraControlsPopover::sliderTakesTheCamerasRangeAndStep()
{
    Fixture f;
    f.model.showControls({whiteBalance(4000), brightness(128)});
    auto *slider = f.input<QSlider>(Catalog::whiteBalanceTemperature);
    QVERIFY(slider);
    // The slider works in the camera's own units, not in step numbers from 0 to 370, so its value
    // can be written as it is.
    QCOMPARE(slider->minimum(), 2800);
    QCOMPARE(slider->maximum(), 6500);
    QCOMPARE(slider->singleStep(), 10);
    // About a tenth of the 370 steps, in whole steps.
    QCOMPARE(slider->pageStep(), 370);
    QCOMPARE(slider->value(), 4000);

    slider->setFocus();
    // From 4000, Right adds one step for 4010, Page Up adds 370 for 4380, and Left takes one step
    // off for 4370. Each key must cause exactly one write.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_PageUp);
    QTest::keyClick(slider, Qt::Key_Left);
    QCOMPARE(f.model.calls,
             (QStringList{set(Catalog::whiteBalanceTemperature, 4010), set(Catalog::whiteBalanceTemperature, 4380),
                          set(Catalog::whiteBalanceTemperature, 4370)}));
    QCOMPARE(f.row(Catalog::whiteBalanceTemperature)->valueText(), QLocale().toString(4370));

    // A value between the steps (a drag, a screen reader's value) goes to the nearest step.
    f.model.calls.clear();
    slider->setValue(5004);
    // 5004 lies 220.4 steps above 2800, so it goes to step 220, which is 2800 + 2200 = 5000. A
    // single entry in the log shows that moving the slider to the step causes no second write, and
    // that 5004 itself is never sent.
    QCOMPARE(f.model.calls, QStringList{set(Catalog::whiteBalanceTemperature, 5000)});
    QCOMPARE(slider->value(), 5000);
    // Through the accessibility interface, as a screen reader sets it.
    f.model.calls.clear();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(f.input<QSlider>(Catalog::brightness));
    QVERIFY(accessible && accessible->valueInterface());
    accessible->valueInterface()->setCurrentValue(200);
    QCOMPARE(f.model.calls, QStringList{set(Catalog::brightness, 200)});
}

void TestCameraControlsPopover::switchAndMenuWriteWhoeverChangesThem()
{
    Fixture f;
    f.model.showControls({focusAuto(1), powerLine(1)});
    auto *toggle = f.input<QCheckBox>(Catalog::focusAuto);
    auto *menu = f.input<ControlComboBox>(Catalog::powerLineFrequency);
    QVERIFY(toggle && menu);
    QVERIFY(toggle->isChecked());
    QCOMPARE(menu->currentText(), QStringLiteral("50 Hz"));

    // The key stands for the person and setChecked() for a change made by code; both must be
    // written. The switch starts on, so Space writes 0 and setChecked(true) writes 1.
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    toggle->setChecked(true);
    menu->setFocus();
    // From item 1, Down selects item 2 and setCurrentIndex(0) then selects item 0, each with a
    // write of its own.
    QTest::keyClick(menu, Qt::Key_Down);
    menu->setCurrentIndex(0);
    QCOMPARE(f.model.calls, (QStringList{set(Catalog::focusAuto, 0), set(Catalog::focusAuto, 1),
                                         set(Catalog::powerLineFrequency, 2), set(Catalog::powerLineFrequency, 0)}));
}

void TestCameraControlsPopover::valueFromTheModelIsNotWrittenBack()
{
    Fixture f;
    f.model.showControls({brightness(128), focusAuto(1), powerLine(1)});
    // Announced values go into the same widgets whose changes are otherwise written to the camera.
    // If a row didn't tell the two apart, each of these calls would leave a "set" entry in the
    // log, which has to be empty at the end.
    f.model.changeControl(brightness(40));
    f.model.changeControl(focusAuto(0));
    f.model.changeControl(powerLine(2));
    // The whole list again, as after another read: the rows stay and take the values.
    CameraControlRow *before = f.row(Catalog::brightness);
    f.model.showControls({brightness(41), focusAuto(1), powerLine(0)});
    // Compares the pointers: a list with the same controls must reuse the row objects. New rows
    // would take the focus, or a drag in progress, away from the person.
    QCOMPARE(f.row(Catalog::brightness), before);

    QCOMPARE(f.input<QSlider>(Catalog::brightness)->value(), 41);
    QCOMPARE(f.row(Catalog::brightness)->valueText(), QStringLiteral("41"));
    QVERIFY(f.input<QCheckBox>(Catalog::focusAuto)->isChecked());
    QCOMPARE(f.input<ControlComboBox>(Catalog::powerLineFrequency)->currentText(), QStringLiteral("Disabled"));
    QCOMPARE(f.model.calls, QStringList());

    // The camera kept another value than the one asked for: the slider shows the camera's, silently.
    auto *slider = f.input<QSlider>(Catalog::brightness);
    // This write of 100 is the only one expected. The 96 that the model announces next moves the
    // slider but must not appear in the log.
    slider->setValue(100);
    f.model.changeControl(brightness(96));
    QCOMPARE(slider->value(), 96);
    QCOMPARE(f.model.calls, QStringList{set(Catalog::brightness, 100)});
}

void TestCameraControlsPopover::autoModeTurnedOffEnablesItsControl()
{
    Fixture f;
    f.model.showControls({exposureUnderAuto()});
    QVERIFY(!f.input<QSlider>(Catalog::exposureAbsolute)->isEnabled());
    // Starts from the same control, so that the flags are the only difference the row sees.
    CameraControl manual = exposureUnderAuto();
    manual.flags = CameraControl::noFlags;
    f.model.changeControl(manual);
    // The row is asked for again through the fixture, so this holds whether the popover updates
    // the row or replaces it.
    QVERIFY(f.input<QSlider>(Catalog::exposureAbsolute)->isEnabled());
    QCOMPARE(f.row(Catalog::exposureAbsolute)->note(), QString());
    // A control whose kind changed gets a row of its own kind.
    CameraControl readOnly = manual;
    readOnly.flags = CameraControl::readOnly;
    f.model.changeControl(readOnly);
    QCOMPARE(f.row(Catalog::exposureAbsolute)->kind(), Kind::value);
    // Neither enabling the slider nor swapping it for a read-only row may write the value back.
    QCOMPARE(f.model.calls, QStringList());
}

void TestCameraControlsPopover::resetFollowsTheModel()
{
    Fixture f;
    f.model.showControls({brightness(128)});
    QPushButton *reset = f.popover->resetButton();
    QCOMPARE(reset->text(), QStringLiteral("Reset to Camera Defaults"));
    // Before there is anything to reset the button is shown but disabled; it is hidden only when
    // there are no controls to show.
    QVERIFY(!reset->isHidden());
    QVERIFY(!reset->isEnabled());
    f.model.setCanResetToDefaults(true);
    QVERIFY(reset->isEnabled());
    reset->setFocus();
    QTest::keyClick(reset, Qt::Key_Space);
    QCOMPARE(f.model.calls, QStringList{QStringLiteral("reset")});

    // A write the camera refused is said above the controls, which stay.
    f.model.setError(QStringLiteral("The camera refused the value."));
    QCOMPARE(f.popover->statusText(), QStringLiteral("The camera refused the value."));
    QCOMPARE(f.popover->rows().size(), 1);
    // An empty error text takes the message away again.
    f.model.setError(QString());
    QCOMPARE(f.popover->statusText(), QString());
}

void TestCameraControlsPopover::eachStateSaysWhy_data()
{
    QTest::addColumn<Availability>("availability");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("text");

    QTest::newRow("no camera") << Availability::noCamera << QString() << "No camera is in use.";
    QTest::newRow("loading") << Availability::loading << QString() << "Reading the camera's controls…";
    QTest::newRow("no controls") << Availability::noControls << QString()
                                 << "This camera has no adjustable picture controls.";
    // The failure text comes from the model and is shown unchanged; the other states pass no error
    // text and get fixed wording.
    QTest::newRow("failed") << Availability::failed
                            << "The camera's controls could not be opened: permission denied. Check that you are in "
                               "the video group."
                            << "The camera's controls could not be opened: permission denied. Check that you are in "
                               "the video group.";
}

void TestCameraControlsPopover::eachStateSaysWhy()
{
    QFETCH(Availability, availability);
    QFETCH(QString, errorText);
    QFETCH(QString, text);

    Fixture f;
    // Starts with rows and an enabled reset button, so the checks below prove that the new state
    // clears them away, not just that they were never made.
    f.model.showControls({brightness(), focusAuto()});
    f.model.setCanResetToDefaults(true);
    f.model.showAvailability(availability, errorText);
    QCOMPARE(f.popover->statusText(), text);
    QCOMPARE(f.popover->rows().size(), 0);
    QVERIFY(f.popover->resetButton()->isHidden());
    // The same sentence is the popover's accessible description, so a screen reader has it even
    // though nothing inside takes the focus.
    QCOMPARE(f.popover->accessibleDescription(), text);

    // Opened in that state, it holds the focus itself, so that Escape still closes it.
    f.popover->open();
    QVERIFY(f.popover->isVisible());
    // The focus arrives with the window's activation, which may need the event loop, hence the
    // waiting comparison.
    QTRY_COMPARE(QApplication::focusWidget(), f.popover.get());
    QTest::keyClick(f.popover.get(), Qt::Key_Escape);
    QVERIFY(!f.popover->isVisible());
}

void TestCameraControlsPopover::everyFocusableControlHasAName()
{
    Fixture f;
    // The disabled exposure control comes first on purpose: the focus has to pass over it and land
    // on backlight compensation, the first one enabled.
    f.model.showControls(
        {exposureUnderAuto(), backlight(0), whiteBalance(), brightness(), powerLine(), focusAuto(), readOnlyPrivacy()});
    f.model.setCanResetToDefaults(true);
    f.popover->open();
    // The count guards the loop: if the filter skipped every widget, no name would be checked and
    // the test would still pass.
    int focusable = 0;
    // The search goes through all levels, so focusable parts inside a row are checked too, not
    // only the rows' inputs.
    const QList<QWidget *> widgets = f.popover->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // The scroll area passes the focus on to what it holds.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(f.popover.get()) ||
            qobject_cast<QScrollArea *>(widget))
            continue;
        ++focusable;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), widget->metaObject()->className());
    }
    // Six controls to operate and the reset button; the read-only value and the disabled one too.
    QVERIFY(focusable >= 7);
    // Opening moved the focus to the first control that can be operated.
    QTRY_COMPARE(QApplication::focusWidget(), f.row(Catalog::backlightCompensation)->input());
}

void TestCameraControlsPopover::placedBesideThePanel_data()
{
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QRect>("expected");

    const QSize size(300, 400);
    const int gap = CameraControlsPopover::gap;
    // The panel's right edge is 100 + 480 = 580, and a popover 300 wide fits beyond it, with its
    // top level with the panel's.
    QTest::newRow("room on the right") << QRect(100, 100, 480, 360) << QRect(QPoint(580 + gap, 100), size);
    // The panel ends at 1430 + 480 = 1910, which leaves only 10 of the 1920 pixels, so the popover
    // goes to the left of it.
    QTest::newRow("under the tray on the right")
        << QRect(1430, 40, 480, 360) << QRect(QPoint(1430 - gap - 300, 40), size);
    // The panel covers 200 to 1720, leaving 200 on each side for a popover 300 wide. It is
    // therefore laid over the panel, in from its top right corner by the gap.
    QTest::newRow("no room on either side")
        << QRect(200, 100, 1520, 800) << QRect(QPoint(1720 - gap - 300, 100 + gap), size);
    // Level with the panel's top the popover would end at 800 + 400 = 1200, below the available
    // 1040, so it is moved up until its bottom edge is a gap above that limit.
    QTest::newRow("low panel, kept on the screen")
        << QRect(100, 800, 480, 260) << QRect(QPoint(580 + gap, 1040 - gap - 400), size);
}

// The placement is worked out from rectangles alone, so screens of any size can be tried without
// showing a window.
void TestCameraControlsPopover::placedBesideThePanel()
{
    QFETCH(QRect, panel);
    QFETCH(QRect, expected);
    const QRect available(0, 0, 1920, 1040);
    QCOMPARE(CameraControlsPopover::placement(QSize(300, 400), panel, available), expected);
}

void TestCameraControlsPopover::openingAndClosingInThePanel()
{
    const CameraDevice camera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};
    AppTestEnvironment app({camera});
    // Declared before the controller, so that it outlives the controller and the views that use
    // it.
    ScriptedCameraControlsModel model;
    model.showControls({brightness(128), focusAuto(1)});
    // Has to be set before the controller is built from this environment.
    app.environment.cameraControls = &model;
    PreviewPanelController controller(app.environment);
    controller.show(PreviewPanelPositioning::activeScreenCenter());
    app.settle();
    PreviewPanel *panel = controller.panel();
    // The focus, key and geometry checks below need the panel to be really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(panel));

    auto *view = qobject_cast<PreviewView *>(panel->content());
    QVERIFY(view);
    auto *button = view->controls()->findChild<SymbolButton *>(QStringLiteral("pictureControlsButton"));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("Picture Controls"));
    QCOMPARE(button->accessibleName(), QStringLiteral("Picture Controls"));

    // Escape closes the popover, and only the popover; the focus is back on the button.
    for (int round = 0; round < 2; ++round) {
        // The sequence runs twice to show that closing leaves the button and the popover in a
        // state from which they open again.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        CameraControlsPopover *popover = view->controls()->pictureControls();
        QVERIFY(popover);
        QTRY_VERIFY(popover->isVisible());
        QVERIFY(button->isChecked());
        // There may be no focus widget for a moment while the active window changes, so null is
        // ruled out before the ancestor check.
        QTRY_VERIFY(QApplication::focusWidget() && popover->isAncestorOf(QApplication::focusWidget()));
        // The expected place comes from the same function that the placement test checks with
        // fixed numbers. What is tested here is that the real panel's frame and its screen's
        // available area are what goes into it.
        QCOMPARE(popover->geometry(), CameraControlsPopover::placement(popover->size(), panel->frameGeometry(),
                                                                       panel->screen()->availableGeometry()));
        // The key goes to the control that has the focus, not to the popover, so Escape must work
        // from inside a row.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!popover->isVisible());
        QVERIFY(panel->isVisible());
        QVERIFY(!button->isChecked());
        QTRY_COMPARE(QApplication::focusWidget(), button);
        // Closing the popover must not disturb the camera session.
        QCOMPARE(app.manager().state().kind(), CameraSessionState::Kind::running);
    }

    // The button again (a screen reader's Toggle) closes it; so does a press elsewhere.
    button->setChecked(true);
    CameraControlsPopover *popover = view->controls()->pictureControls();
    QTRY_VERIFY(popover->isVisible());
    // Unchecking the button closes the popover at once, so no waiting check is needed here.
    button->setChecked(false);
    QVERIFY(!popover->isVisible());
    button->setChecked(true);
    QTRY_VERIFY(popover->isVisible());
    // The position is relative to the popover's window, so -20, -20 is a press above and to the
    // left of it, outside its area.
    QTest::mouseClick(popover->windowHandle(), Qt::LeftButton, {}, QPoint(-20, -20));
    QTRY_VERIFY(!popover->isVisible());
    QVERIFY(panel->isVisible());
    // The checked state has to follow the popover when something other than the button closes it;
    // otherwise the next press would uncheck the button instead of opening the popover.
    QVERIFY(!button->isChecked());

    // It follows the panel: moved with it, and closed when it hides.
    button->setChecked(true);
    QTRY_VERIFY(popover->isVisible());
    // Only the distance moved is compared, so the test doesn't depend on where the panel was
    // opened.
    const QPoint before = popover->pos();
    panel->move(panel->pos() + QPoint(0, 30));
    QTRY_COMPARE(popover->pos(), before + QPoint(0, 30));
    // Calls the controller's close handler directly; the popover must be hidden by the time it
    // returns.
    controller.windowWillClose();
    QVERIFY(!popover->isVisible());
}

void TestCameraControlsPopover::lightingHintPointsAtBacklightCompensation_data()
{
    QTest::addColumn<LightingVerdict>("verdict");
    QTest::addColumn<QList<CameraControl>>("controls");
    QTest::addColumn<bool>("pointsAtIt");

    // The one case that points at the control: backlit, and compensation is present, writable and
    // 0. Brightness stands first in the list to show that the control is searched for, not taken
    // by position.
    QTest::newRow("backlit, compensation off") << LightingVerdict::backlit << QList{brightness(), backlight(0)} << true;
    QTest::newRow("backlit, compensation on") << LightingVerdict::backlit << QList{backlight(1)} << false;
    // Off, but not something the person could turn on, so the hint doesn't send them there.
    QTest::newRow("backlit, compensation read-only")
        << LightingVerdict::backlit << QList{backlight(0, CameraControl::readOnly)} << false;
    QTest::newRow("backlit, no compensation") << LightingVerdict::backlit << QList{brightness()} << false;
    // Compensation is off here as well, so only the verdict keeps the pointer away.
    QTest::newRow("too dark, compensation off") << LightingVerdict::tooDark << QList{backlight(0)} << false;
}

void TestCameraControlsPopover::lightingHintPointsAtBacklightCompensation()
{
    QFETCH(LightingVerdict, verdict);
    QFETCH(QList<CameraControl>, controls);
    QFETCH(bool, pointsAtIt);

    const QString pointer = QStringLiteral("Turn on Backlight Compensation in Picture Controls.");
    ScriptedCameraControlsModel model;
    LightingHintBadge badge;
    // The verdict is set before the badge has a model, which checks that the plain advice works
    // without one.
    badge.setVerdict(verdict);
    QCOMPARE(badge.advice(), LightingCheck::advice(verdict));
    badge.setCameraControls(&model);
    // The controls arrive after the badge was connected to the model, so the advice has to be
    // worked out again on the announcement, without another setVerdict().
    model.showControls(controls);
    QCOMPARE(badge.advice(), pointsAtIt ? pointer : LightingCheck::advice(verdict));
    // Only the advice changes; the title remains the verdict's own in every case.
    QCOMPARE(badge.title(), LightingCheck::title(verdict));

    // Turned on (here, or in another tool), the advice is the lighting's own again; the camera gone, too.
    if (pointsAtIt) {
        // Goes from 0 to 1, back to 0, and then to no camera. The advice must change each time
        // with the verdict left alone, and the return to 0 shows that the pointer isn't given just
        // once.
        model.changeControl(backlight(1));
        QCOMPARE(badge.advice(), LightingCheck::advice(verdict));
        model.changeControl(backlight(0));
        QCOMPARE(badge.advice(), pointer);
        model.showAvailability(Availability::noCamera);
        QCOMPARE(badge.advice(), LightingCheck::advice(verdict));
    }
}

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestCameraControlsPopover)
#include "tst_CameraControlsPopover.moc"
