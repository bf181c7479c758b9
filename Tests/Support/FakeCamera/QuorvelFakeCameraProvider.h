// SPDX-License-Identifier: MIT
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

/* Lists one camera per file in the directory named by $QUORVEL_FAKE_CAMERA_DIR and, while started, announces
 * cameras as their files appear, change and disappear. */
#define QUORVEL_TYPE_FAKE_CAMERA_PROVIDER (quorvel_fake_camera_provider_get_type())
G_DECLARE_FINAL_TYPE(QuorvelFakeCameraProvider, quorvel_fake_camera_provider, QUORVEL, FAKE_CAMERA_PROVIDER,
                     GstDeviceProvider)

G_END_DECLS
