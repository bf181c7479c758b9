// SPDX-License-Identifier: MIT
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>
#include <thread>
#include <utility>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Deleter that gives back one reference. The object itself lives on while something else, such as
// the bin an element was added to, still holds it.
struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
// Caps, messages and samples are GstMiniObjects rather than GObjects, so gst_object_unref() must
// not be used on them.
template <typename T>
struct MiniObjectUnref {
    void operator()(T *object) const { gst_mini_object_unref(GST_MINI_OBJECT_CAST(object)); }
};
struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
/// Pipelines go back to NULL before their last reference goes, whichever way a test leaves.
struct PipelineStop {
    void operator()(GstElement *pipeline) const
    {
        // NULL stops the streaming threads first. Dropping the last reference of an element that
        // still runs is an error in GStreamer, and a pad probe could still be calling into the
        // test's objects.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
// For monitors that have been started. A monitor that was never started belongs in a plain
// ObjectPtr, which drops the reference without stopping it.
struct MonitorStop {
    void operator()(GstDeviceMonitor *monitor) const
    {
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
    }
};

// The aliases below take over a reference that the caller already owns. A unique_ptr does not call
// its deleter on null, so the result of a failed call can be wrapped directly and tested
// afterwards.
template <typename T>
using ObjectPtr = std::unique_ptr<T, GstObjectUnref>;
template <typename T>
using MiniObjectPtr = std::unique_ptr<T, MiniObjectUnref<T>>;
using BusPtr = ObjectPtr<GstBus>;
using DevicePtr = ObjectPtr<GstDevice>;
using ElementPtr = ObjectPtr<GstElement>;
using PadPtr = ObjectPtr<GstPad>;
using CapsPtr = MiniObjectPtr<GstCaps>;
using MessagePtr = MiniObjectPtr<GstMessage>;
using SamplePtr = MiniObjectPtr<GstSample>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using StringPtr = std::unique_ptr<gchar, GFree>;
using PipelinePtr = std::unique_ptr<GstElement, PipelineStop>;
using RunningMonitorPtr = std::unique_ptr<GstDeviceMonitor, MonitorStop>;

/// Takes over the floating reference GStreamer constructors return.
template <typename T>
ObjectPtr<T> adopt(T *floating)
{
    // Sinking turns the floating reference into the one that the ObjectPtr owns, without raising
    // the count. On an object that is no longer floating it would add a reference instead, which
    // nobody would give back, so use this on fresh constructor results.
    return ObjectPtr<T>(static_cast<T *>(gst_object_ref_sink(floating)));
}

// Upper bound for a wait, not a delay: a wait returns as soon as the event for its camera is
// there.
constexpr auto deviceEventTimeout = 2000ms;
// Despite its name this bounds each single pull of a sample, later ones included, so a loop over
// many frames can take longer than this in total.
constexpr auto firstFrameTimeout = 5000ms;

GstClockTime nanoseconds(std::chrono::milliseconds duration)
{
    // GStreamer counts time in nanoseconds: 2000 ms becomes 2000000000.
    return GstClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
}

QString toQString(const gchar *text)
{
    // A null pointer gives an empty string, which matters for texts that may be absent, such as
    // the debug text of an error.
    return QString::fromUtf8(text);
}

CapsPtr capsFromString(const QString &text)
{
    // The temporary byte array lives until the end of the full expression, so the pointer is valid
    // during the parse. Text that does not parse gives a null CapsPtr.
    return CapsPtr(gst_caps_from_string(text.toUtf8().constData()));
}

QString capsToString(const GstCaps *caps)
{
    // Null caps give an empty string, so a failure message can be built even when a pad has not
    // negotiated.
    return caps != nullptr ? toQString(StringPtr(gst_caps_to_string(caps)).get()) : QString();
}

/// A device's properties as text, so that a comparison shows every field that differs.
QMap<QString, QString> propertiesOf(GstDevice *device)
{
    QMap<QString, QString> properties;
    // The structure is a copy owned by the caller. A device without properties returns null, which
    // ends as an empty map.
    std::unique_ptr<GstStructure, decltype(&gst_structure_free)> structure(gst_device_get_properties(device),
                                                                           &gst_structure_free);
    if (structure) {
        // The lambda captures nothing so that it converts to the C callback type; the map reaches
        // it through the user data pointer.
        gst_structure_foreach(
            structure.get(),
            [](GQuark field, const GValue *value, gpointer data) -> gboolean {
                // Strings are copied as they are, because gst_value_serialize() may put quotes and
                // escapes around them, and a path or serial would then not compare equal to the
                // plain text. Other types are serialized.
                const StringPtr text(G_VALUE_HOLDS_STRING(value) ? g_value_dup_string(value)
                                                                 : gst_value_serialize(value));
                static_cast<QMap<QString, QString> *>(data)->insert(toQString(g_quark_to_string(field)),
                                                                    toQString(text.get()));
                // FALSE would end the walk after this field.
                return TRUE;
            },
            &properties);
    }
    return properties;
}

QString serialOf(GstDevice *device)
{
    // A device without the property yields an empty string, so it does not match any serial the
    // tests use.
    return propertiesOf(device).value(QStringLiteral("device.serial"));
}

QString displayNameOf(GstDevice *device)
{
    return toQString(StringPtr(gst_device_get_display_name(device)).get());
}

// Takes ownership of the list and of the reference each entry carries. Neither may be used by the
// caller afterwards.
std::vector<DevicePtr> takeDevices(GList *list)
{
    std::vector<DevicePtr> devices;
    for (GList *item = list; item != nullptr; item = item->next) {
        devices.emplace_back(GST_DEVICE(item->data));
    }
    // Frees the list nodes alone; the device references now belong to the vector.
    g_list_free(list);
    return devices;
}

// The pointer returned is borrowed from the vector and is valid only as long as the vector keeps
// that entry. Null means that no device has the serial.
GstDevice *findDevice(const std::vector<DevicePtr> &devices, const QString &serial)
{
    for (const DevicePtr &device : devices) {
        if (serialOf(device.get()) == serial) {
            return device.get();
        }
    }
    return nullptr;
}

// The monitor is returned unstarted. Asking it for its devices in that state makes the providers
// probe once, whereas a started monitor keeps a live list and posts changes on its bus.
ObjectPtr<GstDeviceMonitor> newVideoSourceMonitor()
{
    ObjectPtr<GstDeviceMonitor> monitor = adopt(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    return monitor;
}

RunningMonitorPtr startVideoSourceMonitor()
{
    ObjectPtr<GstDeviceMonitor> monitor = newVideoSourceMonitor();
    if (!gst_device_monitor_start(monitor.get())) {
        // Start failed, so the plain ObjectPtr drops the monitor without stopping it. The caller
        // sees an empty pointer.
        return {};
    }
    // release() hands the same reference to the pointer type whose deleter also stops the monitor.
    return RunningMonitorPtr(monitor.release());
}

// Holds its own reference to the device, so the event can be examined after the message is gone
// and after the monitor has forgotten the device.
struct DeviceEvent {
    GstMessageType type;
    DevicePtr device;
};

/// The first DEVICE_ADDED or DEVICE_REMOVED of the camera `serial`, skipping those of other cameras.
std::optional<DeviceEvent> waitForDeviceEvent(GstBus *bus, const QString &serial, std::chrono::milliseconds timeout)
{
    // One clock for the whole wait: each turn passes on just the time that is left, so a run of
    // events from other cameras cannot stretch the total beyond the timeout.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout.count()) {
        const std::chrono::milliseconds remaining(timeout.count() - timer.elapsed());
        // Popping with a filter discards messages of other types, and events of other cameras are
        // consumed by the loop too. A test that needs the events of two cameras cannot wait for
        // them one after the other with this function.
        MessagePtr message(gst_bus_timed_pop_filtered(
            bus, nanoseconds(remaining), GstMessageType(GST_MESSAGE_DEVICE_ADDED | GST_MESSAGE_DEVICE_REMOVED)));
        if (!message) {
            // A null message means that the remaining time ran out.
            break;
        }
        GstDevice *device = nullptr;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_DEVICE_ADDED) {
            gst_message_parse_device_added(message.get(), &device);
        } else {
            gst_message_parse_device_removed(message.get(), &device);
        }
        // Parsing returns a new reference. It is owned from here on, so it is given back when the
        // event is for another camera and the loop goes round.
        DevicePtr owned(device);
        if (serialOf(device) == serial) {
            return DeviceEvent{GST_MESSAGE_TYPE(message.get()), std::move(owned)};
        }
    }
    return std::nullopt;
}

// A copy of an error message's contents that does not depend on the lifetime of the message.
struct BusError {
    GQuark domain = 0;
    int code = 0;
    QString message;
    QString debug;
};

// Waits on the pipeline's bus, where errors from its elements arrive. Messages of other types that
// come first are dropped from the bus, so a caller cannot look for them afterwards.
std::optional<BusError> waitForError(GstElement *pipeline, std::chrono::milliseconds timeout)
{
    const BusPtr bus(gst_element_get_bus(pipeline));
    const MessagePtr message(gst_bus_timed_pop_filtered(bus.get(), nanoseconds(timeout), GST_MESSAGE_ERROR));
    if (!message) {
        return std::nullopt;
    }
    GError *error = nullptr;
    gchar *debug = nullptr;
    // Both out values are copies owned by the caller: ErrorPtr frees the error, and the debug text
    // is freed by hand below.
    gst_message_parse_error(message.get(), &error, &debug);
    const ErrorPtr owned(error);
    // The texts are turned into QStrings before their originals are freed.
    BusError result{error->domain, error->code, toQString(error->message), toQString(debug)};
    g_free(debug);
    return result;
}

/// Read access to the RGBx picture of a sample.
class MappedFrame final
{
public:
    explicit MappedFrame(GstSample *sample)
    {
        GstVideoInfo info;
        // The order matters: the map needs the info that is read from the caps. If either step
        // fails, m_mapped stays false and the destructor leaves the frame alone. Check isMapped()
        // before calling the other methods.
        m_mapped = gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
                   gst_video_frame_map(&m_frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ);
    }
    ~MappedFrame()
    {
        // Unmapping is valid only for a successful map. The map holds the buffer, so it has to be
        // released for each frame.
        if (m_mapped) {
            gst_video_frame_unmap(&m_frame);
        }
    }
    Q_DISABLE_COPY_MOVE(MappedFrame)

    bool isMapped() const { return m_mapped; }
    // Width and height come from the mapped frame, so they mean nothing when isMapped() is false.
    int width() const { return GST_VIDEO_FRAME_WIDTH(&m_frame); }
    int height() const { return GST_VIDEO_FRAME_HEIGHT(&m_frame); }

    // Coordinates are not checked: x must be in [0, width) and y in [0, height).
    std::array<int, 3> rgbAt(int x, int y) const
    {
        // Rows are stepped by the stride, since a row may be padded beyond width * 4 bytes.
        const auto *row = static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&m_frame, 0)) +
                          y * GST_VIDEO_FRAME_PLANE_STRIDE(&m_frame, 0);
        // RGBx has four bytes a pixel, the fourth being filler. In a row, pixel 10 starts at byte
        // 40.
        const guint8 *pixel = row + x * 4;
        return {pixel[0], pixel[1], pixel[2]};
    }

    /// The left edge of the white square in the bottom fifth of the picture, or -1 without one.
    int whiteSquareLeft() const
    {
        // Scans for the smallest x that is white in any row. Once a row has found one, later rows
        // stop short of it, so left can only shrink. In a picture 240 high the rows are 192 to
        // 239.
        int left = -1;
        for (int y = height() * 4 / 5; y < height(); ++y) {
            for (int x = 0; x < width() && (left < 0 || x < left); ++x) {
                const auto [r, g, b] = rgbAt(x, y);
                // Less than pure white is accepted, because JPEG and the conversion to RGB shift
                // the levels a little.
                if (r > 220 && g > 220 && b > 220) {
                    left = x;
                }
            }
        }
        return left;
    }

private:
    GstVideoFrame m_frame{};
    bool m_mapped = false;
};

// Each channel is compared on its own and the tolerance is inclusive: with 8, a red of 192 accepts
// 184 to 200. A single channel outside its range is enough to fail.
bool isNear(const std::array<int, 3> &actual, const std::array<int, 3> &expected, int tolerance)
{
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

// Text for failure messages, for example "192,64,32".
QByteArray describe(const std::array<int, 3> &rgb)
{
    return QByteArray::number(rgb[0]) + ',' + QByteArray::number(rgb[1]) + ',' + QByteArray::number(rgb[2]);
}

// Runs on the pipeline's streaming thread while the test thread reads the count, hence the atomic.
// The counter must outlive the streaming.
GstPadProbeReturn countBuffer(GstPad *, GstPadProbeInfo *, gpointer counter)
{
    static_cast<std::atomic<int> *>(counter)->fetch_add(1);
    // OK lets the buffer pass and keeps the probe installed for the next one.
    return GST_PAD_PROBE_OK;
}

/// A digest of every buffer a pad pushes, in order: the same digest is the same picture, byte for byte.
class PushedDigests final
{
public:
    // Install it before the pipeline starts, or the first buffers are missed and the indices of
    // take() no longer equal the frame numbers.
    explicit PushedDigests(GstPad *pad)
    {
        // The pad keeps the raw this pointer and the probe is never removed. The object therefore
        // must not move and must outlive the streaming on that pad.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &PushedDigests::record, this, nullptr);
    }
    Q_DISABLE_COPY_MOVE(PushedDigests)

    std::vector<QByteArray> take()
    {
        // Taken on the test thread while record() may be running on the streaming thread.
        const std::lock_guard lock(m_mutex);
        // Hands over what has been gathered and leaves an empty list, so the next take() begins
        // with the first buffer pushed after this one.
        return std::exchange(m_digests, {});
    }

private:
    static GstPadProbeReturn record(GstPad *, GstPadProbeInfo *info, gpointer self)
    {
        GstMapInfo map;
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        // A buffer that cannot be mapped adds no digest, but it still flows on.
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The digest is computed before the lock is taken, so a concurrent take() waits just
            // for the append and not for the hashing of a whole picture.
            const StringPtr digest(g_compute_checksum_for_data(G_CHECKSUM_SHA1, map.data, map.size));
            gst_buffer_unmap(buffer, &map);
            auto *digests = static_cast<PushedDigests *>(self);
            const std::lock_guard lock(digests->m_mutex);
            digests->m_digests.emplace_back(digest.get());
        }
        return GST_PAD_PROBE_OK;
    }

    // Guards m_digests, which the streaming thread appends to and the test thread empties.
    std::mutex m_mutex;
    std::vector<QByteArray> m_digests;
};

/// What a test reads off one decoded picture.
struct Picture {
    // The centre lies outside the bottom fifth where the square moves, so the two values can be
    // judged separately.
    std::array<int, 3> centre{};
    int squareLeft = -1;
};

/// The next `count` samples of an appsink that gets RGBx, in order; fewer when the camera stops delivering.
std::vector<Picture> pullPictures(GstElement *sink, int count)
{
    std::vector<Picture> pictures;
    for (int i = 0; i < count; ++i) {
        // Null means either that the wait ran out or that the stream ended. In both cases the
        // caller gets a short vector, so callers compare its size with count.
        const SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), nanoseconds(firstFrameTimeout)));
        if (!sample) {
            break;
        }
        const MappedFrame frame(sample.get());
        if (!frame.isMapped()) {
            break;
        }
        // Plain values are copied out, so that the mapping and the sample can be released before
        // the next pull.
        pictures.push_back({frame.rgbAt(frame.width() / 2, frame.height() / 2), frame.whiteSquareLeft()});
    }
    return pictures;
}

/// A camera's mode as its file writes it, and what the test needs to know of it.
struct Mode {
    QByteArray text; ///< for example "mjpeg:320x240@30"
    bool jpeg = false;
    int width = 0;
    int height = 0;
    int fps = 0;
    /// For a raw mode.
    QByteArray rawFormat = "YUY2";

    QString caps() const
    {
        // The camera's syntax and GStreamer's differ: "mjpeg:320x240@30" in the file corresponds
        // to "image/jpeg, width=320, height=240, framerate=30/1" here, and a raw mode also names
        // its pixel format.
        return QStringLiteral("%1, width=%2, height=%3, framerate=%4/1")
            .arg(jpeg ? QStringLiteral("image/jpeg")
                      : QStringLiteral("video/x-raw, format=") + QString::fromLatin1(rawFormat))
            .arg(width)
            .arg(height)
            .arg(fps);
    }

    /// The decoding part of a pipeline tail, up to the RGBx appsink named "sink".
    QString decodingTail() const
    {
        // JPEG modes get a decoder in front, and both kinds end in the RGBx layout that
        // MappedFrame::rgbAt() reads. With sync=false the sink hands samples over as they arrive
        // and does not wait for their clock time.
        return (jpeg ? QStringLiteral("jpegdec ! ") : QString()) +
               QStringLiteral("videoconvert ! video/x-raw, format=RGBx ! appsink name=sink sync=false");
    }

    /// Where the moving square's left edge is in frame `n` of a stream: a square a tenth of the picture's height
    /// wide crosses from the left edge to the right edge once a second, then starts over.
    int squareLeft(int n) const
    {
        // The side is rounded down to an even number and is at least 2: a height of 240 gives 24.
        const int side = std::max(2, (height / 10) & ~1);
        // For 320x240 at 30 frames a second the square travels 320 - 24 = 296 pixels: frame 0 is
        // at 0, frame 15 at 296 * 15 / 29 = 153, frame 29 at 296, and frame 30 is back at 0. At
        // one frame a second the divisor would be zero, so the square stays at the left edge.
        return fps > 1 ? (width - side) * (n % fps) / (fps - 1) : 0;
    }
};
// Builds the text and the numbers together so that they agree. A raw mode made here keeps the
// default YUY2; modes in NV12 are spelled out by the tests that need them, because their text has
// another prefix.
Mode mode(bool jpeg, int width, int height, int fps)
{
    const QByteArray text = QByteArray(jpeg ? "mjpeg:" : "raw:") + QByteArray::number(width) + 'x' +
                            QByteArray::number(height) + '@' + QByteArray::number(fps);
    return {text, jpeg, width, height, fps};
}

// Takes six hex digits, as in the camera's color line: "C04020" gives 192, 64, 32. Text that is
// not hex reads as 0, which is black.
std::array<int, 3> rgbOf(const QByteArray &hex)
{
    const uint value = hex.toUInt(nullptr, 16);
    return {int(value >> 16) & 0xFF, int(value >> 8) & 0xFF, int(value) & 0xFF};
}

/// Empty when every picture shows `colour` and its square where the stream's frame `first + i` has it.
QByteArray checkPictures(const std::vector<Picture> &pictures, const Mode &mode, const std::array<int, 3> &colour,
                         int first = 0)
{
    // An empty vector has nothing to object to and passes, so callers check the number of pictures
    // first.
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The frame number counts from the start of the stream, and Mode::squareLeft() wraps it at
        // the end of each second.
        const int n = first + int(i);
        // Eight levels a channel leave room for the conversion to YUV and back and for JPEG.
        if (!isNear(pictures[i].centre, colour, 8)) {
            return "frame " + QByteArray::number(n) + " shows " + describe(pictures[i].centre);
        }
        // JPEG blurs the square's edge by a pixel or two.
        if (std::abs(pictures[i].squareLeft - mode.squareLeft(n)) > 3) {
            return "frame " + QByteArray::number(n) + " has its square at " +
                   QByteArray::number(pictures[i].squareLeft) + ", not " + QByteArray::number(mode.squareLeft(n));
        }
    }
    return {};
}

/// The light in a picture where a test of the scenes looks: the face of a person sitting before a webcam (centred,
/// the head in the upper middle, the eyes near the upper third) and the wall beside them, as luma in [0, 255].
struct Lighting {
    double face = 0;
    double background = 0;
    double clipped = 0; ///< share of the whole picture at 250 or above
    double crushed = 0; ///< share of the whole picture at 20 or below
};

// Integer luma with weights that add up to 1000, the 500 rounding to nearest. White gives 255 and
// pure red gives (299 * 255 + 500) / 1000 = 76.
int lumaAt(const MappedFrame &frame, int x, int y)
{
    const auto [r, g, b] = frame.rgbAt(x, y);
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

Lighting measureLighting(const MappedFrame &frame)
{
    const int width = frame.width();
    const int height = frame.height();
    Lighting lighting;
    // Within the face whichever way the person sways: between the hairline and the chin, half the face wide.
    const int faceLeft = width / 2 - height * 7 / 100;
    // Together with the rows below, a 640x480 picture is measured over columns 287 to 352 and rows
    // 153 to 239.
    const int faceRight = width / 2 + height * 7 / 100;
    double sum = 0;
    int count = 0;
    for (int y = height * 32 / 100; y < height / 2; ++y) {
        for (int x = faceLeft; x < faceRight; ++x) {
            sum += lumaAt(frame, x, y);
            ++count;
        }
    }
    // The mean, not a sum, so that pictures of different sizes are held to the same limits in
    // checkLighting().
    lighting.face = sum / count;
    // The upper outer sixths, well away from the head and shoulders.
    sum = 0;
    // Sum and count are used again for the background and must both start from zero.
    count = 0;
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 6; ++x) {
            // Each step takes a pixel and its mirror image on the other side: at a width of 640,
            // column 0 goes with 639 and column 105 with 534. That is why count grows by two.
            sum += lumaAt(frame, x, y) + lumaAt(frame, width - 1 - x, y);
            count += 2;
        }
    }
    lighting.background = sum / count;
    // Counted over the whole picture, unlike the two means, so a lit wall or a dark room shows up
    // in the shares even where neither region reaches.
    int clipped = 0;
    int crushed = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int luma = lumaAt(frame, x, y);
            clipped += luma >= 250 ? 1 : 0;
            crushed += luma <= 20 ? 1 : 0;
        }
    }
    // Converted to double before the division, which would otherwise give 0 for any share below
    // one.
    lighting.clipped = double(clipped) / (width * height);
    lighting.crushed = double(crushed) / (width * height);
    return lighting;
}

// Shares are stored as fractions and printed as percentages: 0.024 appears as "2.4 %".
QByteArray describe(const Lighting &lighting)
{
    return "face " + QByteArray::number(lighting.face, 'f', 1) + ", background " +
           QByteArray::number(lighting.background, 'f', 1) + ", clipped " +
           QByteArray::number(lighting.clipped * 100, 'f', 1) + " %, crushed " +
           QByteArray::number(lighting.crushed * 100, 'f', 1) + " %";
}

/// Empty when `lighting` is what the scene promises, as a lighting check would judge it; "none" is the plain
/// picture, one colour behind the moving square.
QByteArray checkLighting(const QByteArray &scene, const Lighting &lighting)
{
    // Stays false for a scene name that has no branch below, so a misspelt name in a test row
    // fails instead of passing unnoticed.
    bool fits = false;
    if (scene == "none") {
        // Face and wall have the same colour when there is no scene. The moving square cannot
        // disturb this, since both regions end at half height and the square is in the bottom
        // fifth.
        fits = std::abs(lighting.face - lighting.background) < 4;
    } else if (scene == "normal") {
        // Limits are inclusive for the means. A face of 150 before a wall of 120 fits, provided
        // less than 2 % of the picture is clipped and less than 2 % crushed.
        fits = lighting.face >= 120 && lighting.face <= 200 && lighting.background >= 90 &&
               lighting.background <= 170 && lighting.clipped < 0.02 && lighting.crushed < 0.02;
    } else if (scene == "dark") {
        // More than half of the picture must be nearly black and not a single pixel may reach 250.
        fits = lighting.face >= 25 && lighting.face <= 45 && lighting.background <= 25 && lighting.crushed > 0.5 &&
               lighting.clipped == 0;
    } else if (scene == "backlit") {
        // What tells this from the bright scene is the face: here it must stay at 70 or below
        // before a wall of at least 240, there it must reach 235.
        fits = lighting.background >= 240 && lighting.face <= 70 && lighting.clipped > 0.4;
    } else if (scene == "bright") {
        fits = lighting.face >= 235 && lighting.background >= 250 && lighting.clipped > 0.6;
    }
    // The measured values go into the message, so a failure shows which limit was missed.
    return fits ? QByteArray() : scene + " scene shows " + describe(lighting);
}

/// The mean difference in luma between two pictures of the same size, over the rows of the head and shoulders.
double meanDifference(const MappedFrame &a, const MappedFrame &b)
{
    // Absolute differences, since signed ones would cancel out where something moves: the pixels
    // uncovered on one side offset those covered on the other.
    double sum = 0;
    int count = 0;
    // Rows 80 to 359 of a picture 480 high. The bounds come from the first picture alone, so the
    // second must not be smaller.
    for (int y = a.height() / 6; y < a.height() * 3 / 4; ++y) {
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(lumaAt(a, x, y) - lumaAt(b, x, y));
            ++count;
        }
    }
    return sum / count;
}

} // namespace

// Lets Mode travel through QTest's data columns and QFETCH, which store values in QVariant. It has
// to stand at global scope, after the anonymous namespace that declares the type.
Q_DECLARE_METATYPE(Mode)

class tst_FakeCameraPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() and cleanupTestCase() once around the whole run, and init() and
    // cleanup() around each data row, so each row starts with an empty camera directory.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each function ending in _data fills the rows for the test of the same name, which then runs
    // once per row.
    void listsOneCameraPerFile_data();
    void listsOneCameraPerFile();
    void noDirectoryMeansNoCameras_data();
    void noDirectoryMeansNoCameras();
    void announcesCamerasAsFilesComeAndGo_data();
    void announcesCamerasAsFilesComeAndGo();
    void streamsEachDefaultMode_data();
    void streamsEachDefaultMode();
    void takesFirstOwnModeThatDownstreamAccepts_data();
    void takesFirstOwnModeThatDownstreamAccepts();
    void failsLikeAnUnavailableCamera_data();
    void failsLikeAnUnavailableCamera();
    void reportsUnplugWhileStreaming();
    void stateChangesInterruptTheFrameWait_data();
    void stateChangesInterruptTheFrameWait();
    void camerasStreamingTogetherKeepTheirOwnPictures_data();
    void camerasStreamingTogetherKeepTheirOwnPictures();
    void restartedCameraShowsTheSamePictures_data();
    void restartedCameraShowsTheSamePictures();
    void startsAndStopsFromManyThreads_data();
    void startsAndStopsFromManyThreads();
    void showsScenesLitAsTheySay_data();
    void showsScenesLitAsTheySay();
    void switchesSceneWhileStreaming_data();
    void switchesSceneWhileStreaming();
    void stillCameraRepeatsOnePicture_data();
    void stillCameraRepeatsOnePicture();
    void detailDrawsStripesRisingInFrequency_data();
    void detailDrawsStripesRisingInFrequency();

private:
    // A camera's serial is the name of its file. Needs m_cameras, so it can be used only between
    // init() and cleanup().
    QString cameraPath(const QString &serial) const { return m_cameras->filePath(serial); }
    // The file that exists while a camera is in use, beside the camera's own: "DESK-1.streaming"
    // for "DESK-1".
    QString markerPath(const QString &serial) const { return cameraPath(serial + QStringLiteral(".streaming")); }
    void writeFile(const QString &name, const QByteArray &contents);
    DevicePtr probeDevice(const QString &serial);
    PipelinePtr cameraPipeline(const ElementPtr &source, const QString &tail);
    PipelinePtr decodingPipeline(const QString &serial, const Mode &mode, ElementPtr *source = nullptr);

    // Replaced for each data row. Deleting it removes the directory with whatever the row wrote
    // there.
    std::unique_ptr<QTemporaryDir> m_cameras;
};

void tst_FakeCameraPlugin::initTestCase()
{
    gst_init(nullptr, nullptr);
    // Looked up first so that a plugin that was not found or not loaded fails with one clear
    // message here, not as a null element in each test.
    const ObjectPtr<GstElementFactory> source(gst_element_factory_find("quorvelfakecamerasrc"));
    // gst-plugin-scanner cannot load a plugin built with AddressSanitizer and blacklists it in the registry file,
    // which keeps the verdict until the plugin file changes.
    QVERIFY2(source, "no quorvelfakecamerasrc: check GST_PLUGIN_PATH, and in a sanitizer build GST_REGISTRY_FORK=no "
                     "(then delete the registry file named by GST_REGISTRY)");
    // The pipelines of decodingPipeline() depend on these, so a missing GStreamer plugin set is
    // reported by name before a test runs into it.
    for (const char *factory : {"appsink", "jpegdec", "videoconvert"}) {
        const ObjectPtr<GstElementFactory> found(gst_element_factory_find(factory));
        QVERIFY2(found, factory);
    }
    const ObjectPtr<GstDeviceProviderFactory> provider(gst_device_provider_factory_find("quorvelfakecameraprovider"));
    QVERIFY(provider);
    QCOMPARE(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(provider.get())), guint(GST_RANK_PRIMARY));
}

void tst_FakeCameraPlugin::cleanupTestCase()
{
    // GStreamer cannot be initialised again in the same process after this, so it has to be the
    // last use.
    gst_deinit();
}

void tst_FakeCameraPlugin::init()
{
    m_cameras = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cameras->isValid());
    // Set anew for each row, which also undoes what noDirectoryMeansNoCameras() did to the
    // variable.
    qputenv("QUORVEL_FAKE_CAMERA_DIR", QFile::encodeName(m_cameras->path()));
}

void tst_FakeCameraPlugin::cleanup()
{
    m_cameras.reset();
}

void tst_FakeCameraPlugin::writeFile(const QString &name, const QByteArray &contents)
{
    // Opening with WriteOnly truncates, so a second call for the same name replaces the contents
    // in place. The file is closed, and so flushed, when it goes out of scope.
    QFile file(cameraPath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

DevicePtr tst_FakeCameraPlugin::probeDevice(const QString &serial)
{
    // A fresh monitor each time, so the result reflects the files as they are now. It is not
    // started and posts no events.
    const ObjectPtr<GstDeviceMonitor> monitor = newVideoSourceMonitor();
    std::vector<DevicePtr> devices = takeDevices(gst_device_monitor_get_devices(monitor.get()));
    for (DevicePtr &device : devices) {
        if (serialOf(device.get()) == serial) {
            // device refers to an entry of the vector and is not a local value, so it has to be
            // moved explicitly. The other devices are released with the vector.
            return std::move(device);
        }
    }
    return {};
}

/// `source` followed by the elements of `tail`, which names its appsink "sink".
PipelinePtr tst_FakeCameraPlugin::cameraPipeline(const ElementPtr &source, const QString &tail)
{
    // Lets a caller pass on the result of a failed element creation and check just the pipeline.
    if (!source) {
        return {};
    }
    // Owned by a PipelinePtr from the start, so the early returns below stop and release it.
    PipelinePtr pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    GError *error = nullptr;
    // TRUE makes the bin expose its unlinked pads as ghost pads. Without them the bin would have
    // no sink pad for the source to link to.
    GstElement *bin = gst_parse_bin_from_description(tail.toUtf8().constData(), TRUE, &error);
    // Taken over whether or not the bin was made, because the parser can report an error and still
    // return a bin.
    const ErrorPtr parseError(error);
    if (bin == nullptr) {
        qWarning("cannot build \"%s\": %s", qPrintable(tail), parseError->message);
        return {};
    }
    // The pipeline sinks the new bin's floating reference and adds one of its own for the source.
    // The caller's ElementPtr therefore stays valid and can be used to reach the source's pads.
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), bin, nullptr);
    // Elements must share a parent before they are linked, so this comes after adding them. It
    // fails when the caps at the two ends have nothing in common.
    if (!gst_element_link(source.get(), bin)) {
        return {};
    }
    return pipeline;
}

/// The camera `serial` in `mode`, decoded to RGBx into the appsink "sink"; `source`, when given, gets its source.
PipelinePtr tst_FakeCameraPlugin::decodingPipeline(const QString &serial, const Mode &mode, ElementPtr *source)
{
    const DevicePtr device = probeDevice(serial);
    if (!device) {
        return {};
    }
    // Goes through the device as an application would, so the element carries the serial and
    // directory that the device gives it.
    ElementPtr element = adopt(gst_device_create_element(device.get(), nullptr));
    // The capsfilter pins the exact mode. Without it the camera would be free to choose another of
    // its modes that the decoder accepts.
    PipelinePtr pipeline =
        cameraPipeline(element, QStringLiteral("capsfilter caps=\"%1\" ! ").arg(mode.caps()) + mode.decodingTail());
    // Handed out after the pipeline has taken its own reference, and also when building the
    // pipeline failed.
    if (source != nullptr) {
        *source = std::move(element);
    }
    return pipeline;
}

void tst_FakeCameraPlugin::listsOneCameraPerFile_data()
{
    // The same expectations are held against both ways of listing: a single probe and the list of
    // a running monitor.
    QTest::addColumn<bool>("monitoring");
    QTest::newRow("probed") << false;
    QTest::newRow("monitored") << true;
}

void tst_FakeCameraPlugin::listsOneCameraPerFile()
{
    QFETCH(bool, monitoring);
    // Junk lines and values the camera cannot mean are skipped, the rest of the file still counts.
    writeFile(QStringLiteral("DESK-1"), "name=Desk Camera\nbuiltin=maybe\nbuiltin=0\nno separator\n=\nzoom=4\n");
    // Spaces around keys and values, a carriage return, an unknown mode between two good ones and
    // a colour that is not hex: the good parts must still come out as if written plainly.
    writeFile(QStringLiteral("LAPTOP-2"),
              " name = Laptop Camera \r\nbuiltin=1\nmodes=mjpeg:320x240@15, bogus, raw:160x120@30\ncolor=nothex\n");
    // An empty file is still a camera. It is expected under its file name and with the default
    // modes.
    writeFile(QStringLiteral("bare"), "");
    // Hidden files, streaming markers and the names that editors and writers use for drafts must
    // not turn into cameras.
    for (const char *ignored : {".hidden", "DESK-1.streaming", "draft~", "draft.tmp"}) {
        writeFile(QString::fromLatin1(ignored), "name=Ignored\n");
    }
    // A directory is no camera either.
    QVERIFY(QDir(m_cameras->path()).mkdir(QStringLiteral("folder")));

    std::vector<DevicePtr> devices;
    if (monitoring) {
        // The monitor stops at the end of this block. The devices outlive it because takeDevices()
        // owns a reference to each.
        const RunningMonitorPtr monitor = startVideoSourceMonitor();
        QVERIFY(monitor);
        devices = takeDevices(gst_device_monitor_get_devices(monitor.get()));
    } else {
        devices = takeDevices(gst_device_monitor_get_devices(newVideoSourceMonitor().get()));
    }

    // The modes expected of a file that names none, in order of preference.
    const QString defaultModes = QStringLiteral("image/jpeg, width=1280, height=720, framerate=30/1; "
                                                "image/jpeg, width=640, height=480, framerate=30/1; "
                                                "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1");
    struct Expected {
        QString serial;
        QString name;
        QString caps;
        bool builtIn;
    };
    const std::vector<Expected> expected = {
        {QStringLiteral("DESK-1"), QStringLiteral("Desk Camera"), defaultModes, false},
        {QStringLiteral("LAPTOP-2"), QStringLiteral("Laptop Camera"),
         QStringLiteral("image/jpeg, width=320, height=240, framerate=15/1; "
                        "video/x-raw, format=YUY2, width=160, height=120, framerate=30/1"),
         true},
        {QStringLiteral("bare"), QStringLiteral("bare"), defaultModes, false},
    };
    // Compared before the lookups, since those would not notice an extra device made from one of
    // the ignored names.
    QCOMPARE(devices.size(), expected.size());
    for (const Expected &camera : expected) {
        GstDevice *device = findDevice(devices, camera.serial);
        QVERIFY2(device != nullptr, qPrintable(camera.serial));
        QCOMPARE(displayNameOf(device), camera.name);
        QCOMPARE(toQString(StringPtr(gst_device_get_device_class(device)).get()), QStringLiteral("Video/Source"));
        // The order of the modes is the camera's preference, so it is compared too.
        const CapsPtr caps(gst_device_get_caps(device));
        // Strict equality also compares the order of the structures, which gst_caps_is_equal()
        // ignores.
        QVERIFY2(gst_caps_is_strictly_equal(caps.get(), capsFromString(camera.caps).get()),
                 qPrintable(capsToString(caps.get())));

        QMap<QString, QString> expectedProperties = {
            {QStringLiteral("device.serial"), camera.serial},
            {QStringLiteral("device.api"), QStringLiteral("quorvel-fake")},
            {QStringLiteral("device.path"), QStringLiteral("/dev/quorvel-fake/") + camera.serial},
        };
        // The location is present only for a built-in camera. An external one must not have the
        // field at all, which the comparison of the whole maps checks.
        if (camera.builtIn) {
            expectedProperties.insert(QStringLiteral("api.libcamera.location"), QStringLiteral("front"));
        }
        QCOMPARE(propertiesOf(device), expectedProperties);

        const ElementPtr element = adopt(gst_device_create_element(device, nullptr));
        QVERIFY(element);
        gchar *serial = nullptr;
        gchar *directory = nullptr;
        // g_object_get() returns copies of string properties, which the two StringPtrs below free.
        // The null ends the argument list.
        g_object_get(element.get(), "serial", &serial, "directory", &directory, nullptr);
        const StringPtr ownedSerial(serial);
        const StringPtr ownedDirectory(directory);
        QCOMPARE(toQString(serial), camera.serial);
        // The directory property is in the file system's encoding, not necessarily UTF-8, hence
        // decodeName().
        QCOMPARE(QFile::decodeName(directory), m_cameras->path());
    }
}

void tst_FakeCameraPlugin::noDirectoryMeansNoCameras_data()
{
    QTest::addColumn<bool>("variableSet");
    QTest::newRow("variable unset") << false;
    QTest::newRow("directory missing") << true;
}

void tst_FakeCameraPlugin::noDirectoryMeansNoCameras()
{
    QFETCH(bool, variableSet);
    // There is a camera file in the usual directory, so an empty list can only come from the
    // variable.
    writeFile(QStringLiteral("DESK-1"), "name=Desk Camera\n");
    if (variableSet) {
        // A path inside the temporary directory that is never created.
        qputenv("QUORVEL_FAKE_CAMERA_DIR", QFile::encodeName(cameraPath(QStringLiteral("missing"))));
    } else {
        qunsetenv("QUORVEL_FAKE_CAMERA_DIR");
    }

    const ObjectPtr<GstDeviceMonitor> monitor = newVideoSourceMonitor();
    QVERIFY(takeDevices(gst_device_monitor_get_devices(monitor.get())).empty());
    // A monitor must also start when there is nothing to watch: applications start one before any
    // camera is plugged in.
    const RunningMonitorPtr running = startVideoSourceMonitor();
    QVERIFY(running);
    QVERIFY(takeDevices(gst_device_monitor_get_devices(running.get())).empty());
}

void tst_FakeCameraPlugin::announcesCamerasAsFilesComeAndGo_data()
{
    QTest::addColumn<QString>("way");
    // Three ways in which programs write files. They differ in what a watcher of the directory
    // sees: several writes to one file, or a finished file appearing under its name.
    QTest::newRow("written in place, slowly") << QStringLiteral("in place");
    QTest::newRow("renamed from a temporary file") << QStringLiteral("rename");
    QTest::newRow("saved with QSaveFile") << QStringLiteral("save file");
}

void tst_FakeCameraPlugin::announcesCamerasAsFilesComeAndGo()
{
    QFETCH(QString, way);
    const QString serial = QStringLiteral("HOT-1");
    const QByteArray firstHalf = "name=Hot Camera\n";
    const QByteArray secondHalf = "modes=raw:320x240@30\n";
    // A second camera that is present throughout, to show that the changes of one do not disturb
    // another.
    writeFile(QStringLiteral("DESK-1"), "name=Desk Camera\n");

    // Started before the new file exists, so the file has to be noticed as a change rather than
    // found by the first listing.
    const RunningMonitorPtr monitor = startVideoSourceMonitor();
    QVERIFY(monitor);
    const BusPtr bus(gst_device_monitor_get_bus(monitor.get()));

    if (way == QLatin1String("in place")) {
        // A pause longer than any debounce, so a provider that reads before the writer is done shows it.
        QFile file(cameraPath(serial));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(firstHalf);
        // Without the flush QFile would keep the first half in its buffer, and both halves would
        // reach the disk together on closing.
        QVERIFY(file.flush());
        QThread::msleep(300);
        // Reaches the disk when the file object is destroyed at the end of this block, which also
        // closes it.
        file.write(secondHalf);
    } else if (way == QLatin1String("rename")) {
        // The .tmp name is one of those that listsOneCameraPerFile() expects to be ignored, so the
        // camera appears with the rename.
        writeFile(serial + QStringLiteral(".tmp"), firstHalf + secondHalf);
        QVERIFY(QFile::rename(cameraPath(serial + QStringLiteral(".tmp")), cameraPath(serial)));
    } else {
        // QSaveFile writes to a temporary file beside the target and renames it in commit(), so
        // that file passes through the watched directory too.
        QSaveFile file(cameraPath(serial));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(firstHalf + secondHalf);
        QVERIFY(file.commit());
    }

    // The event of DESK-1, which was there when the monitor started, is skipped by its serial.
    std::optional<DeviceEvent> added = waitForDeviceEvent(bus.get(), serial, deviceEventTimeout);
    QVERIFY(added);
    QCOMPARE(int(added->type), int(GST_MESSAGE_DEVICE_ADDED));
    QCOMPARE(displayNameOf(added->device.get()), QStringLiteral("Hot Camera"));
    const CapsPtr caps(gst_device_get_caps(added->device.get()));
    // Shows that the second half was read: with the first half alone the camera would have the
    // default modes.
    QVERIFY2(gst_caps_is_equal(caps.get(), capsFromString(QStringLiteral("video/x-raw, format=YUY2, width=320, "
                                                                         "height=240, framerate=30/1"))
                                               .get()),
             qPrintable(capsToString(caps.get())));
    // Announced once, not once per write.
    QVERIFY(!waitForDeviceEvent(bus.get(), serial, 200ms));

    QElapsedTimer unplugged;
    unplugged.start();
    QVERIFY(QFile::remove(cameraPath(serial)));
    std::optional<DeviceEvent> removed = waitForDeviceEvent(bus.get(), serial, 1000ms);
    QVERIFY2(removed, "no DEVICE_REMOVED within a second");
    QCOMPARE(int(removed->type), int(GST_MESSAGE_DEVICE_REMOVED));
    // The very same object, not merely one with equal properties, since applications match a
    // removal to the device they hold by pointer.
    QCOMPARE(removed->device.get(), added->device.get());
    qDebug("removal announced after %lld ms", qlonglong(unplugged.elapsed()));

    // The other camera was never touched.
    const std::vector<DevicePtr> devices = takeDevices(gst_device_monitor_get_devices(monitor.get()));
    // Asked of the running monitor, so this checks its live list after one addition and one
    // removal.
    QCOMPARE(devices.size(), size_t(1));
    QCOMPARE(serialOf(devices.front().get()), QStringLiteral("DESK-1"));
}

void tst_FakeCameraPlugin::streamsEachDefaultMode_data()
{
    // Empty modes leave the camera its defaults. The filter names no frame rate, so that the test
    // can check the rate the camera settles on.
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<QString>("marker");
    QTest::newRow("mjpeg 1280x720") << QByteArray() << QStringLiteral("image/jpeg, width=1280, height=720")
                                    << QStringLiteral("jpegdec !") << QStringLiteral("mjpeg:1280x720@30");
    QTest::newRow("mjpeg 640x480") << QByteArray() << QStringLiteral("image/jpeg, width=640, height=480")
                                   << QStringLiteral("jpegdec !") << QStringLiteral("mjpeg:640x480@30");
    QTest::newRow("raw 640x480") << QByteArray() << QStringLiteral("video/x-raw, format=YUY2, width=640, height=480")
                                 << QString() << QStringLiteral("raw:640x480@30");
    // Not among the defaults: the camera's file names it.
    QTest::newRow("nv12 1280x720") << QByteArray("modes=nv12:1280x720@30,raw:640x480@30\n")
                                   << QStringLiteral("video/x-raw, format=NV12, width=1280, height=720") << QString()
                                   << QStringLiteral("nv12:1280x720@30");
}

void tst_FakeCameraPlugin::streamsEachDefaultMode()
{
    QFETCH(QByteArray, modes);
    QFETCH(QString, filter);
    QFETCH(QString, decoder);
    QFETCH(QString, marker);
    const QString serial = QStringLiteral("STREAM-1");
    writeFile(serial, "name=Stream Camera\ncolor=C04020\n" + modes);
    const DevicePtr device = probeDevice(serial);
    QVERIFY(device);

    // Declared before the pipeline, so it is destroyed after it: the probe may count until the
    // pipeline has been stopped.
    std::atomic<int> delivered{0};
    const ElementPtr source = adopt(gst_device_create_element(device.get(), nullptr));
    QVERIFY(source);
    // The source's own pad, ahead of the queue, so buffers that the queue drops later are counted
    // too.
    const PadPtr sourcePad(gst_element_get_static_pad(source.get(), "src"));
    gst_pad_add_probe(sourcePad.get(), GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &delivered, nullptr);
    // The leaky queue keeps a slow decoder from holding the camera back, so the count is the camera's own rate.
    const PipelinePtr pipeline =
        cameraPipeline(source, QStringLiteral("capsfilter caps=\"%1\" ! queue").arg(filter) +
                                   QStringLiteral("  leaky=downstream max-size-buffers=2 ! ") + decoder +
                                   QStringLiteral(" videoconvert ! video/x-raw, format=RGBx ! "
                                                  "appsink name=sink sync=false max-buffers=2 drop=true"));
    QVERIFY(pipeline);
    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    // Busy as soon as the state change returns, before the first frame.
    QVERIFY(QFile::exists(markerPath(serial)));

    const SamplePtr first(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout)));
    QVERIFY(first);
    // Two samples prove that the stream is running before the rate is measured, which keeps
    // start-up time out of the figure.
    const SamplePtr second(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout)));
    QVERIFY(second);
    QElapsedTimer measured;
    // The count and the clock start over together. Frames delivered during start-up would
    // otherwise raise the rate.
    delivered = 0;
    measured.start();

    const CapsPtr negotiated(gst_pad_get_current_caps(sourcePad.get()));
    // The filter fixes format and size, and the appended 30/1 is what the camera has to add by
    // itself.
    QVERIFY2(gst_caps_is_equal(negotiated.get(), capsFromString(filter + QStringLiteral(", framerate=30/1")).get()),
             qPrintable(capsToString(negotiated.get())));

    QFile markerFile(markerPath(serial));
    QVERIFY(markerFile.open(QIODevice::ReadOnly));
    // The marker names the mode in the syntax of the camera's file and how often caps were
    // negotiated, which must be once for an undisturbed start.
    QCOMPARE(QString::fromUtf8(markerFile.readAll()).trimmed(), marker + QStringLiteral("\nnegotiations=1"));

    const GstBuffer *firstBuffer = gst_sample_get_buffer(first.get());
    const GstBuffer *secondBuffer = gst_sample_get_buffer(second.get());
    // Integer division, as the value to match: 1000000000 / 30 = 33333333 ns.
    QCOMPARE(GST_BUFFER_DURATION(firstBuffer), GstClockTime(GST_SECOND / 30));
    QVERIFY(GST_BUFFER_PTS_IS_VALID(firstBuffer));
    // Not necessarily one frame apart, because the queue and the sink are both allowed to drop
    // frames. The order must hold nevertheless.
    QVERIFY(GST_BUFFER_PTS(secondBuffer) > GST_BUFFER_PTS(firstBuffer));

    const MappedFrame firstFrame(first.get());
    const MappedFrame secondFrame(second.get());
    QVERIFY(firstFrame.isMapped() && secondFrame.isMapped());
    const std::array<int, 3> centre = firstFrame.rgbAt(firstFrame.width() / 2, firstFrame.height() / 2);
    QVERIFY2(isNear(centre, {0xC0, 0x40, 0x20}, 8), describe(centre).constData());
    const int firstSquare = firstFrame.whiteSquareLeft();
    const int secondSquare = secondFrame.whiteSquareLeft();
    QVERIFY(firstSquare >= 0 && secondSquare >= 0);
    // The two frames were pulled one after the other, so the moving square must have changed its
    // place.
    QVERIFY2(firstSquare != secondSquare, "consecutive frames show the same picture");

    QThread::msleep(1000);
    // Divided by the time that really passed, not by 1000 ms, since the checks above also took
    // time: 31 frames in 1030 ms are 30.1 a second.
    const double rate = delivered * 1000.0 / double(measured.elapsed());
    QVERIFY2(rate >= 25.0 && rate <= 35.0, QByteArray::number(rate).constData());

    // Stopping must finish within the call and take the marker away before it returns.
    QCOMPARE(int(gst_element_set_state(pipeline.get(), GST_STATE_NULL)), int(GST_STATE_CHANGE_SUCCESS));
    QVERIFY(!QFile::exists(markerPath(serial)));
}

void tst_FakeCameraPlugin::takesFirstOwnModeThatDownstreamAccepts_data()
{
    QTest::addColumn<QByteArray>("camera");
    QTest::addColumn<QString>("downstream");
    QTest::addColumn<QString>("expected");
    const QString firstDefault = QStringLiteral("image/jpeg, width=1280, height=720, framerate=30/1");
    QTest::newRow("anything") << QByteArray() << QStringLiteral("ANY") << firstDefault;
    // Raw comes first in the downstream caps and the camera still picks its JPEG mode: the order
    // of its own list decides.
    QTest::newRow("downstream prefers raw")
        << QByteArray() << QStringLiteral("video/x-raw; image/jpeg") << firstDefault;
    QTest::newRow("raw only") << QByteArray() << QStringLiteral("video/x-raw")
                              << QStringLiteral("video/x-raw, format=YUY2, width=640, height=480, framerate=30/1");
    // The first default mode is 1280 wide and falls outside the range, so the next one is taken.
    QTest::newRow("size limit") << QByteArray() << QStringLiteral("image/jpeg, width=[1, 800]")
                                << QStringLiteral("image/jpeg, width=640, height=480, framerate=30/1");
    QTest::newRow("configured modes") << QByteArray("modes=raw:320x240@15,mjpeg:1920x1080@30\n")
                                      << QStringLiteral("ANY")
                                      << QStringLiteral("video/x-raw, format=YUY2, width=320, height=240, "
                                                        "framerate=15/1");
}

void tst_FakeCameraPlugin::takesFirstOwnModeThatDownstreamAccepts()
{
    QFETCH(QByteArray, camera);
    QFETCH(QString, downstream);
    QFETCH(QString, expected);
    // The content is empty in most rows, which still creates the file and gives the camera its
    // default modes.
    writeFile(QStringLiteral("CAM"), camera);

    // Made by name, with the directory left to its default from the environment.
    const ElementPtr source = adopt(gst_element_factory_make("quorvelfakecamerasrc", nullptr));
    QVERIFY(source);
    g_object_set(source.get(), "serial", "CAM", nullptr);
    const PipelinePtr pipeline =
        cameraPipeline(source, QStringLiteral("appsink name=sink sync=false caps=\"%1\"").arg(downstream));
    QVERIFY(pipeline);
    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    const SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout)));
    QVERIFY(sample);
    const PadPtr pad(gst_element_get_static_pad(source.get(), "src"));
    // Read after a sample has arrived, when the negotiation is certainly over.
    const CapsPtr negotiated(gst_pad_get_current_caps(pad.get()));
    QVERIFY2(gst_caps_is_equal(negotiated.get(), capsFromString(expected).get()),
             qPrintable(capsToString(negotiated.get())));
}

void tst_FakeCameraPlugin::failsLikeAnUnavailableCamera_data()
{
    QTest::addColumn<QByteArray>("failure");
    QTest::addColumn<int>("reachedState");
    QTest::addColumn<int>("errorCode");
    // The states tell where the start breaks off. A camera that cannot be opened stays in NULL,
    // while one that opens but cannot start has reached READY.
    QTest::newRow("cannot be opened") << QByteArray("open") << int(GST_STATE_NULL)
                                      << int(GST_RESOURCE_ERROR_OPEN_READ_WRITE);
    QTest::newRow("held by another application")
        << QByteArray("start") << int(GST_STATE_READY) << int(GST_RESOURCE_ERROR_BUSY);
    QTest::newRow("open elsewhere, as V4L2 says it")
        << QByteArray("busy") << int(GST_STATE_NULL) << int(GST_RESOURCE_ERROR_OPEN_READ_WRITE);
}

void tst_FakeCameraPlugin::failsLikeAnUnavailableCamera()
{
    QFETCH(QByteArray, failure);
    QFETCH(int, reachedState);
    QFETCH(int, errorCode);
    const QString serial = QStringLiteral("BROKEN");
    writeFile(serial, "name=Broken Camera\nfail=" + failure + "\n");
    // A camera that will fail is still listed; the failure shows only when it is used.
    const DevicePtr device = probeDevice(serial);
    QVERIFY(device);
    const ElementPtr source = adopt(gst_device_create_element(device.get(), nullptr));
    const PipelinePtr pipeline = cameraPipeline(source, QStringLiteral("appsink sync=false"));
    QVERIFY(pipeline);

    // The failure must be returned by the call itself, not reported later by a state change that
    // went on in the background.
    QCOMPARE(int(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING)), int(GST_STATE_CHANGE_FAILURE));
    GstState state = GST_STATE_VOID_PENDING;
    // With a timeout of 0 this reads the state the source was left in and does not wait.
    gst_element_get_state(source.get(), &state, nullptr, 0);
    QCOMPARE(int(state), reachedState);

    const std::optional<BusError> error = waitForError(pipeline.get(), 1000ms);
    // The error was posted during the failed state change, so it is normally on the bus already.
    QVERIFY(error);
    QCOMPARE(error->domain, GST_RESOURCE_ERROR);
    QCOMPARE(error->code, errorCode);
    if (errorCode == GST_RESOURCE_ERROR_BUSY) {
        QCOMPARE(error->message, QStringLiteral("Device is busy"));
    }
    // This failure has the same domain and code as "open". What sets it apart is the system's text
    // for EBUSY in the debug string, taken from g_strerror() so that it matches in any language.
    if (failure == "busy") {
        QVERIFY2(error->debug.contains(QString::fromUtf8(g_strerror(EBUSY))), qPrintable(error->debug));
    }
    // A camera that never started is not in use.
    QVERIFY(!QFile::exists(markerPath(serial)));
}

void tst_FakeCameraPlugin::reportsUnplugWhileStreaming()
{
    const QString serial = QStringLiteral("USB-1");
    writeFile(serial, "name=USB Camera\n");
    const DevicePtr device = probeDevice(serial);
    QVERIFY(device);
    const PipelinePtr pipeline =
        cameraPipeline(adopt(gst_device_create_element(device.get(), nullptr)), QStringLiteral("appsink name=sink"));
    QVERIFY(pipeline);
    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    // One delivered frame makes sure that the removal hits a running stream and not its start.
    QVERIFY(SamplePtr(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout))));
    QVERIFY(QFile::exists(markerPath(serial)));

    // Removing the camera's file is how the tests unplug it.
    QVERIFY(QFile::remove(cameraPath(serial)));
    const std::optional<BusError> error = waitForError(pipeline.get(), 1000ms);
    QVERIFY2(error, "no error within a second of the unplug");
    QCOMPARE(error->domain, GST_RESOURCE_ERROR);
    QCOMPARE(error->code, int(GST_RESOURCE_ERROR_READ));
    // An unplugged camera is not in use, even before the application stops the pipeline.
    QVERIFY(!QFile::exists(markerPath(serial)));

    QElapsedTimer stopping;
    stopping.start();
    QCOMPARE(int(gst_element_set_state(pipeline.get(), GST_STATE_NULL)), int(GST_STATE_CHANGE_SUCCESS));
    // The stream has already ended with an error, and stopping it must not hang on a thread that
    // waits for another frame.
    QVERIFY(stopping.elapsed() < 500);
    QVERIFY(!QFile::exists(markerPath(serial)));
}

void tst_FakeCameraPlugin::stateChangesInterruptTheFrameWait_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("to NULL") << false;
    QTest::newRow("to READY and back") << true;
}

void tst_FakeCameraPlugin::stateChangesInterruptTheFrameWait()
{
    QFETCH(bool, restart);
    // At one frame per second a state change that waited for the next frame would take most of a second.
    const QString serial = QStringLiteral("SLOW");
    writeFile(serial, "modes=raw:160x120@1\n");
    const DevicePtr device = probeDevice(serial);
    QVERIFY(device);
    std::atomic<int> delivered{0};
    const ElementPtr source = adopt(gst_device_create_element(device.get(), nullptr));
    QVERIFY(source);
    const PadPtr sourcePad(gst_element_get_static_pad(source.get(), "src"));
    gst_pad_add_probe(sourcePad.get(), GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &delivered, nullptr);
    // The frames' content does not matter here, so they are counted at the source and thrown away.
    const PipelinePtr pipeline = cameraPipeline(source, QStringLiteral("fakesink sync=false"));
    QVERIFY(pipeline);
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    // Waits for the first frame so that the state change below falls into the long pause before
    // the second one.
    QTRY_VERIFY_WITH_TIMEOUT(delivered > 0, int(firstFrameTimeout.count()));

    QElapsedTimer changing;
    changing.start();
    // NULL closes the camera for good, while READY keeps the element usable for the restart below.
    QVERIFY(gst_element_set_state(pipeline.get(), restart ? GST_STATE_READY : GST_STATE_NULL) !=
            GST_STATE_CHANGE_FAILURE);
    // 300 ms is far below the second between two frames, so a change that waited for the next
    // frame would exceed it in nearly every run.
    QVERIFY2(changing.elapsed() < 300, QByteArray::number(changing.elapsed()).constData());
    QVERIFY(!QFile::exists(markerPath(serial)));
    if (!restart) {
        return;
    }

    // Started again, the camera delivers again: the interrupted wait does not stick.
    const int beforeRestarting = delivered;
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    QVERIFY(QFile::exists(markerPath(serial)));
    // The count was read while the stream was stopped, so any increase comes from the restarted
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(delivered > beforeRestarting, 3000);
}

void tst_FakeCameraPlugin::camerasStreamingTogetherKeepTheirOwnPictures_data()
{
    QTest::addColumn<Mode>("firstMode");
    QTest::addColumn<QByteArray>("firstColour");
    QTest::addColumn<Mode>("secondMode");
    QTest::addColumn<QByteArray>("secondColour");
    // Each row has colours of its own, so that its cameras start with no pictures made by an earlier row.
    const Mode mjpeg = mode(true, 320, 240, 30);
    // The rows vary one thing at a time, colour, format, rate or size, so a picture used for the
    // wrong camera shows up as a wrong colour, position or format.
    QTest::newRow("one mode, two colours") << mjpeg << QByteArray("2060C0") << mjpeg << QByteArray("C02060");
    QTest::newRow("one size, MJPEG and raw")
        << mjpeg << QByteArray("40A040") << mode(false, 320, 240, 30) << QByteArray("40A040");
    QTest::newRow("one size, two rates") << mjpeg << QByteArray("A04080") << mode(true, 320, 240, 10)
                                         << QByteArray("A04080");
    QTest::newRow("two sizes") << mjpeg << QByteArray("6040A0") << mode(true, 160, 120, 30) << QByteArray("6040A0");
    QTest::newRow("one mode and colour") << mjpeg << QByteArray("8040C0") << mjpeg << QByteArray("8040C0");
    // Together more than the process keeps: the first to stop is let go of.
    const Mode raw = mode(false, 640, 480, 30);
    QTest::newRow("two large raw sets") << raw << QByteArray("C08040") << raw << QByteArray("40C080");
}

void tst_FakeCameraPlugin::camerasStreamingTogetherKeepTheirOwnPictures()
{
    QFETCH(Mode, firstMode);
    QFETCH(QByteArray, firstColour);
    QFETCH(Mode, secondMode);
    QFETCH(QByteArray, secondColour);
    // Members are destroyed in reverse order: the pipeline goes first and stops, then the source,
    // and the digests last. Keep that order when adding members.
    struct Camera {
        QString serial;
        Mode mode;
        QByteArray colour;
        // Outlives the pipeline, whose source pad calls it until it stops.
        std::unique_ptr<PushedDigests> digests;
        ElementPtr source;
        PipelinePtr pipeline;
    };
    std::array<Camera, 2> cameras{Camera{QStringLiteral("CAM-A"), firstMode, firstColour, {}, {}, {}},
                                  Camera{QStringLiteral("CAM-B"), secondMode, secondColour, {}, {}, {}}};
    for (Camera &camera : cameras) {
        writeFile(camera.serial, "modes=" + camera.mode.text + "\ncolor=" + camera.colour + "\n");
    }
    for (Camera &camera : cameras) {
        camera.pipeline = decodingPipeline(camera.serial, camera.mode, &camera.source);
        QVERIFY(camera.pipeline);
        const PadPtr pad(gst_element_get_static_pad(camera.source.get(), "src"));
        // Attached before the pipeline starts, so that digest 0 belongs to frame 0.
        camera.digests = std::make_unique<PushedDigests>(pad.get());
    }
    // Both start before either has shown a picture, so that they make their pictures at the same time.
    for (Camera &camera : cameras) {
        QVERIFY(gst_element_set_state(camera.pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    }

    // The cameras are read one after the other while both run. The sinks have no limit on queued
    // samples, so the second one's frames wait here and none is lost.
    for (Camera &camera : cameras) {
        const QByteArray label = camera.serial.toLatin1() + ": ";
        // Past the end of the first second, where the pictures start over.
        const int count = camera.mode.fps + 2;
        // With 30 frames a second count is 32: frames 0 to 29 make up the first second, and frames
        // 30 and 31 must repeat 0 and 1.
        const ElementPtr sink(gst_bin_get_by_name(GST_BIN(camera.pipeline.get()), "sink"));
        const std::vector<Picture> pictures = pullPictures(sink.get(), count);
        QCOMPARE(int(pictures.size()), count);
        const QByteArray problem = checkPictures(pictures, camera.mode, rgbOf(camera.colour));
        QVERIFY2(problem.isEmpty(), QByteArray(label + problem).constData());

        const PadPtr pad(gst_element_get_static_pad(camera.source.get(), "src"));
        const CapsPtr negotiated(gst_pad_get_current_caps(pad.get()));
        // Also checks that two cameras with modes of different rate or format did not end up with
        // each other's caps.
        QVERIFY2(gst_caps_is_equal(negotiated.get(), capsFromString(camera.mode.caps()).get()),
                 QByteArray(label + capsToString(negotiated.get()).toLatin1()).constData());
        // The second second replays the first one's pictures rather than drawing new ones.
        const std::vector<QByteArray> digests = camera.digests->take();
        // The camera may have pushed more than was pulled, since it runs on while the pictures are
        // checked.
        QVERIFY(int(digests.size()) >= count);
        QCOMPARE(digests[size_t(camera.mode.fps)], digests[0]);
        QCOMPARE(digests[size_t(camera.mode.fps) + 1], digests[1]);
        // Guards the two comparisons above, which would also hold for a camera that shows one
        // picture all the time.
        QVERIFY2(digests[1] != digests[0], label.constData());
    }
    for (Camera &camera : cameras) {
        QCOMPARE(int(gst_element_set_state(camera.pipeline.get(), GST_STATE_NULL)), int(GST_STATE_CHANGE_SUCCESS));
        QVERIFY(!QFile::exists(markerPath(camera.serial)));
    }
}

void tst_FakeCameraPlugin::restartedCameraShowsTheSamePictures_data()
{
    QTest::addColumn<Mode>("cameraMode");
    QTest::addColumn<QByteArray>("colour");
    QTest::addColumn<int>("firstRunFrames");
    QTest::addColumn<QString>("restart");
    // Each row has a colour of its own, so that its first start finds no pictures made by an earlier row.
    const Mode mjpeg = mode(true, 320, 240, 30);
    QTest::newRow("stopped at its first picture, to READY and back")
        << mjpeg << QByteArray("3070B0") << 1 << QStringLiteral("ready");
    QTest::newRow("stopped half-way, to NULL and back")
        << mjpeg << QByteArray("B07030") << 12 << QStringLiteral("null");
    QTest::newRow("stopped half-way, a new element") << mjpeg << QByteArray("70B030") << 12 << QStringLiteral("new");
    // Eleven frames at ten a second, so the whole cycle of pictures has been made and started
    // again before the stop.
    QTest::newRow("stopped after a whole second")
        << mode(true, 320, 240, 10) << QByteArray("7030B0") << 11 << QStringLiteral("new");
    QTest::newRow("raw, stopped half-way")
        << mode(false, 320, 240, 30) << QByteArray("30B070") << 12 << QStringLiteral("null");
}

void tst_FakeCameraPlugin::restartedCameraShowsTheSamePictures()
{
    QFETCH(Mode, cameraMode);
    QFETCH(QByteArray, colour);
    QFETCH(int, firstRunFrames);
    QFETCH(QString, restart);
    const QString serial = QStringLiteral("RESTART");
    writeFile(serial, "modes=" + cameraMode.text + "\ncolor=" + colour + "\n");

    // Outlives the pipeline, whose source pad calls it until it stops.
    std::unique_ptr<PushedDigests> digests;
    // Kept outside the pipeline so that its pad can be given a probe, and replaced along with the
    // pipeline when the row asks for a new element.
    ElementPtr source;
    PipelinePtr pipeline = decodingPipeline(serial, cameraMode, &source);
    QVERIFY(pipeline);
    // The probe stays on the pad after this temporary reference is dropped, because the source
    // itself keeps the pad.
    digests = std::make_unique<PushedDigests>(PadPtr(gst_element_get_static_pad(source.get(), "src")).get());
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    const std::vector<Picture> firstRun = pullPictures(sink.get(), firstRunFrames);
    QCOMPARE(int(firstRun.size()), firstRunFrames);
    QByteArray problem = checkPictures(firstRun, cameraMode, rgbOf(colour));
    QVERIFY2(problem.isEmpty(), problem.constData());

    // Stopped at once, likely while it makes the picture after the last one taken.
    QVERIFY(
        gst_element_set_state(pipeline.get(), restart == QLatin1String("ready") ? GST_STATE_READY : GST_STATE_NULL) !=
        GST_STATE_CHANGE_FAILURE);
    QVERIFY(!QFile::exists(markerPath(serial)));
    // Taken after the stop, when nothing is pushed any more. It also empties the list, so that the
    // digests of the second run start at index 0.
    const std::vector<QByteArray> firstDigests = digests->take();
    if (restart == QLatin1String("new")) {
        // The old pipeline must be gone before its digests are replaced below. The rows that reuse
        // the element keep their probe and need neither step.
        sink.reset();
        pipeline.reset();
        pipeline = decodingPipeline(serial, cameraMode, &source);
        QVERIFY(pipeline);
        sink.reset(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
        digests = std::make_unique<PushedDigests>(PadPtr(gst_element_get_static_pad(source.get(), "src")).get());
    }
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    QVERIFY(QFile::exists(markerPath(serial)));

    // From the first picture again, through the ones the first run never made, into the next second.
    const int count = cameraMode.fps + 2;
    // Pulls 32 pictures at 30 frames a second, against the 1 or 12 of the first run, so most are
    // new to this camera and the last two repeat the start.
    const std::vector<Picture> secondRun = pullPictures(sink.get(), count);
    QCOMPARE(int(secondRun.size()), count);
    problem = checkPictures(secondRun, cameraMode, rgbOf(colour));
    QVERIFY2(problem.isEmpty(), problem.constData());
    const std::vector<QByteArray> secondDigests = digests->take();
    QVERIFY(int(secondDigests.size()) >= count && int(firstDigests.size()) >= firstRunFrames);
    // The runs have different lengths, so just the frames that both pushed are compared. The first
    // run may include frames that were pushed but never pulled.
    for (size_t i = 0; i < std::min(firstDigests.size(), secondDigests.size()); ++i) {
        QVERIFY2(secondDigests[i] == firstDigests[i], qPrintable(QStringLiteral("frame %1 changed").arg(i)));
    }
    // The end of the cycle must join its beginning even though the pictures were made in two goes.
    QCOMPARE(secondDigests[size_t(cameraMode.fps)], secondDigests[0]);

    QCOMPARE(int(gst_element_set_state(pipeline.get(), GST_STATE_NULL)), int(GST_STATE_CHANGE_SUCCESS));
    QVERIFY(!QFile::exists(markerPath(serial)));
}

void tst_FakeCameraPlugin::startsAndStopsFromManyThreads_data()
{
    QTest::addColumn<QList<Mode>>("modes");
    QTest::addColumn<QByteArray>("colour");
    const Mode mjpeg = mode(true, 320, 240, 30);
    // Rows with equal and with mixed modes: in the first the cameras want the same pictures at the
    // same time, in the second they want different ones.
    QTest::newRow("cameras of one mode and colour") << QList<Mode>{mjpeg, mjpeg, mjpeg, mjpeg} << QByteArray("60A0E0");
    QTest::newRow("cameras of different modes")
        << QList<Mode>{mjpeg, mode(true, 160, 120, 30), mode(false, 160, 120, 30), mode(true, 320, 240, 15)}
        << QByteArray("E0A060");
}

void tst_FakeCameraPlugin::startsAndStopsFromManyThreads()
{
    QFETCH(QList<Mode>, modes);
    QFETCH(QByteArray, colour);
    constexpr int rounds = 4;
    std::vector<DevicePtr> devices;
    for (qsizetype i = 0; i < modes.size(); ++i) {
        const QString serial = QStringLiteral("THREAD-%1").arg(i);
        writeFile(serial, "modes=" + modes[i].text + "\ncolor=" + colour + "\n");
        // Devices are looked up on the test's thread before any other thread starts. The threads
        // only create elements from them.
        devices.push_back(probeDevice(serial));
        QVERIFY(devices.back());
    }

    std::mutex mutex;
    QByteArrayList problems;
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < modes.size(); ++i) {
        // The index and the mode are copied, since the loop moves on while the thread runs. The
        // rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i, cameraMode = modes.at(i)] {
            const QByteArray label = "THREAD-" + QByteArray::number(i) + ", round ";
            for (int round = 0; round < rounds; ++round) {
                // A new element and pipeline each round, destroyed at the end of it, so starting,
                // stopping and disposal overlap between the threads.
                const PipelinePtr pipeline = cameraPipeline(
                    adopt(gst_device_create_element(devices[size_t(i)].get(), nullptr)),
                    QStringLiteral("capsfilter caps=\"%1\" ! ").arg(cameraMode.caps()) + cameraMode.decodingTail());
                // Problems are gathered as text and checked on the test's thread after the join,
                // because QVERIFY here would merely return from the lambda.
                QByteArray problem;
                if (!pipeline || gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
                    problem = "did not start";
                } else {
                    // Stopped after a different number of pictures each round, some while pictures are made.
                    const int count = 1 + (round + int(i)) % 3;
                    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
                    // Over the four rounds camera 0 takes 1, 2, 3 and 1 pictures and camera 1
                    // takes 2, 3, 1 and 2, so the threads do not stop in step.
                    const std::vector<Picture> pictures = pullPictures(sink.get(), count);
                    problem = int(pictures.size()) != count ? QByteArray("delivered too few pictures")
                                                            : checkPictures(pictures, cameraMode, rgbOf(colour));
                    // Stopped explicitly to see the result. The deleter would do it too, but
                    // without reporting a failure.
                    if (gst_element_set_state(pipeline.get(), GST_STATE_NULL) != GST_STATE_CHANGE_SUCCESS) {
                        problem += " did not stop";
                    }
                }
                if (!problem.isEmpty()) {
                    const std::lock_guard lock(mutex);
                    problems << label + QByteArray::number(round) + ": " + problem;
                }
            }
        });
    }
    // After the joins no thread touches problems any more, so it can be read without the lock.
    for (std::thread &thread : threads) {
        thread.join();
    }
    QVERIFY2(problems.isEmpty(), problems.join('\n').constData());
    for (qsizetype i = 0; i < modes.size(); ++i) {
        QVERIFY(!QFile::exists(markerPath(QStringLiteral("THREAD-%1").arg(i))));
    }
}

void tst_FakeCameraPlugin::showsScenesLitAsTheySay_data()
{
    QTest::addColumn<QByteArray>("scene");
    QTest::addColumn<Mode>("cameraMode");
    for (const char *scene : {"normal", "dark", "backlit", "bright"}) {
        for (const Mode &cameraMode : {mode(true, 1280, 720, 30), mode(false, 640, 480, 30)}) {
            // Eight rows, named like "dark, raw:640x480@30".
            QTest::addRow("%s, %s", scene, cameraMode.text.constData()) << QByteArray(scene) << cameraMode;
        }
    }
}

void tst_FakeCameraPlugin::showsScenesLitAsTheySay()
{
    QFETCH(QByteArray, scene);
    QFETCH(Mode, cameraMode);
    const QString serial = QStringLiteral("SCENE-1");
    writeFile(serial, "name=Scene Camera\nmodes=" + cameraMode.text + "\nscene=" + scene + '\n');
    const PipelinePtr pipeline = decodingPipeline(serial, cameraMode);
    QVERIFY(pipeline);
    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    // A quarter of the sway's cycle apart: the person leant from near the middle to one side.
    std::vector<SamplePtr> samples;
    // At 30 frames a second i runs from 0 to 7, which gives eight consecutive samples. All are
    // kept because the first, the second and the last are compared later.
    for (int i = 0; i <= cameraMode.fps / 4; ++i) {
        samples.emplace_back(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout)));
        QVERIFY2(samples.back(), "the camera stopped delivering");
    }
    // The frames map the buffers of the samples, so samples is declared first and is destroyed
    // after them.
    const MappedFrame first(samples.front().get());
    const MappedFrame second(samples[1].get());
    const MappedFrame later(samples.back().get());
    QVERIFY(first.isMapped() && second.isMapped() && later.isMapped());
    QCOMPARE(first.width(), cameraMode.width);

    // Checked at both ends of the movement: the light must fit the scene wherever the person is.
    for (const MappedFrame *frame : {&first, &later}) {
        const QByteArray problem = checkLighting(scene, measureLighting(*frame));
        QVERIFY2(problem.isEmpty(), problem.constData());
    }
    // The person moves, a little from each frame to the next.
    const double step = meanDifference(first, second);
    const double sway = meanDifference(first, later);
    // Any difference at all is enough between neighbouring frames, whereas a quarter of a cycle
    // must add up to a visible one.
    QVERIFY2(step > 0.0, "consecutive frames show the same picture");
    QVERIFY2(sway > 0.1, QByteArray::number(sway).constData());

    QFile markerFile(markerPath(serial));
    QVERIFY(markerFile.open(QIODevice::ReadOnly));
    // Compared byte for byte: mode, number of negotiations, then the scene, each on a line of its
    // own.
    QCOMPARE(markerFile.readAll(), cameraMode.text + "\nnegotiations=1\nscene=" + scene + '\n');
}

void tst_FakeCameraPlugin::switchesSceneWhileStreaming_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("scene"); ///< shown once the file is rewritten; empty: the camera was replugged

    // Two modes, so that a rewrite that led to a new negotiation would have another mode to go to.
    const QByteArray camera = "name=Scene Camera\nmodes=mjpeg:640x480@30,raw:640x480@30\n";
    QTest::newRow("plain to dark, written in place") << camera << camera + "scene=dark\n"
                                                     << QStringLiteral("in place") << QByteArray("dark");
    QTest::newRow("normal to backlit, renamed into place") << camera + "scene=normal\n"
                                                           << camera + "scene=backlit\n"
                                                           << QStringLiteral("rename") << QByteArray("backlit");
    QTest::newRow("dark to bright, saved with QSaveFile") << camera + "scene=dark\n"
                                                          << camera + "scene=bright\n"
                                                          << QStringLiteral("save file") << QByteArray("bright");
    QTest::newRow("bright to plain, written in place") << camera + "scene=bright\n"
                                                       << camera << QStringLiteral("in place") << QByteArray("none");
    // The scene line stands first here, so it must be recognised wherever it is in the file.
    QTest::newRow("scene first, written in place")
        << QByteArray("scene=backlit\n") + camera << QByteArray("scene=normal\n") + camera << QStringLiteral("in place")
        << QByteArray("normal");
    // Anything else is another camera plugged in, as before.
    QTest::newRow("scene and name changed")
        << camera + "scene=normal\n"
        << QByteArray("name=Other Camera\nmodes=mjpeg:640x480@30,raw:640x480@30\nscene=dark\n")
        << QStringLiteral("in place") << QByteArray();
    // Nothing in the text differs, but the file was replaced, and the stream is expected to end as
    // for a replug.
    QTest::newRow("the same text again") << camera + "scene=normal\n"
                                         << camera + "scene=normal\n"
                                         << QStringLiteral("rename") << QByteArray();
}

void tst_FakeCameraPlugin::switchesSceneWhileStreaming()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, way);
    QFETCH(QByteArray, scene);
    const QString serial = QStringLiteral("SCENE-2");
    const Mode cameraMode = mode(true, 640, 480, 30);
    writeFile(serial, before);
    const PipelinePtr pipeline = decodingPipeline(serial, cameraMode);
    QVERIFY(pipeline);
    // Started after decodingPipeline()'s probe: a monitor started before it hears nothing more once the probe's own
    // monitor, which shares its provider, has gone.
    const RunningMonitorPtr monitor = startVideoSourceMonitor();
    QVERIFY(monitor);
    const BusPtr devices(gst_device_monitor_get_bus(monitor.get()));
    // Takes the announcement of the camera already present off the bus, so that later waits see
    // only what the rewrite causes.
    const std::optional<DeviceEvent> listed = waitForDeviceEvent(devices.get(), serial, deviceEventTimeout);
    QVERIFY(listed);
    QCOMPARE(int(listed->type), int(GST_MESSAGE_DEVICE_ADDED));
    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const SamplePtr first(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout)));
    QVERIFY(first);
    // The text after "scene=", whose six characters are skipped, up to the end of the line. A file
    // without that line has the plain picture, "none".
    const QByteArray oldScene =
        before.contains("scene=") ? before.mid(before.indexOf("scene=") + 6).split('\n').first() : QByteArray("none");
    {
        const MappedFrame frame(first.get());
        QVERIFY(frame.isMapped());
        // Confirms the old light first. Otherwise a camera that showed the new scene from the
        // start would pass.
        const QByteArray problem = checkLighting(oldScene, measureLighting(frame));
        QVERIFY2(problem.isEmpty(), problem.constData());
    }

    if (way == QLatin1String("in place")) {
        writeFile(serial, after);
    } else if (way == QLatin1String("rename")) {
        writeFile(serial + QStringLiteral(".tmp"), after);
        // QFile::rename() does not overwrite, so the old file has to go first. The camera's file
        // is missing for a moment, and a changed scene must survive even that.
        QVERIFY(QFile::remove(cameraPath(serial)));
        QVERIFY(QFile::rename(cameraPath(serial + QStringLiteral(".tmp")), cameraPath(serial)));
    } else {
        // Replaces the file in one step, without the gap of the row above.
        QSaveFile file(cameraPath(serial));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(after);
        QVERIFY(file.commit());
    }

    // The rows for another camera: the running stream must end with the same read error as after
    // an unplug.
    if (scene.isEmpty()) {
        const std::optional<BusError> error = waitForError(pipeline.get(), 2000ms);
        QVERIFY2(error, "the stream went on from another camera");
        QCOMPARE(error->domain, GST_RESOURCE_ERROR);
        QCOMPARE(error->code, int(GST_RESOURCE_ERROR_READ));
        // Device events are expected only where the text changed. The removal has to come before
        // the addition, since each wait takes the next event of this camera from the bus.
        if (before != after) {
            const std::optional<DeviceEvent> removed = waitForDeviceEvent(devices.get(), serial, deviceEventTimeout);
            QVERIFY(removed);
            QCOMPARE(int(removed->type), int(GST_MESSAGE_DEVICE_REMOVED));
            const std::optional<DeviceEvent> added = waitForDeviceEvent(devices.get(), serial, deviceEventTimeout);
            QVERIFY(added);
            QCOMPARE(int(added->type), int(GST_MESSAGE_DEVICE_ADDED));
        }
        return;
    }

    // The same stream goes on, in the new light: no error, no new negotiation, no replug.
    QByteArray problem = "no frame after the rewrite";
    // Together with the check in the loop this shows that time runs on through the switch and does
    // not start over with the new scene.
    GstClockTime lastTime = GST_BUFFER_PTS(gst_sample_get_buffer(first.get()));
    // Frames in the old light may still be on their way, so up to 90 frames are looked at and the
    // loop ends with the first one that fits. problem starts out non-empty to let the loop begin
    // and to fail if no frame fits.
    for (int i = 0; i < 3 * cameraMode.fps && !problem.isEmpty(); ++i) {
        const SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout)));
        QVERIFY2(sample, "the camera stopped delivering");
        const GstClockTime time = GST_BUFFER_PTS(gst_sample_get_buffer(sample.get()));
        QVERIFY(time > lastTime);
        lastTime = time;
        const MappedFrame frame(sample.get());
        QVERIFY(frame.isMapped());
        problem = checkLighting(scene, measureLighting(frame));
    }
    QVERIFY2(problem.isEmpty(), problem.constData());
    // Once shown, the new scene stays.
    for (int i = 0; i < 5; ++i) {
        const SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout)));
        QVERIFY(sample);
        const MappedFrame frame(sample.get());
        QVERIFY(frame.isMapped());
        problem = checkLighting(scene, measureLighting(frame));
        QVERIFY2(problem.isEmpty(), problem.constData());
    }
    const BusPtr bus(gst_element_get_bus(pipeline.get()));
    // Does not wait: it looks through what is already on the bus and returns null without an error
    // among it.
    const MessagePtr error(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
    QVERIFY(!error);
    // A scene change is no replug, so the monitor must stay silent about this camera.
    QVERIFY(!waitForDeviceEvent(devices.get(), serial, 300ms));
    QFile markerFile(markerPath(serial));
    QVERIFY(markerFile.open(QIODevice::ReadOnly));
    // The marker follows the new scene, has no scene line for the plain picture, and still counts
    // a single negotiation.
    QCOMPARE(markerFile.readAll(),
             cameraMode.text + "\nnegotiations=1\n" + (scene != "none" ? "scene=" + scene + '\n' : QByteArray()));
}

void tst_FakeCameraPlugin::stillCameraRepeatsOnePicture_data()
{
    QTest::addColumn<Mode>("cameraMode");
    QTest::addColumn<QByteArray>("scene");
    // Written out by hand because mode() knows just the "raw:" prefix and YUY2. The text and the
    // numbers have to be kept in agreement here.
    const Mode nv12{"nv12:640x360@30", false, 640, 360, 30, "NV12"};
    for (const Mode &cameraMode : {mode(true, 640, 480, 30), mode(false, 320, 240, 30), nv12}) {
        for (const char *scene : {"none", "normal"}) {
            QTest::addRow("%s, scene %s", cameraMode.text.constData(), scene) << cameraMode << QByteArray(scene);
        }
    }
}

void tst_FakeCameraPlugin::stillCameraRepeatsOnePicture()
{
    QFETCH(Mode, cameraMode);
    QFETCH(QByteArray, scene);
    const QString serial = QStringLiteral("STILL");
    writeFile(serial, "modes=" + cameraMode.text + "\ncolor=20A060\nstill=1\nscene=" + scene + '\n');
    ElementPtr source;
    const PipelinePtr pipeline = decodingPipeline(serial, cameraMode, &source);
    QVERIFY(pipeline);
    // Outlives nothing that calls it: the pipeline stops before the end of the test.
    PushedDigests digests(PadPtr(gst_element_get_static_pad(source.get(), "src")).get());
    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    // The probe is already in place, so the first buffer is part of the comparison.
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    // Past the end of a second, where a moving camera starts its cycle over.
    const int count = cameraMode.fps + 3;
    const std::vector<Picture> pictures = pullPictures(sink.get(), count);
    QCOMPARE(int(pictures.size()), count);
    // Stopped before the digests are taken, so the list is complete and no longer grows.
    QCOMPARE(int(gst_element_set_state(pipeline.get(), GST_STATE_NULL)), int(GST_STATE_CHANGE_SUCCESS));
    const std::vector<QByteArray> pushed = digests.take();
    QVERIFY(int(pushed.size()) >= count);
    // Covers each buffer the camera pushed, including those beyond count that nobody pulled.
    for (size_t i = 1; i < pushed.size(); ++i)
        QVERIFY2(pushed[i] == pushed[0], qPrintable(QStringLiteral("frame %1 differs from the first").arg(i)));
    // With a scene the centre shows the person and not the camera's colour, so this check is
    // limited to the plain picture.
    if (scene == "none") {
        // The colour, with the square where a moving camera's first frame has it.
        const QByteArray problem = checkPictures({pictures.front()}, cameraMode, rgbOf("20A060"));
        QVERIFY2(problem.isEmpty(), problem.constData());
    }
}

void tst_FakeCameraPlugin::detailDrawsStripesRisingInFrequency_data()
{
    QTest::addColumn<Mode>("cameraMode");
    QTest::addColumn<QByteArray>("scene");
    const Mode nv12{"nv12:640x360@30", false, 640, 360, 30, "NV12"};
    // The three formats store brightness differently, as JPEG, packed YUY2 and planar NV12, and
    // the stripes must come out of each.
    for (const Mode &cameraMode : {mode(true, 640, 480, 30), mode(false, 640, 480, 30), nv12}) {
        for (const char *scene : {"none", "normal"}) {
            QTest::addRow("%s, scene %s", cameraMode.text.constData(), scene) << cameraMode << QByteArray(scene);
        }
    }
}

void tst_FakeCameraPlugin::detailDrawsStripesRisingInFrequency()
{
    QFETCH(Mode, cameraMode);
    QFETCH(QByteArray, scene);
    const QString serial = QStringLiteral("DETAIL");
    // With still=1 one frame stands for the whole stream, so a single sample is enough.
    writeFile(serial, "modes=" + cameraMode.text + "\ncolor=20A060\nstill=1\ndetail=1\nscene=" + scene + '\n');
    const PipelinePtr pipeline = decodingPipeline(serial, cameraMode);
    QVERIFY(pipeline);
    const ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), nanoseconds(firstFrameTimeout)));
    QVERIFY(sample);
    const MappedFrame frame(sample.get());
    QVERIFY(frame.isMapped());

    // How often the brightness crosses its middle along a line, in its first and its last quarter.
    const auto crossings = [&](bool across, int at, int quarter) {
        // A line down starts below the top fifth, which belongs to the band across. At a height of
        // 480 its length is 384, and its last quarter covers rows 384 to 479.
        const int length = across ? frame.width() : frame.height() - frame.height() / 5;
        const int begin = quarter * length / 4;
        std::vector<int> levels;
        for (int i = begin; i < begin + length / 4; ++i) {
            const auto [r, g, b] = across ? frame.rgbAt(i, at) : frame.rgbAt(at, frame.height() / 5 + i);
            // The sum of the channels serves as brightness, from 0 to 765. Just its rises and
            // falls matter, so no weights are needed.
            levels.push_back(r + g + b);
        }
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        // The middle is taken from this quarter's own extremes, so the count does not depend on
        // the stripes' absolute levels.
        const int middle = (*low + *high) / 2;
        int count = 0;
        // Counts a change of side in either direction, so each full stripe cycle adds two.
        for (size_t i = 1; i < levels.size(); ++i)
            count += (levels[i - 1] < middle) != (levels[i] < middle);
        return count;
    };
    // Across the top band: from 0.02 cycles a pixel at the left to 0.25 at the right, so the last
    // quarter holds many more stripes than the first.
    const int coarse = crossings(true, frame.height() / 10, 0);
    const int fine = crossings(true, frame.height() / 10, 3);
    // The first quarter of a 640 wide picture has 160 pixels, and at 0.02 cycles a pixel that is
    // at least 3.2 cycles, or about six crossings. The limit of 4 leaves room for the ends, and it
    // also keeps the ratio from being met by a flat picture with no crossings.
    QVERIFY2(coarse >= 4 && fine >= 3 * coarse,
             qPrintable(QStringLiteral("%1 crossings at the left, %2 at the right").arg(coarse).arg(fine)));
    // Down the left band, the same way from the top band down.
    const int upper = crossings(false, frame.width() / 12, 0);
    const int lower = crossings(false, frame.width() / 12, 3);
    // The lower limit is smaller here because the line is shorter: a quarter of 384 rows has 96
    // pixels against 160 across.
    QVERIFY2(upper >= 2 && lower >= 3 * upper,
             qPrintable(QStringLiteral("%1 crossings at the top, %2 at the bottom").arg(upper).arg(lower)));
    if (scene == "none") {
        // The rest of the picture keeps the camera's colour.
        const std::array<int, 3> centre = frame.rgbAt(frame.width() / 2, frame.height() / 2);
        QVERIFY2(isNear(centre, rgbOf("20A060"), 8), describe(centre).constData());
    }
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_FakeCameraPlugin)
#include "tst_FakeCameraPlugin.moc"
