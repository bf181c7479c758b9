// SPDX-License-Identifier: MIT
#include "QuorvelFakeCameraFile.h"

#include <string.h>

// Turns the key=value text of a camera's file into a QuorvelFakeCameraFile, and its modes into
// caps or back into text. Loading checks the serial, reads the file and passes the text to the
// parser, which fills in every default first and then lets the lines override fields one by one,
// so a later line wins over an earlier one with the same key. Parsing itself reports no errors: a
// file without a usable line still gives a complete camera. The comparison that leaves the scene
// out works on raw text rather than on parsed cameras.
static const gchar default_modes[] = "mjpeg:1280x720@30,mjpeg:640x480@30,raw:640x480@30";
static const guint8 default_rgb[3] = {0x30, 0x80, 0xC0};

// Both limits are inclusive, and take_number() checks against them before it narrows a value to
// gint.
enum { MAX_DIMENSION = 8192, MAX_FPS = 240 };

gboolean quorvel_fake_camera_file_name_is_camera(const gchar *file_name)
{
    // "front" is a camera; "front.streaming", "front.stalled" and "front~" are not. The leading
    // dot also rules out the provider's marker files.
    return file_name != NULL && file_name[0] != '\0' && file_name[0] != '.' &&
           !g_str_has_suffix(file_name, QUORVEL_FAKE_CAMERA_MARKER_SUFFIX) &&
           !g_str_has_suffix(file_name, QUORVEL_FAKE_CAMERA_STALL_SUFFIX) && !g_str_has_suffix(file_name, "~") &&
           !g_str_has_suffix(file_name, ".tmp");
}

/* Reads a decimal number in [1, max] that must be followed by `terminator`; strtoull alone would accept signs,
 * blanks and trailing junk. */
static gboolean take_number(const gchar **cursor, gchar terminator, guint64 max, gint *out)
{
    if (!g_ascii_isdigit(**cursor)) {
        return FALSE;
    }
    gchar *end = NULL;
    const guint64 value = g_ascii_strtoull(*cursor, &end, 10);
    // A number too large for 64 bits comes back as the largest guint64, so the comparison with max
    // rejects overflow too. For "1280x720@30" with 'x', value is 1280 and the cursor moves on to
    // "720@30"; with '\0' it stays on the terminator instead of stepping past the string.
    if (*end != terminator || value == 0 || value > max) {
        return FALSE;
    }
    *out = (gint)value;
    *cursor = end + (terminator != '\0' ? 1 : 0);
    return TRUE;
}

// Fills the mode as it reads, so after FALSE it may be half set and must be discarded:
// "raw:641x480@30" stores all three numbers before the odd width rejects it.
static gboolean parse_mode(const gchar *text, QuorvelFakeCameraMode *mode)
{
    const gchar *cursor = text;
    *mode = (QuorvelFakeCameraMode){0};
    if (g_str_has_prefix(cursor, "mjpeg:")) {
        mode->jpeg = TRUE;
        cursor += strlen("mjpeg:");
    } else if (g_str_has_prefix(cursor, "raw:")) {
        // Raw sets neither flag, and both being FALSE is what stands for YUY2.
        cursor += strlen("raw:");
    } else if (g_str_has_prefix(cursor, "nv12:")) {
        mode->nv12 = TRUE;
        cursor += strlen("nv12:");
    } else {
        return FALSE;
    }
    /* Every picture is drawn in YUY2, which packs two pixels per sample, so widths must be even; NV12 shares one
     * chroma pair between two rows as well, so its heights must be too. */
    return take_number(&cursor, 'x', MAX_DIMENSION, &mode->width) &&
           take_number(&cursor, '@', MAX_DIMENSION, &mode->height) && take_number(&cursor, '\0', MAX_FPS, &mode->fps) &&
           mode->width % 2 == 0 && (!mode->nv12 || mode->height % 2 == 0);
}

// The caller owns the array, which is empty when no item parses. Bad items are dropped singly,
// while order and repeats are kept.
static GArray *parse_modes(const gchar *text)
{
    GArray *modes = g_array_new(FALSE, FALSE, sizeof(QuorvelFakeCameraMode));
    g_auto(GStrv) items = g_strsplit(text, ",", -1);
    for (gchar **item = items; *item != NULL; ++item) {
        QuorvelFakeCameraMode mode;
        if (parse_mode(g_strstrip(*item), &mode)) {
            g_array_append_val(modes, mode);
        }
    }
    return modes;
}

static gboolean parse_rgb(const gchar *text, guint8 rgb[3])
{
    if (text[0] == '#') {
        ++text;
    }
    // The length is checked first because the loop reads six characters without looking for the
    // end.
    if (strlen(text) != 6) {
        return FALSE;
    }
    // Collected apart from the result, so that a bad digit near the end leaves the caller's colour
    // whole. "#3080C0" gives 48, 128 and 192.
    guint8 parsed[3];
    for (gsize i = 0; i < 3; ++i) {
        const gint high = g_ascii_xdigit_value(text[2 * i]);
        const gint low = g_ascii_xdigit_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return FALSE;
        }
        parsed[i] = (guint8)(high * 16 + low);
    }
    memcpy(rgb, parsed, sizeof(parsed));
    return TRUE;
}

// Indexed by the enum. A new scene needs its name here: parse_scene() compares with every slot,
// and a gap would hand it NULL.
static const gchar *const scene_names[] = {
    [QUORVEL_FAKE_CAMERA_SCENE_NONE] = "none",     [QUORVEL_FAKE_CAMERA_SCENE_NORMAL] = "normal",
    [QUORVEL_FAKE_CAMERA_SCENE_DARK] = "dark",     [QUORVEL_FAKE_CAMERA_SCENE_BACKLIT] = "backlit",
    [QUORVEL_FAKE_CAMERA_SCENE_BRIGHT] = "bright",
};

const gchar *quorvel_fake_camera_scene_to_string(QuorvelFakeCameraScene scene)
{
    // The cast makes a negative value huge, so one comparison catches both ends of the range.
    return (gsize)scene < G_N_ELEMENTS(scene_names) ? scene_names[scene] : scene_names[0];
}

// The match is exact and case-sensitive. Without one the scene is left alone; "none" matches too,
// so a line can take back an earlier scene.
static gboolean parse_scene(const gchar *text, QuorvelFakeCameraScene *scene)
{
    for (gsize i = 0; i < G_N_ELEMENTS(scene_names); ++i) {
        if (g_str_equal(text, scene_names[i])) {
            *scene = (QuorvelFakeCameraScene)i;
            return TRUE;
        }
    }
    return FALSE;
}

/* The key of a line as apply_line() reads it, or NULL for a line without one. */
static gchar *line_key(const gchar *line)
{
    const gchar *separator = strchr(line, '=');
    // Works on a copy, as the caller still needs the whole line. " scene = dark" gives "scene".
    return separator != NULL ? g_strstrip(g_strndup(line, (gsize)(separator - line))) : NULL;
}

static GPtrArray *lines_but_scene(const gchar *contents)
{
    GPtrArray *kept = g_ptr_array_new_with_free_func(g_free);
    g_auto(GStrv) lines = g_strsplit(contents, "\n", -1);
    for (gchar **line = lines; *line != NULL; ++line) {
        g_autofree gchar *key = line_key(*line);
        // Lines without a key are kept, blank ones included, so adding one counts as a change to
        // the camera.
        if (key == NULL || !g_str_equal(key, "scene")) {
            g_ptr_array_add(kept, g_strdup(*line));
        }
    }
    return kept;
}

gboolean quorvel_fake_camera_file_same_but_scene(const gchar *a, const gchar *b)
{
    g_autoptr(GPtrArray) lines_a = lines_but_scene(a);
    g_autoptr(GPtrArray) lines_b = lines_but_scene(b);
    // Equal lengths let the loop index both arrays with one counter. The lines are compared
    // untrimmed: "name=A" and "name = A" differ.
    if (lines_a->len != lines_b->len) {
        return FALSE;
    }
    for (guint i = 0; i < lines_a->len; ++i) {
        if (!g_str_equal(g_ptr_array_index(lines_a, i), g_ptr_array_index(lines_b, i))) {
            return FALSE;
        }
    }
    return TRUE;
}

// Cuts up the line in place, so it needs a writable one. Only the first '=' separates: "name=a=b"
// sets the name to "a=b".
static void apply_line(QuorvelFakeCameraFile *camera, gchar *line)
{
    gchar *separator = strchr(line, '=');
    if (separator == NULL) {
        return;
    }
    *separator = '\0';
    // Stripping the key moves only bytes before the new terminator, so the value behind it stays
    // intact.
    const gchar *key = g_strstrip(line);
    const gchar *value = g_strstrip(separator + 1);

    if (g_str_equal(key, "name")) {
        if (value[0] != '\0') {
            g_free(camera->name);
            camera->name = g_strdup(value);
        }
    } else if (g_str_equal(key, "builtin")) {
        if (g_str_equal(value, "0") || g_str_equal(value, "1")) {
            camera->builtin = value[0] == '1';
        }
    } else if (g_str_equal(key, "modes")) {
        GArray *modes = parse_modes(value);
        // The list is replaced as a whole, and only by one with at least one mode, so
        // camera->modes is never empty after parsing.
        if (modes->len > 0) {
            g_array_unref(camera->modes);
            camera->modes = modes;
        } else {
            g_array_unref(modes);
        }
    } else if (g_str_equal(key, "fail")) {
        if (g_str_equal(value, "open")) {
            camera->failure = QUORVEL_FAKE_CAMERA_FAILURE_OPEN;
        } else if (g_str_equal(value, "busy")) {
            camera->failure = QUORVEL_FAKE_CAMERA_FAILURE_BUSY;
        } else if (g_str_equal(value, "start")) {
            camera->failure = QUORVEL_FAKE_CAMERA_FAILURE_START;
        } else if (g_str_equal(value, "hang")) {
            camera->failure = QUORVEL_FAKE_CAMERA_FAILURE_HANG;
        }
    } else if (g_str_equal(key, "color")) {
        // The result can be ignored, since a failed parse leaves the colour as it was; the same
        // goes for the scene below.
        parse_rgb(value, camera->rgb);
    } else if (g_str_equal(key, "scene")) {
        parse_scene(value, &camera->scene);
    } else if (g_str_equal(key, "still") || g_str_equal(key, "detail")) {
        if (g_str_equal(value, "0") || g_str_equal(value, "1")) {
            *(g_str_equal(key, "still") ? &camera->look.still : &camera->look.detail) = value[0] == '1';
        }
    } else if (g_str_equal(key, "node")) {
        if (value[0] == '/') {
            g_free(camera->node);
            camera->node = g_strdup(value);
        }
    } else if (g_str_equal(key, "via")) {
        // Unlike the other switches, any other value here turns it off again.
        camera->via_pipewire = g_str_equal(value, "pipewire");
    } else if (g_str_equal(key, "pipewire-serial")) {
        g_free(camera->pipewire_serial);
        camera->pipewire_serial = g_strdup(value);
    }
}

QuorvelFakeCameraFile *quorvel_fake_camera_file_parse(const gchar *serial, const gchar *contents)
{
    // Zeroed memory supplies the remaining defaults: the flags FALSE and pipewire_serial NULL.
    QuorvelFakeCameraFile *camera = g_new0(QuorvelFakeCameraFile, 1);
    camera->serial = g_strdup(serial);
    camera->name = g_strdup(serial);
    camera->failure = QUORVEL_FAKE_CAMERA_FAILURE_NONE;
    memcpy(camera->rgb, default_rgb, sizeof(default_rgb));
    camera->scene = QUORVEL_FAKE_CAMERA_SCENE_NONE;
    camera->modes = parse_modes(default_modes);
    camera->node = g_strdup_printf("/dev/quorvel-fake/%s", serial);
    // Kept unsplit, since apply_line() modifies the pieces it is given.
    camera->contents = g_strdup(contents);

    g_auto(GStrv) lines = g_strsplit(contents, "\n", -1);
    for (gchar **line = lines; *line != NULL; ++line) {
        apply_line(camera, *line);
    }
    return camera;
}

QuorvelFakeCameraFile *quorvel_fake_camera_file_load(const gchar *directory, const gchar *serial, GError **error)
{
    /* A serial with a slash would name a file outside the camera directory. */
    if (!quorvel_fake_camera_file_name_is_camera(serial) || strchr(serial, G_DIR_SEPARATOR) != NULL) {
        g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOENT, "\"%s\" is not a camera serial", serial);
        return NULL;
    }
    g_autofree gchar *path = g_build_filename(directory, serial, NULL);
    g_autofree gchar *contents = NULL;
    if (!g_file_get_contents(path, &contents, NULL, error)) {
        return NULL;
    }
    return quorvel_fake_camera_file_parse(serial, contents);
}

void quorvel_fake_camera_file_free(QuorvelFakeCameraFile *camera)
{
    // g_free() takes NULL, but reading the fields and g_array_unref() need a real camera.
    if (camera == NULL) {
        return;
    }
    g_free(camera->serial);
    g_free(camera->name);
    g_free(camera->node);
    g_free(camera->pipewire_serial);
    g_free(camera->contents);
    g_array_unref(camera->modes);
    g_free(camera);
}

GstCaps *quorvel_fake_camera_mode_caps(const QuorvelFakeCameraMode *mode)
{
    // JPEG caps carry no format field. "raw:640x480@30" becomes video/x-raw in YUY2, 640 by 480,
    // at 30/1.
    GstStructure *structure =
        mode->jpeg ? gst_structure_new_empty("image/jpeg")
                   : gst_structure_new("video/x-raw", "format", G_TYPE_STRING, mode->nv12 ? "NV12" : "YUY2", NULL);
    gst_structure_set(structure, "width", G_TYPE_INT, mode->width, "height", G_TYPE_INT, mode->height, "framerate",
                      GST_TYPE_FRACTION, mode->fps, 1, NULL);
    // The caps take over the structure, and NULL ends the argument list.
    return gst_caps_new_full(structure, NULL);
}

GstCaps *quorvel_fake_camera_file_caps(const QuorvelFakeCameraFile *camera)
{
    GstCaps *caps = gst_caps_new_empty();
    for (guint i = 0; i < camera->modes->len; ++i) {
        const QuorvelFakeCameraMode *mode = &g_array_index(camera->modes, QuorvelFakeCameraMode, i);
        /* Appended rather than merged, so that neither order nor a repeated mode is lost. */
        gst_caps_append(caps, quorvel_fake_camera_mode_caps(mode));
    }
    return caps;
}

gchar *quorvel_fake_camera_mode_to_string(const QuorvelFakeCameraMode *mode)
{
    // Tests jpeg before nv12, as the caps do. A mode that parse_mode() accepted yields text that
    // parses back to the same mode.
    return g_strdup_printf("%s:%dx%d@%d", mode->jpeg ? "mjpeg" : (mode->nv12 ? "nv12" : "raw"), mode->width,
                           mode->height, mode->fps);
}
