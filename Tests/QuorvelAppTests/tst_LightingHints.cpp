// SPDX-License-Identifier: MIT
// The lighting hint over the real pipeline: the fake camera's scenes through GStreamer, the camera
// manager and the preview view, to the hint a person reads.
#include "Camera/CameraAuthorizationService.h"
#include "Camera/CameraManager.h"
#include "Camera/CameraPreviewSurface.h"
#include "Desktop/DeviceNodeCameraAuthorization.h"
#include "GStreamer/GStreamerCameraPlatform.h"
#include "Preview/LightingHintBadge.h"
#include "Preview/PreviewView.h"
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"
#include "Utilities/WorkerThreadTaskQueue.h"

#include "AppTestEnvironment.h"

#include <QAccessible>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using Kind = CameraSessionState::Kind;

namespace {

constexpr int timeoutMs = 20000;
const QString serial = QStringLiteral("lighting-cam");

/// One fake camera whose file the test rewrites to change its scene while it streams.
class SceneCamera final
{
public:
    SceneCamera() { qputenv("QUORVEL_FAKE_CAMERA_DIR", QFile::encodeName(m_directory.path())); }

    void setScene(const QString &scene)
    {
        // Written under a temporary name and renamed over the old file (QFile::rename would not
        // replace it), so the camera never reads half a file and is never gone in between.
        const QString temporary = m_directory.filePath(serial + QStringLiteral(".tmp"));
        QFile file(temporary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("name=Desk Camera\nmodes=mjpeg:640x360@30\nscene=" + scene.toLatin1() + "\n");
        file.close();
        QVERIFY(std::rename(QFile::encodeName(temporary).constData(),
                            QFile::encodeName(m_directory.filePath(serial)).constData()) == 0);
    }

private:
    QTemporaryDir m_directory;
};

/// The application's camera stack over the real platform, with the preview view on top; the
/// parts a preview does not use are the test environment's.
struct LivePreview {
    SceneCamera camera;
    MemoryUserDefaultsStore store;
    SettingsService settings{store};
    DeviceNodeCameraAuthorization authorizationPlatform;
    CameraAuthorizationService authorization{authorizationPlatform};
    GStreamerCameraPlatform platform;
    std::unique_ptr<CameraManager> manager;
    AppTestEnvironment others;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<PreviewView> view;

    explicit LivePreview(const QString &scene, bool hints = true)
    {
        camera.setScene(scene);
        settings.setLightingHints(hints);
        manager = std::make_unique<CameraManager>(
            settings, platform, authorization,
            std::make_unique<WorkerThreadTaskQueue>(QStringLiteral("app.quorvel.Quorvel.camera.session")));
        services = std::make_unique<AppServices>(
            AppServices{settings, others.cameraAuthorization, *manager, others.updateProvider, others.workspace,
                        others.windowSystem, others.trayHostWatcher, others.shortcutManager, others.launchAtLogin});
        environment = std::make_unique<AppEnvironment>(AppEnvironment{*services, others.actions});
        view = std::make_unique<PreviewView>(*environment, [] {});
        view->resize(480, 360);
        view->show();
    }

    ~LivePreview()
    {
        view.reset();
        if (manager) {
            manager->stop();
            // Stopped before the platform goes, so that no stream outlives it.
            (void)QTest::qWaitFor([this] { return manager->state().kind() == Kind::idle; }, timeoutMs);
        }
    }

    LivePreview(const LivePreview &) = delete;
    LivePreview &operator=(const LivePreview &) = delete;

    bool start()
    {
        // As the panel opens in the application: the camera already listed.
        if (!QTest::qWaitFor([this] { return !manager->devices().isEmpty(); }, timeoutMs))
            return false;
        manager->start();
        if (!QTest::qWaitFor([this] { return manager->state().kind() == Kind::running; }, timeoutMs)) {
            qWarning("the camera did not start: %d %s, %d cameras", int(manager->state().kind()),
                     qPrintable(manager->state().message()), int(manager->devices().size()));
            return false;
        }
        return QTest::qWaitFor([this] { return surface() && surface()->framesReceived() > 0; }, timeoutMs);
    }

    CameraPreviewSurface *surface() const
    {
        return view->findChild<CameraPreviewSurface *>(QStringLiteral("liveSurface"));
    }
    LightingHintBadge *hint() const { return view->findChild<LightingHintBadge *>(QStringLiteral("lightingHint")); }

    /// Waits until the surface has checked count more pictures, by capture time a quarter of a
    /// second apart.
    bool checksMore(quint64 count) const
    {
        const quint64 until = surface()->lightingChecks() + count;
        return QTest::qWaitFor([&] { return surface()->lightingChecks() >= until; }, timeoutMs);
    }
};

} // namespace

class TestLightingHints final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hintForScene_data();
    void hintForScene();
    void hintFollowsASceneSwitchedWhileShowing();
    void settingOffShowsNothing();
};

void TestLightingHints::initTestCase()
{
    qRegisterMetaType<LightingVerdict>();
}

void TestLightingHints::hintForScene_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("advice");

    QTest::newRow("normal") << "normal" << QString() << QString();
    QTest::newRow("dark") << "dark"
                          << "Too dark"
                          << "Face a window or turn on a lamp in front of you.";
    QTest::newRow("backlit") << "backlit"
                             << "Light behind you"
                             << "Turn so the light falls on your face, or close the blind behind you.";
    QTest::newRow("bright") << "bright"
                            << "Too bright"
                            << "Move away from the lamp or lower the screen brightness.";
}

void TestLightingHints::hintForScene()
{
    QFETCH(QString, scene);
    QFETCH(QString, title);
    QFETCH(QString, advice);

    LivePreview preview(scene);
    QVERIFY(preview.start());
    LightingHintBadge *hint = preview.hint();
    QVERIFY(hint);
    QSignalSpy changes(preview.surface(), &CameraPreviewSurface::lightingVerdictChanged);

    if (title.isEmpty()) {
        // Two seconds of capture time judged, twice what a hint needs: nothing to say.
        QVERIFY(preview.checksMore(8));
        QCoreApplication::sendPostedEvents();
        QVERIFY(hint->isHidden());
        QCOMPARE(changes.size(), 0);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), timeoutMs);
    QCOMPARE(hint->title(), title);
    QCOMPARE(hint->advice(), advice);
    QCOMPARE(changes.size(), 1);

    // A screen reader finds it as a notification named by both lines.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(hint);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Notification);
    QCOMPARE(accessible->text(QAccessible::Name), title + QStringLiteral(". ") + advice);

    // It stays: the scene holds, so the verdict does not flicker.
    QVERIFY(preview.checksMore(6));
    QCOMPARE(changes.size(), 1);
    QVERIFY(hint->isVisible());
}

void TestLightingHints::hintFollowsASceneSwitchedWhileShowing()
{
    LivePreview preview(QStringLiteral("normal"));
    QVERIFY(preview.start());
    CameraPreviewSurface *surface = preview.surface();
    LightingHintBadge *hint = preview.hint();
    QVERIFY(preview.checksMore(4));
    QVERIFY(hint->isHidden());

    // The lights go out while the panel shows: the same camera, the same stream, another scene.
    quint64 checksAtChange = 0;
    connect(surface, &CameraPreviewSurface::lightingVerdictChanged, this,
            [&] { checksAtChange = surface->lightingChecks(); });
    quint64 before = surface->lightingChecks();
    preview.camera.setScene(QStringLiteral("dark"));
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), timeoutMs);
    QCOMPARE(hint->verdict(), LightingVerdict::tooDark);
    // Only after the dark picture held for a second of capture time: a check when it came and four
    // more a quarter of a second apart.
    QVERIFY2(checksAtChange >= before + 5, qPrintable(QStringLiteral("%1 checks").arg(checksAtChange - before)));
    QCOMPARE(preview.manager->state().kind(), Kind::running);

    // And back: the hint leaves once the picture has been fine for as long.
    before = surface->lightingChecks();
    preview.camera.setScene(QStringLiteral("normal"));
    QTRY_VERIFY_WITH_TIMEOUT(hint->isHidden(), timeoutMs);
    QVERIFY2(checksAtChange >= before + 5, qPrintable(QStringLiteral("%1 checks").arg(checksAtChange - before)));

    // Backlit straight after dark gives the one hint in place of the other.
    preview.camera.setScene(QStringLiteral("dark"));
    QTRY_COMPARE_WITH_TIMEOUT(hint->verdict(), LightingVerdict::tooDark, timeoutMs);
    preview.camera.setScene(QStringLiteral("backlit"));
    QTRY_COMPARE_WITH_TIMEOUT(hint->verdict(), LightingVerdict::backlit, timeoutMs);
    QVERIFY(hint->isVisible());
}

void TestLightingHints::settingOffShowsNothing()
{
    LivePreview preview(QStringLiteral("dark"), false);
    QVERIFY(preview.start());
    CameraPreviewSurface *surface = preview.surface();
    LightingHintBadge *hint = preview.hint();

    // Two seconds of a dark picture: nothing measured, nothing shown.
    const quint64 until = surface->framesReceived() + 60;
    QTRY_VERIFY_WITH_TIMEOUT(surface->framesReceived() >= until, timeoutMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(surface->lightingChecks(), quint64(0));
    QVERIFY(hint->isHidden());

    // Turned on while the panel shows, the hint comes; turned off, it goes at once.
    preview.settings.setLightingHints(true);
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), timeoutMs);
    preview.settings.setLightingHints(false);
    QVERIFY(hint->isHidden());
    const quint64 checks = surface->lightingChecks();
    const quint64 later = surface->framesReceived() + 30;
    QTRY_VERIFY_WITH_TIMEOUT(surface->framesReceived() >= later, timeoutMs);
    QCOMPARE(surface->lightingChecks(), checks);
}

QTEST_MAIN(TestLightingHints)
#include "tst_LightingHints.moc"
