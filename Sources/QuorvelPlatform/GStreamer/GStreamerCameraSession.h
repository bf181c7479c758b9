// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraSession.h"
#include "GStreamer/GStreamerCameraModes.h"
#include "GStreamer/GstHandle.h"
#include "GStreamer/MjpegFrameDecoder.h"
#include "GStreamer/RawFrameConverter.h"

#include <QObject>
#include <QTimer>

#include <gst/app/gstappsink.h>

#include <atomic>
#include <mutex>
#include <optional>

class GStreamerDeviceRegistry;

/// A camera opened for capture: its source element, already in the READY state (the device node
/// is open), and the modes the camera offers.
class GStreamerCameraInput final : public CameraInput
{
public:
    GStreamerCameraInput(const QString &deviceID, GstObjectPtr<GstElement> source, QList<CameraMode> modes);
    ~GStreamerCameraInput() override;

    QString deviceID() const override { return m_deviceID; }
    GstElement *source() const { return m_source.get(); }
    const QList<CameraMode> &modes() const { return m_modes; }

private:
    QString m_deviceID;
    GstObjectPtr<GstElement> m_source;
    QList<CameraMode> m_modes;
};

/// The capture session as a GStreamer pipeline, one of
///   camera source ! MJPEG mode ! leaky queue ! appsink, decoded to BGRx near the shown size there
///   camera source ! YUY2, UYVY, NV12 or I420 mode ! leaky queue ! appsink, scaled and converted to
///     BGRx at the shown size there
///   camera source ! other raw mode ! leaky queue ! videoscale ! videoconvert ! BGRx near the shown size ! appsink
/// Configuring rebuilds the chain while the pipeline is stopped; starting and stopping are state
/// changes, which wait for the streaming threads and so only ever run on the session queue.
/// Decoding, scaling and converting are where the work of showing a camera goes, so pictures are
/// brought to about the size they are shown at as early as possible: MJPEG is decoded at a reduced
/// size by libjpeg-turbo itself, raw pictures are scaled before they are converted, in one pass
/// from the camera's buffer into the painted one where libyuv can.
class GStreamerCameraSession final : public CameraSession
{
public:
    explicit GStreamerCameraSession(GStreamerDeviceRegistry &registry);
    ~GStreamerCameraSession() override;

    std::shared_ptr<CameraInput> createInput(const CameraDevice &device, CameraFailure *failure) override;
    void beginConfiguration() override;
    void commitConfiguration() override;
    bool canSetPreset(CameraPreset preset, const CameraInput &input) const override;
    void setPreset(CameraPreset preset) override;
    bool canAddInput(const CameraInput &input) const override;
    void addInput(const std::shared_ptr<CameraInput> &input) override;
    void removeInput(const CameraInput &input) override;
    bool isRunning() const override;
    bool startRunning(CameraFailure *failure) override;
    void stopRunning() override;
    void setFrameSink(const std::weak_ptr<VideoFrameSink> &sink) override;
    void setPreferredFrameSize(int width, int height) override;
    void setRuntimeErrorHandler(RuntimeErrorHandler handler) override;

    /// What made a camera element fail, from the error it posted: by the error's domain and code, and
    /// by the system's words for the error number (in the debug text) only where the code is a
    /// general one, as an open that failed for any reason is.
    static CameraFailureCause causeOf(const GError *error, const char *debug);

    /// The mode the pipeline asks of its camera, for tests and benchmarks.
    std::optional<CameraMode> activeMode() const;

private:
    void makePipeline();
    /// Leaves the pipeline to a state change that did not return in time, and starts a new one.
    void abandonPipeline();
    bool buildChain(CameraFailure *failure);
    void clearChain();
    /// Forgets the picture kept for a sink, at the end of a run.
    void dropUnclaimedFrame();
    void applyOutputCaps();
    /// The size a picture of width by height is shown at: covering the preferred size at the
    /// picture's proportions, never larger than the picture. Called with m_mutex held.
    std::pair<int, int> shownSize(int width, int height) const;
    /// Called with m_mutex held.
    GstCaps *outputCaps() const;
    static GstFlowReturn onNewSample(GstAppSink *sink, gpointer self);
    VideoFrame decodeJpeg(GstBuffer *buffer);
    /// A raw picture in BGRx: converted here at the shown size, or the camera's buffer itself when
    /// the pipeline has converted it.
    VideoFrame mapRaw(GstSamplePtr sample);
    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer self);
    void reportRuntimeError(const CameraFailure &failure);
    /// GUI thread: a stream that sends no picture for a while has stopped, whatever its state says.
    void checkForStall();
    /// From the session queue: the stall watch runs while frames should flow.
    void watchForStall(bool watching);
    /// The first error on the pipeline's bus since the last call, if any.
    std::optional<CameraFailure> takeError();

    GStreamerDeviceRegistry &m_registry;
    /// Lives on the GUI thread; runtime errors are delivered through it.
    QObject m_guiContext;
    RuntimeErrorHandler m_runtimeErrorHandler;

    GstObjectPtr<GstElement> m_pipeline;
    std::shared_ptr<GStreamerCameraInput> m_input;
    /// The input whose source is in the pipeline now, if the chain is built.
    std::shared_ptr<GStreamerCameraInput> m_chainInput;
    CameraPreset m_preset = CameraPreset::medium;
    std::optional<CameraMode> m_chainMode;
    /// Used only by the streaming thread that feeds the appsink.
    MjpegFrameDecoder m_jpegDecoder;
    /// Used only by the streaming thread that feeds the appsink.
    RawFrameConverter m_rawConverter;
    bool m_chainDirty = false;
    bool m_running = false;
    bool m_configuring = false;
    bool m_wasRunningBeforeConfiguration = false;

    /// Guards what the streaming threads and the GUI thread share with the session queue.
    mutable std::mutex m_mutex;
    std::weak_ptr<VideoFrameSink> m_sink;
    /// From the start of a run until a sink is set: the newest picture, which nobody has seen. The
    /// preview sets its sink once the session runs, when the first picture has usually come and
    /// gone; it gets this one at once instead of waiting a whole frame interval for the next.
    bool m_awaitingSink = false;
    VideoFrame m_unclaimedFrame;
    int m_preferredWidth = 0;
    int m_preferredHeight = 0;
    GstObjectPtr<GstElement> m_outputFilter;
    /// The camera mode's size and device id of the chain in the pipeline, for the other threads.
    int m_chainWidth = 0;
    int m_chainHeight = 0;
    QString m_chainDeviceID;
    std::optional<CameraFailure> m_pendingError;
    /// True while frames flow and a failure should be reported as a runtime error.
    std::atomic_bool m_streaming = false;
    /// Set when the running pipeline stopped on its own (an error, or the end of the stream): it is
    /// in PLAYING still, but no picture comes any more, so it no longer counts as running.
    std::atomic_bool m_streamEnded = false;
    /// When the newest picture came (or the stream started), in microseconds of the monotonic clock.
    std::atomic<qint64> m_lastPictureUs = 0;
    /// Lives on the GUI thread.
    QTimer m_stallWatch;
    /// Counts the chains built; an error that comes from a chain since replaced is not reported.
    /// Written on the session queue, read on the GUI thread.
    std::atomic<quint64> m_chainGeneration = 0;
};
