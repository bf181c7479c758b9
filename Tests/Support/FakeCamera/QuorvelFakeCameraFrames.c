// SPDX-License-Identifier: MIT
#include "QuorvelFakeCameraFrames.h"

#include <gst/video/video.h>

#include <string.h>

GST_DEBUG_CATEGORY_STATIC(quorvel_fake_camera_frames_debug);
#define GST_CAT_DEFAULT quorvel_fake_camera_frames_debug

enum { JPEG_QUALITY = 85 };

/* How much of the pictures made the process keeps, in their bytes, counting those being shown: many MJPEG sets fit, and
 * one second of raw 640x480; a larger raw set is let go of once nobody shows it. */
#define CACHE_BUDGET_BYTES ((gsize)32 * 1024 * 1024)

static const guint8 white_rgb[3] = {0xFF, 0xFF, 0xFF};

static guint8 clamp_sample(gdouble value)
{
    return (guint8)(CLAMP(value, 0.0, 255.0) + 0.5);
}

/* Converts with the matrix and range that whoever reads the frame will assume, so that the decoded picture shows the
 * camera's configured colour. */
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

/* Draws the camera's colour filling the frame and a small white square that moves along the bottom edge, so that
 * consecutive frames differ and a frozen preview can be told from a live one. */
typedef struct {
    const GstVideoInfo *info;
    guint count;
    guint8 *plain; /* the frame without the square */
    guint8 square[3];
    gint side;
    gint top;
} Painter;

static Painter *painter_new(const GstVideoInfo *info, guint count, const guint8 rgb[3])
{
    Painter *painter = g_new0(Painter, 1);
    painter->info = info;
    painter->count = count;
    painter->side = MIN(MAX(2, (GST_VIDEO_INFO_HEIGHT(info) / 10) & ~1), GST_VIDEO_INFO_WIDTH(info));
    painter->top = MAX(0, GST_VIDEO_INFO_HEIGHT(info) - painter->side - painter->side / 2);
    guint8 background[3];
    rgb_to_yuv(info, rgb, background);
    rgb_to_yuv(info, white_rgb, painter->square);
    painter->plain = g_malloc(GST_VIDEO_INFO_SIZE(info));
    fill_yuy2(painter->plain, GST_VIDEO_INFO_PLANE_STRIDE(info, 0), 0, 0, GST_VIDEO_INFO_WIDTH(info),
              GST_VIDEO_INFO_HEIGHT(info), background);
    return painter;
}

static void painter_free(Painter *painter)
{
    if (painter == NULL) {
        return;
    }
    g_free(painter->plain);
    g_free(painter);
}

static GstBuffer *paint_frame(const Painter *painter, guint i)
{
    const gint travel = GST_VIDEO_INFO_WIDTH(painter->info) - painter->side;
    const gint left = painter->count > 1 ? (gint)((gint64)travel * i / (painter->count - 1)) & ~1 : 0;
    const gsize size = GST_VIDEO_INFO_SIZE(painter->info);
    GstBuffer *frame = gst_buffer_new_allocate(NULL, size, NULL);
    GstMapInfo map;
    gst_buffer_map(frame, &map, GST_MAP_WRITE);
    memcpy(map.data, painter->plain, size);
    fill_yuy2(map.data, GST_VIDEO_INFO_PLANE_STRIDE(painter->info, 0), left, painter->top, painter->side, painter->side,
              painter->square);
    gst_buffer_unmap(frame, &map);
    return frame;
}

/* jpegenc driven straight through its pads: a frame pushed in comes out encoded before the push returns, in the
 * caller's thread, so that one picture can be made when it is first needed without a pipeline's threads. */
typedef struct {
    GstElement *element;
    GstBus *bus;
    GstPad *input;  /* linked to the encoder's sink pad */
    GstPad *output; /* linked to the encoder's source pad */
    GstBuffer *encoded;
    GstClockTime duration;
    guint64 pushed;
} Encoder;

static GstFlowReturn take_encoded(GstPad *pad, GstObject *parent, GstBuffer *buffer)
{
    (void)parent;
    Encoder *encoder = gst_pad_get_element_private(pad);
    gst_clear_buffer(&encoder->encoded);
    encoder->encoded = buffer;
    return GST_FLOW_OK;
}

/* Nothing follows the encoder: its stream-start, caps and segment end here. */
static gboolean take_event(GstPad *pad, GstObject *parent, GstEvent *event)
{
    (void)pad;
    (void)parent;
    gst_event_unref(event);
    return TRUE;
}

/* The encoder's own words when it posted an error, or `fallback`. */
static void set_encoder_error(Encoder *encoder, GError **error, const gchar *fallback)
{
    g_autoptr(GstMessage) message = gst_bus_pop_filtered(encoder->bus, GST_MESSAGE_ERROR);
    GError *bus_error = NULL;
    if (message != NULL) {
        gst_message_parse_error(message, &bus_error, NULL);
    }
    if (bus_error != NULL) {
        g_propagate_error(error, bus_error);
    } else {
        g_set_error_literal(error, GST_STREAM_ERROR, GST_STREAM_ERROR_ENCODE, fallback);
    }
}

static void encoder_free(Encoder *encoder)
{
    if (encoder == NULL) {
        return;
    }
    if (encoder->element != NULL) {
        gst_element_set_state(encoder->element, GST_STATE_NULL);
        g_autoptr(GstPad) sink = gst_element_get_static_pad(encoder->element, "sink");
        g_autoptr(GstPad) src = gst_element_get_static_pad(encoder->element, "src");
        gst_pad_unlink(encoder->input, sink);
        gst_pad_unlink(src, encoder->output);
        gst_element_set_bus(encoder->element, NULL);
        gst_object_unref(encoder->element);
    }
    gst_pad_set_active(encoder->input, FALSE);
    gst_pad_set_active(encoder->output, FALSE);
    gst_object_unref(encoder->input);
    gst_object_unref(encoder->output);
    gst_clear_object(&encoder->bus);
    gst_clear_buffer(&encoder->encoded);
    g_free(encoder);
}

G_DEFINE_AUTOPTR_CLEANUP_FUNC(Encoder, encoder_free)

static Encoder *encoder_new(const GstVideoInfo *info, GError **error)
{
    g_autoptr(Encoder) encoder = g_new0(Encoder, 1);
    encoder->input = gst_object_ref_sink(gst_pad_new("input", GST_PAD_SRC));
    encoder->output = gst_object_ref_sink(gst_pad_new("output", GST_PAD_SINK));
    gst_pad_set_element_private(encoder->output, encoder);
    gst_pad_set_chain_function(encoder->output, take_encoded);
    gst_pad_set_event_function(encoder->output, take_event);
    encoder->duration = gst_util_uint64_scale_int(GST_SECOND, 1, GST_VIDEO_INFO_FPS_N(info));

    GstElement *element = gst_element_factory_make("jpegenc", NULL);
    if (element == NULL) {
        g_set_error_literal(error, GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN,
                            "no jpegenc (gstreamer1.0-plugins-good)");
        return NULL;
    }
    encoder->element = gst_object_ref_sink(element);
    /* A lone element posts its errors nowhere unless it is given a bus. */
    encoder->bus = gst_bus_new();
    gst_element_set_bus(encoder->element, encoder->bus);
    g_object_set(encoder->element, "quality", JPEG_QUALITY, NULL);

    g_autoptr(GstPad) sink = gst_element_get_static_pad(encoder->element, "sink");
    g_autoptr(GstPad) src = gst_element_get_static_pad(encoder->element, "src");
    if (gst_pad_link(encoder->input, sink) != GST_PAD_LINK_OK ||
        gst_pad_link(src, encoder->output) != GST_PAD_LINK_OK) {
        g_set_error_literal(error, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, "cannot link to jpegenc");
        return NULL;
    }
    gst_pad_set_active(encoder->input, TRUE);
    gst_pad_set_active(encoder->output, TRUE);
    if (gst_element_set_state(encoder->element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        set_encoder_error(encoder, error, "the JPEG encoder did not start");
        return NULL;
    }

    g_autoptr(GstCaps) caps = gst_video_info_to_caps(info);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    if (!gst_pad_push_event(encoder->input, gst_event_new_stream_start("quorvel-fake-camera-frames")) ||
        !gst_pad_push_event(encoder->input, gst_event_new_caps(caps)) ||
        !gst_pad_push_event(encoder->input, gst_event_new_segment(&segment))) {
        set_encoder_error(encoder, error, "jpegenc refused the raw frames' format");
        return NULL;
    }
    return g_steal_pointer(&encoder);
}

/* Takes `frame`. Timestamps follow the encoder's own count: the pictures get the camera's when they are shown. */
static GstBuffer *encoder_encode(Encoder *encoder, GstBuffer *frame, GError **error)
{
    GST_BUFFER_PTS(frame) = encoder->pushed * encoder->duration;
    GST_BUFFER_DURATION(frame) = encoder->duration;
    ++encoder->pushed;
    const GstFlowReturn pushed = gst_pad_push(encoder->input, frame);
    if (pushed != GST_FLOW_OK || encoder->encoded == NULL) {
        g_autofree gchar *fallback = g_strdup_printf("jpegenc gave no frame (%s)", gst_flow_get_name(pushed));
        set_encoder_error(encoder, error, fallback);
        return NULL;
    }
    return g_steal_pointer(&encoder->encoded);
}

struct _QuorvelFakeCameraFrames {
    /* Set when made. */
    QuorvelFakeCameraMode mode;
    guint8 rgb[3];
    GstVideoInfo info;
    guint count;
    gint references; /* atomic: the cache's, and one per user */

    GMutex lock;
    /* Guarded by lock. */
    GstBuffer **pictures; /* count of them, NULL until made */
    guint made;
    gsize bytes;
    guint users;
    /* While pictures are missing and somebody shows the set. */
    Painter *painter;
    Encoder *encoder;
};

/* Most recently obtained first; each entry holds a reference. */
static GMutex cache_lock;
static GQueue cache = G_QUEUE_INIT;

static gboolean modes_equal(const QuorvelFakeCameraMode *a, const QuorvelFakeCameraMode *b)
{
    return a->jpeg == b->jpeg && a->width == b->width && a->height == b->height && a->fps == b->fps;
}

static void frames_unref(QuorvelFakeCameraFrames *frames)
{
    if (!g_atomic_int_dec_and_test(&frames->references)) {
        return;
    }
    for (guint i = 0; i < frames->count; ++i) {
        gst_clear_buffer(&frames->pictures[i]);
    }
    g_free(frames->pictures);
    painter_free(frames->painter);
    encoder_free(frames->encoder);
    g_mutex_clear(&frames->lock);
    g_free(frames);
}

/* The tools go once nothing is left to make, or nobody is there to show it; a later start makes them again. */
static void drop_tools_locked(QuorvelFakeCameraFrames *frames)
{
    g_clear_pointer(&frames->painter, painter_free);
    g_clear_pointer(&frames->encoder, encoder_free);
}

static QuorvelFakeCameraFrames *frames_new(const QuorvelFakeCameraMode *mode, const guint8 rgb[3])
{
    QuorvelFakeCameraFrames *frames = g_new0(QuorvelFakeCameraFrames, 1);
    frames->mode = *mode;
    memcpy(frames->rgb, rgb, sizeof frames->rgb);
    gst_video_info_set_format(&frames->info, GST_VIDEO_FORMAT_YUY2, (guint)mode->width, (guint)mode->height);
    GST_VIDEO_INFO_FPS_N(&frames->info) = mode->fps;
    GST_VIDEO_INFO_FPS_D(&frames->info) = 1;
    if (mode->jpeg) {
        /* A JPEG decoder reads the samples as full-range BT.601 (JFIF), whatever the raw caps said. */
        frames->info.colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
        frames->info.colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
    }
    frames->count = (guint)MAX(1, mode->fps);
    frames->pictures = g_new0(GstBuffer *, frames->count);
    frames->references = 1;
    g_mutex_init(&frames->lock);
    return frames;
}

/* Lets go of the least recently obtained sets until the rest fit the budget. Called with cache_lock held. */
static void trim_cache_locked(void)
{
    gsize total = 0;
    for (GList *item = cache.head; item != NULL; item = item->next) {
        QuorvelFakeCameraFrames *frames = item->data;
        g_mutex_lock(&frames->lock);
        total += frames->bytes;
        g_mutex_unlock(&frames->lock);
    }
    while (total > CACHE_BUDGET_BYTES && !g_queue_is_empty(&cache)) {
        QuorvelFakeCameraFrames *oldest = g_queue_pop_tail(&cache);
        g_mutex_lock(&oldest->lock);
        total -= oldest->bytes;
        g_mutex_unlock(&oldest->lock);
        GST_DEBUG("letting go of the %dx%d pictures", oldest->mode.width, oldest->mode.height);
        frames_unref(oldest);
    }
}

QuorvelFakeCameraFrames *quorvel_fake_camera_frames_obtain(const QuorvelFakeCameraMode *mode, const guint8 rgb[3])
{
    g_mutex_lock(&cache_lock);
    if (quorvel_fake_camera_frames_debug == NULL) {
        GST_DEBUG_CATEGORY_INIT(quorvel_fake_camera_frames_debug, "quorvelfakecameraframes", 0,
                                "Quorvel fake camera pictures");
    }
    QuorvelFakeCameraFrames *frames = NULL;
    for (GList *item = cache.head; item != NULL && frames == NULL; item = item->next) {
        QuorvelFakeCameraFrames *candidate = item->data;
        if (modes_equal(&candidate->mode, mode) && memcmp(candidate->rgb, rgb, sizeof candidate->rgb) == 0) {
            frames = candidate;
            g_queue_unlink(&cache, item);
            g_queue_push_head_link(&cache, item);
        }
    }
    if (frames == NULL) {
        frames = frames_new(mode, rgb);
        g_queue_push_head(&cache, frames);
    }
    g_atomic_int_inc(&frames->references);
    g_mutex_lock(&frames->lock);
    ++frames->users;
    GST_DEBUG("%dx%d pictures obtained, %u of %u made", mode->width, mode->height, frames->made, frames->count);
    g_mutex_unlock(&frames->lock);
    trim_cache_locked();
    g_mutex_unlock(&cache_lock);
    return frames;
}

void quorvel_fake_camera_frames_release(QuorvelFakeCameraFrames *frames)
{
    if (frames == NULL) {
        return;
    }
    g_mutex_lock(&cache_lock);
    g_mutex_lock(&frames->lock);
    if (--frames->users == 0) {
        drop_tools_locked(frames);
    }
    g_mutex_unlock(&frames->lock);
    trim_cache_locked();
    g_mutex_unlock(&cache_lock);
    frames_unref(frames);
}

const QuorvelFakeCameraMode *quorvel_fake_camera_frames_mode(const QuorvelFakeCameraFrames *frames)
{
    return &frames->mode;
}

static GstBuffer *make_picture_locked(QuorvelFakeCameraFrames *frames, guint index, GError **error)
{
    const gint64 started = g_get_monotonic_time();
    if (frames->painter == NULL) {
        frames->painter = painter_new(&frames->info, frames->count, frames->rgb);
    }
    if (frames->mode.jpeg && frames->encoder == NULL) {
        frames->encoder = encoder_new(&frames->info, error);
        if (frames->encoder == NULL) {
            return NULL;
        }
    }
    GstBuffer *frame = paint_frame(frames->painter, index);
    GstBuffer *picture = frames->mode.jpeg ? encoder_encode(frames->encoder, frame, error) : frame;
    if (picture == NULL) {
        /* The encoder may be left in a state it cannot encode from; the next attempt starts a new one. */
        g_clear_pointer(&frames->encoder, encoder_free);
        return NULL;
    }
    frames->pictures[index] = picture;
    frames->bytes += gst_buffer_get_size(picture);
    ++frames->made;
    GST_LOG("made picture %u of %u of %dx%d in %" G_GINT64_FORMAT " us", index + 1, frames->count, frames->mode.width,
            frames->mode.height, g_get_monotonic_time() - started);
    if (frames->made == frames->count) {
        drop_tools_locked(frames);
    }
    return picture;
}

GstBuffer *quorvel_fake_camera_frames_get(QuorvelFakeCameraFrames *frames, guint64 n, GError **error)
{
    const guint index = (guint)(n % frames->count);
    g_mutex_lock(&frames->lock);
    GstBuffer *picture = frames->pictures[index];
    if (picture == NULL) {
        picture = make_picture_locked(frames, index, error);
    }
    if (picture != NULL) {
        gst_buffer_ref(picture);
    }
    g_mutex_unlock(&frames->lock);
    return picture;
}
