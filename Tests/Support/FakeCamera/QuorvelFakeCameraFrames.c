// SPDX-License-Identifier: MIT
#include "QuorvelFakeCameraFrames.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <string.h>

enum { JPEG_QUALITY = 85 };

static const guint8 white_rgb[3] = {0xFF, 0xFF, 0xFF};

static guint8 clamp_sample(gdouble value)
{
    return (guint8)(CLAMP(value, 0.0, 255.0) + 0.5);
}

/* Converts with the matrix and range that whoever reads the frame will assume, so that the decoded picture shows
 * the camera's configured colour. */
static void rgb_to_yuv(const GstVideoInfo *info, const guint8 rgb[3], guint8 yuv[3])
{
    gdouble kr = 0.299;
    gdouble kb = 0.114;
    gst_video_color_matrix_get_Kr_Kb(info->colorimetry.matrix, &kr, &kb);
    gint offset[GST_VIDEO_MAX_COMPONENTS];
    gint scale[GST_VIDEO_MAX_COMPONENTS];
    gst_video_color_range_offsets(info->colorimetry.range, info->finfo, offset, scale);

    const gdouble r = rgb[0] / 255.0;
    const gdouble g = rgb[1] / 255.0;
    const gdouble b = rgb[2] / 255.0;
    const gdouble y = kr * r + (1.0 - kr - kb) * g + kb * b;
    const gdouble pb = (b - y) / (2.0 * (1.0 - kb));
    const gdouble pr = (r - y) / (2.0 * (1.0 - kr));
    yuv[0] = clamp_sample(offset[0] + y * scale[0]);
    yuv[1] = clamp_sample(offset[1] + pb * scale[1]);
    yuv[2] = clamp_sample(offset[2] + pr * scale[2]);
}

/* `x` and `width` are even: YUY2 shares one chroma pair between two pixels. */
static void fill_yuy2(guint8 *data, gint stride, gint x, gint y, gint width, gint height, const guint8 yuv[3])
{
    for (gint row = y; row < y + height; ++row) {
        guint8 *pixel = data + (gsize)row * (gsize)stride + (gsize)x * 2;
        for (gint column = 0; column < width; column += 2, pixel += 4) {
            pixel[0] = yuv[0];
            pixel[1] = yuv[1];
            pixel[2] = yuv[0];
            pixel[3] = yuv[2];
        }
    }
}

/* Draws the camera's colour filling the frame and a small white square that moves along the bottom edge, so
 * that consecutive frames differ and a frozen preview can be told from a live one. */
typedef struct {
    GstVideoInfo info;
    guint count;
    guint8 *plain; /* the frame without the square */
    guint8 square[3];
    gint side;
    gint top;
} Painter;

static void painter_init(Painter *painter, const GstVideoInfo *info, guint count, const guint8 rgb[3])
{
    painter->info = *info;
    painter->count = count;
    painter->side = MIN(MAX(2, (GST_VIDEO_INFO_HEIGHT(info) / 10) & ~1), GST_VIDEO_INFO_WIDTH(info));
    painter->top = MAX(0, GST_VIDEO_INFO_HEIGHT(info) - painter->side - painter->side / 2);
    guint8 background[3];
    rgb_to_yuv(info, rgb, background);
    rgb_to_yuv(info, white_rgb, painter->square);
    painter->plain = g_malloc(GST_VIDEO_INFO_SIZE(info));
    fill_yuy2(painter->plain, GST_VIDEO_INFO_PLANE_STRIDE(info, 0), 0, 0, GST_VIDEO_INFO_WIDTH(info),
              GST_VIDEO_INFO_HEIGHT(info), background);
}

static void painter_clear(Painter *painter)
{
    g_clear_pointer(&painter->plain, g_free);
}

G_DEFINE_AUTO_CLEANUP_CLEAR_FUNC(Painter, painter_clear)

static GstBuffer *paint_frame(const Painter *painter, guint i)
{
    const gint travel = GST_VIDEO_INFO_WIDTH(&painter->info) - painter->side;
    const gint left = painter->count > 1 ? (gint)((gint64)travel * i / (painter->count - 1)) & ~1 : 0;
    const gsize size = GST_VIDEO_INFO_SIZE(&painter->info);
    GstBuffer *frame = gst_buffer_new_allocate(NULL, size, NULL);
    GstMapInfo map;
    gst_buffer_map(frame, &map, GST_MAP_WRITE);
    memcpy(map.data, painter->plain, size);
    fill_yuy2(map.data, GST_VIDEO_INFO_PLANE_STRIDE(&painter->info, 0), left, painter->top, painter->side,
              painter->side, painter->square);
    gst_buffer_unmap(frame, &map);
    return frame;
}

static GError *take_bus_error(GstElement *pipeline)
{
    g_autoptr(GstBus) bus = gst_element_get_bus(pipeline);
    g_autoptr(GstMessage) message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    GError *bus_error = NULL;
    if (message != NULL) {
        gst_message_parse_error(message, &bus_error, NULL);
    }
    return bus_error;
}

/* The encoder runs in a thread of its own; polling its bus lets an encoder error end the wait instead of a
 * timeout. */
static GstSample *pull_encoded(GstElement *pipeline, GstElement *sink, GError **error)
{
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline) {
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
        if (sample != NULL) {
            return sample;
        }
        GError *bus_error = take_bus_error(pipeline);
        if (bus_error != NULL) {
            g_propagate_error(error, bus_error);
            return NULL;
        }
    }
    g_set_error(error, GST_STREAM_ERROR, GST_STREAM_ERROR_ENCODE, "jpegenc gave no frame within 10 s");
    return NULL;
}

/* Frames go through the encoder one at a time, so that only one raw frame of a large mode exists at once. */
static gboolean run_encoder(GstElement *pipeline, const Painter *painter, GPtrArray *encoded, GError **error)
{
    g_autoptr(GstElement) source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_autoptr(GstElement) sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_autoptr(GstCaps) caps = gst_video_info_to_caps(&painter->info);
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, NULL);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        GError *bus_error = take_bus_error(pipeline);
        if (bus_error != NULL) {
            g_propagate_error(error, bus_error);
        } else {
            g_set_error(error, GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE, "the JPEG encoder did not start");
        }
        return FALSE;
    }
    const GstClockTime duration = gst_util_uint64_scale_int(GST_SECOND, 1, GST_VIDEO_INFO_FPS_N(&painter->info));
    for (guint i = 0; i < painter->count; ++i) {
        GstBuffer *frame = paint_frame(painter, i);
        GST_BUFFER_PTS(frame) = i * duration;
        GST_BUFFER_DURATION(frame) = duration;
        gst_app_src_push_buffer(GST_APP_SRC(source), frame);
        g_autoptr(GstSample) sample = pull_encoded(pipeline, sink, error);
        if (sample == NULL) {
            return FALSE;
        }
        g_ptr_array_add(encoded, gst_buffer_ref(gst_sample_get_buffer(sample)));
    }
    return TRUE;
}

static GPtrArray *encode_jpeg(const Painter *painter, GError **error)
{
    g_autofree gchar *description =
        g_strdup_printf("appsrc name=source ! jpegenc quality=%d ! appsink name=sink sync=false", JPEG_QUALITY);
    g_autoptr(GstElement) pipeline = gst_parse_launch_full(description, NULL, GST_PARSE_FLAG_FATAL_ERRORS, error);
    if (pipeline == NULL) {
        return NULL;
    }
    g_autoptr(GPtrArray) encoded = g_ptr_array_new_full(painter->count, (GDestroyNotify)gst_buffer_unref);
    const gboolean encoded_all = run_encoder(pipeline, painter, encoded, error);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return encoded_all ? g_steal_pointer(&encoded) : NULL;
}

static GPtrArray *paint_raw(const Painter *painter)
{
    GPtrArray *frames = g_ptr_array_new_full(painter->count, (GDestroyNotify)gst_buffer_unref);
    for (guint i = 0; i < painter->count; ++i) {
        g_ptr_array_add(frames, paint_frame(painter, i));
    }
    return frames;
}

QuorvelFakeCameraFrames *quorvel_fake_camera_frames_new(const QuorvelFakeCameraMode *mode, const guint8 rgb[3],
                                                        GError **error)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_YUY2, (guint)mode->width, (guint)mode->height);
    GST_VIDEO_INFO_FPS_N(&info) = mode->fps;
    GST_VIDEO_INFO_FPS_D(&info) = 1;
    if (mode->jpeg) {
        /* A JPEG decoder reads the samples as full-range BT.601 (JFIF), whatever the raw caps said. */
        info.colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
        info.colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
    }

    g_auto(Painter) painter = {0};
    painter_init(&painter, &info, (guint)mode->fps, rgb);
    GPtrArray *buffers = mode->jpeg ? encode_jpeg(&painter, error) : paint_raw(&painter);
    if (buffers == NULL) {
        return NULL;
    }

    QuorvelFakeCameraFrames *frames = g_new0(QuorvelFakeCameraFrames, 1);
    frames->mode = *mode;
    frames->buffers = buffers;
    return frames;
}

void quorvel_fake_camera_frames_free(QuorvelFakeCameraFrames *frames)
{
    if (frames == NULL) {
        return;
    }
    g_ptr_array_unref(frames->buffers);
    g_free(frames);
}

GstBuffer *quorvel_fake_camera_frames_get(const QuorvelFakeCameraFrames *frames, guint64 n)
{
    return g_ptr_array_index(frames->buffers, n % frames->buffers->len);
}
