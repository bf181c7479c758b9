// SPDX-License-Identifier: MIT
#include "QuorvelFakeCameraDevice.h"

// Presents a described fake camera to GStreamer as a device of class Video/Source, and makes
// source elements for it on request. The constructor turns the description into caps and a
// property structure, in one of two shapes depending on whether the camera is to appear through
// PipeWire. The device keeps its own copies of the serial and the directory, hands both to each
// element it creates, and frees them when it is finalized.
struct _QuorvelFakeCameraDevice {
    GstDevice parent;
    gchar *serial;
    gchar *directory;
};

G_DEFINE_TYPE(QuorvelFakeCameraDevice, quorvel_fake_camera_device, GST_TYPE_DEVICE)

static GstElement *quorvel_fake_camera_device_create_element(GstDevice *device, const gchar *name)
{
    QuorvelFakeCameraDevice *self = QUORVEL_FAKE_CAMERA_DEVICE(device);
    // The factory gives NULL when no such element is registered; that NULL goes back to the
    // caller, and the properties are set just on a real element.
    GstElement *element = gst_element_factory_make("quorvelfakecamerasrc", name);
    if (element != NULL) {
        g_object_set(element, "serial", self->serial, "directory", self->directory, NULL);
    }
    return element;
}

static void quorvel_fake_camera_device_finalize(GObject *object)
{
    QuorvelFakeCameraDevice *self = QUORVEL_FAKE_CAMERA_DEVICE(object);
    g_free(self->serial);
    g_free(self->directory);
    // The parent's finalize must run last, since it tears down the rest of the instance that self
    // still points to.
    G_OBJECT_CLASS(quorvel_fake_camera_device_parent_class)->finalize(object);
}

static void quorvel_fake_camera_device_class_init(QuorvelFakeCameraDeviceClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = quorvel_fake_camera_device_finalize;
    GST_DEVICE_CLASS(klass)->create_element = quorvel_fake_camera_device_create_element;
}

// GObject zeroes the instance, so both strings start as NULL, which g_free accepts if the device
// is finalized early.
static void quorvel_fake_camera_device_init(QuorvelFakeCameraDevice *self)
{
    (void)self;
}

// Returns a device with a floating reference, as GstObject types start out, so the first owner is
// expected to sink it.
GstDevice *quorvel_fake_camera_device_new(const QuorvelFakeCameraFile *camera, const gchar *directory)
{
    g_autoptr(GstCaps) caps = quorvel_fake_camera_file_caps(camera);
    g_autoptr(GstStructure) properties = NULL;
    // For node /dev/video0 and serial A1 this gives object.path "v4l2:/dev/video0" and node.name
    // "v4l2_input.A1". No device.serial is set in this shape; the serial shows up within
    // node.name.
    if (camera->via_pipewire) {
        g_autofree gchar *object_path = g_strdup_printf("v4l2:%s", camera->node);
        g_autofree gchar *node_name = g_strdup_printf("v4l2_input.%s", camera->serial);
        properties = gst_structure_new("quorvel-fake-camera", "device.api", G_TYPE_STRING, "pipewire", "api.v4l2.path",
                                       G_TYPE_STRING, camera->node, "object.path", G_TYPE_STRING, object_path,
                                       "node.name", G_TYPE_STRING, node_name, NULL);
        // Without a PipeWire serial the field is left out entirely, not set to an empty value.
        if (camera->pipewire_serial != NULL) {
            gst_structure_set(properties, "object.serial", G_TYPE_STRING, camera->pipewire_serial, NULL);
        }
    } else {
        properties =
            gst_structure_new("quorvel-fake-camera", "device.serial", G_TYPE_STRING, camera->serial, "device.api",
                              G_TYPE_STRING, "quorvel-fake", "device.path", G_TYPE_STRING, camera->node, NULL);
    }
    /* Where libcamera knows a camera's location, the application counts the camera as built in. */
    if (camera->builtin) {
        // Added after the branches, so it applies to both shapes.
        gst_structure_set(properties, "api.libcamera.location", G_TYPE_STRING, "front", NULL);
    }

    QuorvelFakeCameraDevice *device =
        g_object_new(QUORVEL_TYPE_FAKE_CAMERA_DEVICE, "display-name", camera->name, "device-class", "Video/Source",
                     "caps", caps, "properties", properties, NULL);
    // Set after construction because these are plain struct fields, not GObject properties.
    // Copying them lets the caller free the camera description and the directory string
    // afterwards.
    device->serial = g_strdup(camera->serial);
    device->directory = g_strdup(directory);
    return GST_DEVICE(device);
}
