// SPDX-License-Identifier: MIT
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef enum { PIXEL_FORMAT_YUY2, PIXEL_FORMAT_NV12, PIXEL_FORMAT_I420, PIXEL_FORMAT_MJPEG } PixelFormat;

/* One mode the camera offers: "YUY2 640x480@30", "MJPEG 1280x720@30000/1001". */
typedef struct {
    PixelFormat format;
    int width;
    int height;
    int rate_num;
    int rate_den;
} CameraMode;

/* Parses one mode; returns 0 on success, -1 when the text is no mode. */
int camera_mode_parse(const char *text, CameraMode *mode);
/* Writes the mode in the form camera_mode_parse reads. */
void camera_mode_format(const CameraMode *mode, char *out, size_t size);
int camera_mode_equal(const CameraMode *a, const CameraMode *b);

/* The layout of a raw picture in one block of memory, as GStreamer lays it out by default, so that
 * a consumer that assumes the default layout reads it right. */
typedef struct {
    uint32_t size;
    uint32_t stride;
} FrameLayout;

FrameLayout camera_mode_layout(const CameraMode *mode);

/* Paints the frames of one mode: a plain colour with a small white square moving along the bottom
 * edge, one step per frame, so that a frozen picture can be told from a live one. MJPEG frames are
 * encoded once per square position and kept. */
typedef struct FramePainter FramePainter;

FramePainter *frame_painter_new(const CameraMode *mode, const uint8_t rgb[3]);
void frame_painter_free(FramePainter *painter);
/* The largest frame the painter makes, in bytes. */
size_t frame_painter_max_size(const FramePainter *painter);
/* Paints frame number `frame` into `out`; returns the bytes written, 0 when it does not fit. */
size_t frame_painter_paint(FramePainter *painter, uint64_t frame, uint8_t *out, size_t capacity);
