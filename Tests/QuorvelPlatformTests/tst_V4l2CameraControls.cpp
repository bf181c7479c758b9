// SPDX-License-Identifier: MIT
// The V4L2 controls backend on the fake V4L2 device (preloaded), with quorvel-fake-v4l2-ctl as the other process
// that changes the camera behind the application's back.
#include "Camera/CameraControlCatalog.h"
#include "V4l2/V4l2CameraControlsPlatform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>
#include <thread>

using C = CameraControlCatalog;
using Code = CameraControlError::Code;

// The error code is used as a column of test data, which goes through QVariant; the declaration
// has to stand at global scope, ahead of its first use there.
Q_DECLARE_METATYPE(CameraControlError::Code)

namespace {

// An upper limit only: the waits below return as soon as their condition holds.
constexpr int timeoutMs = 10000;
// This has to match the path line of the description below, by which the fake knows the node.
constexpr char nodePath[] = "/dev/video-fake-controls";
// The catalog's camera class starts at 0x009a0900, so this is 0x009a0906; the next two are
// 0x009a0910 and 0x009a0913, as in the description.
constexpr quint32 panReset = C::cameraClassBase + 6;
constexpr quint32 privacy = C::cameraClassBase + 16;
constexpr quint32 exposureBias = C::cameraClassBase + 19;

// A webcam's controls, with what a driver also lists and the application leaves out: the class controls the fake adds
// itself, a disabled control, a string and a 64-bit integer.
constexpr char description[] = R"(path /dev/video-fake-controls
card Fake Webcam
control id=0x00980900 type=int min=-64 max=64 step=1 default=0 name=Brightness
control id=0x00980901 type=int min=0 max=100 step=10 default=50 name=Contrast
control id=0x0098090b type=int min=0 max=10 default=5 disabled name=Black Level
control id=0x0098090c type=bool default=1 name=White Balance, Automatic
control id=0x00980918 type=menu min=0 max=2 default=1 name=Power Line Frequency
item 0x00980918 0 Disabled
item 0x00980918 1 50 Hz
item 0x00980918 2 60 Hz
control id=0x0098091a type=int min=2800 max=6500 step=10 default=4600 inactive-when=0x0098090c:1 name=White Balance Temperature
control id=0x00980929 type=string min=0 max=31 name=Serial Number
control id=0x0098092a type=int64 min=0 max=1000 name=Frame Counter
control id=0x009a0901 type=menu min=0 max=3 default=3 name=Auto Exposure
item 0x009a0901 1 Manual Mode
item 0x009a0901 3 Aperture Priority Mode
control id=0x009a0902 type=int min=3 max=2047 step=1 default=250 inactive-when=0x009a0901:0,3 name=Exposure Time, Absolute
control id=0x009a0906 type=button name=Pan, Reset
control id=0x009a090a type=int min=0 max=255 step=5 default=0 volatile grabbed name=Focus, Absolute
control id=0x009a090d type=int min=100 max=500 step=1 default=100 readonly name=Zoom, Absolute
control id=0x009a0910 type=bool default=0 name=Privacy
control id=0x009a0913 type=intmenu min=0 max=3 default=1 name=Auto Exposure, Bias
item 0x009a0913 0 -2000
item 0x009a0913 1 0
item 0x009a0913 3 2000
)";

/// The fake node's description in a directory of the test's own, read by every process the test starts.
class FakeCamera final
{
public:
    // The environment variable tells the fake where to look and is inherited by processes started
    // later, so the camera has to be made before a node is opened or another process is run. Each
    // new camera points the variable at its own directory.
    FakeCamera()
    {
        QFile file(m_dir.filePath(QStringLiteral("webcam.v4l2")));
        if (file.open(QIODevice::WriteOnly))
            file.write(description);
        qputenv("QUORVEL_FAKE_V4L2_DIR", QFile::encodeName(m_dir.path()));
    }

    /// Another process sets controls ("0x00980900=10"), as a meeting app would.
    static bool setElsewhere(const QStringList &assignments)
    {
        // This blocks until the other process has ended, so the change is already made on return.
        // The notice of it reaches the application only when the event loop next runs, which is
        // why callers then wait with QTRY macros.
        QProcess process;
        process.start(qEnvironmentVariable("QUORVEL_FAKE_V4L2_CTL"),
                      QStringList{QString::fromLatin1(nodePath), QStringLiteral("set")} + assignments);
        // A timeout, a crash and a non-zero exit code all count as failure, so a test stops here
        // instead of waiting for a change that was never made.
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    /// The requests the node was given, as the fake logs them.
    QStringList log() const
    {
        // The file is read afresh on each call; if it cannot be opened the list is empty, which
        // looks the same as no requests.
        QFile file(m_dir.filePath(QStringLiteral("webcam.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    qsizetype count(const QString &request) const
    {
        // Lines are matched by their beginning, so whatever the fake logs after the request's name
        // does not matter.
        const QStringList lines = log();
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString &line) { return line.startsWith(request); });
    }

    /// The camera is pulled out.
    bool unplug() { return QFile::remove(m_dir.filePath(QStringLiteral("webcam.state"))); }

    QString path() const { return m_dir.path(); }

private:
    // The directory is deleted with this object. Tests declare the camera before the controls, so
    // the controls are destroyed first, while the fake's files still exist.
    QTemporaryDir m_dir;
};

// The platform object is gone when this returns, so the controls must not depend on it. On failure
// the reason is printed and null returned, and the caller's own check fails the test.
std::unique_ptr<CameraControls> openNode()
{
    V4l2CameraControlsPlatform platform;
    auto opened = platform.open({CameraControlsAddress::Kind::v4l2Node, QString::fromLatin1(nodePath)});
    // The pointer is moved out of the variant, since a unique_ptr cannot be copied.
    if (auto *controls = std::get_if<std::unique_ptr<CameraControls>>(&opened))
        return std::move(*controls);
    qWarning() << "cannot open the fake node:" << std::get<CameraControlError>(opened).detail;
    return nullptr;
}

// Builds a control as the backend is expected to report it. The value starts at the default
// because a freshly described camera holds its defaults.
CameraControl make(quint32 id, const char *name, CameraControlType type, qint64 minimum, qint64 maximum, qint64 step,
                   qint64 defaultValue, CameraControl::Flags flags = {}, QList<CameraControlMenuItem> items = {})
{
    CameraControl control;
    control.id = id;
    control.reportedName = QString::fromLatin1(name);
    control.type = type;
    control.minimum = minimum;
    control.maximum = maximum;
    control.step = step;
    control.defaultValue = defaultValue;
    control.value = defaultValue;
    control.flags = flags;
    control.menuItems = std::move(items);
    // The catalog adds its part last, from the id and the reported name already set, so the
    // expected controls get their key and auto mode in one place.
    return C::described(control);
}

// An id that is not listed gives a default-constructed control instead of a failure. The row with
// an unknown id relies on this when it compares the value before and after the write.
CameraControl findControl(const QList<CameraControl> &controls, quint32 id)
{
    const auto found =
        std::find_if(controls.cbegin(), controls.cend(), [id](const CameraControl &c) { return c.id == id; });
    return found == controls.cend() ? CameraControl{} : *found;
}

// The ids come in the order the signals were raised, repeats included, so a comparison checks
// order and number as well.
QList<quint32> idsOf(const QSignalSpy &spy)
{
    QList<quint32> ids;
    for (const QList<QVariant> &arguments : spy)
        ids.append(arguments.at(0).value<CameraControl>().id);
    return ids;
}

} // namespace

// Each test makes its own FakeCamera and opens it through the real platform class, so nothing
// carries over between them. Changes from outside go through FakeCamera::setElsewhere(), the
// application's own through setValue(), and the tests tell the two apart by which of them raise
// changedElsewhere.
class TestV4l2CameraControls final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsTheControlsTheCameraReports();
    void writesWhatTheCameraKeeps_data();
    void writesWhatTheCameraKeeps();
    void reportsChangesMadeElsewhereOnly();
    void followsAnAutoModeSwitchedElsewhere();
    void opensOnAWorkerAndNotifiesTheOwnerThread();
    void aCameraWithoutControlsHasNone();
    void keepsToWhatADriverMisreports();
    void refusesWhatIsNoNode_data();
    void refusesWhatIsNoNode();
    void aNodeThatDisappearsIsDisconnected_data();
    void aNodeThatDisappearsIsDisconnected();
    void everyOpenIsClosed();
};

void TestV4l2CameraControls::initTestCase()
{
    // Signal spies store the control in a QVariant, for which its type has to be registered.
    qRegisterMetaType<CameraControl>();
    // A failure here makes Qt Test skip all the other tests, so running the program by hand gives
    // this one message instead of a failure in each.
    QVERIFY2(!qEnvironmentVariableIsEmpty("QUORVEL_FAKE_V4L2_CTL"), "run through ctest: the fake V4L2 device");
}

void TestV4l2CameraControls::listsTheControlsTheCameraReports()
{
    FakeCamera camera;
    const std::unique_ptr<CameraControls> controls = openNode();
    QVERIFY(controls);
    using T = CameraControlType;
    using F = CameraControl::Flag;
    // In the camera's order, each with the catalog's key and auto mode; the menus' skipped indexes left out; the class
    // controls, the disabled one, the string and the 64-bit integer not listed.
    const QList<CameraControl> expected{
        make(C::brightness, "Brightness", T::integer, -64, 64, 1, 0),
        make(C::contrast, "Contrast", T::integer, 0, 100, 10, 50),
        make(C::whiteBalanceAuto, "White Balance, Automatic", T::boolean, 0, 1, 1, 1),
        make(C::powerLineFrequency, "Power Line Frequency", T::menu, 0, 2, 1, 1, {},
             {{0, QStringLiteral("Disabled")}, {1, QStringLiteral("50 Hz")}, {2, QStringLiteral("60 Hz")}}),
        make(C::whiteBalanceTemperature, "White Balance Temperature", T::integer, 2800, 6500, 10, 4600, F::inactive),
        make(C::exposureAuto, "Auto Exposure", T::menu, 0, 3, 1, 3, {},
             {{1, QStringLiteral("Manual Mode")}, {3, QStringLiteral("Aperture Priority Mode")}}),
        make(C::exposureAbsolute, "Exposure Time, Absolute", T::integer, 3, 2047, 1, 250, F::inactive),
        make(panReset, "Pan, Reset", T::button, 0, 0, 1, 0),
        make(C::focusAbsolute, "Focus, Absolute", T::integer, 0, 255, 5, 0, F::volatileValue | F::grabbed),
        make(C::zoomAbsolute, "Zoom, Absolute", T::integer, 100, 500, 1, 100, F::readOnly),
        make(privacy, "Privacy", T::boolean, 0, 1, 1, 0),
        make(exposureBias, "Auto Exposure, Bias", T::menu, 0, 3, 1, 1, {},
             {{0, QStringLiteral("-2000")}, {1, QStringLiteral("0")}, {3, QStringLiteral("2000")}}),
    };
    // The size is compared first, so the loop below cannot read past the end of the shorter list.
    const QList<CameraControl> listed = controls->controls();
    QCOMPARE(listed.size(), expected.size());
    // Comparing one by one makes a failure point at the control that differs.
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(listed.at(i), expected.at(i));
    QCOMPARE(findControl(listed, C::exposureAbsolute).autoModeId, std::optional<quint32>(C::exposureAuto));
    // The catalog has no key of its own for this control, so one is formed from the reported name
    // and the id.
    QCOMPARE(findControl(listed, privacy).key, QStringLiteral("privacy_0x009a0910"));

    // The values as they are now, not as they were when opened.
    QVERIFY(FakeCamera::setElsewhere({QStringLiteral("0x00980900=-20"), QStringLiteral("0x009a0901=1")}));
    // No event loop has run since the change, so these values have to come from the camera and not
    // from a notice.
    const QList<CameraControl> now = controls->controls();
    QCOMPARE(findControl(now, C::brightness).value, -20);
    QCOMPARE(findControl(now, C::exposureAuto).value, C::exposureManual);
    // The exposure time is inactive under modes 0 and 3 only, so mode 1 makes it active.
    QVERIFY(!findControl(now, C::exposureAbsolute).flags.testFlag(CameraControl::inactive));
}

// A row with an error expects a refusal, and its kept value is not looked at. The column
// reachesDriver tells refusals made by the backend itself from those made by the camera.
void TestV4l2CameraControls::writesWhatTheCameraKeeps_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<std::optional<Code>>("error");
    QTest::addColumn<bool>("reachesDriver");
    const std::optional<Code> none;
    QTest::newRow("integer") << C::brightness << qint64(-10) << qint64(-10) << none << true;
    // 500 is above the maximum of 64 and is brought down to it, not refused.
    QTest::newRow("integer clamped") << C::brightness << qint64(500) << qint64(64) << none << true;
    // Steps are counted from the minimum: with 0 and a step of 10, 47 lies nearest to 50.
    QTest::newRow("integer snapped to the step") << C::contrast << qint64(47) << qint64(50) << none << true;
    // Any value other than zero is stored as 1.
    QTest::newRow("boolean") << privacy << qint64(5) << qint64(1) << none << true;
    QTest::newRow("menu item") << C::powerLineFrequency << qint64(2) << qint64(2) << none << true;
    QTest::newRow("integer menu item") << exposureBias << qint64(3) << qint64(3) << none << true;
    QTest::newRow("inactive under its auto mode")
        << C::exposureAbsolute << qint64(1000) << qint64(1000) << none << true;
    // A press carries no value: the 7 is dropped and 0 is reported back.
    QTest::newRow("button pressed") << panReset << qint64(7) << qint64(0) << none << true;
    // Index 2 lies within the range of 0 to 3 but has no item. Menu values are refused rather than
    // moved to a neighbour, which would be a different choice altogether.
    QTest::newRow("menu index skipped") << C::exposureAuto << qint64(2) << qint64(0) << std::optional(Code::failed)
                                        << false;
    QTest::newRow("menu index out of range")
        << C::exposureAuto << qint64(9) << qint64(0) << std::optional(Code::failed) << false;
    QTest::newRow("read-only") << C::zoomAbsolute << qint64(200) << qint64(0) << std::optional(Code::notWritable)
                               << false;
    // Of the refused writes this alone is sent to the driver, and the busy error is the camera's
    // own answer.
    QTest::newRow("grabbed by a stream") << C::focusAbsolute << qint64(10) << qint64(0) << std::optional(Code::busy)
                                         << true;
    QTest::newRow("unknown id") << quint32(0x00980999) << qint64(1) << qint64(0) << std::optional(Code::unknownControl)
                                << false;
}

void TestV4l2CameraControls::writesWhatTheCameraKeeps()
{
    QFETCH(quint32, id);
    QFETCH(qint64, value);
    QFETCH(qint64, kept);
    QFETCH(std::optional<Code>, error);
    QFETCH(bool, reachesDriver);
    FakeCamera camera;
    const std::unique_ptr<CameraControls> controls = openNode();
    QVERIFY(controls);
    // The value is read before the write so that a refused write can be shown to have changed
    // nothing.
    const CameraControl before = findControl(controls->controls(), id);

    const CameraControlWriteResult result = controls->setValue(id, value);
    // The count is exact: opening and listing must send no write, and an accepted write must take
    // one request and no more.
    QCOMPARE(camera.count(QStringLiteral("VIDIOC_S_EXT_CTRLS")), reachesDriver ? 1 : 0);
    if (error) {
        QVERIFY(std::holds_alternative<CameraControlError>(result));
        QCOMPARE(std::get<CameraControlError>(result).code, *error);
        QVERIFY(!std::get<CameraControlError>(result).detail.isEmpty());
        QCOMPARE(findControl(controls->controls(), id).value, before.value);
        // The result holds an error here, so taking a value from it below would throw.
        return;
    }
    QVERIFY(std::holds_alternative<qint64>(result));
    QCOMPARE(std::get<qint64>(result), kept);
    // What the camera holds now, for everyone.
    QCOMPARE(findControl(controls->controls(), id).value, kept);
}

void TestV4l2CameraControls::reportsChangesMadeElsewhereOnly()
{
    FakeCamera camera;
    const std::unique_ptr<CameraControls> controls = openNode();
    QVERIFY(controls);
    // The spies are set up before the first change, as they record only what is raised while they
    // exist.
    QSignalSpy changed(controls.get(), &CameraControls::changedElsewhere);
    QSignalSpy disconnected(controls.get(), &CameraControls::disconnected);

    QVERIFY(FakeCamera::setElsewhere({QStringLiteral("0x00980900=10")}));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, timeoutMs);
    const CameraControl brightness = changed.at(0).at(0).value<CameraControl>();
    QCOMPARE(brightness.id, C::brightness);
    QCOMPARE(brightness.key, QStringLiteral("brightness"));
    QCOMPARE(brightness.value, 10);
    // The notice carries the whole control, with its range and key, and not just the new value.
    QCOMPARE(brightness.minimum, -64);

    // Our own writes raise nothing; a later change elsewhere shows that nothing was on its way.
    QVERIFY(std::holds_alternative<qint64>(controls->setValue(C::contrast, 80)));
    QVERIFY(std::holds_alternative<qint64>(controls->setValue(C::brightness, 30)));
    QVERIFY(FakeCamera::setElsewhere({QStringLiteral("0x0098090c=0")}));
    // Switching white balance to manual elsewhere also makes its temperature take effect.
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, timeoutMs);
    // Three notices in all, the first from above and two from the switch. Had the writes of
    // contrast and brightness raised any, their ids would stand between these.
    QCOMPARE(idsOf(changed), (QList<quint32>{C::brightness, C::whiteBalanceAuto, C::whiteBalanceTemperature}));
    const CameraControl temperature = changed.at(2).at(0).value<CameraControl>();
    QCOMPARE(temperature.id, C::whiteBalanceTemperature);
    QVERIFY(!temperature.flags.testFlag(CameraControl::inactive));
    // The value is still the default: this notice is about the flag that changed.
    QCOMPARE(temperature.value, 4600);
    QCOMPARE(disconnected.size(), 0);
}

void TestV4l2CameraControls::followsAnAutoModeSwitchedElsewhere()
{
    FakeCamera camera;
    const std::unique_ptr<CameraControls> controls = openNode();
    QVERIFY(controls);
    QSignalSpy changed(controls.get(), &CameraControls::changedElsewhere);
    // Looks from the newest notice back and gives the inactive flag last reported for the exposure
    // time, or nothing if no notice has mentioned it. Nothing differs from false, so the first
    // wait below cannot pass before a notice has come.
    const auto exposureFlags = [&changed]() -> std::optional<bool> {
        for (qsizetype i = changed.size() - 1; i >= 0; --i) {
            const CameraControl control = changed.at(i).at(0).value<CameraControl>();
            if (control.id == C::exposureAbsolute)
                return control.flags.testFlag(CameraControl::inactive);
        }
        return std::nullopt;
    };

    QVERIFY(FakeCamera::setElsewhere({QStringLiteral("0x009a0901=1")}));
    QTRY_COMPARE_WITH_TIMEOUT(exposureFlags(), std::optional(false), timeoutMs);
    QVERIFY(idsOf(changed).contains(C::exposureAuto));
    QVERIFY(!findControl(controls->controls(), C::exposureAbsolute).flags.testFlag(CameraControl::inactive));

    // Mode 3 is among those that make the exposure time inactive, so the flag has to come back as
    // well.
    QVERIFY(FakeCamera::setElsewhere({QStringLiteral("0x009a0901=3")}));
    QTRY_COMPARE_WITH_TIMEOUT(exposureFlags(), std::optional(true), timeoutMs);

    // Switched here, the mode raises no notice, yet the exposure is active again when next asked.
    changed.clear();
    QVERIFY(std::holds_alternative<qint64>(controls->setValue(C::exposureAuto, C::exposureManual)));
    QVERIFY(!findControl(controls->controls(), C::exposureAbsolute).flags.testFlag(CameraControl::inactive));
    QVERIFY(FakeCamera::setElsewhere({QStringLiteral("0x00980900=5")}));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, timeoutMs);
    // The brightness change serves as a marker: a notice raised by the switch made here would have
    // been recorded along with it.
    QCOMPARE(idsOf(changed), QList<quint32>{C::brightness});
}

void TestV4l2CameraControls::opensOnAWorkerAndNotifiesTheOwnerThread()
{
    FakeCamera camera;
    QThread *const owner = QThread::currentThread();
    std::unique_ptr<CameraControls> controls;
    // As the camera's work queue does: a plain thread without an event loop opens the node and hands it over.
    std::thread opener([&controls, owner] {
        controls = openNode();
        // An object can be moved only from the thread it belongs to, so this has to happen in the
        // opener, before it ends.
        if (controls)
            controls->moveToThread(owner);
    });
    // Joining makes the pointer written by the opener visible here and rules out that both threads
    // touch it at once.
    opener.join();
    QVERIFY(controls);
    QCOMPARE(controls->thread(), owner);

    std::mutex mutex;
    QList<QThread *> threads;
    // With the controls as context, the slot runs in the thread they belong to, which after the
    // move is the owner. The mutex guards the list in any case.
    connect(controls.get(), &CameraControls::changedElsewhere, controls.get(), [&](const CameraControl &) {
        const std::lock_guard lock(mutex);
        threads.append(QThread::currentThread());
    });
    QSignalSpy changed(controls.get(), &CameraControls::changedElsewhere);

    // The worker goes on reading and writing while the owner thread takes the events in.
    std::thread worker([&controls] {
        // The values run from 0 to 95 in steps of 5. They are the application's own writes, so
        // none of them may raise a notice, and the count below stays at one.
        for (int value = 0; value < 20; ++value) {
            controls->setValue(C::contrast, value * 5);
            controls->controls();
        }
    });
    // A failed check returns from the test early, and destroying a thread that was not joined ends
    // the program. The guard joins on every way out, before the controls that the worker uses are
    // destroyed.
    const auto joinWorker = qScopeGuard([&worker] { worker.join(); });
    QVERIFY(FakeCamera::setElsewhere({QStringLiteral("0x00980900=12")}));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, timeoutMs);
    QCOMPARE(changed.at(0).at(0).value<CameraControl>().value, 12);
    const std::lock_guard lock(mutex);
    QCOMPARE(threads, QList<QThread *>{owner});
}

void TestV4l2CameraControls::aCameraWithoutControlsHasNone()
{
    FakeCamera camera;
    // A second description in the same directory adds a second node beside the webcam.
    QFile bare(camera.path() + QStringLiteral("/bare.v4l2"));
    QVERIFY(bare.open(QIODevice::WriteOnly));
    bare.write("path /dev/video-fake-bare\ncard Bare Camera\n");
    // Closing writes the text out, so the fake finds the whole description when the node is
    // opened.
    bare.close();
    V4l2CameraControlsPlatform platform;
    auto opened = platform.open({CameraControlsAddress::Kind::v4l2Node, QStringLiteral("/dev/video-fake-bare")});
    // Having no controls is not an error: the open succeeds and the list is empty.
    QVERIFY(std::holds_alternative<std::unique_ptr<CameraControls>>(opened));
    const std::unique_ptr<CameraControls> controls = std::move(std::get<std::unique_ptr<CameraControls>>(opened));
    QVERIFY(controls->controls().isEmpty());
    const CameraControlWriteResult result = controls->setValue(C::brightness, 1);
    QVERIFY(std::holds_alternative<CameraControlError>(result));
    // With nothing listed, even an id that the catalog knows is unknown to this camera.
    QCOMPARE(std::get<CameraControlError>(result).code, Code::unknownControl);
}

void TestV4l2CameraControls::keepsToWhatADriverMisreports()
{
    // A menu whose range runs far past its items, and an integer whose range is upside down.
    FakeCamera camera;
    // The menu claims indexes 0 to 200000 but has items for 0 and 1 only.
    QFile bogus(camera.path() + QStringLiteral("/bogus.v4l2"));
    QVERIFY(bogus.open(QIODevice::WriteOnly));
    bogus.write("path /dev/video-fake-bogus\ncard Bogus Camera\n"
                "control id=0x00980918 type=menu min=0 max=200000 default=1 name=Power Line Frequency\n"
                "item 0x00980918 0 Disabled\n"
                "item 0x00980918 1 50 Hz\n"
                "control id=0x00980900 type=int min=10 max=-10 step=1 default=0 name=Brightness\n");
    bogus.close();
    V4l2CameraControlsPlatform platform;
    auto opened = platform.open({CameraControlsAddress::Kind::v4l2Node, QStringLiteral("/dev/video-fake-bogus")});
    QVERIFY(std::holds_alternative<std::unique_ptr<CameraControls>>(opened));
    const std::unique_ptr<CameraControls> controls = std::move(std::get<std::unique_ptr<CameraControls>>(opened));

    // The two real items are still listed, however far the claimed range goes.
    const CameraControl menu = findControl(controls->controls(), C::powerLineFrequency);
    QCOMPARE(menu.menuItems,
             (QList<CameraControlMenuItem>{{0, QStringLiteral("Disabled")}, {1, QStringLiteral("50 Hz")}}));
    QFile log(camera.path() + QStringLiteral("/bogus.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const qsizetype menuQueries = QString::fromUtf8(log.readAll()).count(QStringLiteral("VIDIOC_QUERYMENU"));
    // Asking for every index would take 200001 queries each time. The bound leaves room for two
    // passes over at most 256 indexes.
    QVERIFY2(menuQueries <= 2 * 256, qPrintable(QString::number(menuQueries)));

    // No value fits the upside-down range: refused before it reaches the driver.
    const CameraControlWriteResult result = controls->setValue(C::brightness, 0);
    QVERIFY(std::holds_alternative<CameraControlError>(result));
    // The range runs from 10 down to -10, so there is no value to clamp 0 to.
    QCOMPARE(std::get<CameraControlError>(result).code, Code::failed);
}

// The kind travels as an int and is cast back in the test, so the enum needs no metatype of its
// own.
void TestV4l2CameraControls::refusesWhatIsNoNode_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("node");
    QTest::addColumn<Code>("code");
    const int v4l2 = int(CameraControlsAddress::Kind::v4l2Node);
    // A missing node gets the same code as a camera that was pulled out, while something that
    // exists but is no camera gives a plain failure.
    QTest::newRow("no such node") << v4l2 << QStringLiteral("/dev/video-fake-not-there") << Code::disconnected;
    QTest::newRow("a file") << v4l2 << QStringLiteral("webcam.v4l2") << Code::failed;
    QTest::newRow("a device that is no camera") << v4l2 << QStringLiteral("/dev/null") << Code::failed;
    // The address is well formed but of a kind that this backend does not handle.
    QTest::newRow("a PipeWire node") << int(CameraControlsAddress::Kind::pipeWireNode) << QStringLiteral("42")
                                     << Code::failed;
}

void TestV4l2CameraControls::refusesWhatIsNoNode()
{
    QFETCH(int, kind);
    QFETCH(QString, node);
    QFETCH(Code, code);
    FakeCamera camera;
    // The table is filled before the camera exists, so it holds only the file's name; the
    // directory is added here.
    if (node == QStringLiteral("webcam.v4l2"))
        node = camera.path() + QLatin1Char('/') + node;
    V4l2CameraControlsPlatform platform;
    const auto opened = platform.open({CameraControlsAddress::Kind(kind), node});
    QVERIFY(std::holds_alternative<CameraControlError>(opened));
    QCOMPARE(std::get<CameraControlError>(opened).code, code);
    // Every refusal also has to say in words what went wrong.
    QVERIFY(!std::get<CameraControlError>(opened).detail.isEmpty());
}

void TestV4l2CameraControls::aNodeThatDisappearsIsDisconnected_data()
{
    // The loss can be found in two ways, and both must end in the same state with a single signal.
    QTest::addColumn<bool>("noticedByAWrite");
    QTest::newRow("noticed by its events") << false;
    QTest::newRow("noticed by a write") << true;
}

void TestV4l2CameraControls::aNodeThatDisappearsIsDisconnected()
{
    QFETCH(bool, noticedByAWrite);
    FakeCamera camera;
    const std::unique_ptr<CameraControls> controls = openNode();
    QVERIFY(controls);
    QSignalSpy disconnected(controls.get(), &CameraControls::disconnected);
    QSignalSpy changed(controls.get(), &CameraControls::changedElsewhere);

    QVERIFY(camera.unplug());
    if (noticedByAWrite) {
        // Before the event loop has seen anything: the write itself finds the camera gone.
        QTRY_VERIFY_WITH_TIMEOUT(camera.log().contains(QStringLiteral("unplugged")), timeoutMs);
        const CameraControlWriteResult result = controls->setValue(C::brightness, 3);
        QVERIFY(std::holds_alternative<CameraControlError>(result));
        // The write that meets the loss already reports it as a disconnection and not as a general
        // failure.
        QCOMPARE(std::get<CameraControlError>(result).code, Code::disconnected);
    }
    // In the row with the write, the signal is still owed after the error has been returned, and
    // it must come just once.
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, timeoutMs);

    // Later writes have to keep giving the same answer, and the list is empty rather than holding
    // the last known controls.
    const CameraControlWriteResult after = controls->setValue(C::brightness, 3);
    QVERIFY(std::holds_alternative<CameraControlError>(after));
    QCOMPARE(std::get<CameraControlError>(after).code, Code::disconnected);
    QVERIFY(controls->controls().isEmpty());
    // A node that is gone stays readable for poll; it is announced once and then left alone.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(disconnected.size(), 1);
    // Losing the camera is not reported as a change of its controls.
    QCOMPARE(changed.size(), 0);
}

void TestV4l2CameraControls::everyOpenIsClosed()
{
    // Lists the process's open descriptors. The System filter takes in those that are no regular
    // files, such as sockets and pipes. The descriptor used for the listing itself is counted both
    // times, so it cancels out.
    const auto openDescriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };
    FakeCamera camera;
    // The fake's own files and the event loop's settle on the first round.
    openNode().reset();
    QCoreApplication::processEvents();
    // The baseline is taken after a full round of opening and closing, so what is set up once and
    // kept does not count as a leak.
    const qsizetype before = openDescriptors();
    V4l2CameraControlsPlatform platform;
    // Several rounds make a descriptor lost in each of them add up.
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<CameraControls> controls = openNode();
        QVERIFY(controls);
        // The watcher is made on the owner's event loop.
        QCoreApplication::processEvents();
        // A write in each round makes sure that the node was really in use and not just opened.
        QVERIFY(std::holds_alternative<qint64>(controls->setValue(C::brightness, round)));
        // The controls are closed before the opens that fail, so each of those paths has to clean
        // up after itself.
        controls.reset();
        // Opens that fail.
        for (const QString &node : {QStringLiteral("/dev/null"), QStringLiteral("/dev/video-fake-not-there")})
            QVERIFY(std::holds_alternative<CameraControlError>(
                platform.open({CameraControlsAddress::Kind::v4l2Node, node})));
    }
    {
        // Unplugged while open, and noticed.
        const std::unique_ptr<CameraControls> controls = openNode();
        QVERIFY(controls);
        // Declared after the controls, so the spy goes first when the block ends.
        QSignalSpy disconnected(controls.get(), &CameraControls::disconnected);
        // This comes last because the node cannot be opened again once its state is gone.
        QVERIFY(camera.unplug());
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, timeoutMs);
    }
    // The block above has ended, so the unplugged camera's controls are destroyed too and every
    // descriptor must be back.
    QCOMPARE(openDescriptors(), before);
}

// The tests need an application object for the event loop that delivers notices, but no display.
QTEST_GUILESS_MAIN(TestV4l2CameraControls)
#include "tst_V4l2CameraControls.moc"
