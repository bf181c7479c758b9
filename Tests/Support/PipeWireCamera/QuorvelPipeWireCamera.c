// SPDX-License-Identifier: MIT
/* A camera on PipeWire for the tests: a Video/Source node that offers the modes it is given and sends a plain
 * colour with a moving square at the chosen rate while a consumer is linked, one consumer after another.
 *
 *   quorvel-pw-camera --name "USB Cam" --modes "YUY2 640x480@30,MJPEG 1280x720@30" [--color RRGGBB]
 *                     [--node-name NAME] [--serial S] [--v4l2-path /dev/video7] [--status FILE]
 *                     [--controls] [--control-changes FILE]
 *
 * --v4l2-path gives the node the properties WirePlumber's V4L2 monitor puts on a camera's node, so that it passes
 * for the PipeWire side of that V4L2 device. The status file (rewritten whole, by rename) says how the stream stands:
 * state, node id, how many formats were negotiated, the current mode, frames sent and how many times it started.
 *
 * --controls gives the node the controls of a small webcam, published as PipeWire's V4L2 source publishes a camera's
 * controls: a PropInfo per control (its id SPA_PROP_brightness or SPA_PROP_exposure for those two, else
 * SPA_PROP_START_CUSTOM plus the V4L2 control id; its V4L2 name as the description; a stepped range for an integer, a
 * boolean choice, an enum with labels for a menu) and the values in Props, beside the device properties. A Props
 * written to the node is applied as the driver would (integers clamped and snapped to the step, a menu value that is
 * not an item refused) and published again. On SIGUSR1 the lines of --control-changes ("<V4L2 id> <value>", the id in
 * hex) are applied the same way, as another application setting them would. The status file then also says
 * "control.<V4L2 id in hex>=<value>" for each control and how many Props writes came in.
 * Ends with status 0 on SIGTERM or SIGINT, and with status 3 and a message when the daemon goes away. */
#include "PipeWireCameraFrames.h"

#include <pipewire/pipewire.h>
#include <spa/param/props.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <errno.h>
#include <getopt.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Runs one PipeWire stream from a single Camera struct that main fills from the command line and
// hands to every loop callback as its data pointer. The offered modes, and the controls if
// enabled, are published on connecting; a consumer's format then arrives in on_param_changed,
// which picks the mode and makes the painter. The streaming state arms a timer, each tick triggers
// a graph cycle, and on_process paints and queues one buffer. Control writes from the graph or
// from a signal pass through the same acceptance rule and are published again. Callbacks end the
// run through quit, after which main tears everything down in reverse order.
enum { MAX_MODES = 16, MIN_BUFFERS = 2, DEFAULT_BUFFERS = 8, MAX_BUFFERS = 32 };
// Kept apart from 0, which stands for a clean end by signal. EXIT_DAEMON_GONE also covers a daemon
// that could not be reached at startup, and EXIT_STREAM_FAILED covers a context or stream that
// could not be set up.
enum { EXIT_USAGE = 2, EXIT_DAEMON_GONE = 3, EXIT_STREAM_FAILED = 4 };

// Selects both how build_prop_info describes a control and which rule control_accept applies to a
// value, so a new type needs a case in each of the two switches.
enum ControlType { CONTROL_INT, CONTROL_BOOL, CONTROL_MENU };
// Size of the label array, and so the bound that keeps a menu value from indexing past it. A menu
// whose maximum is above 3 needs this raised.
enum { MAX_MENU_ITEMS = 4 };

// One control under two ids: prop_id is the key used in PropInfo and Props pods, v4l2_id the one
// used in the changes file and the status file. After the copy in main only the value field
// changes.
typedef struct {
    uint32_t v4l2_id;
    uint32_t prop_id;
    enum ControlType type;
    // Serves as the published description and as the name in log lines.
    const char *name;
    // Both ends are inclusive. The step must not be 0 for an integer control, since control_accept
    // divides by it.
    int32_t minimum, maximum, step, default_value;
    /* For a menu: the labels by index, NULL where the driver skips an index. */
    const char *items[MAX_MENU_ITEMS];
    // The current value, which starts out equal to the default in the table above each time the
    // program runs.
    int32_t value;
} Control;

/* The controls of a typical UVC webcam, with exposure inactive under the auto exposure modes. */
static const Control scripted_controls[] = {
    {0x00980900, SPA_PROP_brightness, CONTROL_INT, "Brightness", 0, 255, 1, 128, {NULL}, 128},
    {0x0098091c, SPA_PROP_START_CUSTOM + 0x0098091c, CONTROL_BOOL, "Backlight Compensation", 0, 1, 1, 0, {NULL}, 0},
    {0x00980918,
     SPA_PROP_START_CUSTOM + 0x00980918,
     CONTROL_MENU,
     "Power Line Frequency",
     0,
     2,
     1,
     1,
     {"Disabled", "50 Hz", "60 Hz", NULL},
     1},
    {0x009a0901,
     SPA_PROP_START_CUSTOM + 0x009a0901,
     CONTROL_MENU,
     "Auto Exposure",
     0,
     3,
     1,
     3,
     {NULL, "Manual Mode", NULL, "Aperture Priority Mode"},
     3},
    {0x009a0902, SPA_PROP_exposure, CONTROL_INT, "Exposure Time, Absolute", 3, 2047, 1, 250, {NULL}, 250},
};
// Follows the table, so adding a row also resizes the array in Camera and the params array in
// main.
enum { CONTROL_COUNT = sizeof scripted_controls / sizeof scripted_controls[0] };

// Falls into three groups: settings from the command line with the live controls, the PipeWire
// objects, and the running state the callbacks update. The strings are borrowed from argv or are
// literals, so nothing here frees them.
typedef struct {
    const char *name;
    const char *node_name;
    const char *serial;
    const char *v4l2_path;
    const char *status_path;
    int has_controls;
    const char *control_changes_path;
    // A writable copy of the scripted table, filled even without --controls; has_controls decides
    // whether it is published and reported.
    Control controls[CONTROL_COUNT];
    // Counts Props objects received, not controls changed: one write carrying three controls adds
    // 1, and so does one whose values are all refused.
    unsigned props_writes;
    uint8_t rgb[3];
    CameraMode modes[MAX_MODES];
    int mode_count;

    struct pw_main_loop *loop;
    struct pw_context *context;
    struct pw_core *core;
    struct spa_hook core_listener;
    struct pw_stream *stream;
    struct spa_hook stream_listener;
    struct spa_source *timer;

    int exit_status;
    // Set by quit and never cleared. It stops later state changes from overwriting the reason
    // already in the status file.
    int quitting;
    // Points at a string literal, written to the status file as it stands.
    const char *state;
    uint32_t node_id;
    // Goes up once per accepted format, while starts goes up on each entry into streaming. A
    // consumer that pauses and resumes on the same format therefore raises only starts.
    unsigned negotiations;
    unsigned starts;
    // Says whether mode may be used; the timer and the status file check it first.
    int has_mode;
    CameraMode mode;
    // Exists from an accepted format until the next format change, and belongs to this struct.
    // on_process takes NULL to mean that there is nothing to paint.
    FramePainter *painter;
    // Counts over the whole run and is not reset between consumers. It is also the frame number
    // handed to the painter.
    uint64_t frames;
    // Advances only for buffers that carry header metadata, so it can lag behind frames.
    uint64_t sequence;
} Camera;

// Declared apart from its body to carry the attribute, which makes the compiler check the
// arguments from the third on against the format string in the second.
static void log_line(const Camera *camera, const char *format, ...) __attribute__((format(printf, 2, 3)));

static void log_line(const Camera *camera, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    fprintf(stderr, "quorvel-pw-camera [%s]: ", camera->name);
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
}

// Writes a sibling file ending in .tmp and renames it over the real one, so a test polling the
// status sees either the old content or the new, not a half-written file. Does nothing when no
// status path was given.
static void write_status(const Camera *camera)
{
    if (!camera->status_path)
        return;
    char temporary[4096];
    // snprintf returns the length it wanted to write, so a result at or above the buffer size
    // means the path was cut short. Writing to a truncated path could hit another file.
    if (snprintf(temporary, sizeof temporary, "%s.tmp", camera->status_path) >= (int)sizeof temporary)
        return;
    FILE *file = fopen(temporary, "w");
    if (!file) {
        log_line(camera, "cannot write %s: %s", temporary, strerror(errno));
        return;
    }
    char mode[64] = "none";
    if (camera->has_mode)
        camera_mode_format(&camera->mode, mode, sizeof mode);
    // An id that is not known yet is printed as -1 rather than as the large unsigned value of
    // SPA_ID_INVALID.
    fprintf(file, "pid=%ld\nstate=%s\nnode=%d\nnegotiations=%u\nmode=%s\nframes=%llu\nstarts=%u\n", (long)getpid(),
            camera->state, camera->node_id == SPA_ID_INVALID ? -1 : (int)camera->node_id, camera->negotiations, mode,
            (unsigned long long)camera->frames, camera->starts);
    if (camera->has_controls) {
        fprintf(file, "props-writes=%u\n", camera->props_writes);
        for (int index = 0; index < CONTROL_COUNT; ++index)
            fprintf(file, "control.0x%08x=%d\n", camera->controls[index].v4l2_id, camera->controls[index].value);
    }
    // If closing fails, for instance because the disk is full, the rename is skipped and the
    // previous status stays in place.
    if (fclose(file) != 0 || rename(temporary, camera->status_path) != 0)
        log_line(camera, "cannot replace %s: %s", camera->status_path, strerror(errno));
}

// Only asks the loop to stop; main does the teardown once pw_main_loop_run returns. The first
// non-zero status wins, so a later signal with status 0 cannot hide a failure.
static void quit(Camera *camera, int status)
{
    camera->quitting = 1;
    if (camera->exit_status == 0)
        camera->exit_status = status;
    pw_main_loop_quit(camera->loop);
}

// Describes one mode with fixed values and no ranges, so a consumer can only agree to exactly that
// size and rate. The returned pod lies in the builder's buffer and is valid only as long as that
// buffer.
static const struct spa_pod *build_enum_format(struct spa_pod_builder *builder, const CameraMode *mode)
{
    struct spa_pod_frame frame;
    spa_pod_builder_push_object(builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    // The trailing 0 ends the variable argument list, here and in the other spa_pod_builder_add
    // calls; without it the builder would read past the arguments.
    spa_pod_builder_add(builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), 0);
    // Compressed video is told apart by its subtype alone. Raw video needs the raw subtype plus a
    // pixel format, with YUY2 as the choice when the mode is neither MJPEG, NV12 nor I420.
    if (mode->format == PIXEL_FORMAT_MJPEG) {
        spa_pod_builder_add(builder, SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), 0);
    } else {
        uint32_t format = SPA_VIDEO_FORMAT_YUY2;
        if (mode->format == PIXEL_FORMAT_NV12)
            format = SPA_VIDEO_FORMAT_NV12;
        else if (mode->format == PIXEL_FORMAT_I420)
            format = SPA_VIDEO_FORMAT_I420;
        spa_pod_builder_add(builder, SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                            SPA_FORMAT_VIDEO_format, SPA_POD_Id(format), 0);
    }
    spa_pod_builder_add(builder, SPA_FORMAT_VIDEO_size,
                        SPA_POD_Rectangle(&SPA_RECTANGLE((uint32_t)mode->width, (uint32_t)mode->height)),
                        SPA_FORMAT_VIDEO_framerate,
                        SPA_POD_Fraction(&SPA_FRACTION((uint32_t)mode->rate_num, (uint32_t)mode->rate_den)), 0);
    return spa_pod_builder_pop(builder, &frame);
}

/* The mode a negotiated format stands for, from the modes offered. */
static int mode_of_format(const Camera *camera, const struct spa_pod *param, CameraMode *found)
{
    struct spa_video_info info;
    // Zeroing first means that a frame rate missing from the format reads as 0/0, which the search
    // below relies on.
    memset(&info, 0, sizeof info);
    if (spa_format_parse(param, &info.media_type, &info.media_subtype) < 0 || info.media_type != SPA_MEDIA_TYPE_video)
        return -1;
    CameraMode wanted;
    memset(&wanted, 0, sizeof wanted);
    if (info.media_subtype == SPA_MEDIA_SUBTYPE_mjpg) {
        if (spa_format_video_mjpg_parse(param, &info.info.mjpg) < 0)
            return -1;
        wanted.format = PIXEL_FORMAT_MJPEG;
        wanted.width = (int)info.info.mjpg.size.width;
        wanted.height = (int)info.info.mjpg.size.height;
        wanted.rate_num = (int)info.info.mjpg.framerate.num;
        wanted.rate_den = (int)info.info.mjpg.framerate.denom;
    } else if (info.media_subtype == SPA_MEDIA_SUBTYPE_raw) {
        if (spa_format_video_raw_parse(param, &info.info.raw) < 0)
            return -1;
        switch (info.info.raw.format) {
        case SPA_VIDEO_FORMAT_YUY2:
            wanted.format = PIXEL_FORMAT_YUY2;
            break;
        case SPA_VIDEO_FORMAT_NV12:
            wanted.format = PIXEL_FORMAT_NV12;
            break;
        case SPA_VIDEO_FORMAT_I420:
            wanted.format = PIXEL_FORMAT_I420;
            break;
        default:
            return -1;
        }
        wanted.width = (int)info.info.raw.size.width;
        wanted.height = (int)info.info.raw.size.height;
        wanted.rate_num = (int)info.info.raw.framerate.num;
        wanted.rate_den = (int)info.info.raw.framerate.denom;
    } else {
        return -1;
    }
    // Takes the first offered mode with the same pixel format and size. A rate with denominator 0
    // matches whatever rate is offered: with YUY2 640x480 at 30 and then at 15 on the list, a
    // request without a rate gets 30. The caller receives the offered mode, so its rate is filled
    // in even then.
    for (int index = 0; index < camera->mode_count; ++index) {
        if (camera->modes[index].format == wanted.format && camera->modes[index].width == wanted.width &&
            camera->modes[index].height == wanted.height &&
            (wanted.rate_den == 0 || camera_mode_equal(&camera->modes[index], &wanted))) {
            *found = camera->modes[index];
            return 0;
        }
    }
    return -1;
}

// Describes what a control is and may hold, built once before connecting. The default goes in
// here; the current value travels in Props instead, so a change of value needs no new PropInfo.
static const struct spa_pod *build_prop_info(struct spa_pod_builder *builder, const Control *control)
{
    struct spa_pod_frame object;
    spa_pod_builder_push_object(builder, &object, SPA_TYPE_OBJECT_PropInfo, SPA_PARAM_PropInfo);
    spa_pod_builder_add(builder, SPA_PROP_INFO_id, SPA_POD_Id(control->prop_id), 0);
    switch (control->type) {
    case CONTROL_INT:
        // The choice lists the default first, then minimum, maximum and step. Brightness gives
        // 128, 0, 255, 1.
        spa_pod_builder_add(
            builder, SPA_PROP_INFO_type,
            SPA_POD_CHOICE_STEP_Int(control->default_value, control->minimum, control->maximum, control->step),
            SPA_PROP_INFO_description, SPA_POD_String(control->name), 0);
        break;
    case CONTROL_BOOL:
        spa_pod_builder_add(builder, SPA_PROP_INFO_type, SPA_POD_CHOICE_Bool(control->default_value != 0),
                            SPA_PROP_INFO_description, SPA_POD_String(control->name), 0);
        break;
    case CONTROL_MENU: {
        /* An enum of the default alone, and the items as (index, label) pairs. */
        spa_pod_builder_add(builder, SPA_PROP_INFO_type, SPA_POD_CHOICE_ENUM_Int(1, control->default_value),
                            SPA_PROP_INFO_description, SPA_POD_String(control->name), 0);
        // Opens the labels property by hand because its value is a struct of varying length, which
        // the push and pop below fill in.
        spa_pod_builder_prop(builder, SPA_PROP_INFO_labels, 0);
        struct spa_pod_frame labels;
        spa_pod_builder_push_struct(builder, &labels);
        // Skipped indexes are left out but the numbering is kept. Auto Exposure yields (1, "Manual
        // Mode") and (3, "Aperture Priority Mode"), with nothing for 0 and 2.
        for (int32_t index = control->minimum; index <= control->maximum && index < MAX_MENU_ITEMS; ++index) {
            if (!control->items[index])
                continue;
            spa_pod_builder_int(builder, index);
            spa_pod_builder_string(builder, control->items[index]);
        }
        spa_pod_builder_pop(builder, &labels);
        break;
    }
    }
    return spa_pod_builder_pop(builder, &object);
}

// Puts the value of every control into one object, whichever of them changed, so each publication
// is a full picture. Used for the first announcement in main and for each update in publish_props.
static const struct spa_pod *build_props(struct spa_pod_builder *builder, const Camera *camera)
{
    struct spa_pod_frame object;
    spa_pod_builder_push_object(builder, &object, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_add(builder, SPA_PROP_device, SPA_POD_String(camera->v4l2_path ? camera->v4l2_path : ""),
                        SPA_PROP_deviceName, SPA_POD_String(camera->name), SPA_PROP_deviceFd, SPA_POD_Int(-1), 0);
    for (int index = 0; index < CONTROL_COUNT; ++index) {
        const Control *control = &camera->controls[index];
        spa_pod_builder_prop(builder, control->prop_id, 0);
        // A boolean is published as a Bool pod to agree with the Bool choice in its PropInfo;
        // integers and menu indexes both go out as Int.
        if (control->type == CONTROL_BOOL)
            spa_pod_builder_bool(builder, control->value != 0);
        else
            spa_pod_builder_int(builder, control->value);
    }
    return spa_pod_builder_pop(builder, &object);
}

// Called after every batch of control changes, including one where nothing was accepted, so that
// the writer learns which values the camera kept. The status file is brought up to date in the
// same step.
static void publish_props(Camera *camera)
{
    // The pod lives in this stack buffer and must not be kept past the return. More controls, or a
    // longer name or device path, take more of this space.
    uint8_t buffer[2048];
    struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const struct spa_pod *params[1] = {build_props(&builder, camera)};
    pw_stream_update_params(camera->stream, params, 1);
    write_status(camera);
}

/* What the driver keeps of a value; 0 when it refuses it. */
static int control_accept(const Control *control, int32_t *value)
{
    switch (control->type) {
    case CONTROL_INT: {
        // Clamps first, then rounds to the nearest step counted from the minimum. With a range of
        // 0 to 255 and step 10, 254 becomes (254 + 5) / 10 * 10 = 250. A step of 1 adds 0 and
        // changes nothing, so Exposure 3000 simply ends at 2047.
        int32_t kept = *value < control->minimum   ? control->minimum
                       : *value > control->maximum ? control->maximum
                                                   : *value;
        kept = control->minimum + (kept - control->minimum + control->step / 2) / control->step * control->step;
        // Rounding up can overshoot when the range is not a whole number of steps: 255 with step
        // 10 becomes 260, and one step back gives 250.
        if (kept > control->maximum)
            kept -= control->step;
        *value = kept;
        return 1;
    }
    case CONTROL_BOOL:
        *value = *value != 0;
        return 1;
    case CONTROL_MENU:
        // The range tests come before the lookup so that the index is valid when items is read.
        // For Auto Exposure 3 is accepted, 2 is refused for having no label, and 4 for being above
        // the maximum.
        return *value >= control->minimum && *value <= control->maximum && *value < MAX_MENU_ITEMS &&
               control->items[*value] != NULL;
    }
    return 0;
}

// Returns a pointer into the camera's own array, so the caller changes the live control. NULL
// means the key is not one of its controls.
static Control *control_by_prop(Camera *camera, uint32_t prop_id)
{
    for (int index = 0; index < CONTROL_COUNT; ++index)
        if (camera->controls[index].prop_id == prop_id)
            return &camera->controls[index];
    return NULL;
}

static Control *control_by_v4l2_id(Camera *camera, uint32_t v4l2_id)
{
    for (int index = 0; index < CONTROL_COUNT; ++index)
        if (camera->controls[index].v4l2_id == v4l2_id)
            return &camera->controls[index];
    return NULL;
}

// The single place where a control's value changes. A refused value leaves the old one standing
// and is only logged.
static void apply_control(Camera *camera, Control *control, int32_t value)
{
    if (control_accept(control, &value))
        control->value = value;
    else
        log_line(camera, "%s refuses %d", control->name, value);
}

// Walks the properties of one written object and applies those that name a control, in the order
// they come. Others, such as the device name, are passed over.
static void on_props_written(Camera *camera, const struct spa_pod *param)
{
    ++camera->props_writes;
    const struct spa_pod_object *object = (const struct spa_pod_object *)param;
    const struct spa_pod_prop *prop;
    SPA_POD_OBJECT_FOREACH(object, prop)
    {
        Control *control = control_by_prop(camera, prop->key);
        if (!control)
            continue;
        int32_t value = 0;
        bool flag = false;
        // The type of the written value decides, not the type of the control: an Int is tried
        // first, then a Bool as 0 or 1. A value of another type is ignored without a message.
        if (spa_pod_get_int(&prop->value, &value) == 0)
            apply_control(camera, control, value);
        else if (spa_pod_get_bool(&prop->value, &flag) == 0)
            apply_control(camera, control, flag ? 1 : 0);
    }
    publish_props(camera);
}

// Runs as an ordinary loop callback rather than inside a signal handler, so file access and
// logging are allowed here. The file is opened afresh and read from the top on each signal.
static void on_control_changes(void *data, int signal_number)
{
    Camera *camera = data;
    (void)signal_number;
    FILE *file = camera->control_changes_path ? fopen(camera->control_changes_path, "r") : NULL;
    if (!file) {
        log_line(camera, "no control changes to apply");
        return;
    }
    unsigned int id = 0;
    int value = 0;
    // %x takes the id with or without a leading 0x. Reading ends at the first entry that does not
    // parse, and anything after it is not applied; an id that matches no control is skipped.
    while (fscanf(file, "%x %d", &id, &value) == 2) {
        Control *control = control_by_v4l2_id(camera, id);
        if (control)
            apply_control(camera, control, value);
    }
    fclose(file);
    log_line(camera, "applied the control changes of %s", camera->control_changes_path);
    publish_props(camera);
}

// Receives both control writes and the outcome of format negotiation. Parameters other than Props
// and Format are ignored, as are Props when controls are off.
static void on_param_changed(void *data, uint32_t id, const struct spa_pod *param)
{
    Camera *camera = data;
    if (id == SPA_PARAM_Props && param && camera->has_controls && spa_pod_is_object(param)) {
        on_props_written(camera, param);
        return;
    }
    if (id != SPA_PARAM_Format)
        return;
    // The old painter goes on any format change, before the new format is looked at, since it was
    // made for the previous mode. Until a new one exists on_process paints nothing.
    frame_painter_free(camera->painter);
    camera->painter = NULL;
    if (!param) {
        /* The consumer went; the next one negotiates afresh. */
        camera->has_mode = 0;
        write_status(camera);
        return;
    }
    CameraMode mode;
    if (mode_of_format(camera, param, &mode) != 0) {
        log_line(camera, "a consumer asked for a format that was not offered");
        pw_stream_set_error(camera->stream, -EINVAL, "format not offered");
        return;
    }
    // The mode is recorded only after the painter has been made, so a failed allocation is not
    // counted as a negotiation.
    camera->painter = frame_painter_new(&mode, camera->rgb);
    if (!camera->painter) {
        pw_stream_set_error(camera->stream, -ENOMEM, "no memory for the frames");
        return;
    }
    camera->mode = mode;
    camera->has_mode = 1;
    ++camera->negotiations;
    char text[64];
    camera_mode_format(&mode, text, sizeof text);
    log_line(camera, "negotiated %s (negotiation %u)", text, camera->negotiations);
    write_status(camera);

    // The buffer request answers the accepted format, and its size and stride must come from the
    // mode just chosen.
    const FrameLayout layout = camera_mode_layout(&mode);
    uint8_t buffer[1024];
    struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const struct spa_pod *params[2];
    // Asks for 8 buffers and accepts 2 to 32, each a single block holding the whole frame, also
    // for the planar formats. on_process relies on this when it writes only to the first data
    // entry.
    params[0] = spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(DEFAULT_BUFFERS, MIN_BUFFERS, MAX_BUFFERS), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int((int32_t)layout.size), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int((int32_t)layout.stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)));
    // Requests room for a header in each buffer; on_process fills in the timestamp and sequence
    // number where it finds one.
    params[1] = spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                           SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
                                           SPA_POD_Int(sizeof(struct spa_meta_header)));
    pw_stream_update_params(camera->stream, params, 2);
}

// Starts or stops the frame clock. It stays stopped without a mode, because the interval is worked
// out from the mode's rate.
static void set_timer(Camera *camera, int running)
{
    struct pw_loop *loop = pw_main_loop_get_loop(camera->loop);
    if (!running || !camera->has_mode) {
        pw_loop_update_timer(loop, camera->timer, NULL, NULL, false);
        return;
    }
    // One second times the denominator over the numerator: 30/1 gives 33333333 ns, 30000/1001
    // gives 33366666 ns. The product is formed in 64 bits because it does not fit in 32.
    const uint64_t interval_ns =
        (uint64_t)SPA_NSEC_PER_SEC * (uint64_t)camera->mode.rate_den / (uint64_t)camera->mode.rate_num;
    // One nanosecond makes the first frame come at once. An initial time of zero would disarm the
    // timer instead.
    struct timespec first = {0, 1};
    struct timespec interval = {(time_t)(interval_ns / SPA_NSEC_PER_SEC), (long)(interval_ns % SPA_NSEC_PER_SEC)};
    pw_loop_update_timer(loop, camera->timer, &first, &interval, false);
}

static void on_state_changed(void *data, enum pw_stream_state old, enum pw_stream_state state, const char *error)
{
    Camera *camera = data;
    (void)old;
    /* Once leaving, the status file keeps saying why. */
    if (camera->quitting)
        return;
    // Read again on each change, as the node has no id until the daemon has given it one.
    camera->node_id = pw_stream_get_node_id(camera->stream);
    switch (state) {
    case PW_STREAM_STATE_ERROR:
        log_line(camera, "the stream failed: %s", error ? error : "no reason given");
        camera->state = "error";
        write_status(camera);
        // The state is written before quit sets the flag that silences this method, so the file
        // ends on "error".
        quit(camera, EXIT_STREAM_FAILED);
        return;
    case PW_STREAM_STATE_UNCONNECTED:
        camera->state = "unconnected";
        break;
    case PW_STREAM_STATE_CONNECTING:
        camera->state = "connecting";
        break;
    case PW_STREAM_STATE_PAUSED:
        camera->state = "paused";
        break;
    case PW_STREAM_STATE_STREAMING:
        camera->state = "streaming";
        ++camera->starts;
        break;
    }
    log_line(camera, "%s (node %d)", camera->state, (int)camera->node_id);
    // Streaming arms the timer and every other state that gets here stops it, so ticks do not go
    // on for a paused or unlinked stream.
    set_timer(camera, state == PW_STREAM_STATE_STREAMING);
    write_status(camera);
}

// Fills one buffer per cycle. Since the stream is connected without the real-time process flag,
// this runs on the main loop like the other callbacks, which is why the painter and the counters
// need no lock.
static void on_process(void *data)
{
    Camera *camera = data;
    struct pw_buffer *buffer = pw_stream_dequeue_buffer(camera->stream);
    if (!buffer)
        return;
    struct spa_buffer *spa = buffer->buffer;
    struct spa_data *plane = &spa->datas[0];
    // The buffer is handed back even with nothing painted; keeping it would drain the pool by one
    // each time.
    if (!plane->data || !camera->painter) {
        pw_stream_queue_buffer(camera->stream, buffer);
        return;
    }
    const size_t size = frame_painter_paint(camera->painter, camera->frames, plane->data, plane->maxsize);
    struct spa_meta_header *header = spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof *header);
    if (header) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Stamped from the monotonic clock at the time of painting, not computed from the frame
        // number, so late ticks show in the timestamps.
        header->pts = (int64_t)SPA_TIMESPEC_TO_NSEC(&now);
        header->flags = 0;
        header->seq = camera->sequence++;
        header->dts_offset = 0;
    }
    plane->chunk->offset = 0;
    plane->chunk->size = (uint32_t)size;
    plane->chunk->stride = (int32_t)camera_mode_layout(&camera->mode).stride;
    // A frame of 0 bytes is still queued, but marked so that the consumer can tell it from a
    // picture.
    plane->chunk->flags = size ? 0 : SPA_CHUNK_FLAG_CORRUPTED;
    pw_stream_queue_buffer(camera->stream, buffer);
    ++camera->frames;
    /* About once a second, so that a test sees the frames go up without the file churning. */
    if (camera->frames % (uint64_t)(camera->mode.rate_num / camera->mode.rate_den + 1) == 0)
        write_status(camera);
}

// As the stream is the driver of its graph, each tick has to start a cycle itself; that cycle is
// what leads to on_process. Missed ticks are not made up for.
static void on_timeout(void *data, uint64_t expirations)
{
    Camera *camera = data;
    (void)expirations;
    pw_stream_trigger_process(camera->stream);
}

static const struct pw_stream_events stream_events = {
    PW_VERSION_STREAM_EVENTS,
    .state_changed = on_state_changed,
    .param_changed = on_param_changed,
    .process = on_process,
};

static void on_core_error(void *data, uint32_t id, int seq, int res, const char *message)
{
    Camera *camera = data;
    (void)seq;
    // A broken pipe on the core object is how a lost connection shows up. Errors on other objects,
    // or with other codes, are logged and the camera carries on.
    if (id == PW_ID_CORE && res == -EPIPE) {
        log_line(camera, "the PipeWire daemon went away; exiting");
        camera->state = "daemon-gone";
        write_status(camera);
        quit(camera, EXIT_DAEMON_GONE);
        return;
    }
    log_line(camera, "error on object %u: %s (%s)", id, message ? message : "", spa_strerror(res));
}

static const struct pw_core_events core_events = {
    PW_VERSION_CORE_EVENTS,
    .error = on_core_error,
};

static void on_signal(void *data, int signal_number)
{
    Camera *camera = data;
    log_line(camera, "signal %d, exiting", signal_number);
    quit(camera, 0);
}

// Takes exactly six characters, all used up by the hex conversion: "2860D0" gives 0x28, 0x60 and
// 0xD0, while "fff" is refused. The colour is left alone on failure.
static int parse_color(const char *text, uint8_t rgb[3])
{
    char *end = NULL;
    const unsigned long value = strtoul(text, &end, 16);
    if (strlen(text) != 6 || *end != '\0')
        return -1;
    rgb[0] = (uint8_t)(value >> 16);
    rgb[1] = (uint8_t)(value >> 8);
    rgb[2] = (uint8_t)value;
    return 0;
}

static int parse_modes(Camera *camera, const char *text)
{
    // strtok_r writes into the string it splits, so it works on a copy and the argument stays
    // whole.
    char *copy = strdup(text);
    char *save = NULL;
    int status = 0;
    for (char *item = strtok_r(copy, ",", &save); item; item = strtok_r(NULL, ",", &save)) {
        // The count is checked before the slot is used, so a seventeenth mode is refused rather
        // than written past the array. A slot counts only once its text has parsed.
        if (camera->mode_count == MAX_MODES || camera_mode_parse(item, &camera->modes[camera->mode_count]) != 0) {
            fprintf(stderr, "quorvel-pw-camera: not a mode: \"%s\" (say \"YUY2 640x480@30\", at most %d)\n", item,
                    MAX_MODES);
            status = -1;
            break;
        }
        ++camera->mode_count;
    }
    free(copy);
    // A list with no items, such as "," on its own, never enters the loop and is still an error:
    // the stream needs at least one format to offer.
    return camera->mode_count == 0 ? -1 : status;
}

static void usage(void)
{
    fprintf(stderr, "usage: quorvel-pw-camera --name NAME --modes \"YUY2 640x480@30,MJPEG 1280x720@30,...\"\n"
                    "       [--color RRGGBB] [--node-name NAME] [--serial SERIAL] [--v4l2-path /dev/videoN]\n"
                    "       [--status FILE] [--controls] [--control-changes FILE]\n");
}

/* "USB Cam" becomes "quorvel-camera.usb-cam". */
static char *default_node_name(const char *name)
{
    static const char prefix[] = "quorvel-camera.";
    // sizeof prefix already includes the terminator, and each input byte yields at most one output
    // byte, so this is always long enough. The caller frees the result.
    char *node_name = malloc(sizeof prefix + strlen(name));
    char *out = stpcpy(node_name, prefix);
    for (const char *in = name; *in; ++in) {
        const char c = *in;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            *out++ = c;
        else if (c >= 'A' && c <= 'Z')
            *out++ = (char)(c - 'A' + 'a');
        else if (out[-1] != '-')
            *out++ = '-';
    }
    *out = '\0';
    return node_name;
}

// Stores pointers into argv without copying. The mode list is parsed last, after the required
// options are known to be there; when an option is repeated, its last value counts.
static int parse_arguments(Camera *camera, int argc, char *argv[])
{
    static const struct option options[] = {
        {"name", required_argument, NULL, 'n'},
        {"modes", required_argument, NULL, 'm'},
        {"color", required_argument, NULL, 'c'},
        {"node-name", required_argument, NULL, 'N'},
        {"serial", required_argument, NULL, 's'},
        {"v4l2-path", required_argument, NULL, 'v'},
        {"status", required_argument, NULL, 'S'},
        {"controls", no_argument, NULL, 'C'},
        {"control-changes", required_argument, NULL, 'X'},
        {"help", no_argument, NULL, 'h'},
        {NULL, 0, NULL, 0},
    };
    const char *modes = NULL;
    int option;
    // The empty short option string leaves only the long forms; the letters in the table are just
    // codes for the switch. --help has no case of its own, so it prints the usage and ends with
    // EXIT_USAGE.
    while ((option = getopt_long(argc, argv, "", options, NULL)) != -1) {
        switch (option) {
        case 'n':
            camera->name = optarg;
            break;
        case 'm':
            modes = optarg;
            break;
        case 'c':
            if (parse_color(optarg, camera->rgb) != 0) {
                fprintf(stderr, "quorvel-pw-camera: not a colour: \"%s\" (say RRGGBB)\n", optarg);
                return -1;
            }
            break;
        case 'N':
            camera->node_name = optarg;
            break;
        case 's':
            camera->serial = optarg;
            break;
        case 'v':
            camera->v4l2_path = optarg;
            break;
        case 'S':
            camera->status_path = optarg;
            break;
        case 'C':
            camera->has_controls = 1;
            break;
        case 'X':
            camera->control_changes_path = optarg;
            break;
        default:
            usage();
            return -1;
        }
    }
    if (!camera->name || !modes || optind != argc) {
        usage();
        return -1;
    }
    return parse_modes(camera, modes);
}

// Builds a fresh property set that pw_stream_new takes over, so main does not free it. The extra
// keys are added only when the matching option was given.
static struct pw_properties *node_properties(const Camera *camera, const char *node_name)
{
    struct pw_properties *properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_CLASS, "Video/Source",
        PW_KEY_NODE_NAME, node_name, PW_KEY_NODE_DESCRIPTION, camera->name, PW_KEY_NODE_NICK, camera->name, NULL);
    if (camera->serial)
        pw_properties_set(properties, "device.serial", camera->serial);
    if (camera->v4l2_path) {
        /* What WirePlumber's V4L2 monitor gives the node of a camera. */
        pw_properties_set(properties, PW_KEY_MEDIA_ROLE, "Camera");
        pw_properties_set(properties, PW_KEY_DEVICE_API, "v4l2");
        pw_properties_set(properties, "api.v4l2.path", camera->v4l2_path);
        pw_properties_setf(properties, PW_KEY_OBJECT_PATH, "v4l2:%s", camera->v4l2_path);
        pw_properties_set(properties, "api.v4l2.cap.card", camera->name);
        pw_properties_set(properties, "api.v4l2.cap.driver", "uvcvideo");
        pw_properties_set(properties, PW_KEY_DEVICE_PRODUCT_NAME, camera->name);
        pw_properties_set(properties, "factory.name", "api.v4l2.source");
    }
    return properties;
}

int main(int argc, char *argv[])
{
    Camera camera;
    // Everything cleared to NULL lets the cleanup at done tell which objects were made.
    memset(&camera, 0, sizeof camera);
    camera.rgb[0] = 0x28;
    camera.rgb[1] = 0x60;
    camera.rgb[2] = 0xD0;
    camera.state = "starting";
    // Needs setting by hand, since the 0 left by memset would pass for a real id.
    camera.node_id = SPA_ID_INVALID;
    memcpy(camera.controls, scripted_controls, sizeof scripted_controls);
    if (parse_arguments(&camera, argc, argv) != 0)
        return EXIT_USAGE;
    /* Whoever reads the log reads it as lines, as they come. */
    setvbuf(stderr, NULL, _IOLBF, 0);

    pw_init(&argc, &argv);
    // Stays NULL when a name was given, and free at the end accepts that.
    char *node_name = camera.node_name ? NULL : default_node_name(camera.name);
    int status = 0;
    camera.loop = pw_main_loop_new(NULL);
    struct pw_loop *loop = pw_main_loop_get_loop(camera.loop);
    // Signals are taken as loop events, so on_signal may log and stop the loop like any other
    // callback.
    pw_loop_add_signal(loop, SIGTERM, on_signal, &camera);
    pw_loop_add_signal(loop, SIGINT, on_signal, &camera);
    if (camera.has_controls)
        pw_loop_add_signal(loop, SIGUSR1, on_control_changes, &camera);
    camera.timer = pw_loop_add_timer(loop, on_timeout, &camera);
    camera.context = pw_context_new(loop, NULL, 0);
    if (!camera.context) {
        log_line(&camera, "cannot make a PipeWire context: %s", strerror(errno));
        status = EXIT_STREAM_FAILED;
        goto done;
    }
    camera.core = pw_context_connect(camera.context, NULL, 0);
    if (!camera.core) {
        log_line(&camera, "cannot connect to the PipeWire daemon: %s", strerror(errno));
        camera.state = "no-daemon";
        write_status(&camera);
        status = EXIT_DAEMON_GONE;
        goto done;
    }
    // Attached before the stream is made, so that an early loss of the connection is already
    // reported.
    pw_core_add_listener(camera.core, &camera.core_listener, &core_events, &camera);

    camera.stream = pw_stream_new(camera.core, camera.name,
                                  node_properties(&camera, camera.node_name ? camera.node_name : node_name));
    pw_stream_add_listener(camera.stream, &camera.stream_listener, &stream_events, &camera);

    // Holds all the pods the params array points to, so it has to last until pw_stream_connect has
    // returned.
    uint8_t buffer[16384];
    struct spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // Room for the fullest case: 16 formats, one PropInfo for each of the 5 controls and one Props
    // object, 22 in all.
    const struct spa_pod *params[MAX_MODES + CONTROL_COUNT + 1];
    uint32_t param_count = 0;
    for (int index = 0; index < camera.mode_count; ++index)
        params[param_count++] = build_enum_format(&builder, &camera.modes[index]);
    if (camera.has_controls) {
        for (int index = 0; index < CONTROL_COUNT; ++index)
            params[param_count++] = build_prop_info(&builder, &camera.controls[index]);
        params[param_count++] = build_props(&builder, &camera);
    }
    // The driver flag lets the timer set the pace, and MAP_BUFFERS makes the buffer memory
    // reachable through plane->data. Without the autoconnect flag the node waits until something
    // links to it.
    if (pw_stream_connect(camera.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS, params, param_count) < 0) {
        log_line(&camera, "cannot publish the stream: %s", strerror(errno));
        status = EXIT_STREAM_FAILED;
        goto done;
    }
    write_status(&camera);
    pw_main_loop_run(camera.loop);
    status = camera.exit_status;

done:
    if (camera.stream) {
        // The listener goes first, so that destroying the stream does not call on_state_changed
        // and change the last state.
        spa_hook_remove(&camera.stream_listener);
        pw_stream_destroy(camera.stream);
    }
    if (camera.core) {
        spa_hook_remove(&camera.core_listener);
        pw_core_disconnect(camera.core);
    }
    if (camera.context)
        pw_context_destroy(camera.context);
    pw_main_loop_destroy(camera.loop);
    // Comes after the stream is gone, when no process callback can still ask for it.
    frame_painter_free(camera.painter);
    // Only a clean end is reported as stopped; after a failure the file keeps the state that
    // explains it.
    if (status == 0) {
        camera.state = "stopped";
        camera.has_mode = 0;
        write_status(&camera);
    }
    free(node_name);
    pw_deinit();
    return status;
}
