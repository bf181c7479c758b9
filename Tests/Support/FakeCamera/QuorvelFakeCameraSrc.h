// SPDX-License-Identifier: MIT
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

/* A live camera described by the file `serial` in `directory`: it opens the way a camera driver does (and fails
 * the way one does, when the file asks for it), streams at the mode's frame rate on the pipeline clock, and
 * reports a disconnection when the file is removed while it streams. From READY->PAUSED until it stops it keeps
 * `<serial>.streaming` beside the camera's file, holding the negotiated mode, so that a test in another process
 * can tell whether the camera is in use. */
#define QUORVEL_TYPE_FAKE_CAMERA_SRC (quorvel_fake_camera_src_get_type())
G_DECLARE_FINAL_TYPE(QuorvelFakeCameraSrc, quorvel_fake_camera_src, QUORVEL, FAKE_CAMERA_SRC, GstPushSrc)

G_END_DECLS
