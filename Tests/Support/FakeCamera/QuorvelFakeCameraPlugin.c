// SPDX-License-Identifier: MIT
#include "QuorvelFakeCameraProvider.h"
#include "QuorvelFakeCameraSrc.h"

#include <gst/gst.h>

static gboolean plugin_init(GstPlugin *plugin)
{
    /* The source has no rank, so that autovideosrc and other autopluggers never pick a fake camera. */
    return gst_element_register(plugin, "quorvelfakecamerasrc", GST_RANK_NONE, QUORVEL_TYPE_FAKE_CAMERA_SRC) &&
           gst_device_provider_register(plugin, "quorvelfakecameraprovider", GST_RANK_PRIMARY,
                                        QUORVEL_TYPE_FAKE_CAMERA_PROVIDER);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quorvelfakecamera,
                  "Fake cameras described by files, for Quorvel's tests and benchmarks", plugin_init,
                  QUORVEL_FAKE_CAMERA_VERSION, "MIT/X11", "Quorvel", "https://quorvel.app")
