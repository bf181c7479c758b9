// SPDX-License-Identifier: MIT
/* For the nanoseconds of a file's change time. */
#define _POSIX_C_SOURCE 200809L

#include "QuorvelFakeCameraSrc.h"

#include "QuorvelFakeCameraFile.h"
#include "QuorvelFakeCameraFrames.h"

#include <glib/gstdio.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <errno.h>

GST_DEBUG_CATEGORY_STATIC(quorvel_fake_camera_src_debug);
#define GST_CAT_DEFAULT quorvel_fake_camera_src_debug

enum { PROP_0, PROP_SERIAL, PROP_DIRECTORY };

#define MODE_RANGES "width = (int) [ 2, 8192 ], height = (int) [ 1, 8192 ], framerate = (fraction) [ 1/1, 240/1 ]"

static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("image/jpeg, " MODE_RANGES "; "
                                            "video/x-raw, format = (string) { YUY2, NV12 }, " MODE_RANGES));

struct _QuorvelFakeCameraSrc {
    GstPushSrc parent;

    /* Guarded by the object lock. */
    gchar *serial;
    gchar *directory;
    GstCaps *camera_caps; /* while open */
    GstClockTime frame_duration;
    GstClockID clock_id;
    gboolean unlocked;

    /* Set when opening and cleared when closing, both outside streaming. */
    QuorvelFakeCameraFile *camera;
    gchar *camera_path;
    gchar *marker_path;
    gchar *stall_path;
    /* The camera's file as it was when opened: a file put in its place is another plug-in of the camera, and the
     * stream from the one opened ends, as a V4L2 device node's does once its camera was pulled out; unless only its
     * scene changed, which the stream shows from its next frame on. */
    GStatBuf camera_file;

    /* Streaming thread, and start and stop around it. */
    QuorvelFakeCameraFrames *frames;
    GstClockTime next_frame_time; /* running time */
    guint64 frame_number;
    /* The file was found describing another camera once: an in-place write seen between its truncation and its
     * text does too, so only a second look counts as the camera replaced. */
    gboolean other_camera_seen;
    gboolean marker_written;
    /* How often the stream has been negotiated since it started: what a PipeWire camera restarts its stream for. */
    guint negotiations;
};

G_DEFINE_TYPE(QuorvelFakeCameraSrc, quorvel_fake_camera_src, GST_TYPE_PUSH_SRC)

static gboolean modes_equal(const QuorvelFakeCameraMode *a, const QuorvelFakeCameraMode *b)
{
    return a->jpeg == b->jpeg && a->nv12 == b->nv12 && a->width == b->width && a->height == b->height &&
           a->fps == b->fps;
}

static void write_marker(QuorvelFakeCameraSrc *self, const gchar *contents)
{
    /* Written in place: the temporary file of an atomic write would look like a new camera to the provider. Truncated
     * first, which g_file_set_contents_full() without G_FILE_SET_CONTENTS_CONSISTENT does not do: a shorter marker
     * would keep the end of the longer one before it. */
    FILE *marker = g_fopen(self->marker_path, "w");
    const gboolean written = marker != NULL && fputs(contents, marker) >= 0;
    const int saved_errno = errno;
    if ((marker != NULL && fclose(marker) != 0) || !written) {
        GST_WARNING_OBJECT(self, "cannot write %s: %s", self->marker_path, g_strerror(written ? errno : saved_errno));
        return;
    }
    GST_DEBUG_OBJECT(self, "wrote %s", self->marker_path);
    self->marker_written = TRUE;
}

static void remove_marker(QuorvelFakeCameraSrc *self)
{
    if (!self->marker_written) {
        return;
    }
    self->marker_written = FALSE;
    GST_DEBUG_OBJECT(self, "removing %s", self->marker_path);
    if (g_unlink(self->marker_path) != 0 && errno != ENOENT) {
        GST_WARNING_OBJECT(self, "cannot remove %s: %s", self->marker_path, g_strerror(errno));
    }
}

/* Whether two looks at a path found the same file. An inode number is free again once its file is removed, and
 * the next file often gets it, so the change time and the size tell a new file from the old one too. */
static gboolean same_file(const GStatBuf *a, const GStatBuf *b)
{
    return a->st_dev == b->st_dev && a->st_ino == b->st_ino && a->st_size == b->st_size &&
           a->st_ctim.tv_sec == b->st_ctim.tv_sec && a->st_ctim.tv_nsec == b->st_ctim.tv_nsec;
}

static gboolean open_camera(QuorvelFakeCameraSrc *self)
{
    GST_OBJECT_LOCK(self);
    g_autofree gchar *serial = g_strdup(self->serial);
    g_autofree gchar *directory = g_strdup(self->directory);
    GST_OBJECT_UNLOCK(self);

    if (serial == NULL || directory == NULL) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No camera to open."),
                          ("Set \"serial\" and \"directory\" (or $" QUORVEL_FAKE_CAMERA_DIR_VARIABLE ")."));
        return FALSE;
    }
    /* Looked at before reading: a file replaced in between is taken for the old one, whose stream then ends at its
     * first frame, which is what a camera plugged out and in again does. */
    g_autofree gchar *camera_path = g_build_filename(directory, serial, NULL);
    GStatBuf opened;
    const gboolean found = g_stat(camera_path, &opened) == 0;
    g_autoptr(GError) error = NULL;
    g_autoptr(QuorvelFakeCameraFile) camera = quorvel_fake_camera_file_load(directory, serial, &error);
    if (camera == NULL) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Camera \"%s\" is not connected.", serial),
                          ("%s", error->message));
        return FALSE;
    }
    if (camera->failure == QUORVEL_FAKE_CAMERA_FAILURE_OPEN) {
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ_WRITE,
                          ("Could not open camera \"%s\" for reading and writing.", camera->name),
                          ("The camera's file in %s says fail=open.", directory));
        return FALSE;
    }
    if (camera->failure == QUORVEL_FAKE_CAMERA_FAILURE_BUSY) {
        /* What v4l2src posts (GST_ERROR_SYSTEM) when the device is open in another application. */
        GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ_WRITE,
                          ("Could not open camera \"%s\" for reading and writing.", camera->name),
                          ("system error: %s", g_strerror(EBUSY)));
        return FALSE;
    }

    self->camera_path = g_steal_pointer(&camera_path);
    if (found) {
        self->camera_file = opened;
    } else {
        memset(&self->camera_file, 0, sizeof self->camera_file);
    }
    self->marker_path = g_strconcat(self->camera_path, QUORVEL_FAKE_CAMERA_MARKER_SUFFIX, NULL);
    self->stall_path = g_strconcat(self->camera_path, QUORVEL_FAKE_CAMERA_STALL_SUFFIX, NULL);
    GstCaps *caps = quorvel_fake_camera_file_caps(camera);
    self->camera = g_steal_pointer(&camera);
    GST_OBJECT_LOCK(self);
    self->camera_caps = caps;
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

static void close_camera(QuorvelFakeCameraSrc *self)
{
    GST_OBJECT_LOCK(self);
    g_clear_pointer(&self->camera_caps, gst_caps_unref);
    GST_OBJECT_UNLOCK(self);
    g_clear_pointer(&self->camera, quorvel_fake_camera_file_free);
    g_clear_pointer(&self->camera_path, g_free);
    g_clear_pointer(&self->marker_path, g_free);
    g_clear_pointer(&self->stall_path, g_free);
}

static GstStateChangeReturn quorvel_fake_camera_src_change_state(GstElement *element, GstStateChange transition)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(element);
    /* Opening belongs to NULL->READY, as with a camera driver; GstBaseSrc only starts at READY->PAUSED. */
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !open_camera(self)) {
        return GST_STATE_CHANGE_FAILURE;
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(quorvel_fake_camera_src_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_READY_TO_NULL ||
        (transition == GST_STATE_CHANGE_NULL_TO_READY && result == GST_STATE_CHANGE_FAILURE)) {
        close_camera(self);
    }
    return result;
}

static gboolean quorvel_fake_camera_src_start(GstBaseSrc *src)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    if (self->camera->failure == QUORVEL_FAKE_CAMERA_FAILURE_START) {
        GST_ELEMENT_ERROR(
            self, RESOURCE, BUSY, ("Device is busy"),
            ("Camera \"%s\" is in use by another application (its file says fail=start).", self->camera->name));
        return FALSE;
    }
    if (self->camera->failure == QUORVEL_FAKE_CAMERA_FAILURE_HANG) {
        /* A minute at the most, so that a test that forgets to unplug it still ends. */
        const gint64 until = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (g_file_test(self->camera_path, G_FILE_TEST_EXISTS) && g_get_monotonic_time() < until) {
            g_usleep(20 * 1000);
        }
        GST_ELEMENT_ERROR(self, RESOURCE, BUSY, ("Camera \"%s\" did not answer.", self->camera->name),
                          ("Its file says fail=hang."));
        return FALSE;
    }
    self->next_frame_time = GST_CLOCK_TIME_NONE;
    self->frame_number = 0;
    self->other_camera_seen = FALSE;
    self->negotiations = 0;
    /* Written before the state change returns, so that whoever started the camera sees it busy at once; the
     * mode follows once it is negotiated. */
    write_marker(self, "");
    return TRUE;
}

static gboolean quorvel_fake_camera_src_stop(GstBaseSrc *src)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    remove_marker(self);
    g_clear_pointer(&self->frames, quorvel_fake_camera_frames_release);
    GST_OBJECT_LOCK(self);
    self->frame_duration = GST_CLOCK_TIME_NONE;
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

static GstCaps *quorvel_fake_camera_src_get_caps(GstBaseSrc *src, GstCaps *filter)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    GST_OBJECT_LOCK(self);
    g_autoptr(GstCaps) caps = self->camera_caps != NULL ? gst_caps_ref(self->camera_caps) : NULL;
    GST_OBJECT_UNLOCK(self);
    if (caps == NULL) {
        caps = gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(src));
    }
    return filter != NULL ? gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST) : g_steal_pointer(&caps);
}

/* The streaming marker once the mode is known: the mode, how often the stream was negotiated, and the scene it shows
 * if it shows one. */
static void write_mode_marker(QuorvelFakeCameraSrc *self)
{
    g_autofree gchar *mode_text = quorvel_fake_camera_mode_to_string(quorvel_fake_camera_frames_mode(self->frames));
    g_autofree gchar *scene_text =
        self->camera->scene != QUORVEL_FAKE_CAMERA_SCENE_NONE
            ? g_strdup_printf("scene=%s\n", quorvel_fake_camera_scene_to_string(self->camera->scene))
            : g_strdup("");
    g_autofree gchar *marker = g_strdup_printf("%s\nnegotiations=%u\n%s", mode_text, self->negotiations, scene_text);
    write_marker(self, marker);
}

static gboolean quorvel_fake_camera_src_set_caps(GstBaseSrc *src, GstCaps *caps)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    const QuorvelFakeCameraMode *mode = NULL;
    for (guint i = 0; i < self->camera->modes->len && mode == NULL; ++i) {
        const QuorvelFakeCameraMode *candidate = &g_array_index(self->camera->modes, QuorvelFakeCameraMode, i);
        g_autoptr(GstCaps) candidate_caps = quorvel_fake_camera_mode_caps(candidate);
        if (gst_caps_can_intersect(candidate_caps, caps)) {
            mode = candidate;
        }
    }
    if (mode == NULL) {
        GST_ERROR_OBJECT(self, "not a mode of this camera: %" GST_PTR_FORMAT, (void *)caps);
        return FALSE;
    }

    if (self->frames == NULL || !modes_equal(quorvel_fake_camera_frames_mode(self->frames), mode)) {
        QuorvelFakeCameraFrames *frames =
            quorvel_fake_camera_frames_obtain(mode, self->camera->rgb, self->camera->scene, &self->camera->look);
        g_clear_pointer(&self->frames, quorvel_fake_camera_frames_release);
        self->frames = frames;
    }
    /* The first picture is made here, so that a camera that cannot make any fails to negotiate rather than once it
     * streams; the others are made as they are first shown. */
    g_autoptr(GError) error = NULL;
    g_autoptr(GstBuffer) first = quorvel_fake_camera_frames_get(self->frames, 0, &error);
    if (first == NULL) {
        GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("Could not prepare the camera's pictures."), ("%s", error->message));
        g_clear_pointer(&self->frames, quorvel_fake_camera_frames_release);
        return FALSE;
    }
    GST_OBJECT_LOCK(self);
    self->frame_duration = gst_util_uint64_scale_int(GST_SECOND, 1, mode->fps);
    GST_OBJECT_UNLOCK(self);
    write_mode_marker(self);
    return TRUE;
}

static gboolean quorvel_fake_camera_src_negotiate(GstBaseSrc *src)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    ++self->negotiations;
    const gboolean negotiated = GST_BASE_SRC_CLASS(quorvel_fake_camera_src_parent_class)->negotiate(src);
    if (negotiated && self->frames != NULL) {
        write_mode_marker(self);
    }
    return negotiated;
}

static gboolean quorvel_fake_camera_src_query(GstBaseSrc *src, GstQuery *query)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        GST_OBJECT_LOCK(self);
        const GstClockTime duration = self->frame_duration;
        GST_OBJECT_UNLOCK(self);
        /* Like a V4L2 camera: a frame is ready one frame time after its timestamp, and since pictures are made
         * on demand nothing ever grows too old to push. */
        if (GST_CLOCK_TIME_IS_VALID(duration)) {
            gst_query_set_latency(query, TRUE, duration, GST_CLOCK_TIME_NONE);
            return TRUE;
        }
    }
    return GST_BASE_SRC_CLASS(quorvel_fake_camera_src_parent_class)->query(src, query);
}

static gboolean quorvel_fake_camera_src_unlock(GstBaseSrc *src)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    GST_OBJECT_LOCK(self);
    self->unlocked = TRUE;
    if (self->clock_id != NULL) {
        gst_clock_id_unschedule(self->clock_id);
    }
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

static gboolean quorvel_fake_camera_src_unlock_stop(GstBaseSrc *src)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    GST_OBJECT_LOCK(self);
    self->unlocked = FALSE;
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

/* Waits on `clock` until `time`, or until unlock() interrupts the wait for a state change or a flush. */
static GstFlowReturn wait_until(QuorvelFakeCameraSrc *self, GstClock *clock, GstClockTime time)
{
    GST_OBJECT_LOCK(self);
    if (self->unlocked) {
        GST_OBJECT_UNLOCK(self);
        return GST_FLOW_FLUSHING;
    }
    GstClockID id = gst_clock_new_single_shot_id(clock, time);
    self->clock_id = id;
    GST_OBJECT_UNLOCK(self);

    const GstClockReturn result = gst_clock_id_wait(id, NULL);

    GST_OBJECT_LOCK(self);
    self->clock_id = NULL;
    const gboolean unlocked = self->unlocked;
    GST_OBJECT_UNLOCK(self);
    gst_clock_id_unref(id);
    return result == GST_CLOCK_UNSCHEDULED || unlocked ? GST_FLOW_FLUSHING : GST_FLOW_OK;
}

typedef enum {
    FILE_SAME_CAMERA,
    FILE_UNSURE,
    FILE_OTHER_CAMERA,
} FileLook;

/* Looks at the camera's file found changed as `now_there`: the same camera in another scene switches the stream's
 * pictures to that scene, and anything else is another camera. A file rewritten with the text it had is a new
 * plug-in of the same camera, as before scenes existed. */
static FileLook follow_changed_file(QuorvelFakeCameraSrc *self, const GStatBuf *now_there)
{
    g_autofree gchar *contents = NULL;
    if (!g_file_get_contents(self->camera_path, &contents, NULL, NULL)) {
        return FILE_OTHER_CAMERA;
    }
    /* Written again while being read: what was read belongs to neither look, and the next frame looks again. */
    GStatBuf after_reading;
    if (g_stat(self->camera_path, &after_reading) != 0 || !same_file(&after_reading, now_there)) {
        return FILE_UNSURE;
    }
    const gboolean same_text = g_str_equal(contents, self->camera->contents);
    if (same_text || !quorvel_fake_camera_file_same_but_scene(contents, self->camera->contents)) {
        if (same_text || self->other_camera_seen) {
            return FILE_OTHER_CAMERA;
        }
        self->other_camera_seen = TRUE;
        return FILE_UNSURE;
    }
    self->other_camera_seen = FALSE;
    self->camera_file = *now_there;
    g_autoptr(QuorvelFakeCameraFile) changed = quorvel_fake_camera_file_parse(self->camera->serial, contents);
    g_free(self->camera->contents);
    self->camera->contents = g_steal_pointer(&contents);
    if (changed->scene != self->camera->scene) {
        GST_INFO_OBJECT(self, "scene %s -> %s", quorvel_fake_camera_scene_to_string(self->camera->scene),
                        quorvel_fake_camera_scene_to_string(changed->scene));
        self->camera->scene = changed->scene;
        QuorvelFakeCameraFrames *frames = quorvel_fake_camera_frames_obtain(
            quorvel_fake_camera_frames_mode(self->frames), self->camera->rgb, self->camera->scene, &self->camera->look);
        g_clear_pointer(&self->frames, quorvel_fake_camera_frames_release);
        self->frames = frames;
        write_mode_marker(self);
    }
    return FILE_SAME_CAMERA;
}

static GstFlowReturn quorvel_fake_camera_src_create(GstPushSrc *src, GstBuffer **buffer)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(src);
    if (self->frames == NULL) {
        return GST_FLOW_NOT_NEGOTIATED;
    }

    GST_OBJECT_LOCK(self);
    GstClock *element_clock = GST_ELEMENT_CLOCK(self);
    g_autoptr(GstClock) clock = element_clock != NULL ? gst_object_ref(element_clock) : NULL;
    GstClockTime base_time = GST_ELEMENT_CAST(self)->base_time;
    GST_OBJECT_UNLOCK(self);
    /* Without a pipeline clock a camera still delivers at its own rate. */
    if (clock == NULL) {
        clock = gst_system_clock_obtain();
        base_time = 0;
    }

    const GstClockTime duration =
        gst_util_uint64_scale_int(GST_SECOND, 1, quorvel_fake_camera_frames_mode(self->frames)->fps);
    const GstClockTime now = gst_clock_get_time(clock);
    const GstClockTime running_time = now > base_time ? now - base_time : 0;
    /* A camera does not make up for frames nobody took (while paused, or behind a slow consumer): it goes on
     * from now instead of bursting. */
    if (!GST_CLOCK_TIME_IS_VALID(self->next_frame_time) || running_time > self->next_frame_time + duration) {
        self->next_frame_time = running_time;
    }
    /* A picture nobody has shown yet is made while its frame time comes, not after it. */
    g_autoptr(GError) error = NULL;
    g_autoptr(GstBuffer) picture = quorvel_fake_camera_frames_get(self->frames, self->frame_number, &error);
    if (picture == NULL) {
        GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("Could not prepare the camera's pictures."), ("%s", error->message));
        return GST_FLOW_ERROR;
    }
    GstFlowReturn waited = wait_until(self, clock, base_time + self->next_frame_time);
    /* Stalled: the frames' times pass with nothing sent, until the stall ends or the stream is stopped. */
    while (waited == GST_FLOW_OK && g_file_test(self->stall_path, G_FILE_TEST_EXISTS)) {
        self->next_frame_time += duration;
        waited = wait_until(self, clock, base_time + self->next_frame_time);
    }
    if (waited != GST_FLOW_OK) {
        return waited;
    }

    /* One stat per frame is all it takes to notice an unplugged camera, the way V4L2 reports ENODEV. */
    GStatBuf now_there;
    const gboolean there = g_stat(self->camera_path, &now_there) == 0 && S_ISREG(now_there.st_mode);
    FileLook look = there ? FILE_SAME_CAMERA : FILE_OTHER_CAMERA;
    if (there && !same_file(&now_there, &self->camera_file)) {
        look = follow_changed_file(self, &now_there);
        if (look == FILE_SAME_CAMERA) {
            g_clear_pointer(&picture, gst_buffer_unref);
            picture = quorvel_fake_camera_frames_get(self->frames, self->frame_number, &error);
            if (picture == NULL) {
                GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("Could not prepare the camera's pictures."),
                                  ("%s", error->message));
                return GST_FLOW_ERROR;
            }
        }
    } else if (there) {
        self->other_camera_seen = FALSE;
    }
    if (look == FILE_OTHER_CAMERA) {
        remove_marker(self);
        GST_ELEMENT_ERROR(self, RESOURCE, READ,
                          ("Could not read from camera \"%s\": it was disconnected.", self->camera->name),
                          ("%s was removed or replaced.", self->camera_path));
        return GST_FLOW_ERROR;
    }

    GstBuffer *frame = gst_buffer_copy(picture);
    GST_BUFFER_PTS(frame) = self->next_frame_time;
    GST_BUFFER_DTS(frame) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(frame) = duration;
    GST_BUFFER_OFFSET(frame) = self->frame_number;
    GST_BUFFER_OFFSET_END(frame) = self->frame_number + 1;
    ++self->frame_number;
    self->next_frame_time += duration;
    *buffer = frame;
    return GST_FLOW_OK;
}

static void quorvel_fake_camera_src_set_property(GObject *object, guint property_id, const GValue *value,
                                                 GParamSpec *pspec)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(object);
    switch (property_id) {
    case PROP_SERIAL:
        GST_OBJECT_LOCK(self);
        g_free(self->serial);
        self->serial = g_value_dup_string(value);
        GST_OBJECT_UNLOCK(self);
        break;
    case PROP_DIRECTORY:
        GST_OBJECT_LOCK(self);
        g_free(self->directory);
        self->directory = g_value_dup_string(value);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, property_id, pspec);
        break;
    }
}

static void quorvel_fake_camera_src_get_property(GObject *object, guint property_id, GValue *value, GParamSpec *pspec)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(object);
    switch (property_id) {
    case PROP_SERIAL:
        GST_OBJECT_LOCK(self);
        g_value_set_string(value, self->serial);
        GST_OBJECT_UNLOCK(self);
        break;
    case PROP_DIRECTORY:
        GST_OBJECT_LOCK(self);
        g_value_set_string(value, self->directory);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, property_id, pspec);
        break;
    }
}

static void quorvel_fake_camera_src_finalize(GObject *object)
{
    QuorvelFakeCameraSrc *self = QUORVEL_FAKE_CAMERA_SRC(object);
    /* An element dropped without being stopped must not leave a camera that looks busy. */
    remove_marker(self);
    g_clear_pointer(&self->frames, quorvel_fake_camera_frames_release);
    close_camera(self);
    g_free(self->serial);
    g_free(self->directory);
    G_OBJECT_CLASS(quorvel_fake_camera_src_parent_class)->finalize(object);
}

static void quorvel_fake_camera_src_class_init(QuorvelFakeCameraSrcClass *klass)
{
    GST_DEBUG_CATEGORY_INIT(quorvel_fake_camera_src_debug, "quorvelfakecamerasrc", 0, "Quorvel fake camera source");

    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = quorvel_fake_camera_src_set_property;
    object_class->get_property = quorvel_fake_camera_src_get_property;
    object_class->finalize = quorvel_fake_camera_src_finalize;
    g_object_class_install_property(object_class, PROP_SERIAL,
                                    g_param_spec_string("serial", "Serial",
                                                        "The camera's serial: the name of its file (read when opening)",
                                                        NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
    g_object_class_install_property(
        object_class, PROP_DIRECTORY,
        g_param_spec_string(
            "directory", "Directory",
            "The directory of camera files (read when opening; initially $" QUORVEL_FAKE_CAMERA_DIR_VARIABLE ")", NULL,
            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    element_class->change_state = quorvel_fake_camera_src_change_state;
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "Quorvel fake camera", "Source/Video",
        "A live camera described by a file, replaying pictures made once per mode and colour",
        "Quorvel Developers <support@quorvel.app>");

    GstBaseSrcClass *base_src_class = GST_BASE_SRC_CLASS(klass);
    base_src_class->start = quorvel_fake_camera_src_start;
    base_src_class->stop = quorvel_fake_camera_src_stop;
    base_src_class->get_caps = quorvel_fake_camera_src_get_caps;
    base_src_class->set_caps = quorvel_fake_camera_src_set_caps;
    base_src_class->negotiate = quorvel_fake_camera_src_negotiate;
    base_src_class->query = quorvel_fake_camera_src_query;
    base_src_class->unlock = quorvel_fake_camera_src_unlock;
    base_src_class->unlock_stop = quorvel_fake_camera_src_unlock_stop;

    GST_PUSH_SRC_CLASS(klass)->create = quorvel_fake_camera_src_create;
}

static void quorvel_fake_camera_src_init(QuorvelFakeCameraSrc *self)
{
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    self->directory = g_strdup(g_getenv(QUORVEL_FAKE_CAMERA_DIR_VARIABLE));
    self->frame_duration = GST_CLOCK_TIME_NONE;
    self->next_frame_time = GST_CLOCK_TIME_NONE;
}
