// SPDX-License-Identifier: MIT
// The PipeWire rig on its own, through the public GStreamer API, on a private daemon (Tests/Support/with-pipewire):
// the test camera's node is found by GStreamer's PipeWire device provider with its name, modes and properties, a
// pipewiresrc gets its pictures in each mode, consumers follow one another, and the producer ends as the tests rely
// on when it is stopped or the daemon goes.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Each test starts a camera producer through the session script, finds or plays its node with
// GStreamer, and holds what GStreamer shows against the status and link counts that the script
// reports. The deleters and pointer aliases tie GStreamer objects to scopes, because a failed
// check returns from the test at once and the pipeline must still be stopped. Pictures flow from a
// source element through decodingPipeline to an appsink, from which pullPicture takes packed
// pixels for the colour and movement checks. A producer has to run before something looks for its
// node, and a pipeline has to be gone before the tests wait for its link to disappear.
struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct CapsUnref {
    void operator()(GstCaps *caps) const { gst_caps_unref(caps); }
};
struct SampleUnref {
    void operator()(GstSample *sample) const { gst_sample_unref(sample); }
};
struct StructureFree {
    void operator()(GstStructure *structure) const { gst_structure_free(structure); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
/// Pipelines go back to NULL before their last reference goes, whichever way a test leaves.
struct PipelineStop {
    void operator()(GstElement *pipeline) const
    {
        // Going to NULL stops the streaming threads and closes the source. GStreamer does not
        // allow an element to be disposed of in a higher state, so this comes before the unref.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
/// A monitor is never stopped: PipeWire's provider (0.3.65) may free its registry proxy a second
/// time when it is stopped for good. Each one is kept, started, until the process ends.
struct MonitorStop {
    void operator()(GstDeviceMonitor *monitor) const
    {
        // The list takes over the reference that the smart pointer held and never drops it.
        // Monitors of earlier tests and data rows therefore stay started while later ones run.
        static std::vector<GstDeviceMonitor *> kept;
        kept.push_back(monitor);
    }
};

using DevicePtr = std::unique_ptr<GstDevice, GstObjectUnref>;
using ElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;
using StringPtr = std::unique_ptr<gchar, GFree>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using PipelinePtr = std::unique_ptr<GstElement, PipelineStop>;
using RunningMonitorPtr = std::unique_ptr<GstDeviceMonitor, MonitorStop>;

// The limit holds for each single pull in pullPicture, not only for the first one after the start.
constexpr auto firstFrameTimeout = 10s;
constexpr int pollTimeoutMs = 10000;

/// Every camera of these tests sends this colour.
constexpr int cameraRed = 0x28;
constexpr int cameraGreen = 0x60;
constexpr int cameraBlue = 0xD0;
// The same colour as text for the producer's --color argument: 28, 60 and D0 are the three
// constants above. Change them together, or nearCameraColor refuses correct pictures.
const char *const cameraColor = "2860D0";

// Coarser durations convert on the way in, so 10s arrives as 10000000000. GstClockTime is
// unsigned, so a duration must not be negative.
GstClockTime nanoseconds(std::chrono::nanoseconds duration)
{
    return GstClockTime(duration.count());
}

/// Runs a subcommand of the session script that with-pipewire names; its standard output, trimmed.
struct SessionResult {
    // Stays -1 when the script does not start, does not finish in time or crashes, so a check for
    // 0 fails in those cases too.
    int exitCode = -1;
    QString output;
    QString errors;
};

SessionResult session(const QStringList &arguments)
{
    QProcess process;
    process.start(QString::fromLocal8Bit(qgetenv("QUORVEL_PW_SESSION")), arguments);
    SessionResult result;
    // Blocks for up to 5 seconds until the script has started, then for up to 60 seconds until it
    // ends.
    if (!process.waitForStarted(5000) || !process.waitForFinished(60000)) {
        process.kill();
        // The killed process is waited for, so that the QProcess is not destroyed while it still
        // runs.
        process.waitForFinished(5000);
        result.errors = QStringLiteral("pipewire-session %1 did not finish").arg(arguments.join(QLatin1Char(' ')));
        return result;
    }
    // After a crash the exit code means nothing, so it is replaced by -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Trimming takes off the final newline, which would spoil the exact comparisons of status
    // values.
    result.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

// Only the output is passed on. When the script does not finish it is empty, which matches none of
// the values the tests wait for.
QString producerStatus(const QString &id, const QString &key)
{
    return session({QStringLiteral("producer-status"), id, key}).output;
}

int linksFrom(const QString &nodeName)
{
    // A failed query gives -1 rather than 0, so polling for "no links left" does not end because
    // the script failed.
    const SessionResult result = session({QStringLiteral("links-from"), nodeName});
    return result.exitCode == 0 ? result.output.toInt() : -1;
}

bool producerRunning(const QString &id)
{
    // The script answers through its exit status alone, with 0 for a running producer.
    return session({QStringLiteral("producer-running"), id}).exitCode == 0;
}

/// The devices of a running monitor whose display name is `name`.
DevicePtr findDevice(GstDeviceMonitor *monitor, const char *name)
{
    // The caller owns both the list and a reference to each device in it, and with no devices the
    // list is null and the loop does not run.
    GList *devices = gst_device_monitor_get_devices(monitor);
    DevicePtr found;
    for (GList *item = devices; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        const StringPtr displayName(gst_device_get_display_name(device));
        // The first match wins, and a later device of the same name is passed over. The match
        // takes a reference of its own, because freeing the list drops the one the list held.
        if (!found && displayName && qstrcmp(displayName.get(), name) == 0)
            found.reset(GST_DEVICE(gst_object_ref(device)));
    }
    g_list_free_full(devices, gst_object_unref);
    return found;
}

/// Whether the caps hold a structure of that media type (and raw format) with exactly that size and rate.
bool offersMode(GstCaps *caps, const char *mediaType, const char *format, int width, int height, int rate)
{
    // Each structure in the caps is one alternative, so the size, rate and format must all match
    // within the same structure.
    for (guint index = 0; index < gst_caps_get_size(caps); ++index) {
        const GstStructure *structure = gst_caps_get_structure(caps, index);
        if (!gst_structure_has_name(structure, mediaType))
            continue;
        // A null format skips this test, which is what image/jpeg needs, since it carries no raw
        // format.
        if (format && g_strcmp0(gst_structure_get_string(structure, "format"), format) != 0)
            continue;
        int w = 0;
        int h = 0;
        int num = 0;
        int den = 0;
        // The getters succeed only for plain values, so a range or a list of sizes does not count
        // as a match. The rate is compared without division: 30/1 fits a rate of 30 because 30 ==
        // 30 * 1, while 30000/1001 does not, because 30 * 1001 is 30030.
        if (gst_structure_get_int(structure, "width", &w) && gst_structure_get_int(structure, "height", &h) &&
            gst_structure_get_fraction(structure, "framerate", &num, &den) && w == width && h == height && den > 0 &&
            num == rate * den)
            return true;
    }
    return false;
}

/// A decoded picture: its size and RGBx pixels.
struct Picture {
    int width = 0;
    int height = 0;
    // Four bytes a pixel, rows directly after one another. Empty means that no picture came, and
    // callers test for that before they use the size.
    QByteArray pixels;

    /// The mean colour of a small block around a point, as r, g, b.
    std::array<int, 3> colorAt(int x, int y) const
    {
        // The block reaches from 4 before the point to 3 after it, 8 by 8 or 64 pixels, and is
        // clipped at the edges: at the corner 0,0 only 4 by 4 remain.
        std::array<long, 3> sum{};
        int count = 0;
        for (int row = std::max(0, y - 4); row < std::min(height, y + 4); ++row) {
            for (int column = std::max(0, x - 4); column < std::min(width, x + 4); ++column) {
                // Rows have no padding, so the offset follows from the width alone: in a picture
                // 320 wide, row 2 and column 3 start at (2 * 320 + 3) * 4 = 2572. The fourth byte
                // of a pixel is unused and left out of the sum.
                const auto *pixel = reinterpret_cast<const uchar *>(pixels.constData()) + (row * width + column) * 4;
                for (int channel = 0; channel < 3; ++channel)
                    sum[channel] += pixel[channel];
                ++count;
            }
        }
        // An empty picture or a point well outside it leaves nothing to divide by. The -1 values
        // lie too far from the camera's red of 40 to pass nearCameraColor.
        if (count == 0)
            return {-1, -1, -1};
        return {int(sum[0] / count), int(sum[1] / count), int(sum[2] / count)};
    }
};

/// The next picture of an appsink that gets RGBx, packed without padding; empty when none comes in time.
Picture pullPicture(GstElement *sink)
{
    // Waits until a sample comes, the stream ends or the time is up. Null stands for the last two
    // alike.
    const SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), nanoseconds(firstFrameTimeout)));
    Picture picture;
    if (!sample)
        return picture;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
        return picture;
    GstVideoFrame frame;
    // From here on the buffer is mapped, so the only way out is past the unmap below. The failures
    // above return before there is anything to undo.
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ))
        return picture;
    picture.width = GST_VIDEO_INFO_WIDTH(&info);
    picture.height = GST_VIDEO_INFO_HEIGHT(&info);
    // The first factor is widened so that the whole product is computed as qsizetype rather than
    // int.
    picture.pixels.resize(qsizetype(picture.width) * picture.height * 4);
    // The stride may be larger than width * 4. Copying row by row leaves the padding out, so two
    // pictures of the same size can be compared byte by byte.
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto *data = static_cast<const char *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    for (int row = 0; row < picture.height; ++row)
        memcpy(picture.pixels.data() + qsizetype(row) * picture.width * 4, data + qsizetype(row) * stride,
               size_t(picture.width) * 4);
    // The frame is unmapped while the sample still holds the buffer, as the sample goes only when
    // the function returns.
    gst_video_frame_unmap(&frame);
    return picture;
}

bool nearCameraColor(const std::array<int, 3> &rgb)
{
    // JPEG, chroma subsampling and the YUV round trip shift a flat colour a little.
    constexpr int tolerance = 16;
    // Each channel is judged by itself: red 40 accepts 24 to 56, green 96 accepts 80 to 112, and
    // blue 208 accepts 192 to 224.
    return std::abs(rgb[0] - cameraRed) <= tolerance && std::abs(rgb[1] - cameraGreen) <= tolerance &&
           std::abs(rgb[2] - cameraBlue) <= tolerance;
}

/// A pipeline whose source is `source` (taken over) with those caps, decoded to RGBx into an appsink.
PipelinePtr decodingPipeline(GstElement *source, const char *caps, ElementPtr &sink)
{
    // No decodebin: its pads come late, and the bin would ghost the converter's sink pad beside the filter's.
    const bool jpeg = QByteArray(caps).startsWith("image/jpeg");
    // The capsfilter comes first so that its caps decide what the source negotiates. For
    // image/jpeg a jpegdec follows it, while raw formats go straight to videoconvert. The appsink
    // does not wait for the clock, and when four pictures are queued it drops the oldest, so a
    // slow test does not hold up the camera.
    const QByteArray description = "capsfilter caps=\"" + QByteArray(caps) + "\" ! " + (jpeg ? "jpegdec ! " : "") +
                                   "videoconvert ! video/x-raw,format=RGBx ! "
                                   "appsink name=sink sync=false max-buffers=4 drop=true";
    GError *rawError = nullptr;
    // TRUE gives the bin ghost pads for unlinked pads. The capsfilter's open sink pad thus becomes
    // the bin's own, and the source can be linked to it.
    GstElement *tail = gst_parse_bin_from_description(description.constData(), TRUE, &rawError);
    const ErrorPtr error(rawError);
    if (!tail) {
        qWarning("%s", error ? error->message : "the pipeline does not parse");
        // The source was handed over, so it must be released here too. A new element has only a
        // floating reference, which is made a real one before it is dropped.
        gst_object_unref(gst_object_ref_sink(source));
        return nullptr;
    }
    PipelinePtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    // The pipeline now owns the source and the tail, so a failed link below needs no further
    // release. Both must be in the same bin before they can be linked.
    gst_bin_add_many(GST_BIN(pipeline.get()), source, tail, nullptr);
    if (!gst_element_link(source, tail))
        return nullptr;
    // The lookup returns a new reference, which the caller owns apart from the pipeline's.
    sink.reset(gst_bin_get_by_name(GST_BIN(tail), "sink"));
    return pipeline;
}

GstElement *pipewireSource(const char *target)
{
    // The element is returned with its floating reference, for decodingPipeline to take over.
    GstElement *source = gst_element_factory_make("pipewiresrc", nullptr);
    if (source)
        g_object_set(source, "target-object", target, nullptr);
    return source;
}

} // namespace

// Qt Test runs the private slots: initTestCase once at the start, cleanup after each test and each
// data row, and the _data functions to fill the rows. startProducer stands outside the slots
// section so that it is not run as a test.
class PipeWireCameraTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void deviceMonitorListsTheCamera_data();
    void deviceMonitorListsTheCamera();
    void pipewiresrcGetsEachMode_data();
    void pipewiresrcGetsEachMode();
    void consumersFollowOneAnother();
    void producerEnds_data();
    void producerEnds();

private:
    /// Starts a producer called `id` with the colour of these tests and the arguments given.
    void startProducer(const QString &id, const QStringList &arguments);
};

void PipeWireCameraTest::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the tests, so none of them runs without the
    // session script.
    if (qEnvironmentVariableIsEmpty("QUORVEL_PW_SESSION") || qEnvironmentVariableIsEmpty("QUORVEL_PW_CAMERA"))
        QFAIL("run inside Tests/Support/with-pipewire, with QUORVEL_PW_CAMERA naming the test camera");
    gst_init(nullptr, nullptr);
    // Making one element of each kind reports a missing plugin by name here, instead of as a
    // pipeline that later does not parse.
    for (const char *factory : {"pipewiresrc", "appsink", "jpegdec", "videoconvert"})
        QVERIFY2(ElementPtr(gst_element_factory_make(factory, nullptr)), factory);
}

void PipeWireCameraTest::cleanup()
{
    // Runs after failed tests too, so a producer left behind does not keep its id or node name
    // from the next row. Results are ignored because some of these ids are not running. A test
    // that uses a new id has to add it here.
    for (const char *id : {"usb", "first", "second", "ending"})
        session({QStringLiteral("producer-stop"), QString::fromLatin1(id)});
}

void PipeWireCameraTest::startProducer(const QString &id, const QStringList &arguments)
{
    // The colour is added in this one place, so the cameras match what nearCameraColor expects.
    const SessionResult result = session(QStringList{QStringLiteral("producer-start"), id} + arguments +
                                         QStringList{QStringLiteral("--color"), QString::fromLatin1(cameraColor)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
}

void PipeWireCameraTest::deviceMonitorListsTheCamera_data()
{
    // An empty v4l2Path marks the plain virtual camera and selects the branch in which the V4L2
    // properties must be absent.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("v4l2Path");
    QTest::addColumn<QString>("serial");

    QTest::newRow("virtual camera") << QStringList{} << QString() << QString();
    QTest::newRow("PipeWire side of a V4L2 camera")
        << QStringList{QStringLiteral("--v4l2-path"), QStringLiteral("/dev/video7"), QStringLiteral("--serial"),
                       QStringLiteral("0123ABCD")}
        << QStringLiteral("/dev/video7") << QStringLiteral("0123ABCD");
}

void PipeWireCameraTest::deviceMonitorListsTheCamera()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, v4l2Path);
    QFETCH(QString, serial);

    // NV12 is offered at 15 frames only. The test below that it is not offered at 30 shows that
    // the rate of one mode does not leak into another.
    startProducer(QStringLiteral("usb"),
                  QStringList{QStringLiteral("--name"), QStringLiteral("USB Cam"), QStringLiteral("--node-name"),
                              QStringLiteral("test.usb-cam"), QStringLiteral("--modes"),
                              QStringLiteral("YUY2 640x480@30,MJPEG 1280x720@30,NV12 "
                                             "1280x720@15")} +
                      arguments);

    const RunningMonitorPtr monitor(GST_DEVICE_MONITOR(gst_object_ref_sink(gst_device_monitor_new())));
    // Filters have to be set before the monitor is started.
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    gst_device_monitor_set_show_all_devices(monitor.get(), TRUE);
    QVERIFY(gst_device_monitor_start(monitor.get()));

    DevicePtr device;
    // Devices turn up some time after the start, so the search is repeated. Each try assigns the
    // device anew, and the one that succeeds is kept for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT((device = findDevice(monitor.get(), "USB Cam")) != nullptr, pollTimeoutMs);
    QVERIFY(gst_device_has_classes(device.get(), "Video/Source"));
    // The name alone could belong to another provider's device, so the object's type must show
    // that PipeWire's provider made it.
    QVERIFY2(QByteArray(G_OBJECT_TYPE_NAME(device.get())).contains("PipeWire"), G_OBJECT_TYPE_NAME(device.get()));

    const CapsPtr caps(gst_device_get_caps(device.get()));
    QVERIFY(caps);
    // Made before the checks, so that a failed one prints the caps that were really offered.
    const StringPtr capsText(gst_caps_to_string(caps.get()));
    QVERIFY2(offersMode(caps.get(), "video/x-raw", "YUY2", 640, 480, 30), capsText.get());
    QVERIFY2(offersMode(caps.get(), "image/jpeg", nullptr, 1280, 720, 30), capsText.get());
    QVERIFY2(offersMode(caps.get(), "video/x-raw", "NV12", 1280, 720, 15), capsText.get());
    QVERIFY2(!offersMode(caps.get(), "video/x-raw", "NV12", 1280, 720, 30), capsText.get());

    const StructurePtr properties(gst_device_get_properties(device.get()));
    QVERIFY(properties);
    const StringPtr propertiesText(gst_structure_to_string(properties.get()));
    QCOMPARE(QString::fromUtf8(gst_structure_get_string(properties.get(), "node.name")),
             QStringLiteral("test.usb-cam"));
    QCOMPARE(QString::fromUtf8(gst_structure_get_string(properties.get(), "media.class")),
             QStringLiteral("Video/Source"));
    if (v4l2Path.isEmpty()) {
        QVERIFY2(!gst_structure_has_field(properties.get(), "api.v4l2.path"), propertiesText.get());
        QVERIFY2(!gst_structure_has_field(properties.get(), "device.serial"), propertiesText.get());
    } else {
        // A missing field reads as a null string and so fails the comparison. For /dev/video7 the
        // object path below must be v4l2:/dev/video7.
        QCOMPARE(QString::fromUtf8(gst_structure_get_string(properties.get(), "api.v4l2.path")), v4l2Path);
        QCOMPARE(QString::fromUtf8(gst_structure_get_string(properties.get(), "object.path")),
                 QStringLiteral("v4l2:") + v4l2Path);
        QCOMPARE(QString::fromUtf8(gst_structure_get_string(properties.get(), "device.api")), QStringLiteral("v4l2"));
        QCOMPARE(QString::fromUtf8(gst_structure_get_string(properties.get(), "media.role")), QStringLiteral("Camera"));
        QCOMPARE(QString::fromUtf8(gst_structure_get_string(properties.get(), "device.serial")), serial);
    }

    // The element is only made and never played. Its factory shows which source an application
    // gets when it opens the device.
    const ElementPtr element(GST_ELEMENT(gst_object_ref_sink(gst_device_create_element(device.get(), nullptr))));
    QVERIFY(element);
    QCOMPARE(QString::fromUtf8(GST_OBJECT_NAME(gst_element_get_factory(element.get()))), QStringLiteral("pipewiresrc"));

    // The camera goes: the monitor lets its device go.
    QCOMPARE(session({QStringLiteral("producer-stop"), QStringLiteral("usb")}).exitCode, 0);
    // The test still holds its own reference to the device, but findDevice asks for the monitor's
    // current list, so that does not matter.
    QTRY_VERIFY_WITH_TIMEOUT(!findDevice(monitor.get(), "USB Cam"), pollTimeoutMs);
}

void PipeWireCameraTest::pipewiresrcGetsEachMode_data()
{
    // The mode is the text the producer must report back, while the caps name only the media type
    // and format. That is enough to pick a mode because each format appears once in the list the
    // test offers, and a new row needs its mode in that list too.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("caps");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // The camera offers all three; the consumer's caps pick one.
    QTest::newRow("YUY2") << QStringLiteral("YUY2 640x480@30") << QByteArray("video/x-raw,format=YUY2") << 640 << 480;
    QTest::newRow("MJPEG") << QStringLiteral("MJPEG 1280x720@30") << QByteArray("image/jpeg") << 1280 << 720;
    QTest::newRow("NV12") << QStringLiteral("NV12 1280x720@30") << QByteArray("video/x-raw,format=NV12") << 1280 << 720;
    QTest::newRow("I420 at a fractional rate")
        << QStringLiteral("I420 320x240@30000/1001") << QByteArray("video/x-raw,format=I420") << 320 << 240;
}

void PipeWireCameraTest::pipewiresrcGetsEachMode()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, caps);
    QFETCH(int, width);
    QFETCH(int, height);

    startProducer(QStringLiteral("usb"),
                  {QStringLiteral("--name"), QStringLiteral("USB Cam"), QStringLiteral("--node-name"),
                   QStringLiteral("test.usb-cam"), QStringLiteral("--modes"),
                   QStringLiteral("YUY2 640x480@30,MJPEG 1280x720@30,NV12 1280x720@30,I420 320x240@30000/1001")});

    // The sink is declared before the pipeline and so destroyed after it: the pipeline has stopped
    // by the time this reference goes.
    ElementPtr sink;
    PipelinePtr pipeline = decodingPipeline(pipewireSource("test.usb-cam"), caps.constData(), sink);
    QVERIFY(pipeline);
    // A live source may answer that the change is still under way or gives no preroll, so only an
    // outright failure counts.
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    const Picture first = pullPicture(sink.get());
    QVERIFY2(!first.pixels.isEmpty(), "no picture came");
    QCOMPARE(first.width, width);
    QCOMPARE(first.height, height);
    // A third of the way down, row 160 of 480 for example, the sampled block stays clear of the
    // square at the bottom edge.
    const std::array<int, 3> middle = first.colorAt(width / 2, height / 3);
    QVERIFY2(
        nearCameraColor(middle),
        qPrintable(
            QStringLiteral("the middle of the picture is rgb %1 %2 %3").arg(middle[0]).arg(middle[1]).arg(middle[2])));
    // The square moves along the bottom edge: a few frames later the picture differs.
    Picture later;
    // Only the third picture is kept. It is tested for being empty before the comparison, since an
    // empty one would also differ from the first.
    for (int frame = 0; frame < 3; ++frame)
        later = pullPicture(sink.get());
    QVERIFY2(!later.pixels.isEmpty(), "the pictures stopped");
    QVERIFY2(later.pixels != first.pixels, "the picture does not move");

    // These are read while the pipeline still plays, as the state and the link count change once
    // it stops.
    QCOMPARE(producerStatus(QStringLiteral("usb"), QStringLiteral("state")), QStringLiteral("streaming"));
    QCOMPARE(producerStatus(QStringLiteral("usb"), QStringLiteral("mode")), mode);
    QCOMPARE(producerStatus(QStringLiteral("usb"), QStringLiteral("negotiations")), QStringLiteral("1"));
    QCOMPARE(linksFrom(QStringLiteral("test.usb-cam")), 1);

    // Stops the consumer at once, but the daemon and the producer are other processes and notice
    // it later, hence the polling.
    pipeline.reset();
    QTRY_COMPARE_WITH_TIMEOUT(linksFrom(QStringLiteral("test.usb-cam")), 0, pollTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(producerStatus(QStringLiteral("usb"), QStringLiteral("state")), QStringLiteral("paused"),
                              pollTimeoutMs);
}

void PipeWireCameraTest::consumersFollowOneAnother()
{
    // A single mode is offered, so the consumers cannot end up with different formats.
    startProducer(QStringLiteral("usb"),
                  {QStringLiteral("--name"), QStringLiteral("USB Cam"), QStringLiteral("--node-name"),
                   QStringLiteral("test.usb-cam"), QStringLiteral("--modes"), QStringLiteral("MJPEG 640x360@30")});

    // The first by the node's name, the next as the application opens a camera: through the device provider.
    {
        ElementPtr sink;
        PipelinePtr pipeline = decodingPipeline(pipewireSource("test.usb-cam"), "image/jpeg", sink);
        QVERIFY(pipeline);
        QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        QVERIFY2(!pullPicture(sink.get()).pixels.isEmpty(), "the first consumer got no picture");
    }
    // The next consumer waits until the first one's link is gone, or the count of exactly one link
    // below could include it.
    QTRY_COMPARE_WITH_TIMEOUT(linksFrom(QStringLiteral("test.usb-cam")), 0, pollTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(producerStatus(QStringLiteral("usb"), QStringLiteral("state")), QStringLiteral("paused"),
                              pollTimeoutMs);

    const RunningMonitorPtr monitor(GST_DEVICE_MONITOR(gst_object_ref_sink(gst_device_monitor_new())));
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    QVERIFY(gst_device_monitor_start(monitor.get()));
    DevicePtr device;
    QTRY_VERIFY_WITH_TIMEOUT((device = findDevice(monitor.get(), "USB Cam")) != nullptr, pollTimeoutMs);
    // Counting begins at 2 because the first consumer ran above. Both rounds use the same device
    // object, which has to give a working new element each time.
    for (int consumer = 2; consumer <= 3; ++consumer) {
        ElementPtr sink;
        PipelinePtr pipeline = decodingPipeline(gst_device_create_element(device.get(), nullptr), "image/jpeg", sink);
        QVERIFY(pipeline);
        QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        const Picture picture = pullPicture(sink.get());
        QVERIFY2(!picture.pixels.isEmpty(), qPrintable(QStringLiteral("consumer %1 got no picture").arg(consumer)));
        QVERIFY(nearCameraColor(picture.colorAt(picture.width / 2, picture.height / 3)));
        QCOMPARE(linksFrom(QStringLiteral("test.usb-cam")), 1);
        // Stopped by hand rather than at the end of the scope, since the checks that follow need
        // the consumer gone.
        pipeline.reset();
        QTRY_COMPARE_WITH_TIMEOUT(linksFrom(QStringLiteral("test.usb-cam")), 0, pollTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(producerStatus(QStringLiteral("usb"), QStringLiteral("state")),
                                  QStringLiteral("paused"), pollTimeoutMs);
    }
    // A start for each consumer; the format, the same for all, was negotiated once and kept.
    QCOMPARE(producerStatus(QStringLiteral("usb"), QStringLiteral("negotiations")), QStringLiteral("1"));
    // One start from the first block and two from the loop. The number has to follow the loop's
    // bounds.
    QCOMPARE(producerStatus(QStringLiteral("usb"), QStringLiteral("starts")), QStringLiteral("3"));
}

void PipeWireCameraTest::producerEnds_data()
{
    // The first column is the session subcommand that ends the producer, the second the state its
    // status must show afterwards.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("state");

    QTest::newRow("SIGTERM") << QStringLiteral("producer-stop") << QStringLiteral("stopped");
    QTest::newRow("the daemon goes") << QStringLiteral("daemon-stop") << QStringLiteral("daemon-gone");
}

void PipeWireCameraTest::producerEnds()
{
    QFETCH(QString, how);
    QFETCH(QString, state);

    startProducer(QStringLiteral("ending"),
                  {QStringLiteral("--name"), QStringLiteral("Ending Cam"), QStringLiteral("--node-name"),
                   QStringLiteral("test.ending"), QStringLiteral("--modes"), QStringLiteral("YUY2 320x240@30")});
    QVERIFY(producerRunning(QStringLiteral("ending")));
    // producer-stop needs the id of the producer, while daemon-stop is called without one.
    const QStringList arguments =
        how == QLatin1StringView("producer-stop") ? QStringList{how, QStringLiteral("ending")} : QStringList{how};
    const SessionResult ended = session(arguments);
    QVERIFY2(ended.exitCode == 0, qPrintable(ended.errors));
    // The process must have ended before its last state is read, or an earlier state might still
    // be there.
    QTRY_VERIFY_WITH_TIMEOUT(!producerRunning(QStringLiteral("ending")), pollTimeoutMs);
    QCOMPARE(producerStatus(QStringLiteral("ending"), QStringLiteral("state")), state);

    // A daemon that went is started again, and a camera on it comes up as the first did.
    if (how == QLatin1StringView("daemon-stop")) {
        const SessionResult started = session({QStringLiteral("daemon-start")});
        QVERIFY2(started.exitCode == 0, qPrintable(started.errors));
    }
    // The id and node name are the same as before, in both rows, so this also shows that an ended
    // producer leaves them free.
    startProducer(QStringLiteral("ending"),
                  {QStringLiteral("--name"), QStringLiteral("Ending Cam"), QStringLiteral("--node-name"),
                   QStringLiteral("test.ending"), QStringLiteral("--modes"), QStringLiteral("YUY2 320x240@30")});
    // The script finds the node by its name, so the camera has arrived at the daemon and not
    // merely started as a process.
    QVERIFY(session({QStringLiteral("node-id"), QStringLiteral("test.ending")}).exitCode == 0);
}

QTEST_GUILESS_MAIN(PipeWireCameraTest)
#include "tst_PipeWireCamera.moc"
