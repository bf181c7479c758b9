// SPDX-License-Identifier: MIT
// The camera and appearance pages of the settings window: each control writes its setting, each
// setting shows in its control, the default camera's stored form, the camera list following the
// manager, and the corner-radius slider with its value text.
#include "Settings/AppearanceSettingsView.h"
#include "Settings/CameraSettingsView.h"
#include "Settings/ElidingComboBox.h"

#include "AppTestEnvironment.h"
#include "SettingsPageWindow.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Builds the two settings pages over an AppTestEnvironment and drives their real widgets, found by
// object name, with key presses, mouse clicks and list choices. Most expectations come in pairs:
// what the widget shows, and what lies in the store under the raw key. A typical case seeds the
// store first, then builds the page, then acts, because the page takes its starting state while it
// is constructed. Where a page must only show a value, the store's write count is taken after
// seeding and compared at the end, so that a silent write-back fails the case.
const CameraDevice integrated{QStringLiteral("integrated"), QStringLiteral("Integrated Camera"), false, true};
const CameraDevice desk{QStringLiteral("usb-desk"), QStringLiteral("Desk USB Camera"), false, false};
/// 72 characters, Cyrillic and Chinese, as a camera's USB descriptor can name it.
const CameraDevice longNamed{
    QStringLiteral("usb-long"),
    QStringLiteral("Веб-камера Логитех С920 高清网络摄像头 罗技专业版 для видеозвонков и стримов, 4K UHD"), false,
    false};

/// Both pages over one environment, as the settings window holds them.
struct Pages {
    // The views go on reacting to the settings for as long as they are open, so the environment
    // has to outlive this object. Callers declare the environment first and Pages after it, and
    // destruction in reverse order does the rest.
    explicit Pages(AppTestEnvironment &test) : camera(test.environment), appearance(test.settings) {}

    // Looks on the camera page first and on the appearance page second, so a name used on both
    // would give the camera page's widget. findChild also matches subclasses: asking for a
    // QComboBox finds the default camera picker, which is an ElidingComboBox.
    template <typename W>
    W &control(const QString &name)
    {
        W *found = camera.findChild<W *>(name);
        if (!found)
            found = appearance.findChild<W *>(name);
        // Ends the whole test program instead of failing one row. QVERIFY is no choice here, since
        // it leaves with a plain return and this function has to return a reference.
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return *found;
    }

    CameraSettingsView camera;
    AppearanceSettingsView appearance;
};

/// Picks the entry whose text is text from the picker's open list and confirms it with Return, as
/// the user does, so that the picker reports the choice even when that entry was already shown.
bool choose(QComboBox &picker, const QString &text)
{
    // The match is exact and case-sensitive, and an entry that is missing gives -1. Callers wrap
    // choose() in QVERIFY, so a renamed entry fails there instead of opening a list with nothing
    // to pick.
    const int index = picker.findText(text);
    if (index < 0)
        return false;
    // The list has to be open before Return is sent, because it is the open popup that turns the
    // key into a choice. Calling setCurrentIndex() on the picker itself would give no activated
    // signal, and no signal at all when the index stays the same.
    picker.showPopup();
    QAbstractItemView *list = picker.view();
    // The index is built from the picker's own column and root, so it points at the same cell the
    // picker displays. Moving the list's current index only highlights the entry; nothing is
    // chosen until the key arrives.
    list->setCurrentIndex(picker.model()->index(index, picker.modelColumn(), picker.rootModelIndex()));
    QTest::keyClick(list, Qt::Key_Return);
    // Both halves matter: a list still open means Return was not taken as a choice, and a
    // different index means the page moved the selection on after the choice.
    return !list->isVisible() && picker.currentIndex() == index;
}

// Keeps the order of the picker, so comparing the result checks the position of the entries as
// well as their presence.
QStringList entries(const QComboBox &picker)
{
    QStringList texts;
    for (int index = 0; index < picker.count(); ++index)
        texts.append(picker.itemText(index));
    return texts;
}

} // namespace

// Qt Test finds the cases through the private slots and calls them in the order declared here. A
// slot whose name ends in _data fills the table for the slot of the same name without the ending,
// which then runs once per row, so both names have to change together. No case leaves state for
// the next: each builds its own environment.
class TestCameraAppearanceSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlWritesItsSetting_data();
    void controlWritesItsSetting();
    void controlShowsStoredSetting_data();
    void controlShowsStoredSetting();
    void systemDefaultRemovesStoredCamera_data();
    void systemDefaultRemovesStoredCamera();
    void choosingCameraLeavesRunningCameraAlone();
    void refreshListsNewlyAttachedCamera();
    void longCameraNameIsShortenedAndNamedInFull();
    void cornerRadiusSliderWritesAsItMoves();
    void cornerRadiusShowsStoredValue_data();
    void cornerRadiusShowsStoredValue();
    void cornerRadiusTextOfAnyValue_data();
    void cornerRadiusTextOfAnyValue();
    void rendersPages_data();
    void rendersPages();
};

// A row names the widget, the raw key behind it, the value seeded before the page exists, what the
// user picks and the raw value expected afterwards. Choice and stored differ for the pickers:
// picking "1:1" must store "square", and picking a camera's name must store its id.
void TestCameraAppearanceSettings::controlWritesItsSetting_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("choice");
    QTest::addColumn<QVariant>("stored");

    // Every choice starts from another value, so that a control that writes nothing fails.
    using Keys = SettingsService::Keys;
    const QVariant yes(true);
    const QVariant no(false);
    // The value columns are declared as QVariant, and Qt Test insists that streamed data has
    // exactly the column's type. A bare string would be taken as a QString and stop the run, hence
    // the wrapping.
    const auto text = [](const char *latin1) { return QVariant(QString::fromLatin1(latin1)); };
    QTest::newRow("mirror off") << "mirrorPreviewSwitch" << Keys::mirrorPreview << yes << no << no;
    QTest::newRow("mirror on") << "mirrorPreviewSwitch" << Keys::mirrorPreview << no << yes << yes;
    QTest::newRow("camera name off") << "showCameraNameSwitch" << Keys::showCameraName << yes << no << no;
    QTest::newRow("camera name on") << "showCameraNameSwitch" << Keys::showCameraName << no << yes << yes;
    QTest::newRow("framing guides on") << "framingGuidesSwitch" << Keys::showFramingGuides << no << yes << yes;
    QTest::newRow("framing guides off") << "framingGuidesSwitch" << Keys::showFramingGuides << yes << no << no;
    QTest::newRow("lighting hints off") << "lightingHintsSwitch" << Keys::lightingHints << yes << no << no;
    QTest::newRow("lighting hints on") << "lightingHintsSwitch" << Keys::lightingHints << no << yes << yes;
    QTest::newRow("keep camera settings on")
        << "keepCameraControlsSwitch" << Keys::keepCameraControls << no << yes << yes;
    QTest::newRow("keep camera settings off")
        << "keepCameraControlsSwitch" << Keys::keepCameraControls << yes << no << no;
    QTest::newRow("square") << "aspectRatioPicker" << Keys::aspectRatio << text("native") << text("1:1")
                            << text("square");
    QTest::newRow("sixteen by nine") << "aspectRatioPicker" << Keys::aspectRatio << text("fourThree") << text("16:9")
                                     << text("sixteenNine");
    QTest::newRow("camera native") << "aspectRatioPicker" << Keys::aspectRatio << text("square")
                                   << text("Camera Native") << text("native");
    QTest::newRow("high quality") << "previewQualityPicker" << Keys::preferredQuality << text("balanced")
                                  << text("High") << text("high");
    QTest::newRow("efficient quality") << "previewQualityPicker" << Keys::preferredQuality << text("high")
                                       << text("Efficient") << text("efficient");
    QTest::newRow("dark") << "appearancePicker" << Keys::appearance << text("light") << text("Dark") << text("dark");
    QTest::newRow("follow system") << "appearancePicker" << Keys::appearance << text("dark") << text("Follow System")
                                   << text("system");
    // The invalid QVariant means that nothing is seeded, so this row starts from a store without a
    // chosen camera. The following row starts from a stored one and covers replacing it.
    QTest::newRow("desk camera") << "defaultCameraPicker" << Keys::selectedCameraID << QVariant() << QVariant(desk.name)
                                 << QVariant(desk.id);
    QTest::newRow("other camera") << "defaultCameraPicker" << Keys::selectedCameraID << QVariant(desk.id)
                                  << QVariant(integrated.name) << QVariant(integrated.id);
}

void TestCameraAppearanceSettings::controlWritesItsSetting()
{
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(QVariant, before);
    QFETCH(QVariant, choice);
    QFETCH(QVariant, stored);

    AppTestEnvironment test({integrated, desk});
    // An invalid value is skipped rather than written, so that the key stays absent from the store
    // instead of being present with nothing in it.
    if (before.isValid())
        test.store.setRawValue(key, before);
    Pages pages(test);

    // The type of the choice decides how the control is driven: a bool goes to a check box,
    // anything else is text for a combo box. A new row for a switch therefore has to carry a real
    // bool, not the text "true".
    if (choice.typeId() == QMetaType::Bool) {
        auto &toggle = pages.control<QCheckBox>(control);
        // Proves that the seeded value reached the switch before it is touched. In "mirror off"
        // the store holds true, the switch must start checked, and one press of Space must leave
        // it unchecked with false stored.
        QCOMPARE(toggle.isChecked(), !choice.toBool());
        QTest::keyClick(&toggle, Qt::Key_Space);
        QCOMPARE(toggle.isChecked(), choice.toBool());
    } else {
        auto &picker = pages.control<QComboBox>(control);
        // Guards the table: a row whose starting value already shows the chosen text would pass
        // even if the picker wrote nothing.
        QVERIFY(picker.currentText() != choice.toString());
        QVERIFY(choose(picker, choice.toString()));
        QCOMPARE(picker.currentText(), choice.toString());
    }
    // Reads below the settings service, by raw key, so the form in which the value is kept is
    // checked too and not just that it can be read back.
    QCOMPARE(test.store.rawValue(key), stored);
}

// The before column serves only the second half of the test, where it must make the control show
// something other than the expected value. The stored column is what another writer leaves, and
// shown is what the control has to make of it.
void TestCameraAppearanceSettings::controlShowsStoredSetting_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("shown");

    using Keys = SettingsService::Keys;
    const QVariant yes(true);
    const QVariant no(false);
    const auto text = [](const char *latin1) { return QVariant(QString::fromLatin1(latin1)); };
    QTest::newRow("mirror off") << Keys::mirrorPreview << yes << no << "mirrorPreviewSwitch" << no;
    QTest::newRow("mirror on") << Keys::mirrorPreview << no << yes << "mirrorPreviewSwitch" << yes;
    QTest::newRow("camera name off") << Keys::showCameraName << yes << no << "showCameraNameSwitch" << no;
    QTest::newRow("camera name on") << Keys::showCameraName << no << yes << "showCameraNameSwitch" << yes;
    QTest::newRow("framing guides on") << Keys::showFramingGuides << no << yes << "framingGuidesSwitch" << yes;
    QTest::newRow("lighting hints off") << Keys::lightingHints << yes << no << "lightingHintsSwitch" << no;
    QTest::newRow("keep camera settings on")
        << Keys::keepCameraControls << no << yes << "keepCameraControlsSwitch" << yes;
    QTest::newRow("keep camera settings off")
        << Keys::keepCameraControls << yes << no << "keepCameraControlsSwitch" << no;
    QTest::newRow("four by three") << Keys::aspectRatio << text("square") << text("fourThree") << "aspectRatioPicker"
                                   << text("4:3");
    // "cinema" is none of the ratios the other rows use. The picker falls back to "Camera Native",
    // while the test also demands that "cinema" itself stays in the store, so displaying the
    // fallback must not save it.
    QTest::newRow("unknown ratio reads as native")
        << Keys::aspectRatio << text("square") << text("cinema") << "aspectRatioPicker" << text("Camera Native");
    QTest::newRow("high quality") << Keys::preferredQuality << text("efficient") << text("high")
                                  << "previewQualityPicker" << text("High");
    QTest::newRow("light") << Keys::appearance << text("dark") << text("light") << "appearancePicker" << text("Light");
    QTest::newRow("desk camera") << Keys::selectedCameraID << QVariant(integrated.id) << QVariant(desk.id)
                                 << "defaultCameraPicker" << QVariant(desk.name);
    // No device in the environment has the id "usb-gone", so the picker has no entry for it and
    // shows "System Default". The id must stay stored all the same, as the camera may come back.
    QTest::newRow("camera not connected") << Keys::selectedCameraID << QVariant(desk.id) << text("usb-gone")
                                          << "defaultCameraPicker" << text("System Default");
}

void TestCameraAppearanceSettings::controlShowsStoredSetting()
{
    QFETCH(QString, key);
    QFETCH(QVariant, before);
    QFETCH(QVariant, stored);
    QFETCH(QString, control);
    QFETCH(QVariant, shown);

    // Reads the widget afresh at each call, so the same check serves before and after a change. A
    // bool expectation reads a check box, any other the current text of a picker.
    const auto shows = [&](Pages &pages) {
        if (shown.typeId() == QMetaType::Bool)
            return pages.control<QCheckBox>(control).isChecked() == shown.toBool();
        return pages.control<QComboBox>(control).currentText() == shown.toString();
    };

    // Stored before the pages exist.
    {
        AppTestEnvironment test({integrated, desk});
        test.store.setRawValue(key, stored);
        // Taken after the seeding, which counts as a write itself, and before the pages exist, so
        // that the count covers exactly what construction might write.
        const int writes = test.store.writeCount();
        Pages pages(test);
        QVERIFY(shows(pages));
        QCOMPARE(test.store.writeCount(), writes);
    }
    // Changed while the pages are open, by another writer whose notice they hear.
    {
        AppTestEnvironment test({integrated, desk});
        test.store.setRawValue(key, before);
        Pages pages(test);
        // Without this the check after the notice would prove nothing, since the control might
        // have shown the expected value from the beginning.
        QVERIFY(!shows(pages));
        test.store.setRawValue(key, stored);
        const int writes = test.store.writeCount();
        // The raw write goes past the settings service, so the notice is given by hand. The pages
        // have to read the setting again on it and change their controls without treating that
        // change as the user's.
        Q_EMIT test.settings.changed();
        QVERIFY(shows(pages));
        QCOMPARE(test.store.writeCount(), writes);
        // Together with the write count this shows that the value was neither replaced by the
        // fallback on display nor written again in its place.
        QCOMPARE(test.store.rawValue(key), stored);
    }
}

void TestCameraAppearanceSettings::systemDefaultRemovesStoredCamera_data()
{
    QTest::addColumn<QString>("storedID");
    QTest::newRow("connected camera") << desk.id;
    // Shown as System Default already: choosing it again must still clear the stored choice.
    QTest::newRow("camera not connected") << QStringLiteral("usb-gone");
}

// The choice has to remove the key altogether, so that the store cannot be mistaken for one
// holding a camera. In the "usb-gone" row the picker stands on entry 0 already and its index does
// not change, so a page listening just for index changes would leave the old id behind.
void TestCameraAppearanceSettings::systemDefaultRemovesStoredCamera()
{
    QFETCH(QString, storedID);

    AppTestEnvironment test({integrated, desk});
    test.settings.setSelectedCameraID(storedID);
    CameraSettingsView page(test.environment);
    auto *picker = page.findChild<QComboBox *>(QStringLiteral("defaultCameraPicker"));
    QVERIFY(picker);
    QCOMPARE(picker->itemText(0), QStringLiteral("System Default"));

    QVERIFY(choose(*picker, QStringLiteral("System Default")));
    QVERIFY(!test.store.contains(SettingsService::Keys::selectedCameraID));
    QCOMPARE(test.settings.selectedCameraID(), std::nullopt);
    QCOMPARE(picker->currentText(), QStringLiteral("System Default"));
}

// The picker sets which camera is preferred and must not act on a session in progress. With the
// integrated camera running, choosing the desk camera changes the stored id while the manager
// stays on the integrated one, still in the running state.
void TestCameraAppearanceSettings::choosingCameraLeavesRunningCameraAlone()
{
    AppTestEnvironment test({integrated, desk});
    test.settings.setSelectedCameraID(integrated.id);
    CameraSettingsView page(test.environment);
    QVERIFY(test.holdIn(CameraSessionState::Kind::running));
    QCOMPARE(test.manager().activeDeviceID(), std::optional(integrated.id));

    auto *picker = page.findChild<QComboBox *>(QStringLiteral("defaultCameraPicker"));
    QVERIFY(picker);
    QVERIFY(choose(*picker, desk.name));
    // Comes before the checks so that a switch of camera set off by the choice would have had its
    // turn; checked straight away, the manager could look untouched simply because the work was
    // still waiting.
    test.settle();

    QCOMPARE(test.settings.selectedCameraID(), std::optional(desk.id));
    QCOMPARE(test.manager().activeDeviceID(), std::optional(integrated.id));
    QCOMPARE(test.manager().state().kind(), CameraSessionState::Kind::running);
}

void TestCameraAppearanceSettings::refreshListsNewlyAttachedCamera()
{
    AppTestEnvironment test({integrated});
    // Chosen earlier, while it was plugged in: it reappears as the choice once it is listed again.
    test.settings.setSelectedCameraID(desk.id);
    CameraSettingsView page(test.environment);
    auto *picker = page.findChild<QComboBox *>(QStringLiteral("defaultCameraPicker"));
    auto *refresh = page.findChild<QPushButton *>(QStringLiteral("refreshCameraListButton"));
    QVERIFY(picker && refresh);
    // The stored desk camera is not attached, so it gets no entry of its own and the picker shows
    // the system default.
    QCOMPARE(entries(*picker), (QStringList{QStringLiteral("System Default"), integrated.name}));
    QCOMPARE(picker->currentText(), QStringLiteral("System Default"));

    test.cameraPlatform.setDevices({integrated, desk});
    QCoreApplication::processEvents();
    // Attaching the device in the platform does not reach the picker by itself: there are still
    // two entries after the events have run. This makes the growth to three further down the work
    // of the button.
    QCOMPARE(picker->count(), 2);

    const int writes = test.store.writeCount();
    QTest::mouseClick(refresh, Qt::LeftButton);
    // The list is allowed to arrive later than the click, so the comparison is retried while
    // events run, until it holds or times out.
    QTRY_COMPARE(entries(*picker), (QStringList{QStringLiteral("System Default"), integrated.name, desk.name}));
    QCOMPARE(picker->itemData(0).toString(), QString());
    // Each camera's entry carries its id as item data, which is what ends up in the settings; the
    // name is for display alone.
    QCOMPARE(picker->itemData(1).toString(), integrated.id);
    QCOMPARE(picker->itemData(2).toString(), desk.id);
    QCOMPARE(picker->currentText(), desk.name);
    // Rebuilding the list is no choice of the user's: nothing is written.
    QCOMPARE(test.store.writeCount(), writes);
    QCOMPARE(test.settings.selectedCameraID(), std::optional(desk.id));
}

// Follows one overlong name through the places where it appears: shortened in the closed picker,
// in full in the tooltip, the list and the accessible value. The page sits in a window of fixed
// size because the checks compare text widths with laid-out widgets, which have no meaningful
// width before that.
void TestCameraAppearanceSettings::longCameraNameIsShortenedAndNamedInFull()
{
    AppTestEnvironment test({integrated, longNamed});
    test.settings.setSelectedCameraID(longNamed.id);
    auto *page = new CameraSettingsView(test.environment);
    SettingsPageWindow window(page, QStringLiteral("Camera"), AppAppearance::light, QSize(560, 520));
    auto *picker = page->findChild<ElidingComboBox *>(QStringLiteral("defaultCameraPicker"));
    QVERIFY(picker);
    QCOMPARE(picker->currentText(), longNamed.name);

    // Shortened in the middle, within the menu, which keeps to the page.
    const QString shown = picker->displayedText();
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // Two leading characters and the last one must survive, here the first two letters of the name
    // and the final "D". Cutting at the end would lose the "D", which is how middle elision is
    // told apart.
    QVERIFY(shown.startsWith(longNamed.name.left(2)) && shown.endsWith(longNamed.name.right(1)));
    QVERIFY(picker->fontMetrics().horizontalAdvance(shown) < picker->width());
    // The right edge of the picker is converted to the page's coordinates, so the margins and the
    // row's label to its left are counted in. Comparing the picker's width alone would miss a
    // picker pushed out of view.
    QVERIFY(picker->mapTo(page, QPoint(picker->width(), 0)).x() <= page->viewport()->width());
    // The page does not grow sideways for it.
    QVERIFY(page->widget()->minimumSizeHint().width() <= page->viewport()->width());

    // In full wherever there is a place for it: the tooltip, the list's entries, assistive technology.
    QCOMPARE(picker->toolTip(), longNamed.name);
    // Entry 2 is the long name: "System Default" comes first, then the cameras in the order the
    // environment lists them.
    QCOMPARE(picker->itemData(2, Qt::ToolTipRole).toString(), longNamed.name);
    QCOMPARE(picker->view()->textElideMode(), Qt::ElideMiddle);
    // The open list is as wide as the longest name, as far as the screen allows.
    picker->showPopup();
    // Measured with the list's own font, since that is what draws the entries; the picker's font
    // may differ from it.
    const int fullWidth = picker->view()->fontMetrics().horizontalAdvance(longNamed.name);
    const int screenWidth = picker->screen()->availableGeometry().width();
    // Allows 40 pixels less than the screen. For a name 700 pixels wide, a screen of 1920 asks for
    // at least 700, while one of 640 asks for 600, and the entry is then elided.
    QVERIFY2(picker->view()->width() >= std::min(fullWidth, screenWidth - 40),
             qPrintable(QStringLiteral("%1 for %2").arg(picker->view()->width()).arg(fullWidth)));
    picker->hidePopup();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(picker);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Value), longNamed.name);
    // Qt names a menu on Linux by its value; the row's label is tied to it as the one labelling it.
    QStringList labels;
    // Each relation is a pair of the other object and the kind of relation. Asking for Label gives
    // the objects that label the picker, so exactly one text means that one label is tied to it.
    for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
        labels.append(label->text(QAccessible::Name));
    QCOMPARE(labels, QStringList{QStringLiteral("Default camera")});

    // A short name is shown as it is, and the tooltip follows the choice, whoever makes it.
    QVERIFY(choose(*picker, integrated.name));
    QCOMPARE(picker->displayedText(), integrated.name);
    QCOMPARE(picker->toolTip(), integrated.name);
    // Changed through the settings service this time, without a notice emitted by hand, so the
    // tooltip has to follow the service's own signal and not just the user's choice.
    test.settings.setSelectedCameraID(longNamed.id);
    QCOMPARE(picker->toolTip(), longNamed.name);
}

// Uses a store with nothing seeded, so the text first shows the registered radius of 12. The keys
// then cover both ends and one step: End gives 28, Left takes it to 27, Home goes to 0, and the
// setting is compared after each press.
void TestCameraAppearanceSettings::cornerRadiusSliderWritesAsItMoves()
{
    AppTestEnvironment test;
    AppearanceSettingsView page(test.settings);
    auto *slider = page.findChild<QSlider *>(QStringLiteral("cornerRadiusSlider"));
    auto *value = page.findChild<QLabel *>(QStringLiteral("cornerRadiusValue"));
    QVERIFY(slider && value);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 28);
    QCOMPARE(value->text(), QStringLiteral("12 px"));

    QTest::keyClick(slider, Qt::Key_End);
    QCOMPARE(test.settings.previewCornerRadius(), 28.0);
    QCOMPARE(value->text(), QStringLiteral("28 px"));

    QTest::keyClick(slider, Qt::Key_Left);
    QCOMPARE(test.settings.previewCornerRadius(), 27.0);
    QCOMPARE(value->text(), QStringLiteral("27 px"));

    QTest::keyClick(slider, Qt::Key_Home);
    QCOMPARE(test.settings.previewCornerRadius(), 0.0);
    QCOMPARE(value->text(), QStringLiteral("0 px"));

    // Dragged with the pointer, every position on the way is written, not just where it stops.
    slider->setValue(20);
    QCOMPARE(test.settings.previewCornerRadius(), 20.0);
    QCOMPARE(value->text(), QStringLiteral("20 px"));
}

// Pairs a raw stored number with the slider position and the text. The two expectations must agree
// in each row, as the slider holds whole numbers and the text is made from the same setting.
void TestCameraAppearanceSettings::cornerRadiusShowsStoredValue_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");

    // The fraction is dropped and not rounded: 12.9 gives 12, where rounding would give 13. The
    // next row does the same just above the lower end, 0.99 giving 0.
    QTest::newRow("fraction cut off") << 12.9 << 12 << "12 px";
    QTest::newRow("just under one") << 0.99 << 0 << "0 px";
    QTest::newRow("lowest") << 0.0 << 0 << "0 px";
    QTest::newRow("highest") << 28.0 << 28 << "28 px";
    // Values the application never writes, left by another writer: shown as the settings would
    // store them, so that the slider and its text agree.
    QTest::newRow("below range") << -0.5 << 0 << "0 px";
    QTest::newRow("above range") << 40.0 << 28 << "28 px";
    // Far outside what an int can hold, where converting a double is undefined in C++. The value
    // has to be limited to 28 before it is made a whole number, not after.
    QTest::newRow("huge") << 1e300 << 28 << "28 px";
    // The store reads these as unusable, so the registered radius stands in.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 12 << "12 px";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 12 << "12 px";
}

void TestCameraAppearanceSettings::cornerRadiusShowsStoredValue()
{
    QFETCH(double, stored);
    QFETCH(int, position);
    QFETCH(QString, text);

    AppTestEnvironment test;
    // Written past the settings service, so that the odd value really lies in the store when the
    // page reads it.
    test.store.setRawValue(SettingsService::Keys::previewCornerRadius, stored);
    const int writes = test.store.writeCount();
    AppearanceSettingsView page(test.settings);
    auto *slider = page.findChild<QSlider *>(QStringLiteral("cornerRadiusSlider"));
    auto *value = page.findChild<QLabel *>(QStringLiteral("cornerRadiusValue"));
    QVERIFY(slider && value);
    QCOMPARE(slider->value(), position);
    QCOMPARE(value->text(), text);
    // Showing an odd value does not repair it behind the user's back.
    QCOMPARE(test.store.writeCount(), writes);
}

// Calls the text function without a store in between, which is why two results differ from the
// table above: not-a-number gives "0 px" and infinity "28 px" here, where the store puts the
// registered 12 in their place.
void TestCameraAppearanceSettings::cornerRadiusTextOfAnyValue_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<QString>("text");

    QTest::newRow("fraction cut off") << 12.9 << "12 px";
    // Must come out as plain zero; formatting the number before limiting it could leave a minus
    // sign in front.
    QTest::newRow("negative fraction") << -0.5 << "0 px";
    QTest::newRow("above range") << 28.7 << "28 px";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0 px";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "28 px";
    QTest::newRow("minus infinite") << -std::numeric_limits<double>::infinity() << "0 px";
}

void TestCameraAppearanceSettings::cornerRadiusTextOfAnyValue()
{
    // A store other than the application's own may hand anything over; the text stays what the
    // settings would make of the value, never a sign, a fraction or an overflow.
    QFETCH(double, radius);
    QFETCH(QString, text);
    QCOMPARE(AppearanceSettingsView::cornerRadiusText(radius), text);
}

// Two pages, two appearances and two sizes give eight rows, and the long camera name adds one for
// each appearance, ten in all. Row names are put together from the page, the appearance's raw
// value and, for the smaller size, "-560x520", so that each is distinct.
void TestCameraAppearanceSettings::rendersPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<AppAppearance>("appearance");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("cameraID");

    for (const QString &page : {QStringLiteral("camera"), QStringLiteral("appearance")}) {
        for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
            const QString name = page + QLatin1Char('-') + rawValue(appearance);
            QTest::newRow(qPrintable(name)) << page << appearance << QSize(620, 600) << integrated.id;
            QTest::newRow(qPrintable(name + QStringLiteral("-560x520")))
                << page << appearance << QSize(560, 520) << integrated.id;
        }
    }
    // The long name is rendered at the smaller size alone, where there is the least room for it.
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        QTest::newRow(qPrintable(QStringLiteral("camera-%1-long-name").arg(rawValue(appearance))))
            << QStringLiteral("camera") << appearance << QSize(560, 520) << longNamed.id;
    }
}

// Renders a page in a window and saves a picture of it. The case passes once saving returns
// something that is not empty; how the page looks is not compared with anything, so a change in
// layout does not fail here.
void TestCameraAppearanceSettings::rendersPages()
{
    QFETCH(QString, page);
    QFETCH(AppAppearance, appearance);
    QFETCH(QSize, size);
    QFETCH(QString, cameraID);

    AppTestEnvironment test(
        {integrated,
         CameraDevice{QStringLiteral("usb-cam-link"), QStringLiteral("Cam Link 4K Video Capture Device"), false, false},
         longNamed});
    test.settings.setSelectedCameraID(cameraID);
    QWidget *content = nullptr;
    if (page == QStringLiteral("camera"))
        content = new CameraSettingsView(test.environment);
    else
        content = new AppearanceSettingsView(test.settings);
    // The title is the row's page name with its first letter raised, "camera" becoming "Camera".
    // The name must not be empty, since at(0) needs a character to read.
    SettingsPageWindow window(content, page.at(0).toUpper() + page.mid(1), appearance, size);
    QVERIFY(!window.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR)).isEmpty());
}

// The pages are widgets, so the main function has to create a full QApplication; the guiless
// variant would not do.
QTEST_MAIN(TestCameraAppearanceSettings)
#include "tst_CameraAppearanceSettings.moc"
