// SPDX-License-Identifier: MIT
// The controls of a camera reached through its PipeWire node: a real daemon, and the test camera
// publishing a webcam's controls as PipeWire's V4L2 source does.
#include "Camera/CameraControlCatalog.h"
#include "PipeWire/PipeWireCameraControls.h"
#include "PrivatePipeWireDaemon.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <signal.h>

namespace {

// The upper limit for a wait on another process; the QTRY macros go on as soon as their condition
// holds.
constexpr int timeoutMs = 10000;

// Reads the file afresh on every call, so that it can be polled while the camera rewrites it. A
// file that does not exist yet gives an empty string, as a missing key does, and the poll simply
// tries again.
QString statusValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // With the equals sign in the prefix, "state" matches "state=paused" but not a longer key that
    // begins the same way.
    const QByteArray prefix = key.toUtf8() + '=';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()));
    }
    return {};
}

// Returns a copy, so the result stays valid when the list passed in is a temporary from
// controls().
std::optional<CameraControl> find(const QList<CameraControl> &controls, quint32 id)
{
    for (const CameraControl &control : controls)
        if (control.id == id)
            return control;
    return std::nullopt;
}

} // namespace

// A daemon, a camera process and a platform are made anew for every test and data row, so values
// written by one do not reach the next. Only the temporary directory lasts for the whole run.
class tst_PipeWireCameraControls final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listsTheControlsWithTheV4l2Keys();
    void writesAndReadsBackWhatTheCameraKept_data();
    void writesAndReadsBackWhatTheCameraKept();
    void reportsAChangeElsewhere();
    void saysWhenTheNodeGoes();
    void refusesANodeThatDoesNotExist();

private:
    // Opens the test camera's node; null when that fails, with the reason in the log.
    std::unique_ptr<CameraControls> openCamera();

    std::unique_ptr<PrivatePipeWireDaemon> m_daemon;
    std::unique_ptr<QProcess> m_camera;
    QTemporaryDir m_dir;
    // Path of the file in which the camera reports its state and the control values it holds.
    QString m_status;
    std::unique_ptr<PipeWireCameraControlsPlatform> m_platform;
};

void tst_PipeWireCameraControls::init()
{
    m_daemon = std::make_unique<PrivatePipeWireDaemon>();
    QVERIFY2(m_daemon->start(), "the private PipeWire daemon did not start (tools/debian-packages.txt lists pipewire)");
    const QString camera = qEnvironmentVariable("QUORVEL_PW_CAMERA");
    QVERIFY2(!camera.isEmpty(), "QUORVEL_PW_CAMERA names the test camera");
    m_status = m_dir.filePath(QStringLiteral("camera.status"));
    // The directory outlives a test, so an old file could still say "paused" and end the wait
    // below before this camera is ready.
    QFile::remove(m_status);
    m_camera = std::make_unique<QProcess>();
    // Without this environment the camera would look for the session's own daemon and not the
    // private one.
    m_camera->setProcessEnvironment(m_daemon->clientEnvironment());
    m_camera->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_camera->start(camera, {QStringLiteral("--name"), QStringLiteral("Ctl Cam"), QStringLiteral("--node-name"),
                             QStringLiteral("quorvel-test.ctl-cam"), QStringLiteral("--modes"),
                             QStringLiteral("YUY2 640x480@30"), QStringLiteral("--controls"),
                             QStringLiteral("--control-changes"), m_dir.filePath(QStringLiteral("changes")),
                             QStringLiteral("--status"), m_status});
    QVERIFY(m_camera->waitForStarted());
    // A started process need not have its node up yet. The tests open the node by name, so wait
    // for the camera's own word.
    QTRY_VERIFY_WITH_TIMEOUT(statusValue(m_status, QStringLiteral("state")) == QLatin1String("paused"), timeoutMs);
    // The platform's thread connects as any client of this daemon does.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_daemon->runtimeDirectory()));
    // PIPEWIRE_REMOTE, if set, would name another socket than the default one in the runtime
    // directory.
    qunsetenv("PIPEWIRE_REMOTE");
    m_platform = std::make_unique<PipeWireCameraControlsPlatform>();
}

void tst_PipeWireCameraControls::cleanup()
{
    // Taken down in the reverse order of init: the platform lets go of its connection while the
    // daemon still runs, then the camera ends, and the daemon goes last.
    m_platform.reset();
    if (m_camera) {
        // Asks first and kills after three seconds; the last wait collects the killed process
        // before its QProcess is destroyed. After saysWhenTheNodeGoes the camera has already ended
        // and these calls return at once.
        m_camera->terminate();
        if (!m_camera->waitForFinished(3000))
            m_camera->kill();
        m_camera->waitForFinished();
        m_camera.reset();
    }
    m_daemon.reset();
}

std::unique_ptr<CameraControls> tst_PipeWireCameraControls::openCamera()
{
    auto opened = m_platform->open({CameraControlsAddress::Kind::pipeWireNode, QStringLiteral("quorvel-test.ctl-cam")});
    // QVERIFY cannot be used in a function that returns a value, so the error is logged here and
    // the callers check for null.
    if (auto *error = std::get_if<CameraControlError>(&opened)) {
        qWarning("open failed: %s", qPrintable(error->detail));
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<CameraControls>>(opened));
}

void tst_PipeWireCameraControls::listsTheControlsWithTheV4l2Keys()
{
    const std::unique_ptr<CameraControls> controls = openCamera();
    QVERIFY(controls);
    const QList<CameraControl> list = controls->controls();
    QStringList keys;
    for (const CameraControl &control : list)
        keys.append(control.key);
    // Compares the order as well as the keys.
    QCOMPARE(keys, QStringList({QStringLiteral("brightness"), QStringLiteral("backlight_compensation"),
                                QStringLiteral("power_line_frequency"), QStringLiteral("exposure_auto"),
                                QStringLiteral("exposure_absolute")}));

    const auto brightness = find(list, CameraControlCatalog::brightness);
    QVERIFY(brightness);
    QCOMPARE(brightness->type, CameraControlType::integer);
    QCOMPARE(brightness->reportedName, QStringLiteral("Brightness"));
    // Minimum, maximum, step, default and current value, in that order. The maximum of 255 is what
    // the clamped row of the write test relies on.
    QCOMPARE(std::tuple(brightness->minimum, brightness->maximum, brightness->step, brightness->defaultValue,
                        brightness->value),
             std::tuple(qint64(0), qint64(255), qint64(1), qint64(128), qint64(128)));
    QCOMPARE(find(list, CameraControlCatalog::backlightCompensation)->type, CameraControlType::boolean);

    const auto exposureMode = find(list, CameraControlCatalog::exposureAuto);
    QVERIFY(exposureMode);
    QCOMPARE(exposureMode->type, CameraControlType::menu);
    // Menu items carry the V4L2 index and not their position: 1 and 3 with a gap between, so the
    // value 3 below means the second item.
    QCOMPARE(exposureMode->menuItems, QList<CameraControlMenuItem>({{1, QStringLiteral("Manual Mode")},
                                                                    {3, QStringLiteral("Aperture Priority Mode")}}));
    QCOMPARE(exposureMode->value, qint64(3));
    // Exposure is overridden by the aperture priority mode the camera is in.
    const auto exposure = find(list, CameraControlCatalog::exposureAbsolute);
    QVERIFY(exposure);
    QVERIFY(exposure->flags.testFlag(CameraControl::inactive));
    // Names the control whose mode decides whether this one has any effect.
    QCOMPARE(exposure->autoModeId, std::optional<quint32>(CameraControlCatalog::exposureAuto));
}

void tst_PipeWireCameraControls::writesAndReadsBackWhatTheCameraKept_data()
{
    // value is what the test asks for, kept what the camera should end up with, and statusKey the
    // line of the status file that shows it.
    QTest::addColumn<quint32>("id");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<QString>("statusKey");

    QTest::newRow("integer") << CameraControlCatalog::brightness << qint64(200) << qint64(200)
                             << QStringLiteral("control.0x00980900");
    // 999 lies above the maximum, so the camera keeps 255, and the write counts as a success that
    // returns 255.
    QTest::newRow("integer clamped") << CameraControlCatalog::brightness << qint64(999) << qint64(255)
                                     << QStringLiteral("control.0x00980900");
    QTest::newRow("boolean") << CameraControlCatalog::backlightCompensation << qint64(1) << qint64(1)
                             << QStringLiteral("control.0x0098091c");
    // The camera starts in mode 3, so writing 1 is a real change.
    QTest::newRow("menu") << CameraControlCatalog::exposureAuto << qint64(1) << qint64(1)
                          << QStringLiteral("control.0x009a0901");
}

void tst_PipeWireCameraControls::writesAndReadsBackWhatTheCameraKept()
{
    QFETCH(quint32, id);
    QFETCH(qint64, value);
    QFETCH(qint64, kept);
    QFETCH(QString, statusKey);
    const std::unique_ptr<CameraControls> controls = openCamera();
    QVERIFY(controls);
    // Listens before the write, so that a notification sent during setValue is counted too.
    QSignalSpy elsewhere(controls.get(), &CameraControls::changedElsewhere);
    const CameraControlWriteResult result = controls->setValue(id, value);
    QVERIFY2(std::holds_alternative<qint64>(result),
             qPrintable(std::holds_alternative<CameraControlError>(result) ? std::get<CameraControlError>(result).detail
                                                                           : QString()));
    QCOMPARE(std::get<qint64>(result), kept);
    // The camera's own record, read without waiting: it has to be up to date by the time setValue
    // returns. The line after it checks that the list was updated as well.
    QCOMPARE(statusValue(m_status, statusKey), QString::number(kept));
    QCOMPARE(find(controls->controls(), id)->value, kept);
    // A write of ours is no change made elsewhere.
    QCoreApplication::processEvents();
    QCOMPARE(elsewhere.count(), 0);
}

void tst_PipeWireCameraControls::reportsAChangeElsewhere()
{
    const std::unique_ptr<CameraControls> controls = openCamera();
    QVERIFY(controls);
    QSignalSpy elsewhere(controls.get(), &CameraControls::changedElsewhere);
    QFile changes(m_dir.filePath(QStringLiteral("changes")));
    QVERIFY(changes.open(QIODevice::WriteOnly));
    // One change: the control's id and its new value. Closing the file before the signal is sent
    // makes sure the camera finds the whole line.
    changes.write("0x009a0901 1\n");
    changes.close();
    // Tells the camera to apply the changes file, so the new value comes from the camera's side
    // and not through setValue.
    QCOMPARE(::kill(pid_t(m_camera->processId()), SIGUSR1), 0);
    // Waiting here runs the event loop, which lets a notification from the platform's thread
    // arrive.
    QTRY_COMPARE_WITH_TIMEOUT(elsewhere.count(), 1, timeoutMs);
    const auto changed = qvariant_cast<CameraControl>(elsewhere.at(0).at(0));
    QCOMPARE(changed.id, CameraControlCatalog::exposureAuto);
    QCOMPARE(changed.value, qint64(1));
    // Manual exposure takes effect now.
    QVERIFY(
        !find(controls->controls(), CameraControlCatalog::exposureAbsolute)->flags.testFlag(CameraControl::inactive));
}

void tst_PipeWireCameraControls::saysWhenTheNodeGoes()
{
    const std::unique_ptr<CameraControls> controls = openCamera();
    QVERIFY(controls);
    QSignalSpy gone(controls.get(), &CameraControls::disconnected);
    // The camera ends while controls is still held, which must stay usable and answer with errors
    // from then on.
    m_camera->terminate();
    QVERIFY(m_camera->waitForFinished(timeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, timeoutMs);
    // 10 is within the range of brightness, so the refusal can only come from the lost node.
    const CameraControlWriteResult result = controls->setValue(CameraControlCatalog::brightness, 10);
    QVERIFY(std::holds_alternative<CameraControlError>(result));
    QCOMPARE(std::get<CameraControlError>(result).code, CameraControlError::Code::disconnected);
    QVERIFY(controls->controls().isEmpty());
}

void tst_PipeWireCameraControls::refusesANodeThatDoesNotExist()
{
    // Calls open directly, because openCamera would turn the error this test looks at into null.
    auto opened = m_platform->open({CameraControlsAddress::Kind::pipeWireNode, QStringLiteral("no-such-node")});
    QVERIFY(std::holds_alternative<CameraControlError>(opened));
    const CameraControlError error = std::get<CameraControlError>(opened);
    // An unknown node gives the same code as one that went away; the detail tells which name was
    // asked for.
    QCOMPARE(error.code, CameraControlError::Code::disconnected);
    QVERIFY2(error.detail.contains(QLatin1String("no-such-node")), qPrintable(error.detail));
}

QTEST_GUILESS_MAIN(tst_PipeWireCameraControls)
#include "tst_PipeWireCameraControls.moc"
