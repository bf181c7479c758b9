// SPDX-License-Identifier: MIT
#include "PipeWireCameraFrames.h"

#include <turbojpeg.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

// Turns mode text into a CameraMode and produces that mode's test frames in memory. The layout
// computed for a mode fixes the strides and sizes that the painter allocates and fills by. Raw
// formats keep one finished background and draw the square on a copy of it for each frame, while
// MJPEG draws in RGB and compresses a square position the first time it is needed. The frame
// number alone selects the position, so the sequence repeats after SQUARE_POSITIONS frames. A
// painter changes its own buffers while painting and has no lock.
enum { SQUARE_POSITIONS = 30, JPEG_QUALITY = 85 };

#define ROUND_UP_2(value) (((value) + 1) & ~1)
#define ROUND_UP_4(value) (((value) + 3) & ~3)

// Parsing accepts either MJPEG spelling; formatting takes the first match, so MJPEG must stay
// ahead of MJPG.
static const struct {
    const char *name;
    PixelFormat format;
} format_names[] = {
    {"YUY2", PIXEL_FORMAT_YUY2},   {"NV12", PIXEL_FORMAT_NV12},  {"I420", PIXEL_FORMAT_I420},
    {"MJPEG", PIXEL_FORMAT_MJPEG}, {"MJPG", PIXEL_FORMAT_MJPEG},
};

// Writes into mode as it reads, so after -1 its fields may be partly overwritten and must not be
// used.
int camera_mode_parse(const char *text, CameraMode *mode)
{
    char name[16];
    int consumed = 0;
    while (*text == ' ')
        ++text;
    // The %n stores how many characters were read and is not counted in the result, hence 4 for
    // five arguments.
    if (sscanf(text, "%15s %dx%d@%d%n", name, &mode->width, &mode->height, &mode->rate_num, &consumed) != 4)
        return -1;
    mode->rate_den = 1;
    text += consumed;
    if (*text == '/') {
        if (sscanf(text, "/%d%n", &mode->rate_den, &consumed) != 1)
            return -1;
        text += consumed;
    }
    while (*text == ' ')
        ++text;
    // The text must end here, so "YUY2 640x480@30fps" is refused. The upper bound also keeps sizes
    // within 32 bits: YUY2 at 8192x8192 takes 16384 * 8192 = 134217728 bytes.
    if (*text != '\0' || mode->width < 16 || mode->height < 16 || mode->width > 8192 || mode->height > 8192 ||
        mode->rate_num <= 0 || mode->rate_den <= 0)
        return -1;
    /* Chroma is shared between pixel pairs; odd sizes are not what cameras send. */
    if (mode->width % 2 != 0 || mode->height % 2 != 0)
        return -1;
    for (size_t index = 0; index < sizeof format_names / sizeof format_names[0]; ++index) {
        if (strcasecmp(name, format_names[index].name) == 0) {
            mode->format = format_names[index].format;
            return 0;
        }
    }
    return -1;
}

void camera_mode_format(const CameraMode *mode, char *out, size_t size)
{
    const char *name = "?";
    for (size_t index = 0; index < sizeof format_names / sizeof format_names[0]; ++index) {
        if (format_names[index].format == mode->format) {
            name = format_names[index].name;
            break;
        }
    }
    if (mode->rate_den == 1)
        snprintf(out, size, "%s %dx%d@%d", name, mode->width, mode->height, mode->rate_num);
    else
        snprintf(out, size, "%s %dx%d@%d/%d", name, mode->width, mode->height, mode->rate_num, mode->rate_den);
}

int camera_mode_equal(const CameraMode *a, const CameraMode *b)
{
    // Rates are compared by cross-multiplying, so 30/1 equals 60/2 (30 * 2 == 60 * 1); long long
    // keeps the products from overflowing int.
    return a->format == b->format && a->width == b->width && a->height == b->height &&
           (long long)a->rate_num * b->rate_den == (long long)b->rate_num * a->rate_den;
}

FrameLayout camera_mode_layout(const CameraMode *mode)
{
    FrameLayout layout = {0, 0};
    const uint32_t width = (uint32_t)mode->width;
    const uint32_t height = (uint32_t)mode->height;
    switch (mode->format) {
    case PIXEL_FORMAT_YUY2:
        layout.stride = ROUND_UP_4(width * 2);
        layout.size = layout.stride * height;
        break;
    case PIXEL_FORMAT_NV12:
        layout.stride = ROUND_UP_4(width);
        // A full luma plane, then interleaved chroma with the same stride and half the rows:
        // 640x480 gives 307200 + 153600 = 460800 bytes.
        layout.size = layout.stride * ROUND_UP_2(height) + layout.stride * ROUND_UP_2(height) / 2;
        break;
    case PIXEL_FORMAT_I420: {
        layout.stride = ROUND_UP_4(width);
        // The chroma stride is rounded on its own and need not be half the luma stride: width 642
        // gives a luma stride of 644 but a chroma stride of 324. fill repeats this formula, so
        // both must change together.
        const uint32_t chroma_stride = ROUND_UP_4(ROUND_UP_2(width) / 2);
        layout.size = layout.stride * ROUND_UP_2(height) + 2 * chroma_stride * (ROUND_UP_2(height) / 2);
        break;
    }
    case PIXEL_FORMAT_MJPEG:
        layout.stride = 0;
        // An upper bound for the compressed picture, not its real size; the subsampling must match
        // the one passed to tjCompress2.
        layout.size = (uint32_t)tjBufSize(mode->width, mode->height, TJSAMP_422);
        break;
    }
    return layout;
}

struct FramePainter {
    CameraMode mode;
    FrameLayout layout;
    int side;
    int top;
    uint8_t background_yuv[3];
    uint8_t square_yuv[3];
    uint8_t background_rgb[3];
    uint8_t *plain;
    tjhandle encoder;
    uint8_t *rgb;
    uint8_t *jpeg[SQUARE_POSITIONS];
    size_t jpeg_size[SQUARE_POSITIONS];
};

static uint8_t clamp_sample(double value)
{
    if (value < 0.0)
        return 0;
    if (value > 255.0)
        return 255;
    // The cast truncates, so adding 0.5 rounds to nearest; 255.0 becomes 255.5 and still ends as
    // 255.
    return (uint8_t)(value + 0.5);
}

/* Limited range with the matrix GStreamer assumes for a picture of this height when the caps name
 * none (BT.601 up to 576 lines, BT.709 above), so that the picture decodes to the colour asked for. */
static void rgb_to_yuv(int height, const uint8_t rgb[3], uint8_t yuv[3])
{
    const double kr = height > 576 ? 0.2126 : 0.299;
    const double kb = height > 576 ? 0.0722 : 0.114;
    const double r = rgb[0] / 255.0;
    const double g = rgb[1] / 255.0;
    const double b = rgb[2] / 255.0;
    const double y = kr * r + (1.0 - kr - kb) * g + kb * b;
    const double pb = (b - y) / (2.0 * (1.0 - kb));
    const double pr = (r - y) / (2.0 * (1.0 - kr));
    // Luma spans 16 to 235 and chroma is centred on 128, so white becomes 235, 128, 128.
    yuv[0] = clamp_sample(16.0 + y * 219.0);
    yuv[1] = clamp_sample(128.0 + pb * 224.0);
    yuv[2] = clamp_sample(128.0 + pr * 224.0);
}

/* Fills a rectangle with a colour; x, y, width and height are even. */
static void fill(const FramePainter *painter, uint8_t *data, int x, int y, int width, int height, const uint8_t yuv[3])
{
    const int stride = (int)painter->layout.stride;
    const int frame_height = ROUND_UP_2(painter->mode.height);
    switch (painter->mode.format) {
    case PIXEL_FORMAT_YUY2:
        for (int row = y; row < y + height; ++row) {
            uint8_t *pixel = data + (size_t)row * (size_t)stride + (size_t)x * 2;
            // Four bytes hold two pixels as Y U Y V, the pair sharing one U and one V; an odd x
            // would start in the middle of a pair.
            for (int column = 0; column < width; column += 2, pixel += 4) {
                pixel[0] = yuv[0];
                pixel[1] = yuv[1];
                pixel[2] = yuv[0];
                pixel[3] = yuv[2];
            }
        }
        break;
    case PIXEL_FORMAT_NV12: {
        for (int row = y; row < y + height; ++row)
            memset(data + (size_t)row * (size_t)stride + (size_t)x, yuv[0], (size_t)width);
        uint8_t *chroma = data + (size_t)stride * (size_t)frame_height;
        for (int row = y / 2; row < (y + height) / 2; ++row) {
            // Each U and V pair covers two pixels, so the byte offset within a chroma row equals x
            // itself, with no halving.
            uint8_t *pixel = chroma + (size_t)row * (size_t)stride + (size_t)x;
            for (int column = 0; column < width; column += 2, pixel += 2) {
                pixel[0] = yuv[1];
                pixel[1] = yuv[2];
            }
        }
        break;
    }
    case PIXEL_FORMAT_I420: {
        for (int row = y; row < y + height; ++row)
            memset(data + (size_t)row * (size_t)stride + (size_t)x, yuv[0], (size_t)width);
        const int chroma_stride = ROUND_UP_4(ROUND_UP_2(painter->mode.width) / 2);
        uint8_t *u = data + (size_t)stride * (size_t)frame_height;
        uint8_t *v = u + (size_t)chroma_stride * (size_t)(frame_height / 2);
        for (int row = y / 2; row < (y + height) / 2; ++row) {
            memset(u + (size_t)row * (size_t)chroma_stride + (size_t)x / 2, yuv[1], (size_t)width / 2);
            memset(v + (size_t)row * (size_t)chroma_stride + (size_t)x / 2, yuv[2], (size_t)width / 2);
        }
        break;
    }
    case PIXEL_FORMAT_MJPEG:
        for (int row = y; row < y + height; ++row) {
            // For MJPEG the buffer is packed RGB and the colour argument carries RGB too. Rows are
            // width * 3 bytes, because the layout's stride is 0 here.
            uint8_t *pixel = data + ((size_t)row * (size_t)painter->mode.width + (size_t)x) * 3;
            for (int column = 0; column < width; ++column, pixel += 3)
                memcpy(pixel, yuv, 3);
        }
        break;
    }
}

static int square_x(const FramePainter *painter, unsigned position)
{
    const int travel = painter->mode.width - painter->side;
    // Spreads the travel over the positions and rounds down to an even x for the shared chroma. At
    // 640x480 the side is 48 and the travel 592: position 1 gives 20, position 3 gives 61 and so
    // 60, and position 29 gives 592, touching the right edge.
    return (int)((unsigned)travel * position / (SQUARE_POSITIONS - 1)) & ~1;
}

FramePainter *frame_painter_new(const CameraMode *mode, const uint8_t rgb[3])
{
    // Zeroed memory matters: a null jpeg entry means not encoded yet, and frame_painter_free can
    // take a half-built painter.
    FramePainter *painter = calloc(1, sizeof *painter);
    if (!painter)
        return NULL;
    painter->mode = *mode;
    painter->layout = camera_mode_layout(mode);
    int side = (mode->height / 10) & ~1;
    if (side < 2)
        side = 2;
    painter->side = side;
    // Leaves about half a square below it: at height 480 the side is 48 and the top 408, with 24
    // lines beneath.
    painter->top = (mode->height - side - side / 2) & ~1;
    memcpy(painter->background_rgb, rgb, 3);
    if (mode->format == PIXEL_FORMAT_MJPEG) {
        painter->encoder = tjInitCompress();
        painter->rgb = malloc((size_t)mode->width * (size_t)mode->height * 3);
        if (!painter->encoder || !painter->rgb) {
            frame_painter_free(painter);
            return NULL;
        }
        return painter;
    }
    rgb_to_yuv(mode->height, rgb, painter->background_yuv);
    static const uint8_t white[3] = {0xFF, 0xFF, 0xFF};
    rgb_to_yuv(mode->height, white, painter->square_yuv);
    painter->plain = malloc(painter->layout.size);
    if (!painter->plain) {
        frame_painter_free(painter);
        return NULL;
    }
    // fill reads the mode and layout from the painter, so both have to be set before this call.
    fill(painter, painter->plain, 0, 0, ROUND_UP_2(mode->width), ROUND_UP_2(mode->height), painter->background_yuv);
    return painter;
}

void frame_painter_free(FramePainter *painter)
{
    if (!painter)
        return;
    for (unsigned position = 0; position < SQUARE_POSITIONS; ++position)
        tjFree(painter->jpeg[position]);
    if (painter->encoder)
        tjDestroy(painter->encoder);
    free(painter->rgb);
    free(painter->plain);
    free(painter);
}

size_t frame_painter_max_size(const FramePainter *painter)
{
    // Exact for raw formats, a worst case for MJPEG.
    return painter->layout.size;
}

static int encode_position(FramePainter *painter, unsigned position)
{
    static const uint8_t white[3] = {0xFF, 0xFF, 0xFF};
    // The RGB buffer is reused and still holds the previous square, so the whole background is
    // repainted first.
    fill(painter, painter->rgb, 0, 0, painter->mode.width, painter->mode.height, painter->background_rgb);
    fill(painter, painter->rgb, square_x(painter, position), painter->top, painter->side, painter->side, white);
    // A null pointer makes TurboJPEG allocate the output itself, which is why it is released with
    // tjFree. The 0 passed as pitch means tightly packed rows.
    unsigned char *jpeg = NULL;
    unsigned long size = 0;
    if (tjCompress2(painter->encoder, painter->rgb, painter->mode.width, 0, painter->mode.height, TJPF_RGB, &jpeg,
                    &size, TJSAMP_422, JPEG_QUALITY, TJFLAG_FASTDCT) != 0) {
        fprintf(stderr, "quorvel-pw-camera: JPEG encoding failed: %s\n", tjGetErrorStr2(painter->encoder));
        tjFree(jpeg);
        return -1;
    }
    // The painter owns the buffer from here on. After a failure the entry stays null, so the next
    // frame at this position tries again.
    painter->jpeg[position] = jpeg;
    painter->jpeg_size[position] = size;
    return 0;
}

size_t frame_painter_paint(FramePainter *painter, uint64_t frame, uint8_t *out, size_t capacity)
{
    // Frame 29 has the square at its last position and frame 30 puts it back at the first.
    const unsigned position = (unsigned)(frame % SQUARE_POSITIONS);
    if (painter->mode.format == PIXEL_FORMAT_MJPEG) {
        // A failed encoding also returns 0, the same result as a buffer that is too small.
        if (!painter->jpeg[position] && encode_position(painter, position) != 0)
            return 0;
        // Checked against the real compressed size, so a buffer below frame_painter_max_size can
        // still be enough.
        if (painter->jpeg_size[position] > capacity)
            return 0;
        memcpy(out, painter->jpeg[position], painter->jpeg_size[position]);
        return painter->jpeg_size[position];
    }
    if (painter->layout.size > capacity)
        return 0;
    // The copy restores the background over whatever out held, so only the square is left to draw.
    memcpy(out, painter->plain, painter->layout.size);
    fill(painter, out, square_x(painter, position), painter->top, painter->side, painter->side, painter->square_yuv);
    return painter->layout.size;
}
