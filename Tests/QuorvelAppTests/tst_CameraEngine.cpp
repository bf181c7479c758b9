// SPDX-License-Identifier: MIT
// The real GStreamer layer, the camera manager and the preview surface against the fake-camera
// plugin: what a person sees when cameras come and go.
#include "Camera/CameraAuthorizationService.h"
#include "Camera/CameraManager.h"
#include "Camera/CameraPreviewSurface.h"
#include "Desktop/DeviceNodeCameraAuthorization.h"
#include "GStreamer/GStreamerCameraPlatform.h"
#include "GStreamer/GStreamerCameraSession.h"
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"
#include "Utilities/WorkerThreadTaskQueue.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using Kind = CameraSessionState::Kind;

Q_DECLARE_METATYPE(CameraFailureCause)

namespace {

constexpr int timeoutMs = 10000;

/// A directory of fake cameras, one file each, as the plugin reads them.
class CameraDirectory final
{
public:
    CameraDirectory() { qputenv("QUORVEL_FAKE_CAMERA_DIR", QFile::encodeName(m_directory.path())); }

    void plug(const QString &serial, const QByteArray &contents)
    {
        // Written under a temporary name and renamed, so the camera appears with its whole file.
        const QString temporary = m_directory.filePath(serial + QStringLiteral(".tmp"));
        QFile file(temporary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        QVERIFY(QFile::rename(temporary, m_directory.filePath(serial)));
    }

    void unplug(const QString &serial) { QVERIFY(QFile::remove(m_directory.filePath(serial))); }

    /// The camera goes on streaming without a picture or a word, or sends pictures again.
    void stall(const QString &serial, bool stalled)
    {
        QFile marker(m_directory.filePath(serial + QStringLiteral(".stalled")));
        if (stalled)
            QVERIFY(marker.open(QIODevice::WriteOnly));
        else
            QVERIFY(marker.remove());
    }

    /// The provider's start hangs while the marker is there (as with a stopped PipeWire daemon).
    void hangProvider(bool hung) { setMarker(QStringLiteral(".provider-hang"), hung); }
    /// A provider started now follows no change (as PipeWire's once its daemon has gone).
    void deafenProvider(bool deaf) { setMarker(QStringLiteral(".provider-deaf"), deaf); }

    bool isStreaming(const QString &serial) const
    {
        return QFile::exists(m_directory.filePath(serial + QStringLiteral(".streaming")));
    }

    /// What the camera says of its stream while it streams: its mode and "negotiations=N".
    QString marker(const QString &serial) const
    {
        QFile file(m_directory.filePath(serial + QStringLiteral(".streaming")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool anyStreaming() const
    {
        return !QDir(m_directory.path()).entryList({QStringLiteral("*.streaming")}, QDir::Files).isEmpty();
    }

private:
    void setMarker(const QString &name, bool present)
    {
        QFile marker(m_directory.filePath(name));
        if (present)
            QVERIFY(marker.open(QIODevice::WriteOnly));
        else
            QVERIFY(marker.remove());
    }

    QTemporaryDir m_directory;
};

QString idOf(const QString &serial)
{
    return serial + QStringLiteral("-video-index0");
}

/// Keeps the capture time of every picture it is handed, from whatever thread.
class CaptureTimes final : public VideoFrameSink
{
public:
    void presentFrame(const VideoFrame &frame) override
    {
        const std::lock_guard lock(m_mutex);
        m_times.append(frame.captureTimeNs);
    }

    QList<qint64> times() const
    {
        const std::lock_guard lock(m_mutex);
        return m_times;
    }

private:
    mutable std::mutex m_mutex;
    QList<qint64> m_times;
};

/// Keeps the size of the newest picture and the colour at its centre.
class LastPicture final : public VideoFrameSink
{
public:
    void presentFrame(const VideoFrame &frame) override
    {
        const uchar *centre = frame.bits + (frame.height / 2) * frame.bytesPerLine + (frame.width / 2) * 4;
        const std::lock_guard lock(m_mutex);
        m_size = QSize(frame.width, frame.height);
        m_centre = qRgb(centre[2], centre[1], centre[0]);
    }

    QSize size() const
    {
        const std::lock_guard lock(m_mutex);
        return m_size;
    }

    QRgb centre() const
    {
        const std::lock_guard lock(m_mutex);
        return m_centre;
    }

private:
    mutable std::mutex m_mutex;
    QSize m_size;
    QRgb m_centre = 0;
};

/// Now, on the clock that stamps the camera's pictures.
qint64 monotonicNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The application's camera stack over the real platform.
struct Engine {
    MemoryUserDefaultsStore store;
    SettingsService settings{store};
    DeviceNodeCameraAuthorization authorizationPlatform;
    CameraAuthorizationService authorization{authorizationPlatform};
    GStreamerCameraPlatform platform;
    std::unique_ptr<CameraManager> manager = std::make_unique<CameraManager>(
        settings, platform, authorization,
        std::make_unique<WorkerThreadTaskQueue>(QStringLiteral("app.quorvel.Quorvel.camera.session")));
};

/// Waits until condition has held for a whole second without a break: what the state settles on
/// once every piece of queued work has reported back.
bool settles(const std::function<bool()> &condition)
{
    QElapsedTimer held;
    QElapsedTimer overall;
    overall.start();
    while (overall.elapsed() < timeoutMs) {
        if (!condition())
            held.invalidate();
        else if (!held.isValid())
            held.start();
        else if (held.elapsed() >= 1000)
            return true;
        QTest::qWait(10);
    }
    return false;
}

QSet<QString> ids(const QList<CameraDevice> &devices)
{
    QSet<QString> result;
    for (const CameraDevice &device : devices)
        result.insert(device.id);
    return result;
}

} // namespace

class TestCameraEngine final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void discoversCamerasWithStableIDs();
    void showsFramesAndFollowsUnplugging();
    void platformErrorsNameTheirCause_data();
    void platformErrorsNameTheirCause();
    void failingCamerasEndInFailed_data();
    void failingCamerasEndInFailed();
    void stoppingReleasesTheCamera();
    void aProviderThatHangsHoldsNobodyUp();
    void refreshFindsWhatTheProviderNoLongerTells();
    void oneCameraOnTwoPathsIsOneCamera_data();
    void oneCameraOnTwoPathsIsOneCamera();
    void aCameraThatHangsFailsInTimeAndLetsGo();
    void aStreamWithoutPicturesIsNotLive();
    void destroyingWhileStartingLeavesNothingOpen();
    void resizingWhileStartingAndStoppingKeepsNothing();
    void resizingNeverReachesTheCamera_data();
    void resizingNeverReachesTheCamera();
    void rawPicturesComeAtTheShownSize_data();
    void rawPicturesComeAtTheShownSize();
    void aSinkSetOnceRunningGetsThePictureOfThisRun_data();
    void aSinkSetOnceRunningGetsThePictureOfThisRun();
    void controlsAddressesNameTheCamerasNodes_data();
    void controlsAddressesNameTheCamerasNodes();
    void controlsAddressesWaitForNoListing();
};

void TestCameraEngine::discoversCamerasWithStableIDs()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("usb-cam"), "name=USB Camera\n");
    cameras.plug(QStringLiteral("laptop-cam"), "name=Integrated Camera\nbuiltin=1\n");

    QList<CameraDevice> firstRun;
    {
        GStreamerCameraPlatform platform;
        firstRun = platform.discoverDevices();
    }
    QCOMPARE(firstRun.size(), 2);
    QCOMPARE(ids(firstRun), (QSet<QString>{idOf(QStringLiteral("usb-cam")), idOf(QStringLiteral("laptop-cam"))}));
    for (const CameraDevice &device : firstRun) {
        const bool laptop = device.id == idOf(QStringLiteral("laptop-cam"));
        QCOMPARE(device.name, laptop ? QStringLiteral("Integrated Camera") : QStringLiteral("USB Camera"));
        QCOMPARE(device.isBuiltIn, laptop);
        QVERIFY(!device.isContinuityCamera);
    }

    // Found again by a fresh platform (a restart), each camera keeps its id.
    GStreamerCameraPlatform again;
    QCOMPARE(ids(again.discoverDevices()), ids(firstRun));
}

void TestCameraEngine::showsFramesAndFollowsUnplugging()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("red"), "name=Red Camera\ncolor=E02020\n");
    cameras.plug(QStringLiteral("blue"), "name=Blue Camera\nbuiltin=1\ncolor=2040E0\n");
    Engine engine;
    CameraManager &manager = *engine.manager;
    QTRY_COMPARE_WITH_TIMEOUT(manager.devices().size(), 2, timeoutMs);

    CameraPreviewSurface surface;
    surface.resize(320, 240);
    surface.configure(manager.session(), false);
    surface.show();

    engine.settings.setSelectedCameraID(idOf(QStringLiteral("red")));
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QCOMPARE(manager.activeDeviceID(), idOf(QStringLiteral("red")));
    QTRY_VERIFY_WITH_TIMEOUT(surface.framesPainted() >= 5, timeoutMs);
    QVERIFY(cameras.isStreaming(QStringLiteral("red")));
    const QColor shown = surface.grab().toImage().pixelColor(160, 60);
    QVERIFY2(shown.red() > 180 && shown.blue() < 90, qPrintable(shown.name()));

    // Pulling the camera in use switches to the other one, which then streams; the manager says
    // which camera went, once, for the panel's word about it.
    QSignalSpy disconnected(&manager, &CameraManager::activeDeviceDisconnected);
    cameras.unplug(QStringLiteral("red"));
    QTRY_COMPARE_WITH_TIMEOUT(manager.activeDeviceID(), idOf(QStringLiteral("blue")), timeoutMs);
    QCOMPARE(disconnected.size(), 1);
    QCOMPARE(disconnected.first().first().toString(), QStringLiteral("Red Camera"));
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QCOMPARE(engine.settings.selectedCameraID(), idOf(QStringLiteral("blue")));
    QTRY_VERIFY_WITH_TIMEOUT(cameras.isStreaming(QStringLiteral("blue")), timeoutMs);
    const quint64 paintedBefore = surface.framesPainted();
    QTRY_VERIFY_WITH_TIMEOUT(surface.framesPainted() >= paintedBefore + 5, timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(surface.grab().toImage().pixelColor(160, 60).blue() > 180, timeoutMs);

    // With no camera left there is nothing to show, and nothing stays stuck starting.
    cameras.unplug(QStringLiteral("blue"));
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::noDevice, timeoutMs);
    QCOMPARE(disconnected.size(), 2);
    QVERIFY(manager.devices().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!cameras.anyStreaming(), timeoutMs);
}

void TestCameraEngine::platformErrorsNameTheirCause_data()
{
    QTest::addColumn<quint32>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("debug");
    QTest::addColumn<CameraFailureCause>("cause");

    const auto resource = quint32(GST_RESOURCE_ERROR);
    const auto stream = quint32(GST_STREAM_ERROR);
    const auto core = quint32(GST_CORE_ERROR);
    const QByteArray system = "../sys/v4l2/v4l2_calls.c(637): gst_v4l2_open (): /GstPipeline:quorvel-camera/"
                              "GstV4l2Src:camera-source:\nsystem error: ";
    // What v4l2src posts: the codes, and where the code is general, the system's words for errno.
    QTest::newRow("device busy") << resource << int(GST_RESOURCE_ERROR_BUSY) << QByteArray()
                                 << CameraFailureCause::inUse;
    QTest::newRow("open, EBUSY") << resource << int(GST_RESOURCE_ERROR_OPEN_READ_WRITE) << system + g_strerror(EBUSY)
                                 << CameraFailureCause::inUse;
    QTest::newRow("open, EBUSY in English") << resource << int(GST_RESOURCE_ERROR_OPEN_READ_WRITE)
                                            << system + "Device or resource busy" << CameraFailureCause::inUse;
    QTest::newRow("open, EACCES") << resource << int(GST_RESOURCE_ERROR_OPEN_READ_WRITE) << system + g_strerror(EACCES)
                                  << CameraFailureCause::accessDenied;
    QTest::newRow("open, ENODEV") << resource << int(GST_RESOURCE_ERROR_OPEN_READ_WRITE) << system + g_strerror(ENODEV)
                                  << CameraFailureCause::disconnected;
    QTest::newRow("open, no errno") << resource << int(GST_RESOURCE_ERROR_OPEN_READ_WRITE) << QByteArray()
                                    << CameraFailureCause::unknown;
    QTest::newRow("open, other errno") << resource << int(GST_RESOURCE_ERROR_OPEN_READ_WRITE)
                                       << system + g_strerror(EIO) << CameraFailureCause::unknown;
    QTest::newRow("set format, EBUSY") << resource << int(GST_RESOURCE_ERROR_SETTINGS) << system + g_strerror(EBUSY)
                                       << CameraFailureCause::inUse;
    QTest::newRow("read, ENODEV (pulled out)")
        << resource << int(GST_RESOURCE_ERROR_READ) << system + g_strerror(ENODEV) << CameraFailureCause::disconnected;
    QTest::newRow("not found") << resource << int(GST_RESOURCE_ERROR_NOT_FOUND) << QByteArray()
                               << CameraFailureCause::disconnected;
    QTest::newRow("not authorized") << resource << int(GST_RESOURCE_ERROR_NOT_AUTHORIZED) << QByteArray()
                                    << CameraFailureCause::accessDenied;
    // The errno words count only where the code says nothing itself.
    QTest::newRow("no space, EBUSY words") << resource << int(GST_RESOURCE_ERROR_NO_SPACE_LEFT)
                                           << system + g_strerror(EBUSY) << CameraFailureCause::unknown;
    QTest::newRow("format") << stream << int(GST_STREAM_ERROR_FORMAT) << QByteArray()
                            << CameraFailureCause::noUsableFormat;
    QTest::newRow("streaming stopped, not-negotiated")
        << stream << int(GST_STREAM_ERROR_FAILED) << QByteArray("streaming stopped, reason not-negotiated (-4)")
        << CameraFailureCause::noUsableFormat;
    QTest::newRow("streaming stopped, error")
        << stream << int(GST_STREAM_ERROR_FAILED) << QByteArray("streaming stopped, reason error (-5)")
        << CameraFailureCause::unknown;
    QTest::newRow("core negotiation") << core << int(GST_CORE_ERROR_NEGOTIATION) << QByteArray()
                                      << CameraFailureCause::noUsableFormat;
    QTest::newRow("core failed") << core << int(GST_CORE_ERROR_FAILED) << QByteArray() << CameraFailureCause::unknown;
}

void TestCameraEngine::platformErrorsNameTheirCause()
{
    QFETCH(quint32, domain);
    QFETCH(int, code);
    QFETCH(QByteArray, debug);
    QFETCH(CameraFailureCause, cause);

    GError *error = g_error_new_literal(GQuark(domain), code, "Could not open device for reading and writing.");
    const auto freeError = qScopeGuard([error] { g_error_free(error); });
    QCOMPARE(GStreamerCameraSession::causeOf(error, debug.isEmpty() ? nullptr : debug.constData()), cause);
}

void TestCameraEngine::failingCamerasEndInFailed_data()
{
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<QString>("message");
    const QString inUse = QStringLiteral("Another application is using the camera. Close it, then try again.");
    QTest::newRow("cannot be opened, nobody knows why")
        << QByteArray("open") << QStringLiteral("Quorvel could not start the camera preview.");
    QTest::newRow("open in another application") << QByteArray("busy") << inUse;
    QTest::newRow("busy with another application") << QByteArray("start") << inUse;
}

void TestCameraEngine::failingCamerasEndInFailed()
{
    QFETCH(QByteArray, failure);
    QFETCH(QString, message);
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("broken"), "name=Broken Camera\nfail=" + failure + "\n");
    Engine engine;
    CameraManager &manager = *engine.manager;

    // The cause reaches the error view's text; GStreamer's own words stay in the log.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Camera start failed: .+")));
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state(), CameraSessionState::failed(message), timeoutMs);
    QVERIFY(!cameras.anyStreaming());

    // A retry runs the whole start again and fails the same way, without hanging.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Camera start failed: .+")));
    manager.start();
    QTRY_VERIFY_WITH_TIMEOUT(manager.state().kind() == Kind::failed && !manager.session().isRunning(), timeoutMs);
}

void TestCameraEngine::aStreamWithoutPicturesIsNotLive()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), "name=Camera\n");
    Engine engine;
    CameraManager &manager = *engine.manager;
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(cameras.isStreaming(QStringLiteral("cam")), timeoutMs);

    // The stream stays in PLAYING and says nothing, as a PipeWire stream whose node went away does.
    // It is started once more, which sends nothing either (its start times out, or it stalls
    // again), and is then a failure: the camera is let go.
    QTest::ignoreMessage(QtCriticalMsg, "Camera stopped: The camera stopped sending pictures.");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Camera (stopped|start failed): ")));
    cameras.stall(QStringLiteral("cam"), true);
    constexpr int twoStalls = 4 * timeoutMs;
    QTRY_COMPARE_WITH_TIMEOUT(manager.state(),
                              CameraSessionState::failed(QStringLiteral("Quorvel could not start the camera preview.")),
                              twoStalls);
    QTRY_VERIFY_WITH_TIMEOUT(!cameras.anyStreaming(), timeoutMs);
    QCOMPARE(manager.activeDeviceID(), std::nullopt);

    // Pictures again: Try Again brings them back.
    cameras.stall(QStringLiteral("cam"), false);
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(cameras.isStreaming(QStringLiteral("cam")), timeoutMs);
}

void TestCameraEngine::aCameraThatHangsFailsInTimeAndLetsGo()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("hung"), "name=Hung Camera\nfail=hang\n");
    cameras.plug(QStringLiteral("cam"), "name=Camera\n");
    Engine engine;
    CameraManager &manager = *engine.manager;
    engine.settings.setSelectedCameraID(idOf(QStringLiteral("hung")));

    // Starting blocks inside GStreamer's state change, where its own timeout does not reach: the
    // start still fails in its time, and the panel says so instead of "Starting" for as long as
    // the camera keeps still.
    QTest::ignoreMessage(QtCriticalMsg, "Camera start failed: The camera did not answer in time.");
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state(),
                              CameraSessionState::failed(QStringLiteral("Quorvel could not start the camera preview.")),
                              3 * timeoutMs);

    // The session is usable at once: another camera starts while the hung one is still stuck.
    manager.switchCamera(idOf(QStringLiteral("cam")));
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(cameras.isStreaming(QStringLiteral("cam")), timeoutMs);

    // Going away does not wait for the hung camera either.
    engine.manager.reset();
    QVERIFY(!cameras.isStreaming(QStringLiteral("cam")));
    // Unplugged, the hung camera's call returns, and it is shut down behind the scenes.
    cameras.unplug(QStringLiteral("hung"));
    QTRY_VERIFY_WITH_TIMEOUT(!cameras.anyStreaming(), timeoutMs);
}

void TestCameraEngine::aProviderThatHangsHoldsNobodyUp()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), "name=Camera\n");
    cameras.hangProvider(true);
    // Should anything wait for the provider after all, the hang ends here, late, and the checks
    // below that things happened before it fail instead of the test hanging.
    std::atomic<bool> released = false;
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread releaser([&] {
        std::unique_lock lock(doneMutex);
        if (doneChanged.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
            return;
        released = true;
        QFile::remove(QDir(qEnvironmentVariable("QUORVEL_FAKE_CAMERA_DIR")).filePath(QStringLiteral(".provider-hang")));
    });
    const auto joinReleaser = qScopeGuard([&] {
        {
            const std::lock_guard lock(doneMutex);
            done = true;
        }
        doneChanged.notify_all();
        releaser.join();
    });

    {
        // Built, and started, while the provider hangs: the panel says it is looking for cameras,
        // and when the time for the first listing runs out, what the other providers found.
        auto engine = std::make_unique<Engine>();
        QVERIFY(!released);
        QVERIFY(!engine->platform.hasListedDevices());
        engine->manager->start();
        QCOMPARE(engine->manager->state().kind(), Kind::discoveringDevices);
        QTRY_COMPARE_WITH_TIMEOUT(engine->manager->state().kind(), Kind::noDevice, timeoutMs);
        QVERIFY(!released);

        // Quitting does not wait for the provider.
        engine.reset();
        QVERIFY(!released);
    }

    // Once the provider answers, the thread left with it stops it, and a new start finds the camera.
    cameras.hangProvider(false);
    Engine engine;
    engine.manager->start();
    QTRY_COMPARE_WITH_TIMEOUT(engine.manager->state().kind(), Kind::running, timeoutMs);
    QCOMPARE(engine.manager->activeDeviceID(), idOf(QStringLiteral("cam")));
    QVERIFY(!released);
    engine.manager->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!cameras.anyStreaming(), timeoutMs);
}

void TestCameraEngine::refreshFindsWhatTheProviderNoLongerTells()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("first"), "name=First\n");
    cameras.deafenProvider(true);
    Engine engine;
    CameraManager &manager = *engine.manager;
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(cameras.isStreaming(QStringLiteral("first")), timeoutMs);

    // The provider misses a camera plugged in now, as PipeWire's does after its daemon restarted.
    cameras.plug(QStringLiteral("second"), "name=Second\n");
    QVERIFY(!settles([&] { return manager.devices().size() == 2; }));

    // "Refresh" starts the providers again: the camera in use stays listed and running throughout,
    // and the one missed is found.
    cameras.deafenProvider(false);
    bool lostFirst = false;
    bool leftRunning = false;
    connect(&manager, &CameraManager::devicesChanged, this,
            [&] { lostFirst |= !ids(manager.devices()).contains(idOf(QStringLiteral("first"))); });
    connect(&manager, &CameraManager::stateChanged, this, [&] {
        leftRunning |= manager.state().kind() != Kind::running && manager.state().kind() != Kind::discoveringDevices;
    });
    manager.rescanDevices();
    QTRY_COMPARE_WITH_TIMEOUT(ids(manager.devices()),
                              (QSet<QString>{idOf(QStringLiteral("first")), idOf(QStringLiteral("second"))}),
                              timeoutMs);
    QVERIFY(!lostFirst);
    QVERIFY(!leftRunning);
    QCOMPARE(manager.state().kind(), Kind::running);
    QCOMPARE(manager.activeDeviceID(), idOf(QStringLiteral("first")));
    QVERIFY(cameras.isStreaming(QStringLiteral("first")));

    // The provider follows changes again after its new start.
    cameras.unplug(QStringLiteral("second"));
    QTRY_COMPARE_WITH_TIMEOUT(ids(manager.devices()), QSet<QString>{idOf(QStringLiteral("first"))}, timeoutMs);
    manager.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!cameras.anyStreaming(), timeoutMs);
}

void TestCameraEngine::oneCameraOnTwoPathsIsOneCamera_data()
{
    // The fake provider announces cameras sorted by serial: each order of the two paths.
    QTest::addColumn<QString>("direct");
    QTest::addColumn<QString>("pipeWire");
    QTest::newRow("direct first") << QStringLiteral("a-direct") << QStringLiteral("b-pipewire");
    QTest::newRow("PipeWire first") << QStringLiteral("b-direct") << QStringLiteral("a-pipewire");
}

void TestCameraEngine::oneCameraOnTwoPathsIsOneCamera()
{
    QFETCH(QString, direct);
    QFETCH(QString, pipeWire);
    CameraDirectory cameras;
    cameras.plug(direct, "name=USB Cam\nnode=/dev/quorvel-fake/usb-cam\ncolor=E02020\n");
    cameras.plug(pipeWire, "name=USB Cam (V4L2)\nnode=/dev/quorvel-fake/usb-cam\nvia=pipewire\ncolor=E02020\n");
    cameras.plug(QStringLiteral("other"), "name=Other\n");
    Engine engine;
    CameraManager &manager = *engine.manager;

    // Listed once, under the id and name the direct path gives it, so the settings know it either way.
    QTRY_COMPARE_WITH_TIMEOUT(manager.devices().size(), 2, timeoutMs);
    QSet<QString> names;
    for (const CameraDevice &device : manager.devices())
        names.insert(device.name);
    QCOMPARE(names, (QSet<QString>{QStringLiteral("USB Cam"), QStringLiteral("Other")}));
    QCOMPARE(ids(manager.devices()), (QSet<QString>{idOf(direct), idOf(QStringLiteral("other"))}));

    // Opened through PipeWire, which may hold the node itself, and never through both paths.
    engine.settings.setSelectedCameraID(idOf(direct));
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QCOMPARE(manager.activeDeviceID(), idOf(direct));
    QTRY_VERIFY_WITH_TIMEOUT(cameras.isStreaming(pipeWire), timeoutMs);
    QVERIFY(!cameras.isStreaming(direct));

    // With the PipeWire path gone the camera stays, now reached directly.
    cameras.unplug(pipeWire);
    QTRY_VERIFY_WITH_TIMEOUT(!cameras.isStreaming(pipeWire), timeoutMs);
    QCOMPARE(ids(manager.devices()), (QSet<QString>{idOf(direct), idOf(QStringLiteral("other"))}));
    manager.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!cameras.anyStreaming(), timeoutMs);
}

void TestCameraEngine::stoppingReleasesTheCamera()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), "name=Camera\n");
    Engine engine;
    CameraManager &manager = *engine.manager;

    // Quick start/stop sequences end where the last call says.
    for (int round = 0; round < 3; ++round) {
        manager.start();
        manager.stop();
        manager.start();
    }
    // Each start and stop reports back in turn; what counts is where they end.
    QVERIFY(
        settles([&] { return manager.state().kind() == Kind::running && cameras.isStreaming(QStringLiteral("cam")); }));

    manager.stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::idle, timeoutMs);
    QCOMPARE(manager.activeDeviceID(), std::nullopt);
    QVERIFY(!cameras.isStreaming(QStringLiteral("cam")));
}

void TestCameraEngine::destroyingWhileStartingLeavesNothingOpen()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), "name=Camera\n");
    {
        Engine engine;
        engine.manager->start();
        engine.manager->stop();
        engine.manager->start();
        engine.manager.reset();
    }
    QVERIFY(!cameras.anyStreaming());
}

// The preview asks for another frame size whenever it is resized, from the GUI thread, while
// the session queue may be starting or stopping the camera. Caps left on the stopped chain would
// be reported by the leak checker when the test ends.
void TestCameraEngine::resizingWhileStartingAndStoppingKeepsNothing()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), "name=Camera\nmodes=raw:640x480@30\n");
    Engine engine;
    CameraManager &manager = *engine.manager;
    int step = 0;
    QTimer resizing;
    connect(&resizing, &QTimer::timeout, this, [&] {
        ++step;
        manager.session().setPreferredFrameSize(200 + (step % 7) * 40, 150 + (step % 5) * 30);
    });
    resizing.start(0);
    for (int round = 0; round < 8; ++round) {
        manager.start();
        QTRY_VERIFY_WITH_TIMEOUT(cameras.isStreaming(QStringLiteral("cam")), timeoutMs);
        manager.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!cameras.isStreaming(QStringLiteral("cam")), timeoutMs);
    }
    resizing.stop();
    QVERIFY(settles([&] { return manager.state().kind() == Kind::idle; }));
}

void TestCameraEngine::resizingNeverReachesTheCamera_data()
{
    QTest::addColumn<QByteArray>("camera");
    QTest::newRow("raw") << QByteArrayLiteral("name=Camera\nmodes=raw:640x480@30\n");
    QTest::newRow("mjpeg") << QByteArrayLiteral("name=Camera\nmodes=mjpeg:1280x720@30\n");
}

// Resizing the panel changes the size the pictures are brought to, never what is asked of the
// camera: a PipeWire camera restarts its stream for each negotiation.
void TestCameraEngine::resizingNeverReachesTheCamera()
{
    QFETCH(QByteArray, camera);
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), camera);
    Engine engine;
    CameraManager &manager = *engine.manager;
    const auto pictures = std::make_shared<CaptureTimes>();
    manager.session().setFrameSink(pictures);
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(cameras.marker(QStringLiteral("cam")).contains(QStringLiteral("negotiations=1")),
                             timeoutMs);

    // A resize drag: each size is shown for a picture or two before the next.
    for (int step = 0; step < 10; ++step) {
        manager.session().setPreferredFrameSize(320 + step * 48, 240 + step * 36);
        const qsizetype seen = pictures->times().size();
        QTRY_VERIFY_WITH_TIMEOUT(pictures->times().size() >= seen + 2, timeoutMs);
    }
    QVERIFY2(cameras.marker(QStringLiteral("cam")).contains(QStringLiteral("negotiations=1\n")),
             qPrintable(cameras.marker(QStringLiteral("cam"))));
    manager.stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::idle, timeoutMs);
}

void TestCameraEngine::rawPicturesComeAtTheShownSize_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("into the panel") << QByteArray("raw:640x480@30") << QSize(480, 360) << QSize(480, 360);
    // Rounded up to a step, so that a resize drag does not bring a new size with every pixel.
    QTest::newRow("into a small panel") << QByteArray("raw:640x480@30") << QSize(240, 180) << QSize(256, 192);
    QTest::newRow("covering a panel of other proportions")
        << QByteArray("raw:640x480@30") << QSize(480, 180) << QSize(480, 360);
    QTest::newRow("before the panel has a size") << QByteArray("raw:640x480@30") << QSize() << QSize(640, 480);
    QTest::newRow("never scaled up") << QByteArray("raw:320x240@30") << QSize(1200, 900) << QSize(320, 240);
}

// A raw camera's pictures are brought to the shown size before the preview gets them, in the
// camera's colour.
void TestCameraEngine::rawPicturesComeAtTheShownSize()
{
    QFETCH(QByteArray, mode);
    QFETCH(QSize, preferred);
    QFETCH(QSize, shown);
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), "name=Camera\nmodes=" + mode + "\ncolor=C04020\n");
    Engine engine;
    CameraManager &manager = *engine.manager;
    const auto picture = std::make_shared<LastPicture>();
    manager.session().setFrameSink(picture);
    manager.session().setPreferredFrameSize(preferred.width(), preferred.height());
    manager.start();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(picture->size(), shown, timeoutMs);
    const QRgb centre = picture->centre();
    QVERIFY2(std::abs(qRed(centre) - 0xc0) <= 8 && std::abs(qGreen(centre) - 0x40) <= 8 &&
                 std::abs(qBlue(centre) - 0x20) <= 8,
             qPrintable(QColor(centre).name()));
    manager.stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::idle, timeoutMs);
}

// The preview sets its sink once the session runs, by when the camera's first picture has usually
// come: it gets that picture rather than waiting for the next (half a second away at 2 fps), and
// never one kept from an earlier run.
void TestCameraEngine::aSinkSetOnceRunningGetsThePictureOfThisRun_data()
{
    QTest::addColumn<QByteArray>("camera");
    QTest::newRow("raw") << QByteArrayLiteral("name=Camera\nmodes=raw:640x480@2\n");
    QTest::newRow("mjpeg") << QByteArrayLiteral("name=Camera\nmodes=mjpeg:1280x720@2\n");
}

void TestCameraEngine::aSinkSetOnceRunningGetsThePictureOfThisRun()
{
    QFETCH(QByteArray, camera);
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), camera);
    Engine engine;
    CameraManager &manager = *engine.manager;

    for (int run = 0; run < 2; ++run) {
        const qint64 started = monotonicNowNs();
        manager.start();
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::running, timeoutMs);
        const qint64 attached = monotonicNowNs();
        auto sink = std::make_shared<CaptureTimes>();
        manager.session().setFrameSink(sink);
        QTRY_VERIFY_WITH_TIMEOUT(!sink->times().isEmpty(), timeoutMs);
        const qint64 first = sink->times().first();
        QVERIFY2(first > started, "a picture of an earlier run");
        QVERIFY2(first < attached, "the picture taken before the sink was set was not handed over");

        manager.session().setFrameSink({});
        manager.stop();
        QTRY_COMPARE_WITH_TIMEOUT(manager.state().kind(), Kind::idle, timeoutMs);
    }
}

void TestCameraEngine::controlsAddressesNameTheCamerasNodes_data()
{
    using Kind = CameraControlsAddress::Kind;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<CameraControlsAddress>>("addresses");
    QTest::newRow("direct") << QByteArray("name=USB Cam\nnode=/dev/video-usb\n")
                            << QList<CameraControlsAddress>{{Kind::v4l2Node, QStringLiteral("/dev/video-usb")}};
    // PipeWire's camera: the V4L2 node it serves first, then the PipeWire node by its serial, else by its name.
    QTest::newRow("through PipeWire")
        << QByteArray("name=USB Cam\nnode=/dev/video-usb\nvia=pipewire\npipewire-serial=57\n")
        << QList<CameraControlsAddress>{{Kind::v4l2Node, QStringLiteral("/dev/video-usb")},
                                        {Kind::pipeWireNode, QStringLiteral("57")}};
    QTest::newRow("through PipeWire, without a serial")
        << QByteArray("name=USB Cam\nnode=/dev/video-usb\nvia=pipewire\n")
        << QList<CameraControlsAddress>{{Kind::v4l2Node, QStringLiteral("/dev/video-usb")},
                                        {Kind::pipeWireNode, QStringLiteral("v4l2_input.cam")}};
}

void TestCameraEngine::controlsAddressesNameTheCamerasNodes()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<CameraControlsAddress>, addresses);
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), file);
    GStreamerCameraPlatform platform;
    const QList<CameraDevice> devices = platform.discoverDevices();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(platform.controlsAddresses(devices.first().id), addresses);
    QCOMPARE(platform.controlsAddresses(QStringLiteral("not-a-camera")), QList<CameraControlsAddress>{});
}

void TestCameraEngine::controlsAddressesWaitForNoListing()
{
    CameraDirectory cameras;
    cameras.plug(QStringLiteral("cam"), "name=Camera\n");
    cameras.hangProvider(true);
    GStreamerCameraPlatform platform;
    // Asked while the provider is still starting: nothing is known yet, and the first listing is still not over when
    // the answer comes, so the call did not wait for it.
    QCOMPARE(platform.controlsAddresses(idOf(QStringLiteral("cam"))), QList<CameraControlsAddress>{});
    QVERIFY(!platform.hasListedDevices());
    cameras.hangProvider(false);
    QTRY_VERIFY_WITH_TIMEOUT(!platform.controlsAddresses(idOf(QStringLiteral("cam"))).isEmpty(), timeoutMs);
}

QTEST_MAIN(TestCameraEngine)
#include "tst_CameraEngine.moc"
