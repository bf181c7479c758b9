// SPDX-License-Identifier: MIT
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

#define QUORVEL_FAKE_CAMERA_DIR_VARIABLE "QUORVEL_FAKE_CAMERA_DIR"
#define QUORVEL_FAKE_CAMERA_MARKER_SUFFIX ".streaming"
/* While `<serial>.stalled` exists, a streaming camera sends no pictures and says nothing, as a PipeWire stream
 * whose node went away does. */
#define QUORVEL_FAKE_CAMERA_STALL_SUFFIX ".stalled"
/* While `.provider-hang` exists in the camera directory, the provider's start does not return, as PipeWire's
 * does while its daemon is stopped. */
#define QUORVEL_FAKE_CAMERA_PROVIDER_HANG ".provider-hang"
/* A provider started while `.provider-deaf` exists lists the cameras once and then follows nothing, as
 * PipeWire's does once its daemon has gone; only a new start sees the cameras as they are. */
#define QUORVEL_FAKE_CAMERA_PROVIDER_DEAF ".provider-deaf"

typedef enum {
    QUORVEL_FAKE_CAMERA_FAILURE_NONE,
    QUORVEL_FAKE_CAMERA_FAILURE_OPEN,
    /* Opening fails as a V4L2 device held by another application does: "could not open for reading and writing",
     * with the system's words for EBUSY in the debug text. */
    QUORVEL_FAKE_CAMERA_FAILURE_BUSY,
    QUORVEL_FAKE_CAMERA_FAILURE_START,
    /* Starting blocks inside the state change until the camera's file goes, as pipewiresrc does while its daemon
     * does not answer. */
    QUORVEL_FAKE_CAMERA_FAILURE_HANG,
} QuorvelFakeCameraFailure;

/* What the camera shows. Without a scene, the camera's colour filling the frame with a small white square moving
 * along the bottom edge; with one, a drawn person (head and shoulders in front of a wall, swaying a little) lit as
 * the scene says. */
typedef enum {
    QUORVEL_FAKE_CAMERA_SCENE_NONE,
    /* Face and background mid-bright. */
    QUORVEL_FAKE_CAMERA_SCENE_NORMAL,
    /* Everything low: a dim face and crushed shadows around it. */
    QUORVEL_FAKE_CAMERA_SCENE_DARK,
    /* A bright, clipped window behind a dark face. */
    QUORVEL_FAKE_CAMERA_SCENE_BACKLIT,
    /* Overexposed: face and background largely clipped. */
    QUORVEL_FAKE_CAMERA_SCENE_BRIGHT,
} QuorvelFakeCameraScene;

typedef struct {
    gboolean jpeg;
    /* For a raw mode: NV12 (a plane of luma, then one of interleaved chroma at half the size both ways) rather than
     * YUY2. */
    gboolean nv12;
    gint width;
    gint height;
    gint fps;
} QuorvelFakeCameraMode;

/* One camera as its file in the camera directory describes it. The file's name is the serial; its lines are
 * key=value: name (default: the serial), builtin (0 or 1), modes (default
 * "mjpeg:1280x720@30,mjpeg:640x480@30,raw:640x480@30", raw being YUY2 and nv12 NV12), fail (open or start), color
 * (RRGGBB, default 3080C0), scene (normal, dark, backlit or bright; default none: the colour with a moving square),
 * still (1: every frame shows the same picture, the square at its start or the person unmoving, so that two renders
 * of the stream can be compared picture to picture; default 0), detail (1: stripes over the top fifth and the left
 * sixth of the picture, rising in frequency up to a cycle every four pixels, so that a scaler's filter shows;
 * default 0), node (the
 * device node it is read from, default /dev/quorvel-fake/<serial>) and via (pipewire: announced the way PipeWire
 * announces a V4L2 camera, by its node alone, with the PipeWire node name v4l2_input.<serial> and the object serial
 * pipewire-serial if the file gives one). Tests in another process drive the cameras through these files alone,
 * so anything the parser does not understand is skipped rather than refused. A file rewritten while its camera is
 * plugged in is the camera plugged out and in again, unless the scene is all that changed: then the camera stays,
 * and a stream from it shows the new scene from its next frame, as a real camera's picture changes when the room's
 * light does. */
/* How the pictures are drawn beyond their colour and scene. */
typedef struct {
    /* One picture shown in every frame. */
    gboolean still;
    /* Stripes over the picture, coarse to as fine as a picture scaled to half its size can show. */
    gboolean detail;
} QuorvelFakeCameraLook;

typedef struct {
    gchar *serial;
    gchar *name;
    gboolean builtin;
    QuorvelFakeCameraFailure failure;
    guint8 rgb[3];
    QuorvelFakeCameraScene scene;
    QuorvelFakeCameraLook look;
    gchar *node;
    gboolean via_pipewire;
    gchar *pipewire_serial; /* NULL when not given */
    GArray *modes;          /* QuorvelFakeCameraMode, in the camera's order of preference */
    gchar *contents;        /* the file's text it was read from */
} QuorvelFakeCameraFile;

/* Whether a directory entry of that name describes a camera rather than a marker, a hidden or a temporary file. */
gboolean quorvel_fake_camera_file_name_is_camera(const gchar *file_name);

QuorvelFakeCameraFile *quorvel_fake_camera_file_parse(const gchar *serial, const gchar *contents);
QuorvelFakeCameraFile *quorvel_fake_camera_file_load(const gchar *directory, const gchar *serial, GError **error);
void quorvel_fake_camera_file_free(QuorvelFakeCameraFile *camera);

/* Whether two contents of a camera's file describe the same camera, the scene aside: the same lines in the same
 * order once the scene's are left out. */
gboolean quorvel_fake_camera_file_same_but_scene(const gchar *a, const gchar *b);
/* The scene's name in the camera file, "none" without one. */
const gchar *quorvel_fake_camera_scene_to_string(QuorvelFakeCameraScene scene);

/* One structure per mode, in the camera's order. */
GstCaps *quorvel_fake_camera_file_caps(const QuorvelFakeCameraFile *camera);

GstCaps *quorvel_fake_camera_mode_caps(const QuorvelFakeCameraMode *mode);
/* The mode in the form the camera file uses, for example "mjpeg:1280x720@30". */
gchar *quorvel_fake_camera_mode_to_string(const QuorvelFakeCameraMode *mode);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(QuorvelFakeCameraFile, quorvel_fake_camera_file_free)

G_END_DECLS
