// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerCameraSession.h"

#include "GStreamer/GStreamerDeviceRegistry.h"
#include "GStreamer/GStreamerRuntime.h"

#include <QCoreApplication>
#include <QTimer>

#include <gst/video/video.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <thread>

#include <malloc.h>

namespace {

/// How long opening the camera may take, and starting it up to its first picture, all told.
constexpr std::chrono::milliseconds startTimeout(8000);
/// How long stopping may take before the pipeline is left to stop by itself.
constexpr std::chrono::milliseconds stopCallTimeout(1000);
/// A camera that is pulled out usually errors before its removal is announced; waiting this long
/// before reporting lets the removal land first, so the error is seen as the disconnect it is.
constexpr int runtimeErrorGraceMs = 250;
/// A camera that sends no picture for this long has stopped, though its stream may not say so: a
/// PipeWire stream whose node went away stays in PLAYING without a word.
constexpr qint64 stallTimeoutUs = 5 * G_USEC_PER_SEC;
constexpr int stallCheckIntervalMs = 1000;
/// The shown size is rounded up to this step, so that resizing the panel renegotiates the picture
/// size now and then rather than on every pixel.
constexpr int outputSizeStep = 32;

QString tr(const char *text)
{
    return QCoreApplication::translate("GStreamerCameraSession", text);
}

/// The failure an error or end-of-stream message tells of, its text with GStreamer's debug words for
/// the log.
CameraFailure failureFrom(GstMessage *message)
{
    GError *rawError = nullptr;
    gchar *rawDebug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        gst_message_parse_error(message, &rawError, &rawDebug);
    const GErrorPtr error(rawError);
    const GCharPtr debug(rawDebug);
    CameraFailure failure;
    failure.cause = GStreamerCameraSession::causeOf(error.get(), debug.get());
    failure.detail = error ? QString::fromUtf8(error->message) : tr("The camera stopped sending pictures.");
    if (debug)
        failure.detail += QStringLiteral(" (") + QString::fromUtf8(debug.get()) + QLatin1Char(')');
    return failure;
}

CameraFailure failure(CameraFailureCause cause, const QString &detail)
{
    return CameraFailure{cause, detail};
}

/// Whether text holds the system's words for errorNumber: in the language of the running process,
/// as GStreamer's elements write them (g_strerror), or in English, as daemons do.
bool mentionsSystemError(const QString &text, int errorNumber, const char *english)
{
    return text.contains(QString::fromUtf8(g_strerror(errorNumber)), Qt::CaseInsensitive) ||
           text.contains(QLatin1String(english), Qt::CaseInsensitive);
}

GstElement *makeElement(const char *factory, const char *name)
{
    return gst_element_factory_make(factory, name);
}

/// The mapped picture and the sample it belongs to, released together when the last copy of a
/// frame goes.
struct MappedSample {
    GstSamplePtr sample;
    GstVideoFrame frame{};
    bool mapped = false;

    ~MappedSample()
    {
        if (mapped)
            gst_video_frame_unmap(&frame);
    }
};

/// The camera's caps never change within a chain, so a renegotiation asked for downstream (the shown
/// size changing) stops at the queue: a PipeWire source would otherwise restart its stream on each
/// one, dropping buffers that downstream still holds.
GstPadProbeReturn keepReconfigureFromCamera(GstPad *, GstPadProbeInfo *info, gpointer)
{
    return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_RECONFIGURE ? GST_PAD_PROBE_DROP
                                                                                   : GST_PAD_PROBE_OK;
}

/// Changes element's state and waits at most timeout for the call to return. GStreamer's own
/// timeout covers only a change that goes on asynchronously, while a source may block inside the
/// call itself (pipewiresrc waiting on its daemon). None when the call did not return in time: the
/// element then belongs to the call, which shuts it down once it returns.
std::optional<GstStateChangeReturn> setStateWithin(GstElement *element, GstState state,
                                                   std::chrono::milliseconds timeout)
{
    struct Call {
        std::mutex mutex;
        std::condition_variable returned;
        std::optional<GstStateChangeReturn> result;
        bool abandoned = false;
    };
    const auto call = std::make_shared<Call>();
    std::thread([call, element = gstRef(element), state] {
        const GstStateChangeReturn result = gst_element_set_state(element.get(), state);
        bool abandoned = false;
        {
            const std::lock_guard lock(call->mutex);
            call->result = result;
            abandoned = call->abandoned;
        }
        call->returned.notify_all();
        if (abandoned)
            gst_element_set_state(element.get(), GST_STATE_NULL);
    }).detach();
    std::unique_lock lock(call->mutex);
    if (!call->returned.wait_for(lock, timeout, [&] { return call->result.has_value(); })) {
        call->abandoned = true;
        return std::nullopt;
    }
    return call->result;
}

int evenAtLeastTwo(double value)
{
    const int rounded = int(std::lround(value));
    return std::max(2, rounded - rounded % 2);
}

} // namespace

GStreamerCameraInput::GStreamerCameraInput(const QString &deviceID, GstObjectPtr<GstElement> source,
                                           QList<CameraMode> modes)
    : m_deviceID(deviceID),
      m_source(std::move(source)),
      m_modes(std::move(modes))
{}

GStreamerCameraInput::~GStreamerCameraInput()
{
    // An input that never joined a pipeline (or has left it) still holds its device open.
    if (m_source && !GST_OBJECT_PARENT(m_source.get()))
        gst_element_set_state(m_source.get(), GST_STATE_NULL);
}

GStreamerCameraSession::GStreamerCameraSession(GStreamerDeviceRegistry &registry) : m_registry(registry)
{
    m_stallWatch.setInterval(stallCheckIntervalMs);
    QObject::connect(&m_stallWatch, &QTimer::timeout, &m_guiContext, [this] { checkForStall(); });
    GStreamerRuntime::ensureInitialized();
    makePipeline();
}

void GStreamerCameraSession::makePipeline()
{
    m_pipeline = gstAdoptFloating(gst_pipeline_new("quorvel-camera"));
    if (m_pipeline) {
        const GstObjectPtr<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
        gst_bus_set_sync_handler(bus.get(), &GStreamerCameraSession::onBusMessage, this, nullptr);
    }
}

void GStreamerCameraSession::abandonPipeline()
{
    // What is in the pipeline now belongs to the state change that has not returned; nothing of it
    // may call back into this session any more, however long it takes.
    m_streaming = false;
    m_streamEnded = false;
    m_running = false;
    dropUnclaimedFrame();
    if (const GstObjectPtr<GstElement> sink{gst_bin_get_by_name(GST_BIN(m_pipeline.get()), "frames")}) {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &none, nullptr, nullptr);
    }
    const GstObjectPtr<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    {
        const std::lock_guard lock(m_mutex);
        m_outputFilter.reset();
        m_chainWidth = 0;
        m_chainHeight = 0;
        m_chainDeviceID.clear();
    }
    // The camera's source is in the old pipeline: this input cannot be used again.
    m_input.reset();
    m_chainInput.reset();
    m_chainMode.reset();
    makePipeline();
}

GStreamerCameraSession::~GStreamerCameraSession()
{
    m_streaming = false;
    if (!m_pipeline)
        return;
    clearChain();
    const GstObjectPtr<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

std::shared_ptr<CameraInput> GStreamerCameraSession::createInput(const CameraDevice &device, CameraFailure *failed)
{
    const auto fail = [&](const CameraFailure &reason) -> std::shared_ptr<CameraInput> {
        if (failed)
            *failed = reason;
        return nullptr;
    };
    const GstObjectPtr<GstDevice> gstDevice = m_registry.gstDevice(device.id);
    if (!gstDevice)
        return fail(failure(CameraFailureCause::disconnected, tr("The camera %1 is not connected.").arg(device.id)));
    const GstCapsPtr caps(gst_device_get_caps(gstDevice.get()));
    QList<CameraMode> modes = GStreamerCameraModes::modes(caps.get());
    if (modes.isEmpty())
        return fail(failure(CameraFailureCause::noUsableFormat,
                            tr("The camera %1 offers no picture format this application can show.").arg(device.id)));

    GstObjectPtr<GstElement> source = gstAdoptFloating(gst_device_create_element(gstDevice.get(), "camera-source"));
    if (!source)
        return fail(failure(CameraFailureCause::unknown,
                            tr("GStreamer could not create a source for the camera %1.").arg(device.id)));

    // Going to READY opens the device node; a bus of its own catches the reason when that fails.
    const GstObjectPtr<GstBus> bus = gstAdoptFloating(gst_bus_new());
    gst_element_set_bus(source.get(), bus.get());
    const std::optional<GstStateChangeReturn> opened = setStateWithin(source.get(), GST_STATE_READY, startTimeout);
    if (!opened)
        return fail(failure(CameraFailureCause::unknown, tr("The camera %1 did not answer in time.").arg(device.id)));
    const GstStateChangeReturn result = *opened;
    std::optional<CameraFailure> error;
    if (result == GST_STATE_CHANGE_FAILURE) {
        const GstMessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        error = message ? failureFrom(message.get())
                        : failure(CameraFailureCause::unknown, tr("The camera %1 could not be opened.").arg(device.id));
        gst_element_set_state(source.get(), GST_STATE_NULL);
    }
    gst_element_set_bus(source.get(), nullptr);
    if (error)
        return fail(*error);
    return std::make_shared<GStreamerCameraInput>(device.id, std::move(source), std::move(modes));
}

void GStreamerCameraSession::beginConfiguration()
{
    m_configuring = true;
    m_wasRunningBeforeConfiguration = m_running;
    if (m_running)
        stopRunning();
}

void GStreamerCameraSession::commitConfiguration()
{
    m_configuring = false;
    if (m_chainDirty) {
        clearChain();
        m_chainDirty = false;
    }
    if (m_wasRunningBeforeConfiguration && m_input) {
        m_wasRunningBeforeConfiguration = false;
        CameraFailure ignored;
        // A failure leaves the session stopped; the caller sees that and starts it, with the reason.
        startRunning(&ignored);
    }
}

bool GStreamerCameraSession::canSetPreset(CameraPreset preset, const CameraInput &input) const
{
    const auto *gstInput = dynamic_cast<const GStreamerCameraInput *>(&input);
    return gstInput && GStreamerCameraModes::offers(gstInput->modes(), preset);
}

void GStreamerCameraSession::setPreset(CameraPreset preset)
{
    if (preset == m_preset)
        return;
    m_preset = preset;
    m_chainDirty = true;
    if (!m_configuring)
        commitConfiguration();
}

bool GStreamerCameraSession::canAddInput(const CameraInput &input) const
{
    const auto *gstInput = dynamic_cast<const GStreamerCameraInput *>(&input);
    return gstInput && gstInput->source() && !gstInput->modes().isEmpty() && gstInput != m_input.get() &&
           !GST_OBJECT_PARENT(gstInput->source());
}

void GStreamerCameraSession::addInput(const std::shared_ptr<CameraInput> &input)
{
    m_input = std::dynamic_pointer_cast<GStreamerCameraInput>(input);
    m_chainDirty = true;
    if (!m_configuring)
        commitConfiguration();
}

void GStreamerCameraSession::removeInput(const CameraInput &input)
{
    if (m_input.get() != &input)
        return;
    m_input.reset();
    m_chainDirty = true;
    if (!m_configuring)
        commitConfiguration();
}

bool GStreamerCameraSession::isRunning() const
{
    return m_running && !m_streamEnded;
}

bool GStreamerCameraSession::startRunning(CameraFailure *failed)
{
    const auto fail = [&](const CameraFailure &reason) {
        if (failed)
            *failed = reason;
        clearChain();
        return false;
    };
    if (m_running && !m_streamEnded)
        return true;
    // A pipeline whose stream ended is started again from the beginning, with a new chain.
    if (m_running)
        clearChain();
    if (!m_pipeline)
        return fail(failure(CameraFailureCause::unknown, tr("GStreamer is not available.")));
    if (!m_input)
        return fail(failure(CameraFailureCause::unknown, tr("No camera is attached to the session.")));
    if (!m_chainInput) {
        CameraFailure buildError;
        if (!buildChain(&buildError))
            return fail(buildError);
    }

    takeError();
    {
        const std::lock_guard lock(m_mutex);
        m_awaitingSink = m_sink.expired();
        m_unclaimedFrame = VideoFrame();
    }
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    const std::optional<GstStateChangeReturn> started =
        setStateWithin(m_pipeline.get(), GST_STATE_PLAYING, startTimeout);
    if (!started) {
        abandonPipeline();
        if (failed)
            *failed = failure(CameraFailureCause::unknown, tr("The camera did not answer in time."));
        return false;
    }
    const GstStateChangeReturn change = *started;
    GstStateChangeReturn reached = change;
    if (change == GST_STATE_CHANGE_ASYNC) {
        // What is left of the start's time, so that a blocking call and a slow first picture
        // together take no longer than either may alone.
        const auto left = std::max(std::chrono::nanoseconds::zero(), deadline - std::chrono::steady_clock::now());
        reached = gst_element_get_state(m_pipeline.get(), nullptr, nullptr, GstClockTime(left.count()));
    }
    if (reached == GST_STATE_CHANGE_FAILURE || reached == GST_STATE_CHANGE_ASYNC) {
        std::optional<CameraFailure> error = takeError();
        if (!error)
            error = failure(CameraFailureCause::unknown, reached == GST_STATE_CHANGE_ASYNC
                                                             ? tr("The camera sent no picture in time.")
                                                             : tr("The camera could not be started."));
        return fail(*error);
    }
    m_running = true;
    m_streamEnded = false;
    m_lastPictureUs = g_get_monotonic_time();
    m_streaming = true;
    watchForStall(true);
    return true;
}

void GStreamerCameraSession::stopRunning()
{
    m_streaming = false;
    m_streamEnded = false;
    watchForStall(false);
    if (m_pipeline && !setStateWithin(m_pipeline.get(), GST_STATE_NULL, stopCallTimeout))
        abandonPipeline();
    m_running = false;
    dropUnclaimedFrame();
    m_jpegDecoder.releaseBuffers();
    m_rawConverter.releaseBuffers();
    // The application spends most of its life hidden: hand back to the system the heap that the
    // stream's buffers and threads had grown, which the allocator would otherwise keep.
    malloc_trim(0);
}

bool GStreamerCameraSession::buildChain(CameraFailure *failed)
{
    clearChain();
    const std::optional<CameraMode> mode = GStreamerCameraModes::choose(m_input->modes(), m_preset);
    if (!mode) {
        *failed = failure(CameraFailureCause::noUsableFormat,
                          tr("The camera offers no picture format this application can show."));
        return false;
    }

    GstElement *source = m_input->source();
    // MJPEG is decoded, and the common raw formats converted, at the appsink; other raw formats are
    // scaled first and converted at the smaller size by GStreamer's elements, which costs less
    // than converting at full size (or than videoconvertscale, which does on this GStreamer).
    const bool direct = mode->encoding == CameraMode::Encoding::mjpeg ||
                        RawFrameConverter::converts(gst_video_format_from_string(mode->rawFormat.toUtf8().constData()));
    GstElement *cameraFilter = makeElement("capsfilter", "camera-caps");
    GstElement *queue = makeElement("queue", "camera-queue");
    GstElement *scale = direct ? nullptr : makeElement("videoscale", "scale");
    GstElement *convert = direct ? nullptr : makeElement("videoconvert", "convert");
    GstElement *outputFilter = direct ? nullptr : makeElement("capsfilter", "output-caps");
    GstElement *sink = makeElement("appsink", "frames");
    if (!cameraFilter || !queue || !sink || (!direct && (!scale || !convert || !outputFilter))) {
        for (GstElement *element : {cameraFilter, queue, scale, convert, outputFilter, sink}) {
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        }
        *failed = failure(CameraFailureCause::unknown,
                          tr("GStreamer lacks an element the camera needs (videoscale, videoconvert or appsink)."));
        return false;
    }

    const GstCapsPtr cameraCaps(GStreamerCameraModes::capsFor(*mode));
    g_object_set(cameraFilter, "caps", cameraCaps.get(), nullptr);
    // Keep the newest picture only: when showing falls behind, old pictures are dropped rather
    // than shown late.
    g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    g_object_set(sink, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "enable-last-sample", FALSE, nullptr);
    // The output size follows the panel while it streams, several times a second during a resize.
    // Pictures already on their way still have the size asked for before, and the filter's default
    // refuses them at once, which stops the stream as not negotiated; in delayed mode it accepts the
    // previous caps until the new ones have come through.
    if (outputFilter)
        gst_util_set_object_arg(G_OBJECT(outputFilter), "caps-change-mode", "delayed");
    {
        const GstObjectPtr<GstPad> queueInput(gst_element_get_static_pad(queue, "sink"));
        gst_pad_add_probe(queueInput.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &keepReconfigureFromCamera, nullptr,
                          nullptr);
    }
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &GStreamerCameraSession::onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);

    bool linked = false;
    if (direct) {
        gst_bin_add_many(GST_BIN(m_pipeline.get()), source, cameraFilter, queue, sink, nullptr);
        linked = gst_element_link_many(source, cameraFilter, queue, sink, nullptr);
    } else {
        gst_bin_add_many(GST_BIN(m_pipeline.get()), source, cameraFilter, queue, scale, convert, outputFilter, sink,
                         nullptr);
        linked = gst_element_link_many(source, cameraFilter, queue, scale, convert, outputFilter, sink, nullptr);
    }

    m_chainInput = m_input;
    m_chainMode = mode;
    ++m_chainGeneration;
    {
        const std::lock_guard lock(m_mutex);
        m_outputFilter = outputFilter ? gstRef(outputFilter) : nullptr;
        m_chainWidth = mode->width;
        m_chainHeight = mode->height;
        m_chainDeviceID = m_input->deviceID();
    }
    applyOutputCaps();
    if (!linked) {
        clearChain();
        *failed = failure(CameraFailureCause::noUsableFormat,
                          tr("The camera's picture format could not be connected to the preview."));
        return false;
    }
    return true;
}

void GStreamerCameraSession::dropUnclaimedFrame()
{
    // A raw picture holds one of the camera's buffers; an old one must never be shown later.
    VideoFrame dropped;
    const std::lock_guard lock(m_mutex);
    m_awaitingSink = false;
    dropped = std::exchange(m_unclaimedFrame, VideoFrame());
}

void GStreamerCameraSession::clearChain()
{
    m_streaming = false;
    m_streamEnded = false;
    m_running = false;
    dropUnclaimedFrame();
    if (!m_pipeline)
        return;
    GstObjectPtr<GstElement> outputFilter;
    {
        const std::lock_guard lock(m_mutex);
        outputFilter = std::move(m_outputFilter);
    }
    if (!setStateWithin(m_pipeline.get(), GST_STATE_NULL, stopCallTimeout)) {
        abandonPipeline();
        return;
    }
    // A capsfilter in delayed mode keeps the caps it replaced until its next start, and never
    // releases those it holds when it is destroyed; leaving the mode lets them go.
    if (outputFilter)
        gst_util_set_object_arg(G_OBJECT(outputFilter.get()), "caps-change-mode", "immediate");
    outputFilter.reset();
    {
        const std::lock_guard lock(m_mutex);
        m_chainWidth = 0;
        m_chainHeight = 0;
        m_chainDeviceID.clear();
    }
    // Take every element out; the input keeps its own reference to its source.
    GstBin *bin = GST_BIN(m_pipeline.get());
    while (bin->children)
        gst_bin_remove(bin, GST_ELEMENT(bin->children->data));
    m_chainInput.reset();
    m_chainMode.reset();
}

std::pair<int, int> GStreamerCameraSession::shownSize(int width, int height) const
{
    if (width > 0 && height > 0 && m_preferredWidth > 0 && m_preferredHeight > 0) {
        // Cover the shown area at the camera's proportions; never scale up.
        const double scale =
            std::min(1.0, std::max(double(m_preferredWidth) / width, double(m_preferredHeight) / height));
        const double steppedWidth = std::min<double>(width, std::ceil(width * scale / outputSizeStep) * outputSizeStep);
        const double actualScale = steppedWidth / width;
        width = evenAtLeastTwo(width * actualScale);
        height = evenAtLeastTwo(height * actualScale);
    }
    return {width, height};
}

GstCaps *GStreamerCameraSession::outputCaps() const
{
    const auto [width, height] = shownSize(m_chainWidth, m_chainHeight);
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "pixel-aspect-ratio",
                                        GST_TYPE_FRACTION, 1, 1, nullptr);
    if (width > 0 && height > 0) {
        gst_caps_set_simple(caps, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    }
    return caps;
}

void GStreamerCameraSession::applyOutputCaps()
{
    const std::lock_guard lock(m_mutex);
    if (!m_outputFilter)
        return;
    const GstCapsPtr caps(outputCaps());
    GstCaps *current = nullptr;
    g_object_get(m_outputFilter.get(), "caps", &current, nullptr);
    const GstCapsPtr currentCaps(current);
    if (!currentCaps || !gst_caps_is_equal(currentCaps.get(), caps.get()))
        g_object_set(m_outputFilter.get(), "caps", caps.get(), nullptr);
}

void GStreamerCameraSession::setFrameSink(const std::weak_ptr<VideoFrameSink> &sink)
{
    const std::lock_guard lock(m_mutex);
    m_sink = sink;
    const std::shared_ptr<VideoFrameSink> receiver = sink.lock();
    if (!receiver)
        return;
    m_awaitingSink = false;
    // Handed over under the lock, so that a newer picture from the streaming thread, which looks
    // for the sink under it too, can only come after this one.
    if (VideoFrame waiting = std::exchange(m_unclaimedFrame, VideoFrame()); waiting.isValid())
        receiver->presentFrame(waiting);
}

void GStreamerCameraSession::setPreferredFrameSize(int width, int height)
{
    {
        const std::lock_guard lock(m_mutex);
        m_preferredWidth = std::max(0, width);
        m_preferredHeight = std::max(0, height);
    }
    applyOutputCaps();
}

void GStreamerCameraSession::setRuntimeErrorHandler(RuntimeErrorHandler handler)
{
    m_runtimeErrorHandler = std::move(handler);
}

std::optional<CameraMode> GStreamerCameraSession::activeMode() const
{
    return m_chainMode;
}

GstFlowReturn GStreamerCameraSession::onNewSample(GstAppSink *appSink, gpointer self)
{
    auto *session = static_cast<GStreamerCameraSession *>(self);
    GstSamplePtr sample(gst_app_sink_pull_sample(appSink));
    if (!sample)
        return GST_FLOW_OK;
    session->m_lastPictureUs = g_get_monotonic_time();

    std::shared_ptr<VideoFrameSink> sink;
    {
        const std::lock_guard lock(session->m_mutex);
        sink = session->m_sink.lock();
        // Nobody is looking, or will: the picture is not even decoded.
        if (!sink && !session->m_awaitingSink)
            return GST_FLOW_OK;
    }

    GstBuffer *buffer = gst_sample_get_buffer(sample.get());
    GstCaps *caps = gst_sample_get_caps(sample.get());
    if (!buffer || !caps || gst_caps_is_empty(caps))
        return GST_FLOW_OK;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const bool jpeg = gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg");
    VideoFrame frame = jpeg ? session->decodeJpeg(buffer) : session->mapRaw(std::move(sample));
    if (!frame.isValid())
        return GST_FLOW_OK;
    // A live source stamps each picture with the running time at capture; with the base time that
    // is the pipeline clock's time, which is the monotonic clock.
    if (GST_CLOCK_TIME_IS_VALID(pts))
        frame.captureTimeNs = qint64(gst_element_get_base_time(GST_ELEMENT(appSink)) + pts);
    if (!sink) {
        const std::lock_guard lock(session->m_mutex);
        sink = session->m_sink.lock();
        if (!sink) {
            if (session->m_awaitingSink)
                session->m_unclaimedFrame = std::move(frame);
            return GST_FLOW_OK;
        }
    }
    sink->presentFrame(frame);
    return GST_FLOW_OK;
}

VideoFrame GStreamerCameraSession::decodeJpeg(GstBuffer *buffer)
{
    int wantedWidth = 0;
    int wantedHeight = 0;
    {
        const std::lock_guard lock(m_mutex);
        wantedWidth = m_preferredWidth;
        wantedHeight = m_preferredHeight;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    VideoFrame frame = m_jpegDecoder.decode(map.data, map.size, wantedWidth, wantedHeight);
    gst_buffer_unmap(buffer, &map);
    return frame;
}

VideoFrame GStreamerCameraSession::mapRaw(GstSamplePtr sample)
{
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample.get());
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
        return {};
    if (RawFrameConverter::converts(GST_VIDEO_INFO_FORMAT(&info))) {
        std::pair<int, int> size;
        {
            const std::lock_guard lock(m_mutex);
            size = shownSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        }
        GstVideoFrame picture;
        if (!gst_video_frame_map(&picture, &info, buffer, GST_MAP_READ))
            return {};
        VideoFrame frame = m_rawConverter.convert(picture, size.first, size.second);
        gst_video_frame_unmap(&picture);
        return frame;
    }
    // Converted by the pipeline already: the camera's buffer is shown as it is.
    auto mapped = std::make_shared<MappedSample>();
    mapped->mapped = gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ);
    if (!mapped->mapped)
        return {};
    mapped->sample = std::move(sample);

    VideoFrame frame;
    frame.width = GST_VIDEO_FRAME_WIDTH(&mapped->frame);
    frame.height = GST_VIDEO_FRAME_HEIGHT(&mapped->frame);
    frame.bytesPerLine = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0);
    frame.bits = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0));
    frame.keepAlive = std::move(mapped);
    return frame;
}

GstBusSyncReply GStreamerCameraSession::onBusMessage(GstBus *, GstMessage *message, gpointer self)
{
    auto *session = static_cast<GStreamerCameraSession *>(self);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        const CameraFailure failure = failureFrom(message);
        if (session->m_streaming.exchange(false)) {
            session->m_streamEnded = true;
            session->reportRuntimeError(failure);
        } else {
            const std::lock_guard lock(session->m_mutex);
            if (!session->m_pendingError)
                session->m_pendingError = failure;
        }
    }
    // Nothing else reads this bus; handled messages are dropped so that none pile up.
    // A sync handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GStreamerCameraSession::reportRuntimeError(const CameraFailure &failure)
{
    QString deviceID;
    {
        const std::lock_guard lock(m_mutex);
        deviceID = m_chainDeviceID;
    }
    const quint64 generation = m_chainGeneration;
    QMetaObject::invokeMethod(
        &m_guiContext,
        [this, deviceID, failure, generation] {
            QTimer::singleShot(runtimeErrorGraceMs, &m_guiContext, [this, deviceID, failure, generation] {
                // A chain built since (the same camera plugged in again, say) has not failed.
                if (generation != m_chainGeneration)
                    return;
                if (m_runtimeErrorHandler)
                    m_runtimeErrorHandler(deviceID, failure);
            });
        },
        Qt::QueuedConnection);
}

void GStreamerCameraSession::watchForStall(bool watching)
{
    // The timer belongs to the GUI thread; a queued start that arrives after the stream stopped
    // again finds it not streaming and stops the timer at its first tick.
    QMetaObject::invokeMethod(
        &m_stallWatch,
        [this, watching] {
            if (watching)
                m_stallWatch.start();
            else
                m_stallWatch.stop();
        },
        Qt::QueuedConnection);
}

void GStreamerCameraSession::checkForStall()
{
    if (!m_streaming) {
        m_stallWatch.stop();
        return;
    }
    if (g_get_monotonic_time() - m_lastPictureUs < stallTimeoutUs)
        return;
    if (m_streaming.exchange(false)) {
        m_streamEnded = true;
        m_stallWatch.stop();
        reportRuntimeError(failure(CameraFailureCause::unknown, tr("The camera stopped sending pictures.")));
    }
}

std::optional<CameraFailure> GStreamerCameraSession::takeError()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_pendingError, std::nullopt);
}

CameraFailureCause GStreamerCameraSession::causeOf(const GError *error, const char *debug)
{
    if (!error)
        return CameraFailureCause::unknown;
    if (error->domain == GST_RESOURCE_ERROR) {
        switch (GstResourceError(error->code)) {
        case GST_RESOURCE_ERROR_BUSY:
            return CameraFailureCause::inUse;
        case GST_RESOURCE_ERROR_NOT_FOUND:
            return CameraFailureCause::disconnected;
        case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
            return CameraFailureCause::accessDenied;
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_OPEN_WRITE:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
        case GST_RESOURCE_ERROR_READ:
        case GST_RESOURCE_ERROR_SETTINGS:
        case GST_RESOURCE_ERROR_FAILED: {
            // v4l2src says only that the device could not be opened or set, and adds the system's
            // words for errno ("system error: Device or resource busy"); pipewiresrc passes on its
            // daemon's words in the message itself.
            const QString text = QString::fromUtf8(error->message) + QLatin1Char('\n') + QString::fromUtf8(debug);
            if (mentionsSystemError(text, EBUSY, "Device or resource busy"))
                return CameraFailureCause::inUse;
            if (mentionsSystemError(text, EACCES, "Permission denied") ||
                mentionsSystemError(text, EPERM, "Operation not permitted"))
                return CameraFailureCause::accessDenied;
            if (mentionsSystemError(text, ENODEV, "No such device") ||
                mentionsSystemError(text, ENOENT, "No such file or directory"))
                return CameraFailureCause::disconnected;
            return CameraFailureCause::unknown;
        }
        default:
            return CameraFailureCause::unknown;
        }
    }
    if (error->domain == GST_STREAM_ERROR) {
        switch (GstStreamError(error->code)) {
        case GST_STREAM_ERROR_FORMAT:
        case GST_STREAM_ERROR_WRONG_TYPE:
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            return CameraFailureCause::noUsableFormat;
        case GST_STREAM_ERROR_FAILED:
            // A source's streaming thread that stops posts a general stream error naming the flow
            // return, which is the one place a failed negotiation shows.
            if (debug && std::strstr(debug, gst_flow_get_name(GST_FLOW_NOT_NEGOTIATED)))
                return CameraFailureCause::noUsableFormat;
            return CameraFailureCause::unknown;
        default:
            return CameraFailureCause::unknown;
        }
    }
    if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_NEGOTIATION)
        return CameraFailureCause::noUsableFormat;
    return CameraFailureCause::unknown;
}
