// SPDX-License-Identifier: MIT
#include "QuorvelFakeCameraProvider.h"

#include "QuorvelFakeCameraDevice.h"
#include "QuorvelFakeCameraFile.h"

#include <gio/gio.h>

GST_DEBUG_CATEGORY_STATIC(quorvel_fake_camera_provider_debug);
#define GST_CAT_DEFAULT quorvel_fake_camera_provider_debug

/* RESCAN_DELAY_MS coalesces the burst of events that one rename or write causes into one look at the directory.
 * SETTLE_DELAY_MS: a file that is created and not written to within it came in whole, linked into the directory the
 * way QSaveFile's unnamed temporary files are; GLib reports no close for those, only a guess two seconds later. */
enum { RESCAN_DELAY_MS = 20, SETTLE_DELAY_MS = 100 };
#define STILL_WRITING G_MAXINT64

typedef struct {
    gchar *contents;
    GstDevice *device;
} KnownCamera;

static void known_camera_free(KnownCamera *known)
{
    g_free(known->contents);
    gst_object_unref(known->device);
    g_free(known);
}

struct _QuorvelFakeCameraProvider {
    GstDeviceProvider parent;

    GThread *thread;
    GMainContext *context;
    GMainLoop *loop;
    GMutex started_lock;
    GCond started_cond;
    gboolean started;

    /* Touched only by the monitor thread while it runs, and by start and stop while it does not. */
    gchar *directory;
    GFileMonitor *monitor;
    GSource *rescan_source;
    gint64 rescan_due;
    GHashTable *cameras;       /* serial -> KnownCamera */
    GHashTable *being_written; /* name -> gint64: monotonic time it counts as written, or STILL_WRITING */
};

G_DEFINE_TYPE(QuorvelFakeCameraProvider, quorvel_fake_camera_provider, GST_TYPE_DEVICE_PROVIDER)

/* serial -> contents of every camera file in `directory`. */
static GHashTable *read_camera_files(const gchar *directory)
{
    GHashTable *files = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    if (directory == NULL) {
        return files;
    }
    g_autoptr(GDir) dir = g_dir_open(directory, 0, NULL);
    if (dir == NULL) {
        return files;
    }
    for (const gchar *name = g_dir_read_name(dir); name != NULL; name = g_dir_read_name(dir)) {
        if (!quorvel_fake_camera_file_name_is_camera(name)) {
            continue;
        }
        g_autofree gchar *path = g_build_filename(directory, name, NULL);
        gchar *contents = NULL;
        if (g_file_test(path, G_FILE_TEST_IS_REGULAR) && g_file_get_contents(path, &contents, NULL, NULL)) {
            g_hash_table_insert(files, g_strdup(name), contents);
        }
    }
    return files;
}

static gint compare_serials(gconstpointer a, gconstpointer b)
{
    return g_strcmp0(*(const gchar *const *)a, *(const gchar *const *)b);
}

/* Sorted, so that cameras are announced in the same order each time. The strings belong to `files`. */
static GPtrArray *sorted_serials(GHashTable *files)
{
    GPtrArray *serials = g_ptr_array_sized_new(g_hash_table_size(files));
    GHashTableIter iter;
    gpointer serial = NULL;
    g_hash_table_iter_init(&iter, files);
    while (g_hash_table_iter_next(&iter, &serial, NULL)) {
        g_ptr_array_add(serials, serial);
    }
    g_ptr_array_sort(serials, compare_serials);
    return serials;
}

static GstDevice *new_device(const gchar *serial, const gchar *contents, const gchar *directory)
{
    g_autoptr(QuorvelFakeCameraFile) camera = quorvel_fake_camera_file_parse(serial, contents);
    return quorvel_fake_camera_device_new(camera, directory);
}

static GList *quorvel_fake_camera_provider_probe(GstDeviceProvider *provider)
{
    (void)provider;
    const gchar *directory = g_getenv(QUORVEL_FAKE_CAMERA_DIR_VARIABLE);
    g_autoptr(GHashTable) files = read_camera_files(directory);
    g_autoptr(GPtrArray) serials = sorted_serials(files);
    GList *devices = NULL;
    for (guint i = serials->len; i > 0; --i) {
        const gchar *serial = g_ptr_array_index(serials, i - 1);
        devices = g_list_prepend(devices, new_device(serial, g_hash_table_lookup(files, serial), directory));
    }
    return devices;
}

static void schedule_rescan(QuorvelFakeCameraProvider *self, gint64 due);

/* Forgets the files that have settled; returns when the next of the others settles, or STILL_WRITING. */
static gint64 settle_written_files(QuorvelFakeCameraProvider *self)
{
    const gint64 now = g_get_monotonic_time();
    gint64 next = STILL_WRITING;
    GHashTableIter iter;
    gpointer settles_at = NULL;
    g_hash_table_iter_init(&iter, self->being_written);
    while (g_hash_table_iter_next(&iter, NULL, &settles_at)) {
        if (*(const gint64 *)settles_at <= now) {
            g_hash_table_iter_remove(&iter);
        } else {
            next = MIN(next, *(const gint64 *)settles_at);
        }
    }
    return next;
}

static void rescan(QuorvelFakeCameraProvider *self)
{
    GstDeviceProvider *provider = GST_DEVICE_PROVIDER(self);
    const gint64 next_settle = settle_written_files(self);
    if (next_settle != STILL_WRITING) {
        schedule_rescan(self, next_settle);
    }
    g_autoptr(GHashTable) files = read_camera_files(self->directory);

    /* A file still being written keeps the camera it described until its writer is done; removals go first, so
     * that a camera whose file changed is announced as gone before it comes back with its new description. */
    GHashTableIter iter;
    gpointer serial = NULL;
    gpointer value = NULL;
    g_hash_table_iter_init(&iter, self->cameras);
    while (g_hash_table_iter_next(&iter, &serial, &value)) {
        KnownCamera *known = value;
        const gchar *contents = g_hash_table_lookup(files, serial);
        if (g_hash_table_contains(self->being_written, serial) ||
            (contents != NULL && g_str_equal(contents, known->contents))) {
            continue;
        }
        /* A new scene is the light in the room changing, not another camera: its streams show it themselves. */
        if (contents != NULL && quorvel_fake_camera_file_same_but_scene(contents, known->contents)) {
            GST_DEBUG_OBJECT(self, "camera %s shows another scene", (const gchar *)serial);
            g_free(known->contents);
            known->contents = g_strdup(contents);
            continue;
        }
        GST_DEBUG_OBJECT(self, "camera %s is gone", (const gchar *)serial);
        gst_device_provider_device_remove(provider, known->device);
        g_hash_table_iter_remove(&iter);
    }

    g_autoptr(GPtrArray) serials = sorted_serials(files);
    for (guint i = 0; i < serials->len; ++i) {
        const gchar *name = g_ptr_array_index(serials, i);
        if (g_hash_table_contains(self->cameras, name) || g_hash_table_contains(self->being_written, name)) {
            continue;
        }
        KnownCamera *known = g_new0(KnownCamera, 1);
        known->contents = g_strdup(g_hash_table_lookup(files, name));
        known->device = gst_object_ref_sink(new_device(name, known->contents, self->directory));
        g_hash_table_insert(self->cameras, g_strdup(name), known);
        GST_DEBUG_OBJECT(self, "camera %s is here", name);
        gst_device_provider_device_add(provider, known->device);
    }
}

static gboolean on_rescan_timeout(gpointer data)
{
    QuorvelFakeCameraProvider *self = data;
    g_clear_pointer(&self->rescan_source, g_source_unref);
    rescan(self);
    return G_SOURCE_REMOVE;
}

/* Rescans at `due` (monotonic time) or earlier, when a rescan is already due before it. */
static void schedule_rescan(QuorvelFakeCameraProvider *self, gint64 due)
{
    if (self->rescan_source != NULL) {
        if (self->rescan_due <= due) {
            return;
        }
        g_source_destroy(self->rescan_source);
        g_clear_pointer(&self->rescan_source, g_source_unref);
    }
    const gint64 delay_us = MAX(0, due - g_get_monotonic_time());
    self->rescan_due = due;
    self->rescan_source = g_timeout_source_new((guint)((delay_us + 999) / 1000));
    g_source_set_callback(self->rescan_source, on_rescan_timeout, self, NULL);
    g_source_attach(self->rescan_source, self->context);
}

static void mark_being_written(QuorvelFakeCameraProvider *self, const gchar *name, gint64 settles_at)
{
    gint64 *value = g_new(gint64, 1);
    *value = settles_at;
    g_hash_table_insert(self->being_written, g_strdup(name), value);
}

static void on_directory_changed(GFileMonitor *monitor, GFile *file, GFile *other_file, GFileMonitorEvent event,
                                 gpointer data)
{
    (void)monitor;
    (void)other_file;
    QuorvelFakeCameraProvider *self = data;
    g_autofree gchar *name = g_file_get_basename(file);
    GST_LOG_OBJECT(self, "%s: event %d", name, (int)event);
    if (!quorvel_fake_camera_file_name_is_camera(name)) {
        return;
    }
    /* A camera never shows up with half its description: a file being written counts once CHANGES_DONE_HINT
     * says its writer closed it (GLib also sends the hint right after CREATED for a file renamed into place). */
    const gint64 now = g_get_monotonic_time();
    switch (event) {
    case G_FILE_MONITOR_EVENT_CREATED:
        mark_being_written(self, name, now + SETTLE_DELAY_MS * G_TIME_SPAN_MILLISECOND);
        schedule_rescan(self, now + SETTLE_DELAY_MS * G_TIME_SPAN_MILLISECOND);
        return;
    case G_FILE_MONITOR_EVENT_CHANGED:
        mark_being_written(self, name, STILL_WRITING);
        return;
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_DELETED:
        g_hash_table_remove(self->being_written, name);
        break;
    default:
        break;
    }
    schedule_rescan(self, now + RESCAN_DELAY_MS * G_TIME_SPAN_MILLISECOND);
}

static gboolean quit_loop(gpointer loop)
{
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

static gboolean marker_exists(const gchar *directory, const gchar *marker)
{
    if (directory == NULL) {
        return FALSE;
    }
    g_autofree gchar *path = g_build_filename(directory, marker, NULL);
    return g_file_test(path, G_FILE_TEST_EXISTS);
}

static gpointer monitor_thread(gpointer data)
{
    QuorvelFakeCameraProvider *self = data;
    g_main_context_push_thread_default(self->context);

    /* The monitor delivers its events to the thread-default context of the thread that creates it, and it
     * exists before the first scan so that no file is missed in between. */
    if (self->directory != NULL && !marker_exists(self->directory, QUORVEL_FAKE_CAMERA_PROVIDER_DEAF)) {
        g_autoptr(GFile) directory = g_file_new_for_path(self->directory);
        g_autoptr(GError) error = NULL;
        self->monitor = g_file_monitor_directory(directory, G_FILE_MONITOR_NONE, NULL, &error);
        if (self->monitor != NULL) {
            /* By default GLib holds back a write's CHANGED for up to 800 ms, longer than a file takes to settle. */
            g_file_monitor_set_rate_limit(self->monitor, 0);
            g_signal_connect(self->monitor, "changed", G_CALLBACK(on_directory_changed), self);
        } else {
            GST_WARNING_OBJECT(self, "cannot watch %s: %s", self->directory, error->message);
        }
    }
    rescan(self);

    g_mutex_lock(&self->started_lock);
    self->started = TRUE;
    g_cond_signal(&self->started_cond);
    g_mutex_unlock(&self->started_lock);

    g_main_loop_run(self->loop);

    if (self->rescan_source != NULL) {
        g_source_destroy(self->rescan_source);
        g_clear_pointer(&self->rescan_source, g_source_unref);
    }
    if (self->monitor != NULL) {
        g_signal_handlers_disconnect_by_data(self->monitor, self);
        g_file_monitor_cancel(self->monitor);
        g_clear_object(&self->monitor);
    }
    g_main_context_pop_thread_default(self->context);
    return NULL;
}

static gboolean quorvel_fake_camera_provider_start(GstDeviceProvider *provider)
{
    QuorvelFakeCameraProvider *self = QUORVEL_FAKE_CAMERA_PROVIDER(provider);
    /* Read at each start rather than once, so that a process can point the provider at another directory. */
    self->directory = g_strdup(g_getenv(QUORVEL_FAKE_CAMERA_DIR_VARIABLE));
    while (marker_exists(self->directory, QUORVEL_FAKE_CAMERA_PROVIDER_HANG)) {
        g_usleep(20 * G_TIME_SPAN_MILLISECOND);
    }
    self->context = g_main_context_new();
    self->loop = g_main_loop_new(self->context, FALSE);
    self->started = FALSE;
    self->thread = g_thread_new("quorvel-fake-camera-provider", monitor_thread, self);

    g_mutex_lock(&self->started_lock);
    while (!self->started) {
        g_cond_wait(&self->started_cond, &self->started_lock);
    }
    g_mutex_unlock(&self->started_lock);
    return TRUE;
}

static void quorvel_fake_camera_provider_stop(GstDeviceProvider *provider)
{
    QuorvelFakeCameraProvider *self = QUORVEL_FAKE_CAMERA_PROVIDER(provider);
    /* Quitting from inside the loop cannot be lost the way a g_main_loop_quit() racing g_main_loop_run() can. */
    GSource *quit = g_idle_source_new();
    g_source_set_callback(quit, quit_loop, self->loop, NULL);
    g_source_attach(quit, self->context);
    g_source_unref(quit);
    g_thread_join(self->thread);
    self->thread = NULL;

    g_hash_table_remove_all(self->cameras);
    g_hash_table_remove_all(self->being_written);
    g_clear_pointer(&self->loop, g_main_loop_unref);
    g_clear_pointer(&self->context, g_main_context_unref);
    g_clear_pointer(&self->directory, g_free);
}

static void quorvel_fake_camera_provider_finalize(GObject *object)
{
    QuorvelFakeCameraProvider *self = QUORVEL_FAKE_CAMERA_PROVIDER(object);
    g_hash_table_unref(self->cameras);
    g_hash_table_unref(self->being_written);
    g_mutex_clear(&self->started_lock);
    g_cond_clear(&self->started_cond);
    G_OBJECT_CLASS(quorvel_fake_camera_provider_parent_class)->finalize(object);
}

static void quorvel_fake_camera_provider_class_init(QuorvelFakeCameraProviderClass *klass)
{
    GST_DEBUG_CATEGORY_INIT(quorvel_fake_camera_provider_debug, "quorvelfakecameraprovider", 0,
                            "Quorvel fake camera provider");
    G_OBJECT_CLASS(klass)->finalize = quorvel_fake_camera_provider_finalize;

    GstDeviceProviderClass *provider_class = GST_DEVICE_PROVIDER_CLASS(klass);
    provider_class->probe = quorvel_fake_camera_provider_probe;
    provider_class->start = quorvel_fake_camera_provider_start;
    provider_class->stop = quorvel_fake_camera_provider_stop;
    gst_device_provider_class_set_static_metadata(
        provider_class, "Quorvel fake camera provider", "Video/Source",
        "Lists the cameras described by the files in $" QUORVEL_FAKE_CAMERA_DIR_VARIABLE,
        "Quorvel Developers <support@quorvel.app>");
}

static void quorvel_fake_camera_provider_init(QuorvelFakeCameraProvider *self)
{
    g_mutex_init(&self->started_lock);
    g_cond_init(&self->started_cond);
    self->cameras = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)known_camera_free);
    self->being_written = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
}
