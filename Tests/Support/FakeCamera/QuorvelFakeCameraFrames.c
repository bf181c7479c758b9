// SPDX-License-Identifier: MIT
#include "QuorvelFakeCameraFrames.h"

#include <gst/video/video.h>

#include <math.h>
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
 * consecutive frames differ and a frozen preview can be told from a live one; or, with a scene, a person in front of a
 * wall who sways a little. */
/* rgb_to_yuv()'s conversion, looked up once for the many pixels of a scene. */
typedef struct {
    gdouble kr, kb;
    gdouble offset[3], scale[3];
} Conversion;

static Conversion conversion_for(const GstVideoInfo *info)
{
    Conversion conversion = {.kr = 0.299, .kb = 0.114};
    gst_video_color_matrix_get_Kr_Kb(info->colorimetry.matrix, &conversion.kr, &conversion.kb);
    gint offset[GST_VIDEO_MAX_COMPONENTS];
    gint scale[GST_VIDEO_MAX_COMPONENTS];
    gst_video_color_range_offsets(info->colorimetry.range, info->finfo, offset, scale);
    for (gsize i = 0; i < 3; ++i) {
        conversion.offset[i] = offset[i];
        conversion.scale[i] = scale[i];
    }
    return conversion;
}

typedef struct {
    const GstVideoInfo *info;
    Conversion conversion;
    guint count;
    QuorvelFakeCameraScene scene;
    guint8 *plain; /* the frame without the square, or without the person */
    guint8 square[3];
    gint side;
    gint top;
} Painter;

/* A scene's colours, as RGB in [0, 255]. */
typedef struct {
    gdouble r, g, b;
} Colour;

typedef struct {
    Colour wall_top;
    Colour wall_bottom;
    Colour window_bar; /* the bars of a window filling the wall, where alpha is above 0 */
    gdouble window_bar_alpha;
    Colour skin;
    Colour hair;
    Colour eyes;
    Colour shirt;
} SceneColours;

static const SceneColours scene_colours[] = {
    [QUORVEL_FAKE_CAMERA_SCENE_NORMAL] = {.wall_top = {140, 148, 160},
                                          .wall_bottom = {108, 114, 124},
                                          .skin = {198, 152, 126},
                                          .hair = {74, 54, 42},
                                          .eyes = {52, 34, 30},
                                          .shirt = {60, 96, 142}},
    [QUORVEL_FAKE_CAMERA_SCENE_DARK] = {.wall_top = {22, 22, 28},
                                        .wall_bottom = {9, 9, 12},
                                        .skin = {48, 35, 28},
                                        .hair = {9, 7, 6},
                                        .eyes = {10, 7, 7},
                                        .shirt = {13, 17, 25}},
    [QUORVEL_FAKE_CAMERA_SCENE_BACKLIT] = {.wall_top = {255, 255, 255},
                                           .wall_bottom = {250, 252, 255},
                                           .window_bar = {214, 216, 220},
                                           .window_bar_alpha = 1.0,
                                           .skin = {64, 47, 39},
                                           .hair = {16, 12, 10},
                                           .eyes = {18, 12, 12},
                                           .shirt = {26, 32, 44}},
    [QUORVEL_FAKE_CAMERA_SCENE_BRIGHT] = {.wall_top = {255, 255, 255},
                                          .wall_bottom = {255, 255, 255},
                                          .skin = {255, 251, 246},
                                          .hair = {216, 200, 184},
                                          .eyes = {186, 150, 140},
                                          .shirt = {242, 246, 252}},
};

/* The person's outline, in pixels, for one frame. The sizes follow the height, so that a 4:3 and a 16:9 picture show
 * the same person; the face sits centred with the eyes near the upper third, where a webcam shows one. */
typedef struct {
    gdouble head_x, head_y, head_rx, head_ry;
    gdouble neck_x, neck_half_width, neck_top, neck_bottom;
    gdouble body_x, body_y, body_rx, body_ry;
    gdouble hairline;
    gdouble eye_dx, eye_y, eye_r;
    gdouble mouth_y, mouth_rx, mouth_ry;
} Person;

static Person person_at(const GstVideoInfo *info, guint i, guint count)
{
    const gdouble width = GST_VIDEO_INFO_WIDTH(info);
    const gdouble height = GST_VIDEO_INFO_HEIGHT(info);
    /* A slow sway over the cycle, the head leaning further than the shoulders. A third of a frame out of phase, no two
     * frames of a cycle lie symmetrically about a turn of the sway, so each shows the person somewhere else. */
    const gdouble sway = 0.012 * height * sin(2.0 * G_PI * ((gdouble)i + 1.0 / 3.0) / (gdouble)MAX(1u, count));
    Person person;
    person.head_x = width / 2.0 + sway;
    person.head_y = 0.37 * height;
    person.head_rx = 0.125 * height;
    person.head_ry = 0.165 * height;
    person.neck_x = width / 2.0 + 0.7 * sway;
    person.neck_half_width = 0.055 * height;
    person.neck_top = person.head_y + 0.5 * person.head_ry;
    person.neck_bottom = 0.68 * height;
    person.body_x = width / 2.0 + 0.5 * sway;
    person.body_y = 1.00 * height;
    person.body_rx = 0.44 * height;
    person.body_ry = 0.36 * height;
    person.hairline = person.head_y - 0.42 * person.head_ry;
    person.eye_dx = 0.38 * person.head_rx;
    person.eye_y = person.head_y - 0.10 * person.head_ry;
    person.eye_r = 0.085 * person.head_rx;
    person.mouth_y = person.head_y + 0.48 * person.head_ry;
    person.mouth_rx = 0.30 * person.head_rx;
    person.mouth_ry = 0.06 * person.head_ry;
    return person;
}

/* How much of the pixel at (x, y) (its centre) lies in the ellipse, smoothed over about one pixel at the edge so that
 * movements of less than a pixel show. */
static gdouble ellipse_coverage(gdouble x, gdouble y, gdouble cx, gdouble cy, gdouble rx, gdouble ry)
{
    const gdouble nx = (x - cx) / rx;
    const gdouble ny = (y - cy) / ry;
    const gdouble distance = (sqrt(nx * nx + ny * ny) - 1.0) * MIN(rx, ry);
    return CLAMP(0.5 - distance, 0.0, 1.0);
}

static gdouble band_coverage(gdouble value, gdouble low, gdouble high)
{
    return CLAMP(value - low + 0.5, 0.0, 1.0) * CLAMP(high - value + 0.5, 0.0, 1.0);
}

static Colour mix(Colour under, Colour over, gdouble alpha)
{
    return (Colour){under.r + (over.r - under.r) * alpha, under.g + (over.g - under.g) * alpha,
                    under.b + (over.b - under.b) * alpha};
}

static Colour scaled(Colour colour, gdouble factor)
{
    return (Colour){colour.r * factor, colour.g * factor, colour.b * factor};
}

static Colour wall_colour(const SceneColours *colours, const GstVideoInfo *info, gdouble x, gdouble y)
{
    const gdouble height = GST_VIDEO_INFO_HEIGHT(info);
    Colour wall = mix(colours->wall_top, colours->wall_bottom, y / height);
    if (colours->window_bar_alpha > 0.0) {
        /* A window's frame: two uprights and a transom, thin against the bright panes. */
        const gdouble width = GST_VIDEO_INFO_WIDTH(info);
        const gdouble half = 0.008 * height;
        const gdouble bar = MAX(band_coverage(x, 0.18 * width - half, 0.18 * width + half),
                                MAX(band_coverage(x, 0.82 * width - half, 0.82 * width + half),
                                    band_coverage(y, 0.16 * height - half, 0.16 * height + half)));
        wall = mix(wall, colours->window_bar, bar * colours->window_bar_alpha);
    }
    return wall;
}

/* Whether the pixel at (x, y) may show some of the head or the neck; the body is told by its coverage. */
static gboolean near_head(const Person *person, gdouble x, gdouble y)
{
    return (fabs(x - person->head_x) <= 1.1 * person->head_rx + 1.0 &&
            fabs(y - person->head_y) <= 1.1 * person->head_ry) ||
           (fabs(x - person->neck_x) <= person->neck_half_width + 1.0 && y >= person->neck_top - 1.0 &&
            y <= person->neck_bottom + 1.0);
}

static Colour person_colour(const SceneColours *colours, const GstVideoInfo *info, const Person *person, gdouble x,
                            gdouble y)
{
    const gdouble body = y > person->body_y - person->body_ry - 1.0
                             ? ellipse_coverage(x, y, person->body_x, person->body_y, person->body_rx, person->body_ry)
                             : 0.0;
    /* Most of the picture is the shirt or the wall alone. */
    Colour colour = body >= 1.0 ? colours->shirt : mix(wall_colour(colours, info, x, y), colours->shirt, body);
    if (!near_head(person, x, y)) {
        return colour;
    }
    const gdouble neck =
        band_coverage(x, person->neck_x - person->neck_half_width, person->neck_x + person->neck_half_width) *
        band_coverage(y, person->neck_top, person->neck_bottom);
    if (neck > 0.0) {
        colour = mix(colour, scaled(colours->skin, 0.82), neck);
    }
    /* Hair around the top of the head, behind the face. */
    const gdouble hair_back = ellipse_coverage(x, y, person->head_x, person->head_y - 0.04 * person->head_ry,
                                               1.08 * person->head_rx, 1.02 * person->head_ry) *
                              CLAMP(person->head_y - y + 0.5, 0.0, 1.0);
    if (hair_back > 0.0) {
        colour = mix(colour, colours->hair, hair_back);
    }
    const gdouble head = ellipse_coverage(x, y, person->head_x, person->head_y, person->head_rx, person->head_ry);
    if (head > 0.0) {
        /* A little shading towards the sides gives the face some roundness. */
        const gdouble across = (x - person->head_x) / person->head_rx;
        Colour face = scaled(colours->skin, 1.0 - 0.12 * across * across);
        const gdouble fringe = CLAMP(person->hairline - y + 0.5, 0.0, 1.0);
        face = mix(face, colours->hair, fringe);
        const gdouble eyes = fabs(y - person->eye_y) > person->eye_r + 1.0
                                 ? 0.0
                                 : MAX(ellipse_coverage(x, y, person->head_x - person->eye_dx, person->eye_y,
                                                        person->eye_r, person->eye_r),
                                       ellipse_coverage(x, y, person->head_x + person->eye_dx, person->eye_y,
                                                        person->eye_r, person->eye_r));
        face = mix(face, colours->eyes, eyes);
        const gdouble mouth =
            fabs(y - person->mouth_y) > person->mouth_ry + 1.0
                ? 0.0
                : ellipse_coverage(x, y, person->head_x, person->mouth_y, person->mouth_rx, person->mouth_ry);
        face = mix(face, scaled(colours->skin, 0.72), mouth);
        colour = mix(colour, face, head);
    }
    return colour;
}

static gdouble luma_of(const Conversion *conversion, Colour colour)
{
    return conversion->kr * colour.r + (1.0 - conversion->kr - conversion->kb) * colour.g + conversion->kb * colour.b;
}

/* A pixel pair in YUY2 from the pair's two colours, with the matrix and range whoever reads the frame assumes. */
static void put_pair(const Conversion *conversion, guint8 *pixel, Colour left, Colour right)
{
    const Colour clamped_left = {CLAMP(left.r, 0.0, 255.0), CLAMP(left.g, 0.0, 255.0), CLAMP(left.b, 0.0, 255.0)};
    const Colour clamped_right = {CLAMP(right.r, 0.0, 255.0), CLAMP(right.g, 0.0, 255.0), CLAMP(right.b, 0.0, 255.0)};
    const Colour average = mix(clamped_left, clamped_right, 0.5);
    const gdouble y_left = luma_of(conversion, clamped_left) / 255.0;
    const gdouble y_right = luma_of(conversion, clamped_right) / 255.0;
    const gdouble y_average = luma_of(conversion, average) / 255.0;
    const gdouble pb = (average.b / 255.0 - y_average) / (2.0 * (1.0 - conversion->kb));
    const gdouble pr = (average.r / 255.0 - y_average) / (2.0 * (1.0 - conversion->kr));
    pixel[0] = clamp_sample(conversion->offset[0] + y_left * conversion->scale[0]);
    pixel[1] = clamp_sample(conversion->offset[1] + pb * conversion->scale[1]);
    pixel[2] = clamp_sample(conversion->offset[0] + y_right * conversion->scale[0]);
    pixel[3] = clamp_sample(conversion->offset[2] + pr * conversion->scale[2]);
}

/* The wall alone; the person is drawn over a copy of it in each frame. */
static void paint_wall(const GstVideoInfo *info, const Conversion *conversion, const SceneColours *colours,
                       guint8 *data)
{
    const gint stride = GST_VIDEO_INFO_PLANE_STRIDE(info, 0);
    for (gint row = 0; row < GST_VIDEO_INFO_HEIGHT(info); ++row) {
        guint8 *pixel = data + (gsize)row * (gsize)stride;
        for (gint column = 0; column < GST_VIDEO_INFO_WIDTH(info); column += 2, pixel += 4) {
            put_pair(conversion, pixel, wall_colour(colours, info, column + 0.5, row + 0.5),
                     wall_colour(colours, info, column + 1.5, row + 0.5));
        }
    }
}

static void paint_person(const Painter *painter, guint i, guint8 *data)
{
    const GstVideoInfo *info = painter->info;
    const SceneColours *colours = &scene_colours[painter->scene];
    const Person person = person_at(info, i, painter->count);
    const gint width = GST_VIDEO_INFO_WIDTH(info);
    const gint height = GST_VIDEO_INFO_HEIGHT(info);
    const gint stride = GST_VIDEO_INFO_PLANE_STRIDE(info, 0);
    /* Only where the person may be, two pixels' margin for the smoothed edges. */
    const gdouble reach = MAX(person.body_rx, 1.08 * person.head_rx) + 0.02 * height + 2.0;
    const gint left = CLAMP((gint)(person.head_x - reach), 0, width) & ~1;
    const gint right = CLAMP((gint)(person.head_x + reach) + 2, 0, width) & ~1;
    const gint top = CLAMP((gint)(person.head_y - 1.1 * person.head_ry) - 2, 0, height);
    const gdouble body_top = person.body_y - person.body_ry - 1.0;
    for (gint row = top; row < height; ++row) {
        guint8 *pixel = data + (gsize)row * (gsize)stride + (gsize)left * 2;
        const gdouble y = row + 0.5;
        for (gint column = left; column < right; column += 2, pixel += 4) {
            const gdouble x = column + 0.5;
            /* The wall is there already. */
            if (y < body_top && !near_head(&person, x, y) && !near_head(&person, x + 1.0, y)) {
                continue;
            }
            put_pair(&painter->conversion, pixel, person_colour(colours, info, &person, x, y),
                     person_colour(colours, info, &person, x + 1.0, y));
        }
    }
}

/* The luma of stripes whose frequency rises from 0.02 to 0.25 cycles a pixel along `position` of `length`: coarse at
 * one end, at the other as fine as a picture scaled to half its size can just show, so that a scaler that drops pixels
 * rather than filtering them turns them into coarse false stripes, while good filters still agree on them. */
static guint8 chirp_luma(gint position, gint length)
{
    const gdouble low = 0.02;
    const gdouble high = 0.25;
    const gdouble t = (gdouble)position;
    const gdouble phase = low * t + (high - low) * t * t / (2.0 * MAX(1, length));
    return (guint8)(128.0 + 64.0 * sin(2.0 * G_PI * phase) + 0.5);
}

/* Fine detail over the frame's luma: a band of upright stripes across the top fifth, their frequency rising from left
 * to right, and one of level stripes down the left sixth, rising from top to bottom. */
static void paint_detail(const GstVideoInfo *info, guint8 *data)
{
    const gint width = GST_VIDEO_INFO_WIDTH(info);
    const gint height = GST_VIDEO_INFO_HEIGHT(info);
    const gsize stride = (gsize)GST_VIDEO_INFO_PLANE_STRIDE(info, 0);
    const gint band = MAX(1, height / 5);
    for (gint row = 0; row < height; ++row) {
        guint8 *line = data + (gsize)row * stride;
        const gint columns = row < band ? width : MAX(1, width / 6);
        for (gint column = 0; column < columns; ++column) {
            line[column * 2] = row < band ? chirp_luma(column, width) : chirp_luma(row - band, height - band);
        }
    }
}

static Painter *painter_new(const GstVideoInfo *info, guint count, const guint8 rgb[3], QuorvelFakeCameraScene scene,
                            gboolean detail)
{
    Painter *painter = g_new0(Painter, 1);
    painter->info = info;
    painter->count = count;
    painter->scene = scene;
    painter->plain = g_malloc(GST_VIDEO_INFO_SIZE(info));
    if (scene != QUORVEL_FAKE_CAMERA_SCENE_NONE) {
        painter->conversion = conversion_for(info);
        paint_wall(info, &painter->conversion, &scene_colours[scene], painter->plain);
        if (detail) {
            paint_detail(info, painter->plain);
        }
        return painter;
    }
    painter->side = MIN(MAX(2, (GST_VIDEO_INFO_HEIGHT(info) / 10) & ~1), GST_VIDEO_INFO_WIDTH(info));
    painter->top = MAX(0, GST_VIDEO_INFO_HEIGHT(info) - painter->side - painter->side / 2);
    guint8 background[3];
    rgb_to_yuv(info, rgb, background);
    rgb_to_yuv(info, white_rgb, painter->square);
    fill_yuy2(painter->plain, GST_VIDEO_INFO_PLANE_STRIDE(info, 0), 0, 0, GST_VIDEO_INFO_WIDTH(info),
              GST_VIDEO_INFO_HEIGHT(info), background);
    if (detail) {
        paint_detail(info, painter->plain);
    }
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
    const gsize size = GST_VIDEO_INFO_SIZE(painter->info);
    GstBuffer *frame = gst_buffer_new_allocate(NULL, size, NULL);
    GstMapInfo map;
    gst_buffer_map(frame, &map, GST_MAP_WRITE);
    memcpy(map.data, painter->plain, size);
    if (painter->scene != QUORVEL_FAKE_CAMERA_SCENE_NONE) {
        paint_person(painter, i, map.data);
    } else {
        const gint travel = GST_VIDEO_INFO_WIDTH(painter->info) - painter->side;
        const gint left = painter->count > 1 ? (gint)((gint64)travel * i / (painter->count - 1)) & ~1 : 0;
        fill_yuy2(map.data, GST_VIDEO_INFO_PLANE_STRIDE(painter->info, 0), left, painter->top, painter->side,
                  painter->side, painter->square);
    }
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

/* Takes `frame`, drawn in YUY2 as `yuy2` says, and gives it back in NV12 as `nv12` says: the luma as it is, each
 * chroma pair the mean of the two rows that share it. */
static GstBuffer *yuy2_to_nv12(const GstVideoInfo *yuy2, const GstVideoInfo *nv12, GstBuffer *frame)
{
    GstBuffer *converted = gst_buffer_new_allocate(NULL, GST_VIDEO_INFO_SIZE(nv12), NULL);
    GstMapInfo in;
    GstMapInfo out;
    gst_buffer_map(frame, &in, GST_MAP_READ);
    gst_buffer_map(converted, &out, GST_MAP_WRITE);
    const gint width = GST_VIDEO_INFO_WIDTH(yuy2);
    const gint height = GST_VIDEO_INFO_HEIGHT(yuy2);
    const gsize in_stride = (gsize)GST_VIDEO_INFO_PLANE_STRIDE(yuy2, 0);
    const gsize luma_stride = (gsize)GST_VIDEO_INFO_PLANE_STRIDE(nv12, 0);
    const gsize chroma_stride = (gsize)GST_VIDEO_INFO_PLANE_STRIDE(nv12, 1);
    guint8 *luma = out.data + GST_VIDEO_INFO_PLANE_OFFSET(nv12, 0);
    guint8 *chroma = out.data + GST_VIDEO_INFO_PLANE_OFFSET(nv12, 1);
    for (gint row = 0; row < height; ++row) {
        const guint8 *pixel = in.data + (gsize)row * in_stride;
        guint8 *y = luma + (gsize)row * luma_stride;
        for (gint column = 0; column < width; ++column) {
            y[column] = pixel[column * 2];
        }
    }
    for (gint row = 0; row + 1 < height; row += 2) {
        const guint8 *upper = in.data + (gsize)row * in_stride;
        const guint8 *lower = upper + in_stride;
        guint8 *uv = chroma + (gsize)(row / 2) * chroma_stride;
        for (gint column = 0; column < width; column += 2) {
            uv[column] = (guint8)((upper[column * 2 + 1] + lower[column * 2 + 1] + 1) / 2);
            uv[column + 1] = (guint8)((upper[column * 2 + 3] + lower[column * 2 + 3] + 1) / 2);
        }
    }
    gst_buffer_unmap(converted, &out);
    gst_buffer_unmap(frame, &in);
    gst_buffer_unref(frame);
    return converted;
}

struct _QuorvelFakeCameraFrames {
    /* Set when made. */
    QuorvelFakeCameraMode mode;
    guint8 rgb[3];
    QuorvelFakeCameraScene scene;
    QuorvelFakeCameraLook look;
    GstVideoInfo info;      /* the pictures as drawn, in YUY2 */
    GstVideoInfo nv12_info; /* as shown, for an NV12 mode */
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
    return a->jpeg == b->jpeg && a->nv12 == b->nv12 && a->width == b->width && a->height == b->height &&
           a->fps == b->fps;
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

static QuorvelFakeCameraFrames *frames_new(const QuorvelFakeCameraMode *mode, const guint8 rgb[3],
                                           QuorvelFakeCameraScene scene, const QuorvelFakeCameraLook *look)
{
    QuorvelFakeCameraFrames *frames = g_new0(QuorvelFakeCameraFrames, 1);
    frames->mode = *mode;
    memcpy(frames->rgb, rgb, sizeof frames->rgb);
    frames->scene = scene;
    frames->look = *look;
    gst_video_info_set_format(&frames->info, GST_VIDEO_FORMAT_YUY2, (guint)mode->width, (guint)mode->height);
    GST_VIDEO_INFO_FPS_N(&frames->info) = mode->fps;
    GST_VIDEO_INFO_FPS_D(&frames->info) = 1;
    if (mode->jpeg) {
        /* A JPEG decoder reads the samples as full-range BT.601 (JFIF), whatever the raw caps said. */
        frames->info.colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
        frames->info.colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
    }
    if (mode->nv12) {
        /* The same colorimetry as the drawing's: a reader assumes the same defaults for both formats at a size. */
        gst_video_info_set_format(&frames->nv12_info, GST_VIDEO_FORMAT_NV12, (guint)mode->width, (guint)mode->height);
        frames->nv12_info.colorimetry = frames->info.colorimetry;
    }
    frames->count = look->still ? 1u : (guint)MAX(1, mode->fps);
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

QuorvelFakeCameraFrames *quorvel_fake_camera_frames_obtain(const QuorvelFakeCameraMode *mode, const guint8 rgb[3],
                                                           QuorvelFakeCameraScene scene,
                                                           const QuorvelFakeCameraLook *look)
{
    g_mutex_lock(&cache_lock);
    if (quorvel_fake_camera_frames_debug == NULL) {
        GST_DEBUG_CATEGORY_INIT(quorvel_fake_camera_frames_debug, "quorvelfakecameraframes", 0,
                                "Quorvel fake camera pictures");
    }
    QuorvelFakeCameraFrames *frames = NULL;
    for (GList *item = cache.head; item != NULL && frames == NULL; item = item->next) {
        QuorvelFakeCameraFrames *candidate = item->data;
        if (modes_equal(&candidate->mode, mode) && memcmp(candidate->rgb, rgb, sizeof candidate->rgb) == 0 &&
            candidate->scene == scene && candidate->look.still == look->still &&
            candidate->look.detail == look->detail) {
            frames = candidate;
            g_queue_unlink(&cache, item);
            g_queue_push_head_link(&cache, item);
        }
    }
    if (frames == NULL) {
        frames = frames_new(mode, rgb, scene, look);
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
        frames->painter = painter_new(&frames->info, frames->count, frames->rgb, frames->scene, frames->look.detail);
    }
    if (frames->mode.jpeg && frames->encoder == NULL) {
        frames->encoder = encoder_new(&frames->info, error);
        if (frames->encoder == NULL) {
            return NULL;
        }
    }
    GstBuffer *frame = paint_frame(frames->painter, index);
    GstBuffer *picture = frames->mode.jpeg   ? encoder_encode(frames->encoder, frame, error)
                         : frames->mode.nv12 ? yuy2_to_nv12(&frames->info, &frames->nv12_info, frame)
                                             : frame;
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
