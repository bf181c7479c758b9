// SPDX-License-Identifier: MIT
#pragma once

#include "QuorvelFakeCameraFile.h"

#include <gst/gst.h>

G_BEGIN_DECLS

/* One second of a camera's pictures in one mode, drawn (and, for MJPEG, encoded) once and then replayed in a loop,
 * so that a benchmark of the application does not measure the fake camera's own drawing and encoding. */
typedef struct {
    QuorvelFakeCameraMode mode;
    GPtrArray *buffers; /* GstBuffer, fps of them */
} QuorvelFakeCameraFrames;

QuorvelFakeCameraFrames *quorvel_fake_camera_frames_new(const QuorvelFakeCameraMode *mode, const guint8 rgb[3],
                                                        GError **error);
void quorvel_fake_camera_frames_free(QuorvelFakeCameraFrames *frames);

/* The picture of frame number `n`, shared with every other time it is shown: copy it before setting timestamps. */
GstBuffer *quorvel_fake_camera_frames_get(const QuorvelFakeCameraFrames *frames, guint64 n);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(QuorvelFakeCameraFrames, quorvel_fake_camera_frames_free)

G_END_DECLS
