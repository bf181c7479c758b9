// SPDX-License-Identifier: MIT
#pragma once

#include "QuorvelFakeCameraFile.h"

#include <gst/gst.h>

G_BEGIN_DECLS

#define QUORVEL_TYPE_FAKE_CAMERA_DEVICE (quorvel_fake_camera_device_get_type())
G_DECLARE_FINAL_TYPE(QuorvelFakeCameraDevice, quorvel_fake_camera_device, QUORVEL, FAKE_CAMERA_DEVICE, GstDevice)

/* A floating device for `camera`, whose element reads the camera's file from `directory`. */
GstDevice *quorvel_fake_camera_device_new(const QuorvelFakeCameraFile *camera, const gchar *directory);

G_END_DECLS
