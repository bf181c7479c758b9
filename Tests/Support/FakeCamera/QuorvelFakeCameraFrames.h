// SPDX-License-Identifier: MIT
#pragma once

#include "QuorvelFakeCameraFile.h"

#include <gst/gst.h>

G_BEGIN_DECLS

/* One second of a camera's pictures in one mode, colour and scene, drawn (and, for MJPEG, encoded) once and then
 * replayed in a loop, so that a benchmark of the application does not measure the fake camera's own drawing and
 * encoding. Every source in the process that shows the same mode, colour and scene shares one set, and each picture is
 * made the first time any of them shows it: a camera's first picture is ready as soon as that one picture is, the way a
 * real camera's is, and a camera started again replays what is already made. The process keeps the sets it made last
 * for the next start, within a memory budget. Thread safe. */
typedef struct _QuorvelFakeCameraFrames QuorvelFakeCameraFrames;

/* The set for `mode` in the colour `rgb` or showing `scene`, drawn as `look` says, made empty if the process has none;
 * cheap, as it draws nothing. */
QuorvelFakeCameraFrames *quorvel_fake_camera_frames_obtain(const QuorvelFakeCameraMode *mode, const guint8 rgb[3],
                                                           QuorvelFakeCameraScene scene,
                                                           const QuorvelFakeCameraLook *look);
/* Gives back a set from quorvel_fake_camera_frames_obtain(). */
void quorvel_fake_camera_frames_release(QuorvelFakeCameraFrames *frames);

const QuorvelFakeCameraMode *quorvel_fake_camera_frames_mode(const QuorvelFakeCameraFrames *frames);

/* A new reference to the picture of frame number `n`, made first if nobody has shown it yet, or NULL when it cannot be
 * made. The picture is shared with every other time it is shown: copy it before setting timestamps. */
GstBuffer *quorvel_fake_camera_frames_get(QuorvelFakeCameraFrames *frames, guint64 n, GError **error);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(QuorvelFakeCameraFrames, quorvel_fake_camera_frames_release)

G_END_DECLS
