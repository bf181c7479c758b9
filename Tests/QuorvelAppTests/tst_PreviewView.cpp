// SPDX-License-Identifier: MIT
#include "Camera/CameraPreviewSurface.h"
#include "Preview/CapsuleBadge.h"
#include "Preview/LivePreviewContent.h"
#include "Preview/PermissionView.h"
#include "Preview/PreviewControlsView.h"
#include "Preview/PreviewPictureArea.h"
#include "Preview/PreviewView.h"
#include "Preview/ProgressContentView.h"
#include "Preview/ProgressSpinner.h"
#include "Preview/RoundedClipEffect.h"
#include "Preview/StatusContentView.h"
#include "Utilities/AppearanceColorScheme.h"

#include "AppTestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <memory>

using Kind = CameraSessionState::Kind;

// Lets Kind be the type of a test table column. The macro specialises a Qt template, so it stands
// outside the unnamed namespace and ahead of the first use in addColumn and QFETCH.
Q_DECLARE_METATYPE(CameraSessionState::Kind)

namespace {

// The tests count on the order of these two: where no camera is chosen, usbA, listed first, is the
// one expected to become active.
const CameraDevice usbA{QStringLiteral("A"), QStringLiteral("USB Camera A"), false, false};
const CameraDevice usbB{QStringLiteral("B"), QStringLiteral("USB Camera B"), false, false};

/// The view and what it needs, shown offscreen at the panel's default size.
struct Fixture {
    explicit Fixture(const QList<CameraDevice> &devices = {usbA, usbB})
        : environment(devices),
          view(environment.environment, [this] { ++closeCount; })
    {
        // The geometry tests depend on this fixed size, for example a control bar whose right edge
        // is at 480 - 1 - 12 = 467.
        view.resize(480, 360);
        view.show();
    }

    /// The object name of the content the picture area shows, after checking that it alone shows.
    QString shownContent() const
    {
        // isVisibleTo asks whether the widget would show if the view did, so the answer depends on
        // what is hidden within the view and not on the view's own window.
        QWidget *content = view.pictureArea()->shownContent();
        if (!content || !content->isVisibleTo(&view))
            return QString();
        // A new kind of content has to be added here too, or a second visible one with its name
        // would go unnoticed.
        const QStringList names{QStringLiteral("progressContent"), QStringLiteral("permissionContent"),
                                QStringLiteral("noCameraContent"), QStringLiteral("errorContent"),
                                QStringLiteral("liveContent")};
        for (const QString &name : names) {
            // All widgets with the name are examined, not just the first, so a leftover copy of
            // the same content is caught as well.
            for (QWidget *each : view.findChildren<QWidget *>(name)) {
                // The text returned matches no object name, so every comparison with an expected
                // content fails and prints the reason.
                if (each != content && each->isVisibleTo(&view))
                    return QStringLiteral("more than one content");
            }
        }
        return content->objectName();
    }

    // Null both when the content is not a StatusContentView, as with progress or the live picture,
    // and when it has no button, as with restricted access.
    StatusButton *statusButton() const
    {
        auto *status = qobject_cast<StatusContentView *>(view.pictureArea()->shownContent());
        return status ? status->button() : nullptr;
    }

    // Looks the surface up afresh on each call and gives null where none exists, so callers check
    // it before use.
    CameraPreviewSurface *surface() const
    {
        return view.findChild<CameraPreviewSurface *>(QStringLiteral("liveSurface"));
    }

    /// The view as it lands on a transparent panel: nothing of the panel's background.
    QImage renderTransparent()
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out DrawWindowBackground, which render() would
        // otherwise add and which would fill the transparent pixels the tests look for.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // The order of the members matters. The view is built from the environment and its callback
    // counts in closeCount, so it comes last: both exist before it and outlive it.
    AppTestEnvironment environment;
    int closeCount = 0;
    PreviewView view;
};

} // namespace

// Each test builds a fixture of its own, so settings, cameras and recorded requests do not carry
// over from one to the next.
class TestPreviewView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheContentOfEachState_data();
    void showsTheContentOfEachState();
    void progressContentSaysStartingInEveryStateThatShowsIt_data();
    void progressContentSaysStartingInEveryStateThatShowsIt();
    void stateButtonsCallTheirOwnAction_data();
    void stateButtonsCallTheirOwnAction();
    void deniedButtonFallsBackToThePrivacyPage_data();
    void deniedButtonFallsBackToThePrivacyPage();
    void failedContentShowsTheStateMessage();
    void returnAsksForAccessOnlyWhereThereIsAButton();
    void tryAgainShowsProgressAtOnceAndKeepsTheKeyboard();
    void unpluggingTheCameraInUseSaysSoBriefly_data();
    void unpluggingTheCameraInUseSaysSoBriefly();

    void nameBadgeShowsInEveryStateWithAMatchingCamera_data();
    void nameBadgeShowsInEveryStateWithAMatchingCamera();
    void nameBadgeNamesTheFirstCameraWithTheActiveID();
    void nameBadgeFollowsTheSetting();
    void badgesSitInsideTheFrameCorners();

    void cornerRadiusSettingRoundsTheClip();
    void aspectRatioSettingRelaysTheSurface_data();
    void aspectRatioSettingRelaysTheSurface();
    void mirrorSettingReachesTheSurface();
    void keepsOneSurfaceWhileRunning();
    void followsTheAppearanceSetting_data();
    void followsTheAppearanceSetting();
    void showsTheControlBarInEveryState();
};

void TestPreviewView::showsTheContentOfEachState_data()
{
    QTest::addColumn<Kind>("state");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("live");

    const QString progress = QStringLiteral("progressContent");
    const QString permission = QStringLiteral("permissionContent");
    QTest::newRow("idle") << Kind::idle << progress << false;
    QTest::newRow("discoveringDevices") << Kind::discoveringDevices << progress << false;
    QTest::newRow("starting") << Kind::starting << progress << false;
    QTest::newRow("switchingDevice") << Kind::switchingDevice << progress << false;
    QTest::newRow("stopping") << Kind::stopping << progress << false;
    QTest::newRow("requestingPermission") << Kind::requestingPermission << permission << false;
    QTest::newRow("permissionDenied") << Kind::permissionDenied << permission << false;
    QTest::newRow("permissionRestricted") << Kind::permissionRestricted << permission << false;
    // The only row with the Live badge. Starting and stopping must not claim a live picture.
    QTest::newRow("running") << Kind::running << QStringLiteral("liveContent") << true;
    QTest::newRow("noDevice") << Kind::noDevice << QStringLiteral("noCameraContent") << false;
    QTest::newRow("failed") << Kind::failed << QStringLiteral("errorContent") << false;
}

void TestPreviewView::showsTheContentOfEachState()
{
    QFETCH(Kind, state);
    QFETCH(QString, content);
    QFETCH(bool, live);

    // The noDevice state needs an empty camera list from the beginning, so the fixture is built to
    // suit the row.
    Fixture fixture(state == Kind::noDevice ? QList<CameraDevice>() : QList<CameraDevice>{usbA, usbB});
    // discoveringDevices lasts only while the camera list is read: what shows is looked at while
    // the state is announced, after the view has redrawn for it.
    QString shownDuringState;
    bool liveDuringState = false;
    // Qt calls slots in the order they were connected. This one is added after the fixture has
    // built the view, so it runs behind any direct connection the view made in its constructor.
    connect(&fixture.environment.manager(), &CameraManager::stateChanged, this, [&] {
        if (fixture.environment.manager().state().kind() == state) {
            shownDuringState = fixture.shownContent();
            liveDuringState = fixture.view.pictureArea()->liveBadge()->isVisibleTo(&fixture.view);
        }
    });
    const bool held = fixture.environment.holdIn(state);
    // holdIn returns whether the manager stayed in the state. For discoveringDevices false is the
    // right answer, since that state passes by itself.
    QCOMPARE(held, state != Kind::discoveringDevices);

    // This also proves that the state was announced at all: without a matching signal the string
    // is still empty and equals no content name.
    QCOMPARE(shownDuringState, content);
    QCOMPARE(liveDuringState, live);
    // For a state that lasts, the same content has to be there after everything has settled, not
    // only at the moment of the signal.
    if (held) {
        QCOMPARE(fixture.shownContent(), content);
        QCOMPARE(fixture.view.pictureArea()->liveBadge()->isVisibleTo(&fixture.view), live);
    }
}

void TestPreviewView::progressContentSaysStartingInEveryStateThatShowsIt_data()
{
    // discoveringDevices shows the same content but has no row, because the test requires holdIn
    // to succeed and that state cannot be held.
    QTest::addColumn<Kind>("state");
    QTest::newRow("idle") << Kind::idle;
    QTest::newRow("starting") << Kind::starting;
    QTest::newRow("switchingDevice") << Kind::switchingDevice;
    QTest::newRow("stopping") << Kind::stopping;
}

void TestPreviewView::progressContentSaysStartingInEveryStateThatShowsIt()
{
    QFETCH(Kind, state);
    Fixture fixture;
    QVERIFY(fixture.environment.holdIn(state));
    // The cast gives null for any other content, so the next check also confirms which kind is
    // shown.
    auto *progress = qobject_cast<ProgressContentView *>(fixture.view.pictureArea()->shownContent());
    QVERIFY(progress);
    QCOMPARE(progress->text(), QStringLiteral("Starting camera preview"));
    QCOMPARE(progress->accessibleName(), QStringLiteral("Starting camera preview"));
    // It turns while it is seen, and costs nothing once the panel is put away.
    QVERIFY(progress->spinner()->isSpinning());
    fixture.view.hide();
    QVERIFY(!progress->spinner()->isSpinning());
}

void TestPreviewView::stateButtonsCallTheirOwnAction_data()
{
    QTest::addColumn<Kind>("state");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<int>("permissionRequests");
    QTest::addColumn<int>("programStarts");
    QTest::addColumn<Kind>("stateAfterPress");

    // Asking, retrying and refreshing each leave their own mark: a permission request, a start
    // (which with access granted goes straight to starting), a new camera list.
    QTest::newRow("requestingPermission asks")
        << Kind::requestingPermission << QStringLiteral("Allow Camera Access") << 1 << 0 << Kind::requestingPermission;
    // One start is expected because nothing is set to fail: the first settings page opens and no
    // second is tried. The state stays denied, since opening settings grants nothing by itself.
    QTest::newRow("permissionDenied opens the settings")
        << Kind::permissionDenied << QStringLiteral("Open Privacy Settings") << 0 << 1 << Kind::permissionDenied;
    QTest::newRow("failed starts again") << Kind::failed << QStringLiteral("Try Again") << 0 << 0 << Kind::starting;
    // Refreshing only renews the camera list. Although a camera is found, the state goes to idle
    // and not to starting.
    QTest::newRow("noDevice refreshes") << Kind::noDevice << QStringLiteral("Refresh Cameras") << 0 << 0 << Kind::idle;
}

void TestPreviewView::stateButtonsCallTheirOwnAction()
{
    QFETCH(Kind, state);
    QFETCH(QString, buttonText);
    QFETCH(int, permissionRequests);
    QFETCH(int, programStarts);
    QFETCH(Kind, stateAfterPress);

    Fixture fixture(state == Kind::noDevice ? QList<CameraDevice>() : QList<CameraDevice>{usbA});
    QVERIFY(fixture.environment.holdIn(state));
    AppTestEnvironment &environment = fixture.environment;
    // The cause of the failure is removed and access granted before the press, so that a retry can
    // go straight to starting without a permission request, which would spoil the count.
    if (state == Kind::failed) {
        environment.cameraPlatform.clearFailures();
        environment.cameraAuthorization.setState(CameraPermissionState::authorized);
    }
    if (state == Kind::noDevice)
        environment.cameraPlatform.setDevices({usbA});

    StatusButton *button = fixture.statusButton();
    QVERIFY(button);
    QCOMPARE(button->text(), buttonText);
    // The click is delivered before this call returns and nothing is settled afterwards, so the
    // checks below see the state right after the press. That is how the failed row can still find
    // starting.
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(environment.cameraAuthorization.requestCount(), permissionRequests);
    QCOMPARE(environment.workspace.startRequests.size(), programStarts);
    QCOMPARE(environment.manager().state().kind(), stateAfterPress);
    // The camera was added to the platform after the manager had settled on an empty list, so
    // finding it here shows that the new list was read.
    if (state == Kind::noDevice)
        QCOMPARE(environment.manager().devices(), QList<CameraDevice>{usbA});
}

void TestPreviewView::deniedButtonFallsBackToThePrivacyPage_data()
{
    QTest::addColumn<QList<QStringList>>("failing");
    QTest::addColumn<QList<QStringList>>("requests");

    const QStringList camera{QStringLiteral("gnome-control-center"), QStringLiteral("camera")};
    const QStringList privacy{QStringLiteral("gnome-control-center"), QStringLiteral("privacy")};
    QTest::newRow("camera page opens") << QList<QStringList>() << QList<QStringList>{camera};
    QTest::newRow("camera page cannot start") << QList<QStringList>{camera} << QList<QStringList>{camera, privacy};
    // The second page is tried even though it fails as well, and nothing is tried after it.
    QTest::newRow("neither starts") << QList<QStringList>{camera, privacy} << QList<QStringList>{camera, privacy};
}

void TestPreviewView::deniedButtonFallsBackToThePrivacyPage()
{
    QFETCH(QList<QStringList>, failing);
    QFETCH(QList<QStringList>, requests);

    Fixture fixture;
    fixture.environment.workspace.failingCommandLines = failing;
    QVERIFY(fixture.environment.holdIn(Kind::permissionDenied));
    QTest::mouseClick(fixture.statusButton(), Qt::LeftButton);

    QCOMPARE(fixture.environment.workspace.startRequests, requests);
    QVERIFY(fixture.environment.workspace.openedURLs.isEmpty());
    QCOMPARE(fixture.shownContent(), QStringLiteral("permissionContent"));
    // Where nothing could start, the content says so instead of doing nothing, to a screen reader too.
    auto *content = qobject_cast<StatusContentView *>(fixture.view.pictureArea()->shownContent());
    QVERIFY(content);
    // Holds only where every attempt failed. The rows give 0 failing of 1 request, 1 of 2 and 2 of
    // 2, so it is true for the last one alone.
    const bool noneStarted = failing.size() == requests.size();
    QCOMPARE(content->message().startsWith(QStringLiteral("No privacy settings were found")), noneStarted);
    // Checked in every row, so the description must follow the message both when it changes and
    // when it stays as it was.
    QCOMPARE(content->button()->accessibleDescription(), content->message());
}

void TestPreviewView::failedContentShowsTheStateMessage()
{
    Fixture fixture;
    QVERIFY(fixture.environment.holdIn(Kind::failed));
    auto *error = qobject_cast<StatusContentView *>(fixture.view.pictureArea()->shownContent());
    QVERIFY(error);
    QCOMPARE(error->message(), fixture.environment.manager().state().message());
    // Without this, two empty messages would pass as equal.
    QVERIFY(!error->message().isEmpty());
}

void TestPreviewView::returnAsksForAccessOnlyWhereThereIsAButton()
{
    Fixture fixture;
    // Focus and shortcuts work only in an active window, so the key presses below need the view
    // activated first.
    QApplication::setActiveWindow(&fixture.view);
    QVERIFY(QTest::qWaitForWindowActive(&fixture.view));

    QVERIFY(fixture.environment.holdIn(Kind::permissionRestricted));
    QVERIFY(!fixture.statusButton());
    // The key goes to the view and not to a button, as it would for someone who has just opened
    // the panel. With access restricted nothing may come of it, neither a request nor a settings
    // page.
    QTest::keyClick(&fixture.view, Qt::Key_Return);
    QCOMPARE(fixture.environment.cameraAuthorization.requestCount(), 0);
    QVERIFY(fixture.environment.workspace.startRequests.isEmpty());

    // A new showing of the panel, once access may be asked for.
    fixture.environment.manager().stop();
    // Lets the stop finish before the next state is set up.
    fixture.environment.settle();
    QVERIFY(fixture.environment.holdIn(Kind::requestingPermission));
    QTest::keyClick(&fixture.view, Qt::Key_Return);
    // The count was 0 after the first press, so this one request comes from the second.
    QCOMPARE(fixture.environment.cameraAuthorization.requestCount(), 1);
}

void TestPreviewView::tryAgainShowsProgressAtOnceAndKeepsTheKeyboard()
{
    Fixture fixture({usbA});
    QApplication::setActiveWindow(&fixture.view);
    QVERIFY(QTest::qWaitForWindowActive(&fixture.view));
    AppTestEnvironment &environment = fixture.environment;
    // The failure stays in force until clearFailures(), so the first retry below fails in the same
    // way as the first start.
    environment.cameraPlatform.failStartRunning(usbA.id, QStringLiteral("Device or resource busy"),
                                                CameraFailureCause::inUse);
    // Has to be announced before the message is logged, and it covers a single message. The test
    // also fails if the message never comes, so it doubles as a check that the failure is logged.
    QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: Device or resource busy");
    environment.manager().start();
    environment.settle();
    QCOMPARE(fixture.shownContent(), QStringLiteral("errorContent"));
    auto *error = qobject_cast<StatusContentView *>(fixture.view.pictureArea()->shownContent());
    // The text is advice that fits the cause inUse. The platform's own wording goes to the log and
    // is not what the user reads.
    QCOMPARE(error->message(), QStringLiteral("Another application is using the camera. Close it, then try again."));

    // Space on the focused button: the spinner shows before any of the restart has run, and holds
    // the focus meanwhile rather than dropping it somewhere else in the panel.
    fixture.statusButton()->setFocus(Qt::TabFocusReason);
    // A button is clicked by Space on release, and keyClick sends both press and release. No
    // settle() comes before the next check, which is what "at once" means here.
    QTest::keyClick(fixture.statusButton(), Qt::Key_Space);
    QCOMPARE(fixture.shownContent(), QStringLiteral("progressContent"));
    // The focus may be on the content itself or on something inside it. Both are asked because
    // isAncestorOf is false for the widget itself.
    QVERIFY(fixture.view.pictureArea()->shownContent()->isAncestorOf(QApplication::focusWidget()) ||
            fixture.view.pictureArea()->shownContent() == QApplication::focusWidget());

    // It fails again: the focus is on Try Again once more, ready for the next press.
    QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: Device or resource busy");
    environment.settle();
    QCOMPARE(fixture.shownContent(), QStringLiteral("errorContent"));
    // The button is fetched again because the content was away in the meantime and may have been
    // built anew.
    QVERIFY(fixture.statusButton());
    QCOMPARE(QApplication::focusWidget(), fixture.statusButton());

    // The other application let go: the picture shows, and the focus goes to the control bar.
    environment.cameraPlatform.clearFailures();
    QTest::keyClick(fixture.statusButton(), Qt::Key_Space);
    QCOMPARE(fixture.shownContent(), QStringLiteral("progressContent"));
    environment.settle();
    QCOMPARE(fixture.shownContent(), QStringLiteral("liveContent"));
    // The live content offers no status button to take the focus, and losing it altogether would
    // leave keyboard users with nowhere to go on from.
    QVERIFY(QApplication::focusWidget());
    QVERIFY(fixture.view.controls()->isAncestorOf(QApplication::focusWidget()));
}

void TestPreviewView::unpluggingTheCameraInUseSaysSoBriefly_data()
{
    QTest::addColumn<bool>("byHand");
    QTest::addColumn<bool>("otherCamera");
    QTest::addColumn<QString>("notice");

    QTest::newRow("unplugged, another takes over")
        << false << true << QStringLiteral("USB Camera A was unplugged \u2014 showing USB Camera B");
    // No camera left: "No Camera Found" says it all.
    QTest::newRow("unplugged, none left") << false << false << QString();
    QTest::newRow("another chosen by hand") << true << true << QString();
}

void TestPreviewView::unpluggingTheCameraInUseSaysSoBriefly()
{
    QFETCH(bool, byHand);
    QFETCH(bool, otherCamera);
    QFETCH(QString, notice);

    Fixture fixture(otherCamera ? QList<CameraDevice>{usbA, usbB} : QList<CameraDevice>{usbA});
    AppTestEnvironment &environment = fixture.environment;
    // Choosing A explicitly makes it certain which camera is in use, so that the one unplugged
    // below is the active one and B is the one left.
    environment.settings.setSelectedCameraID(usbA.id);
    QVERIFY(environment.holdIn(Kind::running));
    QCOMPARE(environment.manager().activeDeviceID(), usbA.id);
    CapsuleBadge *badge = fixture.view.notice();
    CapsuleBadge *name = fixture.view.pictureArea()->cameraNameBadge();
    QVERIFY(!badge->isVisibleTo(&fixture.view));

    // Both ways end with A no longer in use. Only the removal may lead to a notice, since someone
    // who picks a camera by hand knows why the picture changed.
    if (byHand)
        environment.manager().switchCamera(usbB.id);
    else
        environment.cameraPlatform.removeDevice(usbA.id);
    environment.settle();
    // Checked ahead of the notice, so a missing notice cannot be confused with a switch that never
    // took place.
    QCOMPARE(fixture.shownContent(), otherCamera ? QStringLiteral("liveContent") : QStringLiteral("noCameraContent"));
    // An empty expected text means that no notice may appear, and the rest of the test, which
    // examines one, does not apply.
    if (notice.isEmpty()) {
        QVERIFY(!badge->isVisibleTo(&fixture.view));
        return;
    }

    QVERIFY(badge->isVisibleTo(&fixture.view));
    QCOMPARE(badge->text(), notice);
    // A screen reader reads it out as it appears: a notification with the whole text as its name.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(badge);
    // The interface is null for a widget that Qt cannot describe to assistive tools, so it is
    // checked before its role and text are read.
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Notification);
    QCOMPARE(accessible->text(QAccessible::Name), notice);
    // It lies inside the frame, where the camera's name shows, which steps aside meanwhile.
    QVERIFY(fixture.view.pictureArea()->frame()->geometry().contains(badge->geometry()));
    QVERIFY(!name->isVisibleTo(&fixture.view));

    // Then it goes, and the camera's name is back.
    QTRY_VERIFY_WITH_TIMEOUT(!badge->isVisibleTo(&fixture.view), 4 * PreviewView::noticeDurationMs);
    // Not waited for: the name has to be back as soon as the notice has gone, leaving no gap
    // without either.
    QVERIFY(name->isVisibleTo(&fixture.view));
    QCOMPARE(name->text(), usbB.name);
}

void TestPreviewView::nameBadgeShowsInEveryStateWithAMatchingCamera_data()
{
    QTest::addColumn<Kind>("state");
    QTest::addColumn<bool>("chooseFirst");
    QTest::addColumn<bool>("badge");

    // Choosing a camera while the preview is not wanted makes it the active one without starting.
    QTest::newRow("idle, nothing active") << Kind::idle << false << false;
    QTest::newRow("idle, camera chosen") << Kind::idle << true << true;
    QTest::newRow("permissionDenied, camera chosen") << Kind::permissionDenied << true << true;
    // No camera is chosen in this row or the two after it; reaching the state makes the first one
    // active, so the badge is expected to name usbA.
    QTest::newRow("running") << Kind::running << false << true;
    QTest::newRow("switchingDevice") << Kind::switchingDevice << false << true;
    QTest::newRow("stopping") << Kind::stopping << false << true;
    // The error view shows no picture, so it names no camera either.
    QTest::newRow("failed, camera chosen") << Kind::failed << true << false;
}

void TestPreviewView::nameBadgeShowsInEveryStateWithAMatchingCamera()
{
    QFETCH(Kind, state);
    QFETCH(bool, chooseFirst);
    QFETCH(bool, badge);

    Fixture fixture;
    // Done before holdIn, while the preview is not yet wanted, so the choice alone makes the
    // camera active.
    if (chooseFirst)
        fixture.environment.manager().switchCamera(usbA.id);
    QVERIFY(fixture.environment.holdIn(state));

    CapsuleBadge *name = fixture.view.pictureArea()->cameraNameBadge();
    QCOMPARE(name->isVisibleTo(&fixture.view), badge);
    if (badge) {
        QCOMPARE(name->text(), usbA.name);
        // A screen reader gets a sentence, because the bare camera name would not say what it
        // stands for.
        QCOMPARE(name->accessibleName(), QStringLiteral("Active camera: USB Camera A"));
    }
}

void TestPreviewView::nameBadgeNamesTheFirstCameraWithTheActiveID()
{
    // Two cameras share one ID, so looking up the active ID matches both and the order of the list
    // has to decide.
    const CameraDevice first{QStringLiteral("same"), QStringLiteral("First Listed"), false, false};
    const CameraDevice second{QStringLiteral("same"), QStringLiteral("Second Listed"), false, true};
    Fixture fixture({first, second});
    QVERIFY(fixture.environment.holdIn(Kind::running));
    QCOMPARE(fixture.view.pictureArea()->cameraNameBadge()->text(), first.name);

    // An active camera that is no longer listed has no name to show.
    fixture.environment.cameraPlatform.setDevices({usbB});
    fixture.environment.manager().refreshDevices();
    // The manager keeps the old ID although only B is listed. The badge therefore hides because no
    // camera matches the ID, not because the ID was cleared.
    QCOMPARE(fixture.environment.manager().activeDeviceID(), std::optional<QString>(first.id));
    QVERIFY(!fixture.view.pictureArea()->cameraNameBadge()->isVisibleTo(&fixture.view));
}

void TestPreviewView::nameBadgeFollowsTheSetting()
{
    Fixture fixture;
    QVERIFY(fixture.environment.holdIn(Kind::running));
    CapsuleBadge *name = fixture.view.pictureArea()->cameraNameBadge();
    QVERIFY(name->isVisibleTo(&fixture.view));

    // Neither change is followed by settle(), so the badge has to react while the setter runs.
    fixture.environment.settings.setShowCameraName(false);
    QVERIFY(!name->isVisibleTo(&fixture.view));
    fixture.environment.settings.setShowCameraName(true);
    QVERIFY(name->isVisibleTo(&fixture.view));
}

void TestPreviewView::badgesSitInsideTheFrameCorners()
{
    Fixture fixture;
    QVERIFY(fixture.environment.holdIn(Kind::running));
    PreviewPictureArea *area = fixture.view.pictureArea();
    const QRect frame = area->frame()->geometry();
    // The frame is inset by 12 at the left, top and right but reaches the bottom of the area. The
    // gap below it belongs to the layout between the picture and the control bar.
    QCOMPARE(frame, area->rect().adjusted(12, 12, -12, 0));

    CapsuleBadge *live = area->liveBadge();
    QCOMPARE(live->text(), QStringLiteral("Live"));
    QCOMPARE(live->accessibleName(), QStringLiteral("Camera preview is live"));
    QCOMPARE(live->geometry().topLeft(), frame.topLeft() + QPoint(8, 8));

    const QRect name = area->cameraNameBadge()->geometry();
    QCOMPARE(name.left(), frame.left() + 8);
    // QRect::bottom() is the last row inside, one less than top plus height, so adding 1 on both
    // sides compares true edges: the badge ends 20 above the end of the frame.
    QCOMPARE(name.bottom() + 1, frame.bottom() + 1 - 20);

    // A name longer than the frame is cut short rather than running past it.
    fixture.environment.cameraPlatform.setDevices(
        {CameraDevice{usbA.id, QString(200, QLatin1Char('W')), false, false}});
    // The long name comes with the ID that is already active, so the badge keeps its camera and
    // only has to take in the new text.
    fixture.environment.manager().refreshDevices();
    // The same margin of 8 as on the left is kept free on the right.
    QVERIFY(area->cameraNameBadge()->geometry().right() <= frame.right() - 8);
}

void TestPreviewView::cornerRadiusSettingRoundsTheClip()
{
    Fixture fixture;
    SettingsService &settings = fixture.environment.settings;
    const QRect frame = fixture.view.pictureArea()->frame()->geometry();
    // Just inside the frame's top-left corner, and in its middle.
    const QPoint corner = frame.topLeft() + QPoint(1, 1);
    const QPoint middle = frame.center();

    // Radius 0 comes first as the counterpart: it shows that the content reaches into the corner,
    // so the empty corner further down can only come from the clip.
    settings.setPreviewCornerRadius(0);
    QCOMPARE(fixture.view.pictureArea()->clip()->cornerRadius(), 0.0);
    QImage image = fixture.renderTransparent();
    QVERIFY2(qAlpha(image.pixel(corner)) > 200, "square corners keep the content in the corner");
    QVERIFY(qAlpha(image.pixel(middle)) > 200);

    settings.setPreviewCornerRadius(20);
    QCOMPARE(fixture.view.pictureArea()->clip()->cornerRadius(), 20.0);
    image = fixture.renderTransparent();
    // With radius 20 the arc's centre lies 20 in from both edges. The centre of this pixel is 1.5
    // in, so it is 18.5 away on each axis, about 26 in all, which is well outside the arc.
    QCOMPARE(qAlpha(image.pixel(corner)), 0);
    QVERIFY(qAlpha(image.pixel(middle)) > 200);
    // Outside the frame the panel's own background shows: the view paints nothing there.
    QCOMPARE(qAlpha(image.pixel(frame.topLeft() - QPoint(6, 6))), 0);
}

void TestPreviewView::aspectRatioSettingRelaysTheSurface_data()
{
    QTest::addColumn<PreviewAspectRatio>("ratio");
    QTest::newRow("16:9") << PreviewAspectRatio::sixteenNine;
    QTest::newRow("4:3") << PreviewAspectRatio::fourThree;
    QTest::newRow("1:1") << PreviewAspectRatio::square;
    QTest::newRow("native") << PreviewAspectRatio::native;
}

void TestPreviewView::aspectRatioSettingRelaysTheSurface()
{
    QFETCH(PreviewAspectRatio, ratio);
    Fixture fixture;
    // Another ratio first, so that the change under test really moves the surface.
    fixture.environment.settings.setAspectRatio(ratio == PreviewAspectRatio::square ? PreviewAspectRatio::sixteenNine
                                                                                    : PreviewAspectRatio::square);
    QVERIFY(fixture.environment.holdIn(Kind::running));
    fixture.environment.settings.setAspectRatio(ratio);

    CameraPreviewSurface *surface = fixture.surface();
    QVERIFY(surface);
    const QRect content = surface->parentWidget()->rect();
    const QRect shown = surface->geometry();
    // Native has no number to compare, so it takes the other branch.
    if (const std::optional<double> wanted = numericValue(ratio)) {
        // Widths and heights are whole pixels, so the ratio can only be met approximately.
        QVERIFY2(qAbs(double(shown.width()) / shown.height() - *wanted) < 0.01, "the surface has the chosen ratio");
        QVERIFY2(shown.contains(content), "the surface covers the whole frame");
        // Covering without waste means one side fits exactly and the other may run over. In a
        // parent of 456 by 300, a 1:1 surface is 456 by 456, with 78 hidden above and below, and a
        // 16:9 one is about 533 by 300.
        QVERIFY2(shown.width() == content.width() || shown.height() == content.height(),
                 "the surface is the smallest that covers");
        // An odd surplus cannot be split evenly, so the centres may be one pixel apart.
        QVERIFY(qAbs(shown.center().x() - content.center().x()) <= 1);
        QVERIFY(qAbs(shown.center().y() - content.center().y()) <= 1);
    } else {
        // With the native setting the surface simply fills its parent, and fitting the picture
        // into it is not a matter of the surface's geometry.
        QCOMPARE(shown, content);
    }
}

void TestPreviewView::mirrorSettingReachesTheSurface()
{
    Fixture fixture;
    QVERIFY(fixture.environment.holdIn(Kind::running));
    CameraPreviewSurface *surface = fixture.surface();
    // Compares addresses: the surface has to show the manager's own session, not another one for
    // the same camera.
    QCOMPARE(surface->session(), &fixture.environment.manager().session());
    QCOMPARE(surface->isMirrored(), fixture.environment.settings.mirrorPreview());

    // Both values are set in turn, so at least one of them is a real change whatever the default
    // is.
    fixture.environment.settings.setMirrorPreview(false);
    QVERIFY(!surface->isMirrored());
    fixture.environment.settings.setMirrorPreview(true);
    QVERIFY(surface->isMirrored());
    QCOMPARE(surface->accessibleName(), QStringLiteral("Live camera preview"));
}

void TestPreviewView::keepsOneSurfaceWhileRunning()
{
    Fixture fixture;
    QVERIFY(fixture.environment.holdIn(Kind::running));
    // A QPointer turns null when its object is deleted, which tells a kept surface from a new one
    // built in its place.
    const QPointer<CameraPreviewSurface> surface = fixture.surface();
    QVERIFY(surface);

    SettingsService &settings = fixture.environment.settings;
    settings.setAspectRatio(PreviewAspectRatio::fourThree);
    // Inverts the current value, so this is a change whatever the default is.
    settings.setMirrorPreview(!settings.mirrorPreview());
    settings.setPreviewCornerRadius(20);
    settings.setShowCameraName(false);
    settings.setAppearance(AppAppearance::dark);
    // A camera plugged in passes through discoveringDevices on the way back to running.
    fixture.environment.cameraPlatform.addDevice(
        CameraDevice{QStringLiteral("C"), QStringLiteral("USB Camera C"), false, false});
    // News of the new camera arrives through the event loop, so the test polls until all three are
    // listed.
    QTRY_COMPARE(fixture.environment.manager().devices().size(), 3);
    QCOMPARE(fixture.environment.manager().state().kind(), Kind::running);
    // Widgets given up with deleteLater() are really deleted here. Without this, a replaced
    // surface could still be alive and the check of the pointer would pass wrongly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(surface);
    QCOMPARE(fixture.surface(), surface.data());
    // Rules out a second surface that was created beside the first and left hidden.
    QCOMPARE(fixture.view.findChildren<CameraPreviewSurface *>().size(), 1);
    QCOMPARE(fixture.shownContent(), QStringLiteral("liveContent"));
}

void TestPreviewView::followsTheAppearanceSetting_data()
{
    QTest::addColumn<AppAppearance>("appearance");
    QTest::newRow("light") << AppAppearance::light;
    QTest::newRow("dark") << AppAppearance::dark;
    QTest::newRow("system") << AppAppearance::system;
}

void TestPreviewView::followsTheAppearanceSetting()
{
    QFETCH(AppAppearance, appearance);
    Fixture fixture;
    // From the opposite scheme, so that every row is a change.
    fixture.environment.settings.setAppearance(appearance == AppAppearance::dark ? AppAppearance::light
                                                                                 : AppAppearance::dark);
    // Nothing is settled in between, so the view has to take up the new palette as soon as the
    // setting changes.
    fixture.environment.settings.setAppearance(appearance);

    const QPalette expected =
        colorScheme(appearance) ? AppearanceColorScheme::palette(*colorScheme(appearance)) : QApplication::palette();
    // The control bar is checked as well, because the colours have to reach the children and not
    // stop at the view.
    for (QWidget *widget : {static_cast<QWidget *>(&fixture.view), static_cast<QWidget *>(fixture.view.controls())}) {
        QCOMPARE(widget->palette().color(QPalette::Window), expected.color(QPalette::Window));
        QCOMPARE(widget->palette().color(QPalette::WindowText), expected.color(QPalette::WindowText));
    }
    QCOMPARE(fixture.view.testAttribute(Qt::WA_SetPalette), appearance != AppAppearance::system);
}

void TestPreviewView::showsTheControlBarInEveryState()
{
    for (const Kind state : {Kind::noDevice, Kind::permissionDenied, Kind::running, Kind::failed}) {
        // A new view for each state, so that no state is reached by way of another one's
        // leftovers.
        Fixture fixture(state == Kind::noDevice ? QList<CameraDevice>() : QList<CameraDevice>{usbA});
        QVERIFY(fixture.environment.holdIn(state));
        PreviewControlsView *controls = fixture.view.controls();
        QVERIFY(controls->isVisibleTo(&fixture.view));
        // Under the picture, inset 12 on every side.
        QCOMPARE(controls->geometry().left(), 12);
        // QRect::right() is the last column inside, hence the extra 1: in a view 480 wide it is
        // 467.
        QCOMPARE(controls->geometry().right(), fixture.view.width() - 1 - 12);
        QCOMPARE(controls->geometry().bottom(), fixture.view.height() - 1 - 12);
        // The last row of the picture area plus 1 is its true lower edge, and exactly 12 pixels
        // separate that from the bar.
        QCOMPARE(fixture.view.pictureArea()->geometry().bottom() + 1 + 12, controls->geometry().top());
        // Only the bar's own children are examined, not the parts inside them. They have to stay
        // usable even when there is no picture, and a failure names the control.
        for (QWidget *control : controls->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }
}

QTEST_MAIN(TestPreviewView)
#include "tst_PreviewView.moc"
