// SPDX-License-Identifier: MIT
#include "Camera/CameraPreviewSurface.h"
#include "Preview/CapsuleBadge.h"
#include "Preview/ControlComboBox.h"
#include "Preview/FramingGuidesOverlay.h"
#include "Preview/LivePreviewContent.h"
#include "Preview/PreviewControlsView.h"
#include "Preview/PreviewPictureArea.h"
#include "Preview/PreviewView.h"
#include "Preview/SymbolButton.h"
#include "Settings/CameraSettingsView.h"

#include "AppTestEnvironment.h"
#include "ScriptedCameraControlsModel.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

using Kind = CameraSessionState::Kind;
using OptionalID = std::optional<QString>;

namespace {

// The ids differ from the names, so a check can tell which of the two an entry or a setting holds.
// B alone of these three sets the last flag, and B is the camera that becomes active when the
// manager runs with nothing chosen.
const CameraDevice usbA{QStringLiteral("A"), QStringLiteral("USB Camera A"), false, false};
const CameraDevice builtInB{QStringLiteral("B"), QStringLiteral("Integrated Camera B"), false, true};
const CameraDevice usbC{QStringLiteral("C"), QStringLiteral("USB Camera C"), false, false};
/// 72 characters of Cyrillic and Chinese, as a camera's own name can be.
const CameraDevice longNamed{
    QStringLiteral("L"),
    QStringLiteral("Встроенная веб-камера высокого разрешения 高清晰度网络摄像头 модель ВК-2024 前置 тест"), false,
    false};

/// The bar as the preview view places it, in a window of the panel's size.
struct Fixture {
    // The comma expression stores cameraControls in the environment before the view's constructor
    // receives that environment, so the view has the model, or null for none, from the start; the
    // constructor's body would be too late. The fixture does not own the model, which has to
    // outlive it.
    explicit Fixture(const QList<CameraDevice> &devices = {usbA, builtInB}, QSize panelSize = QSize(480, 360),
                     CameraControlsModel *cameraControls = nullptr)
        : environment(devices),
          view((environment.environment.cameraControls = cameraControls, environment.environment),
               [this] { ++closeCount; })
    {
        // The size is set before the first show, so that the positions and widths the tests read
        // come from a layout made for panelSize.
        view.resize(panelSize);
        view.show();
    }

    PreviewControlsView &bar() const { return *view.controls(); }
    // Found by object name on each call, and null when no child of that name and type exists. Most
    // tests use the result unchecked, so renaming the object in the bar means renaming it here.
    ControlComboBox *cameraMenu() const { return bar().findChild<ControlComboBox *>(QStringLiteral("cameraMenu")); }
    ControlComboBox *aspectRatioMenu() const
    {
        return bar().findChild<ControlComboBox *>(QStringLiteral("aspectRatioMenu"));
    }
    SymbolButton *button(const char *name) const { return bar().findChild<SymbolButton *>(QLatin1StringView(name)); }
    // The cast gives null while the picture area shows anything but the live picture, so tests
    // bring the manager to running before they use the result.
    LivePreviewContent *live() const { return qobject_cast<LivePreviewContent *>(view.pictureArea()->shownContent()); }

    // Joins each entry's text and id, as in "USB Camera A=A", so that one comparison covers the
    // order, the names and the ids together.
    QStringList cameraEntries() const
    {
        QStringList entries;
        for (int index = 0; index < cameraMenu()->count(); ++index)
            entries.append(cameraMenu()->itemText(index) + QLatin1Char('=') + cameraMenu()->itemData(index).toString());
        return entries;
    }

    /// Chooses an entry as a user does, with the keyboard on the closed menu.
    static void choose(QComboBox *menu, int index)
    {
        menu->setFocus();
        // The sign gives the direction: from entry 1 to entry 0 is -1, one Up; from 0 to 2 is two
        // Downs, which pass entry 1 on the way. Choosing the current entry sends no key at all.
        const int steps = index - menu->currentIndex();
        for (int step = 0; step < std::abs(steps); ++step)
            QTest::keyClick(menu, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        // Makes sure the keys reached the entry, so that a later check on a setting is about the
        // choice and not about the typing. A failure marks the test failed but returns from this
        // helper only.
        QCOMPARE(menu->currentIndex(), index);
    }

    // The order of these three members matters. The environment is built before the view that uses
    // it and destroyed after it, and closeCount is already zero when the view receives the
    // callback that increments it.
    AppTestEnvironment environment;
    // Counts the view's requests to close. The callback does nothing else, so the view stays on
    // screen and a test can ask it to close a second time.
    int closeCount = 0;
    PreviewView view;
};

} // namespace

// Exercises the row of controls in a real preview view, in both directions: input on a control has
// to reach the settings, the camera manager or the picture, and a change made in the settings or
// among the cameras has to show in the control. Each test builds a Fixture of its own, so no
// setting, camera or window carries over between tests or rows. A slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestPreviewControlsView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cameraMenuStandsForTheSelection_data();
    void cameraMenuStandsForTheSelection();
    void cameraMenuFollowsCamerasComingAndGoing();
    void choosingACameraSwitchesToIt();
    void choosingACameraWithoutAnIDDoesNothing();
    void aspectRatioMenuListsTheFourRatiosAndWritesTheSetting();
    void togglesReadAndWriteTheirSettings_data();
    void togglesReadAndWriteTheirSettings();
    void framingGuidesShowWithTheirSetting();
    void holdingShowsThePictureAsOthersSeeIt_data();
    void holdingShowsThePictureAsOthersSeeIt();
    void pressActionShowsThePictureAsOthersSeeItForAWhile();
    void settingsButtonRunsTheSettingsAction();
    void closeButtonAndEscapeClose();
    void controlsCarryTheirTooltipsAndNames_data();
    void controlsCarryTheirTooltipsAndNames();
    void screenReadersMeetTheMenusByTheirNames_data();
    void screenReadersMeetTheMenusByTheirNames();
    void rowStaysPutWhenTheCamerasChange();
    void longCameraNameIsShortenedAndGivenInFull();
    void rowFitsThePanel_data();
    void rowFitsThePanel();
};

void TestPreviewControlsView::cameraMenuStandsForTheSelection_data()
{
    QTest::addColumn<QList<CameraDevice>>("devices");
    // Empty for none.
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("run");
    // The id the bar stands for and the text on the closed menu are separate columns because they
    // can part: a chosen camera that is not connected keeps its id as the selection while the menu
    // shows no text.
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("shown");

    // Running makes the built-in camera the active one; the selection is then cleared again, so
    // the active camera is what the menu has left to go by.
    QTest::newRow("no cameras") << QList<CameraDevice>() << QString() << false << QString() << QString();
    // The menu falls back to the first entry, A, even though B is the built-in one. The next row
    // has the same devices and no choice, but there B runs, and the running camera wins over the
    // fallback.
    QTest::newRow("nothing chosen or active: the first")
        << QList<CameraDevice>{usbA, builtInB} << QString() << false << usbA.id << usbA.name;
    QTest::newRow("active camera") << QList<CameraDevice>{usbA, builtInB} << QString() << true << builtInB.id
                                   << builtInB.name;
    // A choice made elsewhere (the settings window) while a camera runs does not change the picture,
    // so the menu goes on naming the camera that is shown, as the badge over the picture does.
    QTest::newRow("running camera beats a choice made elsewhere")
        << QList<CameraDevice>{usbA, builtInB} << usbA.id << true << builtInB.id << builtInB.name;
    // The chosen camera is the second entry, so the fallback to the first one cannot make this row
    // pass.
    QTest::newRow("chosen camera while none runs")
        << QList<CameraDevice>{usbA, builtInB} << builtInB.id << false << builtInB.id << builtInB.name;
    // An id that matches no device is kept as it is, and the menu does not fall back to the first
    // entry, which would name a camera the user did not choose.
    QTest::newRow("chosen camera not connected") << QList<CameraDevice>{usbA, builtInB} << QStringLiteral("gone")
                                                 << false << QStringLiteral("gone") << QString();
}

void TestPreviewControlsView::cameraMenuStandsForTheSelection()
{
    QFETCH(QList<CameraDevice>, devices);
    QFETCH(QString, selected);
    QFETCH(bool, run);
    QFETCH(QString, selection);
    QFETCH(QString, shown);

    Fixture fixture(devices);
    // The camera has to run before the choice is stored. B then becomes active with nothing
    // chosen, and a row that chooses A stores it while B is already running, which is the case of
    // a choice made elsewhere.
    if (run) {
        QVERIFY(fixture.environment.holdIn(Kind::running));
        QCOMPARE(fixture.environment.manager().activeDeviceID(), OptionalID(builtInB.id));
    }
    const OptionalID chosen = selected.isEmpty() ? OptionalID() : OptionalID(selected);
    fixture.environment.settings.setSelectedCameraID(chosen);

    QCOMPARE(fixture.bar().cameraSelection(), selection);
    QCOMPARE(fixture.cameraMenu()->currentText(), shown);
    QCOMPARE(fixture.cameraMenu()->count(), devices.size());
    // The entries follow the order of the device list, with the name as the text and the id as the
    // item data. Without cameras the loop does not run, and the count above is what shows the menu
    // to be empty.
    for (qsizetype index = 0; index < devices.size(); ++index) {
        QCOMPARE(fixture.cameraMenu()->itemText(int(index)), devices[index].name);
        QCOMPARE(fixture.cameraMenu()->itemData(int(index)).toString(), devices[index].id);
    }
    // Reading the menu never writes a choice.
    QCOMPARE(fixture.environment.settings.selectedCameraID(), chosen);
}

void TestPreviewControlsView::cameraMenuFollowsCamerasComingAndGoing()
{
    Fixture fixture({usbA, builtInB});
    fixture.environment.settings.setSelectedCameraID(builtInB.id);
    QCOMPARE(fixture.cameraMenu()->currentText(), builtInB.name);

    fixture.environment.cameraPlatform.addDevice(usbC);
    // The count is polled because the menu need not follow the platform's change within the call.
    // Once it matches, the entries and the current one are compared without further waiting.
    QTRY_COMPARE(fixture.cameraMenu()->count(), 3);
    QCOMPARE(fixture.cameraEntries(),
             QStringList({QStringLiteral("USB Camera A=A"), QStringLiteral("Integrated Camera B=B"),
                          QStringLiteral("USB Camera C=C")}));
    QCOMPARE(fixture.cameraMenu()->currentText(), builtInB.name);

    fixture.environment.cameraPlatform.removeDevice(usbA.id);
    QTRY_COMPARE(fixture.cameraMenu()->count(), 2);
    // B has moved from index 1 to index 0 by now. The text stays the same because the menu holds
    // on to the camera's id and not to its position.
    QCOMPARE(fixture.cameraMenu()->currentText(), builtInB.name);

    // The chosen camera itself unplugged: the menu still stands for it, with no entry shown.
    fixture.environment.cameraPlatform.removeDevice(builtInB.id);
    QTRY_COMPARE(fixture.cameraMenu()->count(), 1);
    QCOMPARE(fixture.bar().cameraSelection(), builtInB.id);
    QCOMPARE(fixture.cameraMenu()->currentIndex(), -1);
}

void TestPreviewControlsView::choosingACameraSwitchesToIt()
{
    Fixture fixture({usbA, builtInB});
    QVERIFY(fixture.environment.holdIn(Kind::running));
    QCOMPARE(fixture.cameraMenu()->currentText(), builtInB.name);

    // B is entry 1, so this is a single Up. The choice is in the settings at once, while the
    // manager stays in switchingDevice until settle() lets the switch finish; the checks below
    // follow that order.
    Fixture::choose(fixture.cameraMenu(), 0);
    QCOMPARE(fixture.environment.settings.selectedCameraID(), OptionalID(usbA.id));
    QCOMPARE(fixture.environment.manager().state().kind(), Kind::switchingDevice);
    fixture.environment.settle();
    QCOMPARE(fixture.environment.manager().state().kind(), Kind::running);
    QCOMPARE(fixture.environment.manager().activeDeviceID(), OptionalID(usbA.id));
    QCOMPARE(fixture.cameraMenu()->currentText(), usbA.name);
}

void TestPreviewControlsView::choosingACameraWithoutAnIDDoesNothing()
{
    // The camera has a name to show but a null id, so there is nothing a choice could store.
    const CameraDevice nameless{QString(), QStringLiteral("Nameless"), false, false};
    Fixture fixture({usbA, nameless});
    fixture.environment.settings.setSelectedCameraID(usbA.id);
    // One Down from A. choose() itself checks that the menu did move to the entry, so the
    // unchanged setting below means that the choice was ignored and not that the key was lost.
    Fixture::choose(fixture.cameraMenu(), 1);
    QCOMPARE(fixture.environment.settings.selectedCameraID(), OptionalID(usbA.id));
    QCOMPARE(fixture.environment.manager().activeDeviceID(), OptionalID());
}

void TestPreviewControlsView::aspectRatioMenuListsTheFourRatiosAndWritesTheSetting()
{
    Fixture fixture;
    ControlComboBox *menu = fixture.aspectRatioMenu();
    QStringList entries;
    for (int index = 0; index < menu->count(); ++index)
        entries.append(menu->itemText(index));
    QCOMPARE(entries, QStringList({QStringLiteral("Camera Native"), QStringLiteral("16:9"), QStringLiteral("4:3"),
                                   QStringLiteral("1:1")}));
    QCOMPARE(menu->currentText(), QStringLiteral("Camera Native"));

    // Two Downs from "Camera Native", passing 16:9; the setting has to end at the entry the menu
    // stops on, 4:3. The next choice is one more Down, to 1:1.
    Fixture::choose(menu, 2);
    QCOMPARE(fixture.environment.settings.aspectRatio(), PreviewAspectRatio::fourThree);
    Fixture::choose(menu, 3);
    QCOMPARE(fixture.environment.settings.aspectRatio(), PreviewAspectRatio::square);

    // A change made elsewhere (the settings window) shows at once.
    fixture.environment.settings.setAspectRatio(PreviewAspectRatio::sixteenNine);
    // The menu goes back from entry 3 to entry 1 without any input and without the event loop
    // running, so it has to follow the setting within the setter's own call.
    QCOMPARE(menu->currentText(), QStringLiteral("16:9"));
}

void TestPreviewControlsView::togglesReadAndWriteTheirSettings_data()
{
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<bool>("byScreenReader");
    // Clicked, and flipped through the Toggle action a screen reader offers.
    for (const bool byScreenReader : {false, true}) {
        const char *how = byScreenReader ? ", by a screen reader" : "";
        QTest::addRow("mirror%s", how) << QStringLiteral("mirrorToggle") << byScreenReader;
        QTest::addRow("always on top%s", how) << QStringLiteral("alwaysOnTopToggle") << byScreenReader;
        QTest::addRow("framing guides%s", how) << QStringLiteral("framingGuidesToggle") << byScreenReader;
    }
}

void TestPreviewControlsView::togglesReadAndWriteTheirSettings()
{
    QFETCH(QString, toggle);
    QFETCH(bool, byScreenReader);
    Fixture fixture;
    SettingsService &settings = fixture.environment.settings;
    using Getter = bool (SettingsService::*)() const;
    using Setter = void (SettingsService::*)(bool);
    // Each toggle's setting, with its default.
    const QHash<QString, std::tuple<Getter, Setter, bool>> settingOf{
        {QStringLiteral("mirrorToggle"), {&SettingsService::mirrorPreview, &SettingsService::setMirrorPreview, true}},
        {QStringLiteral("alwaysOnTopToggle"), {&SettingsService::alwaysOnTop, &SettingsService::setAlwaysOnTop, false}},
        {QStringLiteral("framingGuidesToggle"),
         {&SettingsService::showFramingGuides, &SettingsService::setShowFramingGuides, false}},
    };
    // value() returns null member pointers for a name that is not in the table, and calling
    // through them is undefined. A toggle added to the rows therefore needs an entry in settingOf
    // as well.
    const auto [get, set, defaultValue] = settingOf.value(toggle);
    SymbolButton *button = fixture.button(qPrintable(toggle));
    QVERIFY(button->isCheckable());
    QCOMPARE(button->isChecked(), defaultValue);

    // Each round first changes the setting and expects the button to follow, then flips the button
    // and expects the setting to follow. Starting from false the flip leaves true, and starting
    // from true it leaves false, so both directions are tried from both states.
    for (const bool start : {false, true}) {
        (settings.*set)(start);
        QCOMPARE(button->isChecked(), start);
        if (byScreenReader) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY(accessible && accessible->actionInterface());
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE((settings.*get)(), !start);
        QCOMPARE(button->isChecked(), !start);
    }
    // The other toggles' settings keep their defaults.
    for (auto other = settingOf.cbegin(); other != settingOf.cend(); ++other) {
        // The toggle under test is left out because the last round leaves its setting false, which
        // is not the default in the case of mirrorToggle. The others were not touched and still
        // have to read as in the table.
        if (other.key() != toggle)
            QCOMPARE((settings.*std::get<0>(other.value()))(), std::get<2>(other.value()));
    }
}

void TestPreviewControlsView::framingGuidesShowWithTheirSetting()
{
    Fixture fixture;
    QVERIFY(fixture.environment.holdIn(Kind::running));
    QVERIFY(fixture.live());
    // Off by default, and then not even made.
    QVERIFY(!fixture.live()->framingGuides());

    QTest::mouseClick(fixture.button("framingGuidesToggle"), Qt::LeftButton);
    // This pointer serves the rest of the test. Turning the guides off only hides the overlay, so
    // the same object has to be there when they are turned on again at the end.
    FramingGuidesOverlay *guides = fixture.live()->framingGuides();
    QVERIFY(guides);
    QVERIFY(guides->isVisible());
    // Over the part of the picture that shows, however the surface overflows the frame.
    QCOMPARE(guides->geometry(), fixture.live()->surface()->geometry() & fixture.live()->rect());

    // The picture flips with the mirroring, the guides (and their labels) do not.
    const QImage mirroredGuides = guides->image();
    // Mirroring is on by default, so the click below turns it off. The guides' image was taken
    // before the click and has to be identical after it.
    QVERIFY(fixture.live()->surface()->isMirrored());
    QTest::mouseClick(fixture.button("mirrorToggle"), Qt::LeftButton);
    QVERIFY(!fixture.live()->surface()->isMirrored());
    QCOMPARE(guides->image(), mirroredGuides);
    // They scale with the panel.
    const QRect before = guides->geometry();
    // From 480x360 to 600x450, the same 4:3 shape, so the picture has to grow in width. The wait
    // gives the layout time to reach the overlay.
    fixture.view.resize(fixture.view.size() + QSize(120, 90));
    QTRY_VERIFY(guides->geometry().width() > before.width());
    // The picture rectangle the guides are drawn for is in the overlay's own coordinates. It has
    // to equal the overlay's whole rect, or the lines would be drawn for the old size.
    QCOMPARE(guides->guides().picture, QRectF(guides->rect()));

    fixture.environment.settings.setAspectRatio(PreviewAspectRatio::square);
    // Compared without waiting: the overlay has to be in its new place as soon as the setter
    // returns. The intersection matters here because the surface can reach beyond the frame, while
    // the guides must stay within what shows.
    QCOMPARE(guides->geometry(), fixture.live()->surface()->geometry() & fixture.live()->rect());

    // The switch on the settings page and the toggle follow each other through the setting.
    CameraSettingsView page(fixture.environment.environment);
    auto *pageSwitch = page.findChild<QCheckBox *>(QStringLiteral("framingGuidesSwitch"));
    QVERIFY(pageSwitch);
    // The page is built while the guides are on, so its switch has to read the setting when it is
    // made. Below, the switch turns the toggle off, and then the toggle turns the switch on again,
    // neither knowing of the other.
    QVERIFY(pageSwitch->isChecked());
    pageSwitch->setChecked(false);
    QVERIFY(!fixture.button("framingGuidesToggle")->isChecked());
    QVERIFY(!guides->isVisible());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(fixture.button("framingGuidesToggle"));
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(pageSwitch->isChecked());
    QVERIFY(guides->isVisible());
}

void TestPreviewControlsView::holdingShowsThePictureAsOthersSeeIt_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<bool>("mirrored");
    for (const bool byKeyboard : {false, true}) {
        const char *how = byKeyboard ? "Space" : "pointer";
        QTest::addRow("%s, mirrored", how) << byKeyboard << true;
        QTest::addRow("%s, not mirrored", how) << byKeyboard << false;
    }
}

void TestPreviewControlsView::holdingShowsThePictureAsOthersSeeIt()
{
    QFETCH(bool, byKeyboard);
    QFETCH(bool, mirrored);
    Fixture fixture;
    SettingsService &settings = fixture.environment.settings;
    settings.setMirrorPreview(mirrored);
    QVERIFY(fixture.environment.holdIn(Kind::running));
    LivePreviewContent *live = fixture.live();
    QVERIFY(live);
    SymbolButton *button = fixture.button("asOthersSeeButton");
    // The button acts for as long as it is held and keeps no state of its own, unlike the toggles
    // beside it.
    QVERIFY(!button->isCheckable());
    QCOMPARE(live->surface()->isMirrored(), mirrored);

    // The second round shows that a release leaves everything ready for another hold, including
    // the badge, which was hidden by the first release.
    for (int round = 0; round < 2; ++round) {
        if (byKeyboard) {
            button->setFocus();
            QTest::keyPress(button, Qt::Key_Space);
            // Auto-repeat while the key stays down changes nothing.
            QTest::keyPress(button, Qt::Key_Space, Qt::NoModifier, -1);
            // QTest::keyPress cannot mark a press as an auto-repeat, so the event is built by hand
            // with true as its last argument. Were a repeat taken for a new press or for a
            // release, the checks below would find the hold ended or upset.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
            QApplication::sendEvent(button, &repeat);
        } else {
            QTest::mousePress(button, Qt::LeftButton);
        }
        QVERIFY(live->isShowingAsOthersSee());
        // Unmirrored whatever the setting is. With mirroring off the picture looks the same as
        // before the hold, and the longer badge text is what tells the user why.
        QCOMPARE(live->surface()->isMirrored(), false);
        QVERIFY(live->asOthersSeeBadge() && live->asOthersSeeBadge()->isVisible());
        QCOMPARE(live->asOthersSeeBadge()->text(), mirrored ? QStringLiteral("As others see you")
                                                            : QStringLiteral("As others see you (mirroring is off)"));
        QVERIFY(live->geometry().contains(live->asOthersSeeBadge()->geometry()));
        // Holding overrides the surface alone. If it went through the setting, the mirror toggle
        // would flip along with it, and a hold cut short could leave the user's choice changed.
        QCOMPARE(settings.mirrorPreview(), mirrored);
        QCOMPARE(fixture.button("mirrorToggle")->isChecked(), mirrored);

        if (byKeyboard)
            QTest::keyRelease(button, Qt::Key_Space);
        else
            QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(!live->isShowingAsOthersSee());
        QCOMPARE(live->surface()->isMirrored(), mirrored);
        QVERIFY(!live->asOthersSeeBadge()->isVisible());
        QCOMPARE(settings.mirrorPreview(), mirrored);
        // Let go by the input, not by a timer: nothing comes back later.
        QTest::qWait(50);
        QVERIFY(!live->isShowingAsOthersSee());
    }

    // Hidden while held (the panel closed with the shortcut), it never hears the release.
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(live->isShowingAsOthersSee());
    // The pointer is still down here, in the keyboard rows as well, and no release follows. Hiding
    // the view has to end the hold by itself and at once, or the panel would come back unmirrored.
    fixture.view.hide();
    QVERIFY(!live->isShowingAsOthersSee());
    QCOMPARE(live->surface()->isMirrored(), mirrored);
}

void TestPreviewControlsView::pressActionShowsThePictureAsOthersSeeItForAWhile()
{
    Fixture fixture;
    QVERIFY(fixture.environment.holdIn(Kind::running));
    LivePreviewContent *live = fixture.live();
    SymbolButton *button = fixture.button("asOthersSeeButton");
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible && accessible->actionInterface());
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Show as others see you (hold)"));
    QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // The action presses and lets go at once; the picture stays unmirrored after the release,
    // then turns back by itself.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(live->isShowingAsOthersSee());
    // The release is polled because it need not come within doAction(). Checking the picture only
    // after the button is up shows that this release, unlike that of a real hold, does not end the
    // showing.
    QTRY_VERIFY(!button->isDown());
    QVERIFY(live->isShowingAsOthersSee());
    QCOMPARE(live->surface()->isMirrored(), false);
    // Four times the nominal duration leaves room for a slow machine. The test shows that the
    // picture turns back by itself, not exactly when.
    QTRY_VERIFY_WITH_TIMEOUT(!live->isShowingAsOthersSee(), 4 * PreviewControlsView::pressActionShowMs);
    QCOMPARE(live->surface()->isMirrored(), true);
    QCOMPARE(fixture.environment.settings.mirrorPreview(), true);
}

void TestPreviewControlsView::settingsButtonRunsTheSettingsAction()
{
    Fixture fixture;
    QTest::mouseClick(fixture.button("settingsButton"), Qt::LeftButton);
    // Comparing the whole list of recorded calls also shows that the action ran once and that no
    // other action ran with it.
    QCOMPARE(fixture.environment.actions.calls, QStringList{QStringLiteral("showSettings")});
    QCOMPARE(fixture.closeCount, 0);
}

void TestPreviewControlsView::closeButtonAndEscapeClose()
{
    Fixture fixture;
    QTest::mouseClick(fixture.button("closeButton"), Qt::LeftButton);
    QCOMPARE(fixture.closeCount, 1);

    // The window has to be active for its children to hold the keyboard focus. Escape then goes to
    // a closed menu inside the bar and not to the view, so the test also shows that the menu does
    // not swallow the key.
    QApplication::setActiveWindow(&fixture.view);
    QVERIFY(QTest::qWaitForWindowActive(&fixture.view));
    fixture.aspectRatioMenu()->setFocus();
    QTest::keyClick(fixture.aspectRatioMenu(), Qt::Key_Escape);
    QCOMPARE(fixture.closeCount, 2);
}

void TestPreviewControlsView::controlsCarryTheirTooltipsAndNames_data()
{
    QTest::addColumn<QString>("control");
    // The tooltip and the accessible name are separate columns because they differ for five of the
    // eight controls: "Choose camera" says what the menu does, "Camera" is what a screen reader
    // announces.
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("accessibleName");

    QTest::newRow("camera") << QStringLiteral("cameraMenu") << QStringLiteral("Choose camera")
                            << QStringLiteral("Camera");
    QTest::newRow("aspect ratio") << QStringLiteral("aspectRatioMenu") << QStringLiteral("Preview aspect ratio")
                                  << QStringLiteral("Aspect ratio");
    QTest::newRow("mirror") << QStringLiteral("mirrorToggle") << QStringLiteral("Mirror preview")
                            << QStringLiteral("Mirror preview");
    QTest::newRow("as others see you") << QStringLiteral("asOthersSeeButton")
                                       << QStringLiteral(
                                              "Hold to see the picture unmirrored, as others in a call see it")
                                       << QStringLiteral("Show as others see you (hold)");
    QTest::newRow("framing guides") << QStringLiteral("framingGuidesToggle") << QStringLiteral("Show framing guides")
                                    << QStringLiteral("Framing guides");
    QTest::newRow("always on top") << QStringLiteral("alwaysOnTopToggle")
                                   << QStringLiteral("Keep preview above other windows")
                                   << QStringLiteral("Always on top");
    QTest::newRow("settings") << QStringLiteral("settingsButton") << QStringLiteral("Open Settings")
                              << QStringLiteral("Open Settings");
    QTest::newRow("close") << QStringLiteral("closeButton") << QStringLiteral("Close preview")
                           << QStringLiteral("Close preview");
}

void TestPreviewControlsView::controlsCarryTheirTooltipsAndNames()
{
    QFETCH(QString, control);
    QFETCH(QString, toolTip);
    QFETCH(QString, accessibleName);

    Fixture fixture;
    QWidget *widget = fixture.bar().findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(widget->toolTip(), toolTip);
    QCOMPARE(widget->accessibleName(), accessibleName);
}

void TestPreviewControlsView::screenReadersMeetTheMenusByTheirNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // What the menu shows in a fresh fixture: the first camera, as none is chosen or running, and
    // the default aspect ratio.
    QTest::addColumn<QString>("value");

    QTest::newRow("camera") << QStringLiteral("cameraMenu") << QStringLiteral("Camera") << usbA.name;
    QTest::newRow("aspect ratio") << QStringLiteral("aspectRatioMenu") << QStringLiteral("Aspect ratio")
                                  << QStringLiteral("Camera Native");
}

void TestPreviewControlsView::screenReadersMeetTheMenusByTheirNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, value);

    Fixture fixture;
    auto *menu = fixture.bar().findChild<ControlComboBox *>(control);
    QVERIFY(menu);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ComboBox);
    // Named by what it chooses, never by the entry it shows; the entry is its value.
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Value), value);

    // The value follows the entry, whoever changes it.
    Fixture::choose(menu, 1);
    // The interface was obtained before the choice, so it has to read the entry afresh on each
    // query and not keep the value from the first one. The name stays as it was.
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Value), menu->itemText(1));

    // Its entries are reachable as the list the menu opens, and the menu opens by its action.
    QCOMPARE(accessible->childCount(), 1);
    QCOMPARE(accessible->child(0)->object(), menu->view());
    QVERIFY(accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // The popup is waited for and then closed again, so that it does not stay open over the rest
    // of the test.
    QTRY_VERIFY(menu->view()->isVisible());
    menu->hidePopup();

    // Every control of the bar has a name of its own.
    const QList<QWidget *> controls = fixture.bar().findChildren<QWidget *>();
    for (QWidget *widget : controls) {
        // findChildren() goes down the whole tree, so it also returns the inner widgets of the
        // menus, which need no name of their own. Direct children of the bar are its controls.
        if (widget->parentWidget() != &fixture.bar())
            continue;
        QAccessibleInterface *each = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(each && !each->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
    }
}

void TestPreviewControlsView::rowStaysPutWhenTheCamerasChange()
{
    Fixture fixture({usbA});
    // The places of the bar's direct children, in the bar's coordinates. The inner widgets of the
    // menus are left out, as they may change with the entries; hidden controls are included, so
    // the two lists have the same length and order.
    const auto geometries = [&fixture] {
        QList<QRect> result;
        const QList<QWidget *> controls = fixture.bar().findChildren<QWidget *>();
        for (QWidget *widget : controls) {
            if (widget->parentWidget() == &fixture.bar())
                result.append(widget->geometry());
        }
        return result;
    };
    const QList<QRect> before = geometries();

    // A camera with a long name comes, is chosen, and goes again: nothing in the row moves.
    fixture.environment.cameraPlatform.addDevice(longNamed);
    QTRY_COMPARE(fixture.cameraMenu()->count(), 2);
    QCOMPARE(geometries(), before);
    Fixture::choose(fixture.cameraMenu(), 1);
    QCOMPARE(fixture.cameraMenu()->currentText(), longNamed.name);
    QCOMPARE(geometries(), before);
    // The camera that was there first is the one removed, so the long name is now the sole entry
    // and the current one, and the row still has to match the places taken with the short name.
    fixture.environment.cameraPlatform.removeDevice(usbA.id);
    QTRY_COMPARE(fixture.cameraMenu()->count(), 1);
    QCOMPARE(geometries(), before);
    // A second bar, made now with the long-named camera as its sole one, has to want the same size
    // as the bar that saw cameras come and go. The size hint thus does not depend on what happened
    // before.
    QCOMPARE(fixture.bar().sizeHint(), PreviewControlsView(fixture.environment.environment, {}).sizeHint());
}

void TestPreviewControlsView::longCameraNameIsShortenedAndGivenInFull()
{
    Fixture fixture({longNamed, usbA});
    ControlComboBox *menu = fixture.cameraMenu();
    QCOMPARE(menu->currentText(), longNamed.name);

    // Shortened with an ellipsis, keeping both ends of the name.
    QVERIFY(menu->isTextShortened());
    const QString shown = menu->shownText();
    // This check has to come before the two below. Without an ellipsis indexOf() returns -1, and
    // left() and mid() would then both give the whole text, so an unshortened name would pass
    // them.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(longNamed.name.startsWith(shown.left(shown.indexOf(QChar(0x2026)))));
    QVERIFY(longNamed.name.endsWith(shown.mid(shown.indexOf(QChar(0x2026)) + 1)));
    QVERIFY(menu->fontMetrics().horizontalAdvance(shown) <= menu->width());

    // The tooltip gives the whole name under the menu's own tip; a name that fits adds nothing.
    QHelpEvent help(QEvent::ToolTip, menu->rect().center(), menu->mapToGlobal(menu->rect().center()));
    // The event is sent straight to the menu, so the test depends neither on the pointer's place
    // nor on the hover delay.
    QApplication::sendEvent(menu, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Choose camera\n") + longNamed.name);
    QToolTip::hideText();
    Fixture::choose(menu, 1);
    QVERIFY(!menu->isTextShortened());

    // Each entry of the popup carries its full name as its tooltip.
    QCOMPARE(menu->itemData(0, Qt::ToolTipRole).toString(), longNamed.name);
    // Names too wide for the popup are cut in the middle there too, so they keep both ends as on
    // the closed menu; with several similar cameras the end is often what tells them apart.
    QCOMPARE(menu->view()->textElideMode(), Qt::ElideMiddle);
}

void TestPreviewControlsView::rowFitsThePanel_data()
{
    QTest::addColumn<QSize>("panelSize");
    // roomy says whether the panel has the width for full-size menus, and pictureControls whether
    // the view gets a model, which is what makes the ninth button show. Together the rows cover
    // the four combinations.
    QTest::addColumn<bool>("roomy");
    QTest::addColumn<bool>("pictureControls");
    QTest::newRow("default panel") << QSize(480, 360) << true << false;
    QTest::newRow("smallest panel") << QSize(320, 240) << false << false;
    QTest::newRow("default panel, picture controls") << QSize(480, 360) << true << true;
    QTest::newRow("smallest panel, picture controls") << QSize(320, 240) << false << true;
}

void TestPreviewControlsView::rowFitsThePanel()
{
    QFETCH(QSize, panelSize);
    QFETCH(bool, roomy);
    QFETCH(bool, pictureControls);

    // Declared before the fixture, and so destroyed after it, because the view works with a plain
    // pointer to it.
    ScriptedCameraControlsModel model;
    Fixture fixture(
        {CameraDevice{QStringLiteral("long"), QStringLiteral("Integrated Camera: Integrated C"), false, true}},
        panelSize, pictureControls ? &model : nullptr);
    // Listed from left to right, since the loop below measures each control against the one before
    // it. A control added to the bar belongs at its place in this list.
    QList<QWidget *> row{fixture.cameraMenu(),
                         fixture.aspectRatioMenu(),
                         fixture.button("mirrorToggle"),
                         fixture.button("asOthersSeeButton"),
                         fixture.button("framingGuidesToggle"),
                         fixture.button("alwaysOnTopToggle"),
                         fixture.button("settingsButton"),
                         fixture.button("closeButton")};
    // The button is found in either case and is merely hidden without a model. When shown, it goes
    // to index 5, between the framing guides and always on top.
    QCOMPARE(!fixture.button("pictureControlsButton")->isHidden(), pictureControls);
    if (pictureControls)
        row.insert(5, fixture.button("pictureControlsButton"));
    const QRect bar = fixture.bar().rect();
    for (qsizetype index = 0; index < row.size(); ++index) {
        // A child's geometry is in the coordinates of its parent, and bar is the parent's own rect
        // starting at 0,0, so the two can be compared directly.
        const QRect geometry = row[index]->geometry();
        QVERIFY2(bar.contains(geometry), qPrintable(row[index]->objectName()));
        QCOMPARE(geometry.center().y(), bar.center().y());
        if (index > 0) {
            // QRect::right() is left + width - 1, hence the final -1. A control at 10 with width
            // 28 has right() 37, and a next one at 46 leaves 46 - 37 - 1 = 8 pixels between them.
            const int gap = geometry.left() - row[index - 1]->geometry().right() - 1;
            QVERIFY(gap >= 4);
            // The picture-controls button takes the room of the default panel's wider gaps.
            if (roomy && !pictureControls)
                QCOMPARE(gap, PreviewControlsView::spacing);
        }
    }
    // Centred.
    QVERIFY(qAbs((row.first()->geometry().left() - bar.left()) - (bar.right() - row.last()->geometry().right())) <= 1);

    if (roomy) {
        QCOMPARE(fixture.aspectRatioMenu()->width(), PreviewControlsView::aspectRatioMenuWidth);
        if (!pictureControls)
            QVERIFY(fixture.cameraMenu()->width() >= PreviewControlsView::cameraMenuWidth);
        QVERIFY(!fixture.cameraMenu()->showsCompactSymbol());
    } else {
        // The camera menu gives up its width, down to its symbol, then the aspect ratio menu some
        // of its own, never below its symbol.
        QVERIFY(fixture.cameraMenu()->width() < PreviewControlsView::cameraMenuWidth);
        // On the smallest panel the camera menu is at its minimum even without the
        // picture-controls button, before the aspect ratio menu has to give up anything. That one
        // may be anywhere between its own minimum and its full width.
        QCOMPARE(fixture.cameraMenu()->width(), fixture.cameraMenu()->minimumSizeHint().width());
        QVERIFY(fixture.cameraMenu()->showsCompactSymbol());
        QVERIFY(fixture.aspectRatioMenu()->width() <= PreviewControlsView::aspectRatioMenuWidth);
        QVERIFY(fixture.aspectRatioMenu()->width() >= fixture.aspectRatioMenu()->minimumSizeHint().width());
    }
    // The buttons keep their size where the row has room; on the smallest panel with every button
    // they grow narrower, never lower, and all alike.
    const QSize buttonSize = fixture.button("closeButton")->size();
    // Of the four rows, the smallest panel with the picture-controls button is the one left out
    // here; for it the checks below allow a width down to narrowButtonWidth but still demand the
    // full height.
    if (roomy || !pictureControls)
        QCOMPARE(buttonSize, QSize(SymbolButton::buttonSize, SymbolButton::buttonSize));
    QCOMPARE(buttonSize.height(), SymbolButton::buttonSize);
    QVERIFY(buttonSize.width() >= PreviewControlsView::narrowButtonWidth);
    // Hidden buttons are skipped because the layout does not place them, so without a model the
    // size of the picture-controls button says nothing about the row.
    for (SymbolButton *button : fixture.bar().findChildren<SymbolButton *>()) {
        if (!button->isHidden())
            QCOMPARE(button->size(), buttonSize);
    }
    // The view never asks the panel for more than its smallest width.
    QVERIFY(fixture.view.minimumSizeHint().width() <= 320);
}

// Supplies main() with the QApplication that widgets need. The .moc file comes last because the
// Q_OBJECT class is defined in this source file, and the generated code needs its full definition.
QTEST_MAIN(TestPreviewControlsView)
#include "tst_PreviewControlsView.moc"
