// SPDX-License-Identifier: MIT
// Measures the capture-to-screen path of the application against a reference made of stock
// GStreamer elements, on the fake camera, under X11. Prints one "name: value" line per figure, and
// a target beside the figures that have one. The reference is the best stock order, the picture
// scaled to the panel's size before it is converted (cpu_ratio is taken against it); the order
// that converts the whole picture first is measured as well (cpu_ratio_vs_convert_first).
// Run inside Tests/Support/with-pipewire (tools/run-camera-bench does), it measures the same
// modes once more on the PipeWire test camera, through GStreamer's PipeWire source, and prints
// each PipeWire figure of the CPU beside the fake camera's. The application runs with its lighting
// check on, as it ships; the 720p fake camera is measured once more with it off and on by turns,
// and the check alone on a 720p picture, so that its cost is printed as a share of one core. It
// is measured a third time with the picture controls open beside the preview and without them, by
// turns: the controls of a fake V4L2 node (the test support's, preloaded: the program starts itself
// again with it when it is not) held by the application's own controller, as the panel holds them.
#include "Camera/CameraAuthorizationService.h"
#include "Camera/CameraControlsController.h"
#include "Camera/CameraControlsRouter.h"
#include "Camera/CameraManager.h"
#include "Camera/CameraPreviewSurface.h"
#include "Camera/LightingCheck.h"
#include "Desktop/DeviceNodeCameraAuthorization.h"
#include "GStreamer/GStreamerCameraPlatform.h"
#include "Preview/CameraControlRow.h"
#include "Preview/CameraControlsPopover.h"
#include "Settings/MemoryUserDefaultsStore.h"
#include "Settings/SettingsService.h"
#include "Utilities/WorkerThreadTaskQueue.h"
#include "V4l2/V4l2CameraControlsPlatform.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int surfaceWidth = 480;
constexpr int surfaceHeight = 360;
constexpr double measureSeconds = 12.0;
constexpr double warmUpSeconds = 1.0;
constexpr double frameIntervalNs = 1e9 / 30.0;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/// The fake camera's own streaming threads, named after the source element ("camera-source",
/// "camsrc"): the figures of the CPU and of the wakeups leave them out.
bool isCameraThread(const QByteArray &name)
{
    return name.startsWith("camera-source") || name.startsWith("camsrc");
}

/// CPU time of this process's threads in nanoseconds, leaving out the fake camera's own.
qint64 processCpuNsExcludingCamera()
{
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        if (isCameraThread(line.mid(open + 1, close - open - 1)))
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // After the name: state is field 0, utime field 11, stime field 12.
        if (fields.size() < 13)
            continue;
        total += (fields[11].toLongLong() + fields[12].toLongLong()) * 1000000000 / ticksPerSecond;
    }
    return total;
}

/// Context switches, voluntary and involuntary, of this process's threads but the fake camera's:
/// about one a wakeup of a thread.
qint64 processContextSwitchesExcludingCamera()
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        qint64 switches = 0;
        bool camera = false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                camera = isCameraThread(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        if (!camera)
            total += switches;
    }
    return total;
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0.0;
}

struct Figures {
    double firstFrameMs = 0.0;
    double cpuMsPerFrame = 0.0;
    /// CPU time over wall time while measuring, in % of one core.
    double cpuPercent = 0.0;
    quint64 lightingChecks = 0;
    int droppedFrames = 0;
    double latencyMs = 0.0;
    int framesShown = 0;
    /// Context switches of the process but the camera's threads while measuring, per second.
    double wakeupsPerSecond = 0.0;
    /// With the picture controls open: the rows they show, and the requests the camera's node
    /// was given while measuring.
    int controlRows = 0;
    qint64 nodeRequests = 0;
    /// The paints and timer events of the picture controls' widgets while measuring: a repaint
    /// per picture, an animation or a polling timer would show here.
    qint64 popoverPaints = 0;
    qint64 popoverTimerEvents = 0;
};

/// Counts the paints and timer events of the objects it watches, while counting.
class EventCounter final : public QObject
{
public:
    void watch(QObject *tree)
    {
        tree->installEventFilter(this);
        for (QObject *child : tree->findChildren<QObject *>())
            child->installEventFilter(this);
    }

    bool counting = false;
    qint64 paints = 0;
    qint64 timerEvents = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (counting) {
            if (event->type() == QEvent::Paint)
                ++paints;
            else if (event->type() == QEvent::Timer)
                ++timerEvents;
        }
        return QObject::eventFilter(watched, event);
    }
};

/// Collects what is shown: capture times of painted pictures and when they were painted.
struct PaintLog {
    std::vector<qint64> captureTimes;
    std::vector<qint64> latencies;
    bool recording = false;

    void painted(qint64 captureTimeNs)
    {
        if (!recording)
            return;
        const qint64 now = monotonicNs();
        captureTimes.push_back(captureTimeNs);
        if (captureTimeNs > 0)
            latencies.push_back(now - captureTimeNs);
    }

    int dropped() const
    {
        int missing = 0;
        for (size_t index = 1; index < captureTimes.size(); ++index) {
            const double gap = double(captureTimes[index] - captureTimes[index - 1]) / frameIntervalNs;
            missing += std::max(0, int(gap + 0.5) - 1);
        }
        return missing;
    }

    double medianLatencyMs()
    {
        if (latencies.empty())
            return 0.0;
        std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
        return latencies[latencies.size() / 2] / 1e6;
    }
};

/// Runs the event loop for a while without spinning: the measurement must not count a busy wait.
void spin(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

/// Runs the event loop until done() holds, checking every millisecond, or until the time is up.
bool spinUntil(const std::function<bool()> &done, double seconds)
{
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

/// The requests a fake V4L2 node was given so far: the lines of its log.
qint64 loggedRequests(const QString &log)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

/// How the application runs while it is measured.
struct Setup {
    bool lightingCheck = true;
    /// Whether the picture controls are open beside the preview, showing the controls of the
    /// camera's V4L2 node, which the application's controller holds open as for the panel.
    bool pictureControls = false;
    /// That node's request log (the fake V4L2 device's).
    QString nodeLog;
};

std::optional<Figures> measureApplication(const QString &cameraID, const Setup &setup = {})
{
    MemoryUserDefaultsStore store;
    SettingsService settings(store);
    settings.setSelectedCameraID(cameraID);
    DeviceNodeCameraAuthorization authorizationPlatform;
    CameraAuthorizationService authorization(authorizationPlatform);
    GStreamerCameraPlatform platform;
    CameraManager manager(
        settings, platform, authorization,
        std::make_unique<WorkerThreadTaskQueue>(QStringLiteral("app.quorvel.Quorvel.camera.session")));
    // As the application puts them together; only V4L2 nodes here.
    CameraControlsRouter controlsPlatform;
    std::unique_ptr<CameraControlsController> controls;
    if (setup.pictureControls) {
        controlsPlatform.setBackend(CameraControlsAddress::Kind::v4l2Node,
                                    std::make_unique<V4l2CameraControlsPlatform>());
        controls = std::make_unique<CameraControlsController>(
            settings, manager, platform, authorization, controlsPlatform,
            std::make_unique<WorkerThreadTaskQueue>(QStringLiteral("app.quorvel.Quorvel.camera.controls")));
    }

    CameraPreviewSurface surface;
    surface.resize(surfaceWidth, surfaceHeight);
    surface.configure(manager.session(), true);
    surface.setLightingCheckEnabled(setup.lightingCheck);
    surface.show();
    spinUntil([&] { return surface.isVisible(); }, 2.0);

    PaintLog log;
    qint64 firstPaint = 0;
    QObject::connect(&surface, &CameraPreviewSurface::framePainted, &surface, [&](qint64 captureTimeNs) {
        if (!firstPaint)
            firstPaint = monotonicNs();
        log.painted(captureTimeNs);
    });

    const qint64 startRequested = monotonicNs();
    manager.start();
    if (!spinUntil([&] { return firstPaint != 0; }, 10.0))
        return std::nullopt;
    Figures figures;
    figures.firstFrameMs = (firstPaint - startRequested) / 1e6;

    // The popover the control bar opens, beside the preview, once the camera's controls are read.
    std::unique_ptr<CameraControlsPopover> popover;
    EventCounter popoverEvents;
    if (controls) {
        if (!spinUntil([&] { return controls->availability() == CameraControlsModel::Availability::ready; }, 10.0)) {
            std::printf("error: the camera's controls were not read (%s)\n", qUtf8Printable(controls->errorText()));
            return std::nullopt;
        }
        popover = std::make_unique<CameraControlsPopover>(*controls, &surface);
        popover->open();
        if (!spinUntil([&] { return popover->isVisible(); }, 2.0)) {
            std::printf("error: the picture controls did not open\n");
            return std::nullopt;
        }
        figures.controlRows = int(popover->rows().size());
        popoverEvents.watch(popover.get());
    }

    spin(warmUpSeconds);
    const qint64 requestsBefore = setup.nodeLog.isEmpty() ? 0 : loggedRequests(setup.nodeLog);
    const qint64 switchesBefore = processContextSwitchesExcludingCamera();
    const qint64 cpuBefore = processCpuNsExcludingCamera();
    const qint64 wallBefore = monotonicNs();
    const quint64 checksBefore = surface.lightingChecks();
    log.recording = true;
    popoverEvents.counting = true;
    spin(measureSeconds);
    popoverEvents.counting = false;
    log.recording = false;
    const qint64 cpuAfter = processCpuNsExcludingCamera();
    const qint64 wallAfter = monotonicNs();
    const qint64 switchesAfter = processContextSwitchesExcludingCamera();
    const qint64 requestsAfter = setup.nodeLog.isEmpty() ? 0 : loggedRequests(setup.nodeLog);

    figures.framesShown = int(log.captureTimes.size());
    figures.cpuMsPerFrame = figures.framesShown ? (cpuAfter - cpuBefore) / 1e6 / figures.framesShown : 0.0;
    figures.cpuPercent = 100.0 * double(cpuAfter - cpuBefore) / double(wallAfter - wallBefore);
    figures.lightingChecks = surface.lightingChecks() - checksBefore;
    figures.droppedFrames = log.dropped();
    figures.latencyMs = log.medianLatencyMs();
    figures.wakeupsPerSecond = double(switchesAfter - switchesBefore) * 1e9 / double(wallAfter - wallBefore);
    figures.nodeRequests = requestsAfter - requestsBefore;
    figures.popoverPaints = popoverEvents.paints;
    figures.popoverTimerEvents = popoverEvents.timerEvents;

    if (popover)
        popover->close();
    manager.stop();
    spinUntil([&] { return manager.state().kind() == CameraSessionState::Kind::idle; }, 5.0);
    return figures;
}

/// How the reference orders its stock elements: the best order scales the decoded picture down
/// before converting it, so that the conversion sees the panel's pixels only; the other converts
/// the whole picture first, as a pipeline written without thought for the cost does.
enum class ReferenceOrder { scaleFirst, convertFirst };

/// The reference: the same camera through stock elements into an X11 window of the same size. Its
/// source is named as the figure of the CPU expects, so that the same threads are left out as in
/// the application: the source's own (for PipeWire, the thread that hands its buffers on; the
/// PipeWire data thread where they arrive counts on both sides). `caps` is the camera's mode.
std::optional<Figures> measureReference(const QString &source, const QString &caps, bool mjpeg, ReferenceOrder order)
{
    const QString convertAndScale = order == ReferenceOrder::scaleFirst ? QStringLiteral("videoscale ! videoconvert")
                                                                        : QStringLiteral("videoconvert ! videoscale");
    const QString description = QStringLiteral("%1 ! %2 ! queue ! %3 %4 ! "
                                               "video/x-raw,width=%5,height=%6 ! ximagesink name=sink sync=false")
                                    .arg(source, caps, mjpeg ? QStringLiteral("jpegdec !") : QString(), convertAndScale)
                                    .arg(surfaceWidth)
                                    .arg(surfaceHeight);
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        QTextStream(stderr) << "reference pipeline: " << (error ? error->message : "?") << Qt::endl;
        return std::nullopt;
    }
    struct Probe {
        PaintLog log;
        std::atomic<qint64> firstFrame{0};
        std::mutex mutex;
        GstClockTime baseTime = 0;
    } probe;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *probePad, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            auto *state = static_cast<Probe *>(data);
            qint64 expected = 0;
            state->firstFrame.compare_exchange_strong(expected, monotonicNs());
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            GstElement *element = gst_pad_get_parent_element(probePad);
            const GstClockTime base = gst_element_get_base_time(element);
            gst_object_unref(element);
            const std::lock_guard lock(state->mutex);
            state->log.painted(GST_BUFFER_PTS_IS_VALID(buffer) ? qint64(base + GST_BUFFER_PTS(buffer)) : 0);
            return GST_PAD_PROBE_OK;
        },
        &probe, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);

    const qint64 startRequested = monotonicNs();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const bool started = spinUntil([&] { return probe.firstFrame.load() != 0; }, 10.0);
    Figures figures;
    if (started) {
        figures.firstFrameMs = (probe.firstFrame.load() - startRequested) / 1e6;
        spin(warmUpSeconds);
        const qint64 cpuBefore = processCpuNsExcludingCamera();
        {
            const std::lock_guard lock(probe.mutex);
            probe.log.recording = true;
        }
        spin(measureSeconds);
        {
            const std::lock_guard lock(probe.mutex);
            probe.log.recording = false;
        }
        const qint64 cpuAfter = processCpuNsExcludingCamera();
        figures.framesShown = int(probe.log.captureTimes.size());
        figures.cpuMsPerFrame = figures.framesShown ? (cpuAfter - cpuBefore) / 1e6 / figures.framesShown : 0.0;
        figures.droppedFrames = probe.log.dropped();
        figures.latencyMs = probe.log.medianLatencyMs();
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!started)
        return std::nullopt;
    return figures;
}

void print(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
    std::fflush(stdout);
}

/// A figure with its target as a comment, as "target <what>: met" or "MISSED".
void printWithTarget(const char *name, double value, bool met, const char *target)
{
    std::printf("%s: %.3f  # target %s: %s\n", name, value, target, met ? "met" : "MISSED");
    std::fflush(stdout);
}

/// The application's CPU per shown picture over the references', with the target the mode has:
/// at most half the best stock pipeline for 720p MJPEG, at most 0.8 of it for the raw formats.
void printCpuRatios(const char *mode, const Figures &ours, const Figures &scaleFirst, const Figures &convertFirst)
{
    const double ratio = scaleFirst.cpuMsPerFrame > 0 ? ours.cpuMsPerFrame / scaleFirst.cpuMsPerFrame : 0;
    const QByteArray format(mode);
    const bool raw = !format.startsWith("mjpeg:");
    const double limit = raw ? 0.8 : 0.5;
    if (raw || format == "mjpeg:1280x720@30")
        printWithTarget("cpu_ratio", ratio, ratio > 0 && ratio <= limit,
                        raw ? "at most 0.8 of the stock scale-first pipeline"
                            : "at most 0.5 of the stock scale-first pipeline");
    else
        print("cpu_ratio", ratio);
    print("cpu_ratio_vs_convert_first",
          convertFirst.cpuMsPerFrame > 0 ? ours.cpuMsPerFrame / convertFirst.cpuMsPerFrame : 0);
}

/// The lighting check alone, as the streaming thread runs it, on a 1280x720 picture: its thread
/// CPU time per check.
double lightingCheckMicroseconds()
{
    constexpr int width = 1280, height = 720, checks = 20000;
    std::vector<quint32> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y) * width + x] = 0xff000000u | quint32((x * 7 + y * 3) & 0xff) * 0x010101u;
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bytesPerLine = width * 4;
    frame.bits = reinterpret_cast<const uchar *>(pixels.data());
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    int tooDark = 0;
    for (int index = 0; index < checks; ++index)
        tooDark += LightingCheck::verdict(LightingCheck::sample(frame)) == LightingVerdict::tooDark;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    const double ns = double(after.tv_sec - before.tv_sec) * 1e9 + double(after.tv_nsec - before.tv_nsec);
    // Used, so that the loop is not optimised away.
    if (tooDark < 0)
        std::printf("unexpected\n");
    return ns / checks / 1000.0;
}

/// The application on the 720p fake camera with the lighting check off and on, by turns, so that
/// a drift of the machine's load falls on both alike.
void measureLightingCheck(const QString &cameraID)
{
    std::printf("scenario: lighting-check mjpeg-1280x720@30 into %dx%d, off and on by turns\n", surfaceWidth,
                surfaceHeight);
    const double checkUs = lightingCheckMicroseconds();
    print("lighting_check_us_per_check", checkUs);
    print("lighting_check_alone_cpu_percent_of_core",
          100.0 * checkUs * 1e-6 * (1e9 / CameraPreviewSurface::lightingCheckIntervalNs));
    double off = 0, on = 0;
    int rounds = 0;
    quint64 checksOn = 0;
    for (int round = 0; round < 2; ++round) {
        Setup checkOff;
        checkOff.lightingCheck = false;
        const std::optional<Figures> without = measureApplication(cameraID, checkOff);
        const std::optional<Figures> with = measureApplication(cameraID);
        if (!without || !with) {
            std::printf("error: the application did not show a picture\n");
            return;
        }
        off += without->cpuPercent;
        on += with->cpuPercent;
        checksOn += with->lightingChecks;
        ++rounds;
    }
    print("lighting_off_cpu_percent_of_core", off / rounds);
    print("lighting_on_cpu_percent_of_core", on / rounds);
    print("lighting_cpu_difference_percent_of_core", (on - off) / rounds);
    print("lighting_checks_per_second", double(checksOn) / (rounds * measureSeconds));
}

/// The controls of a typical UVC webcam, as the fake V4L2 device describes them (see
/// Tests/Support/FakeV4l2/FakeV4l2Node.h): auto modes with the values they govern, menus, a
/// read-only control.
constexpr char webcamControls[] = R"(path %1
card Bench Camera
control id=0x00980900 type=int min=-64 max=64 step=1 default=0 name=Brightness
control id=0x00980901 type=int min=0 max=64 step=1 default=32 name=Contrast
control id=0x00980902 type=int min=0 max=128 step=1 default=64 name=Saturation
control id=0x00980913 type=int min=0 max=100 step=1 default=0 name=Gain
control id=0x0098090c type=bool default=1 name=White Balance, Automatic
control id=0x0098091a type=int min=2800 max=6500 step=10 default=4600 inactive-when=0x0098090c:1 name=White Balance Temperature
control id=0x00980918 type=menu min=0 max=2 default=1 name=Power Line Frequency
item 0x00980918 0 Disabled
item 0x00980918 1 50 Hz
item 0x00980918 2 60 Hz
control id=0x0098091c type=int min=0 max=2 step=1 default=0 name=Backlight Compensation
control id=0x009a0901 type=menu min=0 max=3 default=3 name=Auto Exposure
item 0x009a0901 1 Manual Mode
item 0x009a0901 3 Aperture Priority Mode
control id=0x009a0902 type=int min=3 max=2047 step=1 default=250 inactive-when=0x009a0901:0,3 name=Exposure Time, Absolute
control id=0x009a090c type=bool default=1 name=Focus, Automatic Continuous
control id=0x009a090a type=int min=0 max=255 step=5 default=0 inactive-when=0x009a090c:1 name=Focus, Absolute
control id=0x009a090d type=int min=100 max=500 step=1 default=100 readonly name=Zoom, Absolute
)";

/// The application on the 720p fake camera without and with the picture controls open beside the
/// preview, by turns. The camera's node is a fake V4L2 node described in nodeDir.
void measurePictureControls(const QString &cameraID, const QString &nodeDir)
{
    std::printf("scenario: picture-controls mjpeg-1280x720@30 into %dx%d, closed and open by turns\n", surfaceWidth,
                surfaceHeight);
    Setup open;
    open.pictureControls = true;
    open.nodeLog = QDir(nodeDir).filePath(QStringLiteral("bench.log"));
    double off = 0, on = 0, wakeupsOff = 0, wakeupsOn = 0;
    int rounds = 0, rows = 0;
    qint64 requests = 0, paints = 0, timerEvents = 0;
    for (int round = 0; round < 2; ++round) {
        const std::optional<Figures> without = measureApplication(cameraID);
        const std::optional<Figures> with = measureApplication(cameraID, open);
        if (!without || !with) {
            std::printf("error: the application did not show a picture%s\n",
                        without ? " with the picture controls open" : "");
            return;
        }
        off += without->cpuPercent;
        on += with->cpuPercent;
        wakeupsOff += without->wakeupsPerSecond;
        wakeupsOn += with->wakeupsPerSecond;
        rows = with->controlRows;
        requests += with->nodeRequests;
        paints += with->popoverPaints;
        timerEvents += with->popoverTimerEvents;
        ++rounds;
    }
    print("picture_controls_rows_shown", rows);
    // While open, per second: the camera node's requests, and the popover's paints and timer events.
    const double openSeconds = rounds * measureSeconds;
    print("picture_controls_node_requests_per_second", double(requests) / openSeconds);
    print("picture_controls_popover_paints_per_second", double(paints) / openSeconds);
    print("picture_controls_popover_timer_events_per_second", double(timerEvents) / openSeconds);
    print("picture_controls_off_cpu_percent_of_core", off / rounds);
    print("picture_controls_on_cpu_percent_of_core", on / rounds);
    print("picture_controls_cpu_difference_percent_of_core", (on - off) / rounds);
    print("picture_controls_off_wakeups_per_second", wakeupsOff / rounds);
    print("picture_controls_on_wakeups_per_second", wakeupsOn / rounds);
    print("picture_controls_wakeups_difference_per_second", (wakeupsOn - wakeupsOff) / rounds);
}

/// Runs a subcommand of the PipeWire session that with-pipewire started (its pipewire-session).
bool pipeWireSession(const QStringList &arguments)
{
    QProcess process;
    // The fake V4L2 device is this program's alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString::fromLocal8Bit(qgetenv("QUORVEL_PW_SESSION")), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// Whether the fake V4L2 device is preloaded into this process.
bool fakeV4l2Loaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) &&
           maps.readAll().contains(QFileInfo(QStringLiteral(QUORVEL_FAKE_V4L2_LIBRARY)).fileName().toUtf8());
}

} // namespace

int main(int argc, char *argv[])
{
    // The picture controls need the fake V4L2 device in this process from its start: without it,
    // the program starts itself again with it preloaded.
    if (!fakeV4l2Loaded()) {
        const QByteArray preload = qgetenv("LD_PRELOAD");
        QByteArray library(QUORVEL_FAKE_V4L2_LIBRARY);
        if (!preload.contains(library)) {
            qputenv("LD_PRELOAD", preload.isEmpty() ? library : library + ':' + preload);
#if defined(__SANITIZE_ADDRESS__)
            // The preloaded library comes before the sanitizer's runtime.
            const QByteArray asan = qgetenv("ASAN_OPTIONS");
            qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
#endif
            execv("/proc/self/exe", argv);
            std::perror("quorvel-camera-bench: starting again with the fake V4L2 device");
        }
    }
    QTemporaryDir nodes;
    const QString nodePath = QStringLiteral("/dev/video-quorvel-bench");
    {
        QFile description(nodes.filePath(QStringLiteral("bench.v4l2")));
        if (!description.open(QIODevice::WriteOnly))
            return 1;
        description.write(QString::fromLatin1(webcamControls).arg(nodePath).toUtf8());
    }
    qputenv("QUORVEL_FAKE_V4L2_DIR", QFile::encodeName(nodes.path()));
    const bool withControls = fakeV4l2Loaded();

    QTemporaryDir cameras;
    qputenv("QUORVEL_FAKE_CAMERA_DIR", QFile::encodeName(cameras.path()));
    if (qEnvironmentVariableIsEmpty("GST_PLUGIN_PATH"))
        qputenv("GST_PLUGIN_PATH", QUORVEL_FAKE_CAMERA_PLUGIN_DIR);
    gst_init(&argc, &argv);
    QApplication application(argc, argv);

    struct Scenario {
        const char *label;
        const char *serial;
        const char *modes;
        /// The camera's mode as caps, for the reference.
        const char *caps;
        bool mjpeg;
        /// The PipeWire test camera's modes; null for the fake camera.
        const char *pipeWireModes = nullptr;
    };
    constexpr const char *mjpeg720 = "image/jpeg,width=1280,height=720,framerate=30/1";
    constexpr const char *yuy2480 = "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1";
    constexpr const char *nv12720 = "video/x-raw,format=NV12,width=1280,height=720,framerate=30/1";
    std::vector<Scenario> scenarios = {
        {"mjpeg-1280x720@30", "bench-mjpeg", "mjpeg:1280x720@30", mjpeg720, true},
        {"raw-yuy2-640x480@30", "bench-raw", "raw:640x480@30", yuy2480, false},
        {"raw-nv12-1280x720@30", "bench-nv12", "nv12:1280x720@30", nv12720, false},
    };
    const bool withPipeWire = !qEnvironmentVariableIsEmpty("QUORVEL_PW_SESSION");
    if (withPipeWire) {
        scenarios.push_back(
            {"pipewire-mjpeg-1280x720@30", "bench-pw-mjpeg", "mjpeg:1280x720@30", mjpeg720, true, "MJPEG 1280x720@30"});
        scenarios.push_back(
            {"pipewire-yuy2-640x480@30", "bench-pw-raw", "raw:640x480@30", yuy2480, false, "YUY2 640x480@30"});
        scenarios.push_back(
            {"pipewire-nv12-1280x720@30", "bench-pw-nv12", "nv12:1280x720@30", nv12720, false, "NV12 1280x720@30"});
    } else {
        std::printf("note: not inside Tests/Support/with-pipewire, so without the PipeWire scenarios\n");
    }
    // The fake camera's CPU figures by mode, printed again beside PipeWire's.
    QMap<QByteArray, std::pair<double, double>> fakeCpuByMode;
    int status = 0;
    for (const Scenario &scenario : scenarios) {
        const QString serial = QString::fromLatin1(scenario.serial);
        const QString cameraID = serial + QStringLiteral("-video-index0");
        QString source;
        QFile file(cameras.filePath(serial));
        if (scenario.pipeWireModes) {
            source = QStringLiteral("pipewiresrc name=camsrc target-object=pw.%1").arg(serial);
            if (!pipeWireSession({QStringLiteral("producer-start"), serial, QStringLiteral("--name"),
                                  QStringLiteral("Bench Camera"), QStringLiteral("--node-name"),
                                  QStringLiteral("pw.") + serial, QStringLiteral("--serial"), serial,
                                  QStringLiteral("--modes"), QString::fromLatin1(scenario.pipeWireModes)})) {
                std::printf("error: the PipeWire camera of %s did not start\n", scenario.label);
                status = 1;
                continue;
            }
        } else {
            source = QStringLiteral("quorvelfakecamerasrc name=camsrc serial=%1").arg(serial);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            file.write(QByteArray("name=Bench Camera\nmodes=") + scenario.modes + "\nnode=" + nodePath.toUtf8() + "\n");
            file.close();
        }

        std::printf("scenario: %s into %dx%d\n", scenario.label, surfaceWidth, surfaceHeight);
        const std::optional<Figures> ours = measureApplication(cameraID);
        const double rss = residentMegabytes();
        const QString caps = QString::fromLatin1(scenario.caps);
        const std::optional<Figures> reference =
            measureReference(source, caps, scenario.mjpeg, ReferenceOrder::scaleFirst);
        const std::optional<Figures> convertFirst =
            measureReference(source, caps, scenario.mjpeg, ReferenceOrder::convertFirst);
        if (!ours || !reference || !convertFirst) {
            std::printf("error: %s did not show a picture\n", !ours ? "the application" : "the reference");
            status = 1;
        } else {
            print("first_frame_ms", ours->firstFrameMs);
            print("reference_first_frame_ms", reference->firstFrameMs);
            print("cpu_ms_per_frame", ours->cpuMsPerFrame);
            print("reference_cpu_ms_per_frame", reference->cpuMsPerFrame);
            print("reference_convert_first_cpu_ms_per_frame", convertFirst->cpuMsPerFrame);
            print("dropped_frames", ours->droppedFrames);
            print("reference_dropped_frames", reference->droppedFrames);
            print("latency_ms", ours->latencyMs);
            print("reference_latency_ms", reference->latencyMs);
            print("frames_shown", ours->framesShown);
            printWithTarget("wakeups_per_second", ours->wakeupsPerSecond, ours->wakeupsPerSecond <= 150.0,
                            "at most 150 at 30 fps");
            print("rss_mb", rss);
            print("first_frame_ratio", reference->firstFrameMs > 0 ? ours->firstFrameMs / reference->firstFrameMs : 0);
            printCpuRatios(scenario.modes, *ours, *reference, *convertFirst);
            const QByteArray mode(scenario.modes);
            if (!scenario.pipeWireModes && mode == "mjpeg:1280x720@30") {
                measureLightingCheck(cameraID);
                if (withControls)
                    measurePictureControls(cameraID, nodes.path());
                else
                    std::printf("note: the fake V4L2 device is not preloaded, so without the picture controls\n");
            }
            if (!scenario.pipeWireModes) {
                fakeCpuByMode.insert(mode, {ours->cpuMsPerFrame, reference->cpuMsPerFrame});
            } else if (fakeCpuByMode.contains(mode)) {
                const auto [fakeCpu, fakeReferenceCpu] = fakeCpuByMode.value(mode);
                print("fake_camera_cpu_ms_per_frame", fakeCpu);
                print("fake_camera_reference_cpu_ms_per_frame", fakeReferenceCpu);
                print("pipewire_vs_fake_cpu_ratio", fakeCpu > 0 ? ours->cpuMsPerFrame / fakeCpu : 0);
            }
        }
        if (scenario.pipeWireModes)
            pipeWireSession({QStringLiteral("producer-stop"), serial});
        else
            QFile::remove(file.fileName());
        spin(0.5);
    }
    return status;
}
