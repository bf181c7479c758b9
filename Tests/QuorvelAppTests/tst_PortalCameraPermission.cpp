// SPDX-License-Identifier: MIT
// The camera permission as a sandboxed run has it, end to end inside one process: the onboarding's
// "Allow Camera Access" and the panel's own button ask the desktop portal (the fake camera portal,
// on a bus daemon of the test's own) through the real authorization service and camera manager,
// and the preview panel follows the portal's answer. The camera itself is the fake platform.
#include "App/AppEnvironment.h"
#include "Camera/CameraAuthorizationService.h"
#include "Camera/CameraManager.h"
#include "Onboarding/OnboardingView.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Portal/PortalCameraAuthorization.h"
#include "Preview/PermissionView.h"
#include "Preview/PreviewPictureArea.h"
#include "Preview/PreviewView.h"
#include "Preview/StatusButton.h"
#include "Preview/StatusContentView.h"

#include "AppTestEnvironment.h"
#include "FakeCameraPortalProcess.h"
#include "PrivateBusDaemon.h"

#include <QDBusConnectionInterface>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

using Kind = CameraSessionState::Kind;

Q_DECLARE_METATYPE(CameraSessionState::Kind)
Q_DECLARE_METATYPE(PermissionViewKind)

namespace {

const CameraDevice usbCamera{QStringLiteral("usb-1"), QStringLiteral("USB Camera"), false, false};
constexpr int lastPage = 2;

/// The authorization service as the manager and the views reach it, counting the answers it gives.
class CountingAuthorization final : public CameraAuthorizing
{
public:
    explicit CountingAuthorization(CameraAuthorizing &service) : m_service(service) {}

    CameraPermissionState currentState() const override { return m_service.currentState(); }
    void requestAccess(Completion completion) override
    {
        m_service.requestAccess([this, completion = std::move(completion)](CameraPermissionState answer) {
            ++answers;
            if (completion)
                completion(answer);
        });
    }

    int answers = 0;

private:
    CameraAuthorizing &m_service;
};

/// The application's parts over the portal's authorization: settings in memory, the fake camera
/// platform with one camera, the camera manager's work on a queue the test runs, recording
/// desktop services, and the preview panel's content on screen (offscreen).
struct PortalApp {
    PortalApp()
        : cameraManager(makeCameraManager()),
          environment{{settings, counting, *cameraManager, updateProvider, workspace, windowSystem, trayHost,
                       shortcutManager, launchAtLogin},
                      actions},
          preview(std::make_unique<PreviewView>(environment, [] {}))
    {
        preview->resize(480, 360);
        preview->show();
    }

    Q_DISABLE_COPY_MOVE(PortalApp)

    /// Runs the queued session work and applies its results.
    void settle()
    {
        do {
            sessionQueue->runAll();
            QCoreApplication::sendPostedEvents();
        } while (sessionQueue->pendingCount() > 0);
    }

    /// Whether the manager ends up in kind, with its work run as it comes.
    bool reaches(Kind kind)
    {
        return QTest::qWaitFor([&] {
            settle();
            return cameraManager->state().kind() == kind;
        });
    }

    QWidget *shownContent() const { return preview->pictureArea()->shownContent(); }
    std::optional<PermissionViewKind> permissionKind() const
    {
        const auto *view = qobject_cast<PermissionView *>(shownContent());
        return view ? std::optional(view->kind()) : std::nullopt;
    }

    PortalCameraAuthorization platform{PrivateBusDaemon::connectionName()};
    CameraAuthorizationService authorization{platform};
    CountingAuthorization counting{authorization};
    MemoryUserDefaultsStore store;
    SettingsService settings{store};
    FakeCameraPlatform cameraPlatform;
    ManualTaskQueue *sessionQueue = nullptr;
    std::unique_ptr<CameraManager> cameraManager;
    DevelopmentUpdateProvider updateProvider;
    RecordingDesktopWorkspace workspace;
    RecordingWindowSystemIntegration windowSystem;
    FakeTrayHostWatching trayHost;
    RecordingShortcutManager shortcutManager;
    FakeLoginItemService loginItems;
    LaunchAtLoginService launchAtLogin{loginItems};
    RecordingAppActions actions;
    AppEnvironment environment;
    std::unique_ptr<PreviewView> preview;

private:
    std::unique_ptr<CameraManager> makeCameraManager()
    {
        cameraPlatform.setDevices({usbCamera});
        auto queue = std::make_unique<ManualTaskQueue>();
        sessionQueue = queue.get();
        return std::make_unique<CameraManager>(settings, cameraPlatform, counting, std::move(queue));
    }
};

} // namespace

class tst_PortalCameraPermission final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void allowInTheOnboardingAsksThePortalAndThePanelFollows_data();
    void allowInTheOnboardingAsksThePortalAndThePanelFollows();

private:
    std::unique_ptr<PrivateBusDaemon> m_bus;
};

void tst_PortalCameraPermission::initTestCase()
{
    // GNOME's camera switch is read on top of the portal's answer; off here.
    qputenv("GSETTINGS_BACKEND", "memory");
    m_bus = std::make_unique<PrivateBusDaemon>();
    QVERIFY(m_bus->isConnected());
}

void tst_PortalCameraPermission::cleanup()
{
    QDBusConnectionInterface *bus = m_bus->connection().interface();
    QTRY_VERIFY(!bus->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value());
}

void tst_PortalCameraPermission::allowInTheOnboardingAsksThePortalAndThePanelFollows_data()
{
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<Kind>("state");
    QTest::addColumn<QString>("content");
    QTest::addColumn<std::optional<PermissionViewKind>>("permissionView");

    const QString permissionContent = QStringLiteral("permissionContent");
    // The first answer is to the onboarding's button; any later one to the panel's.
    QTest::newRow("granted: the picture") << QStringList{QStringLiteral("grant")} << Kind::running
                                          << QStringLiteral("liveContent") << std::optional<PermissionViewKind>();
    QTest::newRow("refused: the way to the settings") << QStringList{QStringLiteral("deny")} << Kind::permissionDenied
                                                      << permissionContent << std::optional(PermissionViewKind::denied);
    QTest::newRow("dismissed: asking again") << QStringList{QStringLiteral("cancel")} << Kind::requestingPermission
                                             << permissionContent << std::optional(PermissionViewKind::notDetermined);
    QTest::newRow("dismissed, then granted from the panel")
        << QStringList{QStringLiteral("cancel"), QStringLiteral("grant")} << Kind::running
        << QStringLiteral("liveContent") << std::optional<PermissionViewKind>();
    QTest::newRow("dismissed, then the stored refusal from the panel")
        << QStringList{QStringLiteral("cancel"), QStringLiteral("cancel")} << Kind::permissionDenied
        << permissionContent << std::optional(PermissionViewKind::denied);
}

void tst_PortalCameraPermission::allowInTheOnboardingAsksThePortalAndThePanelFollows()
{
    QFETCH(QStringList, outcomes);
    QFETCH(Kind, state);
    QFETCH(QString, content);
    QFETCH(std::optional<PermissionViewKind>, permissionView);

    FakeCameraPortalProcess portal(*m_bus);
    QVERIFY(portal.waitUntilReady());
    QVERIFY(portal.setOutcome(outcomes.first()));
    PortalApp app;
    // The panel is open and waits for the permission, which nobody has given yet.
    app.cameraManager->start();
    QCOMPARE(app.cameraManager->state().kind(), Kind::requestingPermission);
    QCOMPARE(app.permissionKind(), std::optional(PermissionViewKind::notDetermined));

    OnboardingWindowController onboarding(app.environment);
    onboarding.showWindow();
    onboarding.view()->setSelection(lastPage);
    auto *allow = onboarding.view()->findChild<QPushButton *>(QStringLiteral("primaryButton"));
    QVERIFY(allow);
    QCOMPARE(allow->text(), QStringLiteral("Allow Camera Access"));
    QTest::mouseClick(allow, Qt::LeftButton);
    QTRY_COMPARE(portal.count(QStringLiteral("AccessCamera")), 1);

    for (qsizetype index = 1; index < outcomes.size(); ++index) {
        QTRY_COMPARE(app.counting.answers, index);
        QVERIFY(app.reaches(Kind::requestingPermission));
        QVERIFY(portal.setOutcome(outcomes.at(index)));
        auto *view = qobject_cast<StatusContentView *>(app.shownContent());
        QVERIFY(view && view->button());
        QCOMPARE(view->button()->text(), QStringLiteral("Allow Camera Access"));
        QTest::mouseClick(view->button(), Qt::LeftButton);
        QTRY_COMPARE(portal.count(QStringLiteral("AccessCamera")), index + 1);
    }

    QTRY_COMPARE(app.counting.answers, outcomes.size());
    QVERIFY(app.reaches(state));
    QCOMPARE(app.cameraPlatform.isRunning(), state == Kind::running);
    QVERIFY(app.shownContent());
    QCOMPARE(app.shownContent()->objectName(), content);
    QCOMPARE(app.permissionKind(), permissionView);
}

QTEST_MAIN(tst_PortalCameraPermission)

#include "tst_PortalCameraPermission.moc"
