// SPDX-License-Identifier: MIT
// The fake V4L2 device: preloaded (LD_PRELOAD) into a program, it makes the node paths described in
// $QUORVEL_FAKE_V4L2_DIR open as cameras' control interfaces. Each open of such a path returns an eventfd of its own
// (so that close, dup and the event loop's poll work on a real descriptor); ioctl on it answers as the V4L2 control
// core of the kernel does. The values are shared between processes through each node's state file: a change written
// there by another process raises V4L2_EVENT_CTRL on every descriptor that subscribed, and poll reports it as
// POLLPRI, as a real node does. Deleting a node's state file unplugs the node: its open descriptors fail every
// ioctl with ENODEV and poll reports POLLERR | POLLHUP | POLLPRI on them, and opening it fails with ENOENT while the
// process holds a descriptor of a fake node; once it holds none, the descriptions are read afresh and the node is back
// at its defaults, as a camera plugged in again. Every other descriptor goes straight to the C library.
#include "FakeV4l2Node.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Keeps the symbol in the dynamic table even when the library is built with hidden visibility; the
// preload replaces a C library function only if the linker can see the name.
#define EXPORT __attribute__((visibility("default")))
// loadNodes stops reading the directory once this many descriptions are loaded, so with more of
// them readdir's order decides which ones count.
#define MAX_NODES 8
#define MAX_FAKE_FDS 64
// subscribe keeps one slot per control id and accepts only ids the node has, so a table the size
// of the control table is large enough.
#define MAX_SUBSCRIPTIONS FAKE_V4L2_MAX_CONTROLS

// One control a descriptor listens to, together with its single event slot. ctrl is meaningful
// while pending is set; a later change overwrites it instead of queueing a second event.
typedef struct {
    uint32_t id;
    uint32_t flags;
    int pending;
    // Taken from g_eventOrder when the slot is filled or refilled; dequeueEvent hands out the
    // lowest first.
    uint64_t order;
    struct v4l2_event_ctrl ctrl;
} Subscription;

// One open of a fake node in this process. node is an index into g_nodes, which is why loadNodes
// must not rebuild that table while entries exist here.
typedef struct {
    int fd;
    size_t node;
    Subscription subscriptions[MAX_SUBSCRIPTIONS];
    size_t subscriptionCount;
    // Counts the events handed out by dequeueEvent, not the changes raised, so merged changes
    // leave no gap in the numbers.
    uint32_t sequence;
    // Set by unplugNode and not cleared again: a descriptor of an unplugged node stays dead even
    // if the state file comes back, and the program has to open the path anew.
    int gone;
} FakeFd;

// Guards all the tables below, which program threads and the watcher thread share. It is not
// recursive, so code running under it must not call the exported open, close, ioctl, poll or
// select of this library. It is released before the real functions are called, since those may
// block.
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static FakeV4l2Node g_nodes[MAX_NODES];
// The inotify watch of each node's state file, by the same index as g_nodes; -1 means none.
static int g_watches[MAX_NODES];
static size_t g_nodeCount;
// The directory and its modification time at the last load; loadNodes compares both to tell
// whether its table is still current.
static char g_loadedDir[512];
static struct timespec g_loadedTime;
static FakeFd g_fds[MAX_FAKE_FDS];
static size_t g_fdCount;
static uint64_t g_eventOrder;
// Stays -1 until the first fake open, so a program that opens no fake node gets neither an inotify
// descriptor nor a watcher thread.
static int g_inotify = -1;

// Casts the looked-up address to the function's own pointer type, so the real function is called
// with its declared prototype. __extension__ quiets pedantic warnings about the conversion.
#define REAL(name) (__extension__(__typeof__(&name)) realFunction(#name))

static void *realFunction(const char *name)
{
    // RTLD_NEXT searches the libraries after this one. Calling open or poll by its plain name here
    // would land in the fake again and recurse.
    void *function = dlsym(RTLD_NEXT, name);
    if (function == NULL) {
        fprintf(stderr, "quorvel-fake-v4l2: no %s after the preload\n", name);
        abort();
    }
    return function;
}

// The caller holds g_lock. The pointer is good only until the lock is released: close fills a
// freed entry with the last one, so the same address may then describe another descriptor.
static FakeFd *fakeFd(int fd)
{
    for (size_t i = 0; i < g_fdCount; ++i) {
        if (g_fds[i].fd == fd)
            return &g_fds[i];
    }
    return NULL;
}

static const char *errorName(int error)
{
    switch (error) {
    case 0:
        return "0";
    case EINVAL:
        return "EINVAL";
    case EACCES:
        return "EACCES";
    case ERANGE:
        return "ERANGE";
    case ENOENT:
        return "ENOENT";
    case ENOTTY:
        return "ENOTTY";
    case EFAULT:
        return "EFAULT";
    case EBUSY:
        return "EBUSY";
    case ENODEV:
        return "ENODEV";
    // Errors without a case of their own are logged under this name too; the program still gets
    // the real errno.
    default:
        return "EIO";
    }
}

static void logLine(const FakeV4l2Node *node, const char *format, ...)
{
    // Append mode lets several processes add to one log, and "e" keeps the descriptor from leaking
    // into executed programs. Opening and closing around one line puts it in the file before the
    // call returns. If the log cannot be opened the line is dropped and the ioctl goes on.
    FILE *file = fopen(node->logPath, "ae");
    if (file == NULL)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file, format, arguments);
    va_end(arguments);
    fputc('\n', file);
    fclose(file);
}

// Reads the descriptions again when the directory changed, but never under open fake descriptors.
static void loadNodes(void)
{
    const char *dir = getenv("QUORVEL_FAKE_V4L2_DIR");
    if (dir == NULL || dir[0] == '\0') {
        // With no directory named the table is empty, so openFake matches nothing and every path
        // goes to the C library.
        g_nodeCount = 0;
        return;
    }
    struct stat status;
    if (stat(dir, &status) != 0)
        return;
    // Open descriptors hold indexes into g_nodes, so a reload under them could point them at
    // another node. A directory's time changes when a file in it is created, deleted or renamed,
    // not when one is edited in place. Deleting a state file therefore leads to a reload at the
    // next open made with no fake descriptor left.
    if (g_fdCount > 0 || (strcmp(dir, g_loadedDir) == 0 && status.st_mtim.tv_sec == g_loadedTime.tv_sec &&
                          status.st_mtim.tv_nsec == g_loadedTime.tv_nsec))
        return;
    snprintf(g_loadedDir, sizeof(g_loadedDir), "%s", dir);
    g_loadedTime = status.st_mtim;
    g_nodeCount = 0;
    DIR *directory = opendir(dir);
    if (directory == NULL)
        return;
    struct dirent *entry;
    while ((entry = readdir(directory)) != NULL && g_nodeCount < MAX_NODES) {
        size_t length = strlen(entry->d_name);
        // Asks for at least one character before the five of ".v4l2", which also keeps length - 5
        // from wrapping: "a.v4l2" has six and passes, ".v4l2" has five and is skipped.
        if (length < 6 || strcmp(entry->d_name + length - 5, ".v4l2") != 0)
            continue;
        char path[1024];
        snprintf(path, sizeof(path), "%s/%s", dir, entry->d_name);
        if (fakeV4l2NodeLoad(&g_nodes[g_nodeCount], path) != 0) {
            fprintf(stderr, "quorvel-fake-v4l2: cannot read %s\n", path);
            // g_nodeCount has not moved, so the next description reuses this slot.
            continue;
        }
        // The slot may have held another node before the reload; watchNode adds a watch at the
        // next open.
        g_watches[g_nodeCount] = -1;
        FakeV4l2Node *node = &g_nodes[g_nodeCount];
        // A missing state file is created from the defaults, both for other processes to share and
        // because openFake takes its absence as unplugged. An existing file is left alone and
        // read, so a reload keeps the values set so far.
        if (access(node->statePath, F_OK) != 0)
            fakeV4l2NodeWriteState(node);
        fakeV4l2NodeReadState(node);
        ++g_nodeCount;
    }
    closedir(directory);
}

// Worked out afresh on each call and not stored, because the inactive flag depends on the present
// value of another control. raiseChanges relies on this to notice a flag that changed without the
// control itself being touched.
static uint32_t controlFlags(const FakeV4l2Node *node, const FakeV4l2Control *control)
{
    uint32_t flags = 0;
    if (control->readOnly)
        flags |= V4L2_CTRL_FLAG_READ_ONLY;
    if (control->type == FakeV4l2Class)
        flags |= V4L2_CTRL_FLAG_WRITE_ONLY;
    if (control->type == FakeV4l2Button)
        flags |= V4L2_CTRL_FLAG_WRITE_ONLY | V4L2_CTRL_FLAG_EXECUTE_ON_WRITE;
    if (control->type == FakeV4l2String)
        flags |= V4L2_CTRL_FLAG_HAS_PAYLOAD;
    if (control->disabled)
        flags |= V4L2_CTRL_FLAG_DISABLED;
    if (control->isVolatile)
        flags |= V4L2_CTRL_FLAG_VOLATILE;
    if (control->grabbed)
        flags |= V4L2_CTRL_FLAG_GRABBED;
    if (fakeV4l2NodeInactive(node, control))
        flags |= V4L2_CTRL_FLAG_INACTIVE;
    return flags;
}

static uint32_t controlType(const FakeV4l2Control *control)
{
    // There is no default case, so the compiler can warn when a type is added to the enum and not
    // mapped here.
    switch (control->type) {
    case FakeV4l2Bool:
        return V4L2_CTRL_TYPE_BOOLEAN;
    case FakeV4l2Menu:
        return V4L2_CTRL_TYPE_MENU;
    case FakeV4l2IntMenu:
        return V4L2_CTRL_TYPE_INTEGER_MENU;
    case FakeV4l2Button:
        return V4L2_CTRL_TYPE_BUTTON;
    case FakeV4l2String:
        return V4L2_CTRL_TYPE_STRING;
    case FakeV4l2Int64:
        return V4L2_CTRL_TYPE_INTEGER64;
    case FakeV4l2Class:
        return V4L2_CTRL_TYPE_CTRL_CLASS;
    case FakeV4l2Int:
        break;
    }
    return V4L2_CTRL_TYPE_INTEGER;
}

// The kernel reports a step of 1 for menus, whatever the driver's skip mask.
static int32_t controlStep(const FakeV4l2Control *control)
{
    switch (control->type) {
    case FakeV4l2Class:
    case FakeV4l2Button:
        // Neither a class heading nor a button holds a number that could be stepped.
        return 0;
    case FakeV4l2Menu:
    case FakeV4l2IntMenu:
        return 1;
    default:
        return control->step;
    }
}

// Fills the slot with the control's present state, so the caller changes the value first. If a
// value goes to 10 and then to 20 before the program dequeues, it gets one event with 20. A
// pending value change (1) followed by a flags change (2) leaves changes at 3.
static void queueEvent(FakeFd *fake, Subscription *subscription, const FakeV4l2Node *node,
                       const FakeV4l2Control *control, uint32_t changes)
{
    // As the kernel's control events: one slot per subscription; a newer event merges its changes into a pending one.
    if (subscription->pending)
        changes |= subscription->ctrl.changes;
    subscription->ctrl.changes = changes;
    subscription->ctrl.type = controlType(control);
    subscription->ctrl.value = control->value;
    subscription->ctrl.flags = controlFlags(node, control);
    subscription->ctrl.minimum = control->minimum;
    subscription->ctrl.maximum = control->maximum;
    subscription->ctrl.step = controlStep(control);
    subscription->ctrl.default_value = control->defaultValue;
    subscription->pending = 1;
    // A merged event takes a new number too, so it moves behind events that were raised before
    // this change.
    subscription->order = ++g_eventOrder;
    uint64_t one = 1;
    // Adds one to the eventfd's counter, which makes the descriptor readable and ends a poll
    // waiting on it. How high the counter gets does not matter: one read in drainIfIdle takes it
    // back to zero.
    if (write(fake->fd, &one, sizeof(one)) < 0)
        perror("quorvel-fake-v4l2: eventfd");
}

// Raises a control event on every subscribed descriptor of the node, except the one that made the change unless it
// asked for its own changes (V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK).
static void raiseEvent(size_t nodeIndex, const FakeV4l2Control *control, uint32_t changes, int originFd)
{
    // Reaches the descriptors of this process only. Other processes raise their own events when
    // their watcher or their next call reads the state file. An originFd of -1 matches no
    // descriptor, so nobody is left out.
    for (size_t i = 0; i < g_fdCount; ++i) {
        FakeFd *fake = &g_fds[i];
        if (fake->node != nodeIndex)
            continue;
        for (size_t s = 0; s < fake->subscriptionCount; ++s) {
            Subscription *subscription = &fake->subscriptions[s];
            if (subscription->id != control->id)
                continue;
            if (fake->fd == originFd && !(subscription->flags & V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK))
                continue;
            queueEvent(fake, subscription, &g_nodes[nodeIndex], control, changes);
        }
    }
}

// Compares the node's values before and after a change and raises the events it makes: a value change, and a flags
// change on the controls a changed auto mode makes active or inactive.
static void raiseChanges(size_t nodeIndex, const int32_t *oldValues, const uint32_t *oldFlags, int originFd)
{
    FakeV4l2Node *node = &g_nodes[nodeIndex];
    // The old arrays are indexed like node->controls and come from snapshot. With the header's
    // example, Auto Exposure going from 3 to 1 gives it a value change, and Exposure, inactive
    // while that menu holds 0 or 3, gets a flags change though its own value stayed.
    for (size_t i = 0; i < node->controlCount; ++i) {
        const FakeV4l2Control *control = &node->controls[i];
        uint32_t changes = 0;
        if (control->value != oldValues[i])
            changes |= V4L2_EVENT_CTRL_CH_VALUE;
        if (controlFlags(node, control) != oldFlags[i])
            changes |= V4L2_EVENT_CTRL_CH_FLAGS;
        if (changes != 0)
            raiseEvent(nodeIndex, control, changes, originFd);
    }
}

// Must run before any value is touched, since a control's flags may hang on another control's
// value. Both arrays need room for FAKE_V4L2_MAX_CONTROLS entries.
static void snapshot(size_t nodeIndex, int32_t *values, uint32_t *flags)
{
    FakeV4l2Node *node = &g_nodes[nodeIndex];
    for (size_t i = 0; i < node->controlCount; ++i) {
        values[i] = node->controls[i].value;
        flags[i] = controlFlags(node, &node->controls[i]);
    }
}

// Takes in the values another process wrote, raising their events.
static void syncNode(size_t nodeIndex)
{
    // Called under g_lock by the watcher and by the calls that need fresh values, whichever comes
    // first. The second then finds no difference and raises nothing, and so does the watcher when
    // it is woken by a write of this same process.
    int32_t values[FAKE_V4L2_MAX_CONTROLS];
    uint32_t flags[FAKE_V4L2_MAX_CONTROLS];
    snapshot(nodeIndex, values, flags);
    fakeV4l2NodeReadState(&g_nodes[nodeIndex]);
    raiseChanges(nodeIndex, values, flags, -1);
}

// The node's state file went: every descriptor of the node is of a camera unplugged, and the poll waiting on it wakes.
static void unplugNode(size_t nodeIndex)
{
    for (size_t i = 0; i < g_fdCount; ++i) {
        FakeFd *fake = &g_fds[i];
        // One deletion can bring several inotify events; descriptors already marked are passed
        // over.
        if (fake->node != nodeIndex || fake->gone)
            continue;
        fake->gone = 1;
        uint64_t one = 1;
        // Wakes a poll that asked for POLLPRI. Ioctls on a gone descriptor fail before they reach
        // dequeueEvent, so nothing here drains the counter again and later polls for POLLPRI
        // return at once.
        if (write(fake->fd, &one, sizeof(one)) < 0)
            perror("quorvel-fake-v4l2: eventfd");
    }
    logLine(&g_nodes[nodeIndex], "unplugged");
}

static void *watchStates(void *unused)
{
    (void)unused;
    // The events are read in place as structs, so the buffer needs their alignment.
    char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
    for (;;) {
        // Blocks without g_lock, so the program's own calls go on while nothing happens to the
        // files.
        ssize_t length = read(g_inotify, buffer, sizeof(buffer));
        if (length <= 0) {
            if (length < 0 && errno == EINTR)
                continue;
            return NULL;
        }
        pthread_mutex_lock(&g_lock);
        for (char *cursor = buffer; cursor < buffer + length;) {
            const struct inotify_event *event = (const struct inotify_event *)cursor;
            for (size_t i = 0; i < g_nodeCount; ++i) {
                if (g_watches[i] != event->wd)
                    continue;
                // The file's presence decides, not the event's mask: a deletion may first show as
                // a mere attribute change, and a file that still exists has values to take in.
                if (access(g_nodes[i].statePath, F_OK) != 0)
                    unplugNode(i);
                else
                    syncNode(i);
                // The kernel has dropped the watch, so its number is forgotten; otherwise
                // watchNode would believe the node is still watched.
                if (event->mask & IN_IGNORED)
                    g_watches[i] = -1;
            }
            // An event is a fixed header followed by len bytes of name, so the step is not
            // constant.
            cursor += sizeof(struct inotify_event) + event->len;
        }
        pthread_mutex_unlock(&g_lock);
    }
}

// The first fake open creates the inotify descriptor and its one thread, detached because nobody
// joins it. If either cannot be had, the node still works: queries and control calls read the
// state file themselves, but a change by another process no longer wakes a poll.
static void watchNode(size_t nodeIndex)
{
    if (g_inotify < 0) {
        g_inotify = inotify_init1(IN_CLOEXEC);
        if (g_inotify < 0)
            return;
        pthread_t thread;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        if (pthread_create(&thread, &attributes, watchStates, NULL) != 0)
            perror("quorvel-fake-v4l2: watcher");
        pthread_attr_destroy(&attributes);
    }
    // IN_ATTRIB is needed for unplugging. Removing a file changes its link count at once, while
    // IN_DELETE_SELF waits until the last process holding the file open has closed it.
    if (g_watches[nodeIndex] < 0)
        g_watches[nodeIndex] =
            inotify_add_watch(g_inotify, g_nodes[nodeIndex].statePath, IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF);
}

// Opens a fake node, or returns -2 when the path is not one.
static int openFake(const char *path, int flags)
{
    if (path == NULL)
        return -2;
    pthread_mutex_lock(&g_lock);
    loadNodes();
    int result = -2;
    for (size_t i = 0; i < g_nodeCount; ++i) {
        // The path is compared as text, so a relative path or a link to the same name does not
        // match.
        if (strcmp(g_nodes[i].path, path) != 0)
            continue;
        // A full table is answered as if the process had run out of descriptors.
        if (g_fdCount == MAX_FAKE_FDS) {
            errno = EMFILE;
            result = -1;
            break;
        }
        // Reached when another fake descriptor kept loadNodes from reading the directory afresh,
        // so the node is still in the table though its file is gone. With no descriptor open the
        // load above would have recreated the file.
        if (access(g_nodes[i].statePath, F_OK) != 0) {
            errno = ENOENT;
            result = -1;
            break;
        }
        // Nonblocking, so that drainIfIdle can read a counter that is already zero without hanging
        // under g_lock. Of the caller's flags only O_CLOEXEC has an effect.
        result = eventfd(0, EFD_NONBLOCK | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
        if (result < 0)
            break;
        FakeFd *fake = &g_fds[g_fdCount++];
        memset(fake, 0, sizeof(*fake));
        fake->fd = result;
        fake->node = i;
        // The watch comes before the sync. A change written between the two is then seen by the
        // watcher; in the other order it could fall into the gap and wake nobody.
        watchNode(i);
        syncNode(i);
        logLine(&g_nodes[i], "open -> fd");
        break;
    }
    pthread_mutex_unlock(&g_lock);
    return result;
}

static int modeOf(int flags, va_list arguments)
{
    // The caller passes a mode only with these flags, and reading an argument that was not passed
    // is undefined. O_TMPFILE contains the O_DIRECTORY bit, so the whole value is compared; a
    // plain O_DIRECTORY open must not match.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, int) : 0;
}

EXPORT int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    int mode = modeOf(flags, arguments);
    va_end(arguments);
    int fd = openFake(path, flags);
    // Only -2 means "not a fake node". A -1 is the fake node's own failure with errno set, and
    // must not be tried again on the C library.
    return fd != -2 ? fd : REAL(open)(path, flags, mode);
}

EXPORT int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    int mode = modeOf(flags, arguments);
    va_end(arguments);
    int fd = openFake(path, flags);
    return fd != -2 ? fd : REAL(open64)(path, flags, mode);
}

EXPORT int openat(int dirFd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    int mode = modeOf(flags, arguments);
    va_end(arguments);
    // dirFd plays no part in the match; a path that is not a fake node goes on with it unchanged.
    int fd = openFake(path, flags);
    return fd != -2 ? fd : REAL(openat)(dirFd, path, flags, mode);
}

EXPORT int openat64(int dirFd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    int mode = modeOf(flags, arguments);
    va_end(arguments);
    int fd = openFake(path, flags);
    return fd != -2 ? fd : REAL(openat64)(dirFd, path, flags, mode);
}

// The fortified entry points that code built with _FORTIFY_SOURCE calls.
EXPORT int __open_2(const char *path, int flags)
{
    int fd = openFake(path, flags);
    return fd != -2 ? fd : REAL(__open_2)(path, flags);
}

// Takes no mode, like __open_2: fortified code uses these entry points for calls with two
// arguments, where O_CREAT is not allowed.
EXPORT int __open64_2(const char *path, int flags)
{
    int fd = openFake(path, flags);
    return fd != -2 ? fd : REAL(__open64_2)(path, flags);
}

EXPORT int close(int fd)
{
    pthread_mutex_lock(&g_lock);
    FakeFd *fake = fakeFd(fd);
    // The entry goes before the descriptor is really closed. Afterwards another thread may get the
    // same number for an ordinary file, and a leftover entry would make that file answer as a
    // camera. Once the last entry is gone, loadNodes may read the descriptions again.
    if (fake != NULL) {
        logLine(&g_nodes[fake->node], "close");
        *fake = g_fds[--g_fdCount];
    }
    pthread_mutex_unlock(&g_lock);
    return REAL(close)(fd);
}

// Finds the smallest id above the given one, so a description may list its controls in any order.
// With 0x0098091c, 0x009a0901 and 0x00980900 in the file, the one after 0x00980900 is 0x0098091c.
// NULL after the highest id is what ends an enumeration.
static FakeV4l2Control *nextControl(FakeV4l2Node *node, uint32_t after)
{
    FakeV4l2Control *next = NULL;
    for (size_t i = 0; i < node->controlCount; ++i) {
        FakeV4l2Control *control = &node->controls[i];
        if (control->id > after && (next == NULL || control->id < next->id))
            next = control;
    }
    return next;
}

// The control an enumerating query names: with V4L2_CTRL_FLAG_NEXT_CTRL the first after the id. No control here is a
// compound one, so asking for the next compound control alone finds none.
static FakeV4l2Control *queriedControl(FakeV4l2Node *node, uint32_t id)
{
    // The two request flags sit in the id's top bits and are split off first. A program starts
    // with the flag alone, which gives base 0 and so the lowest id, then repeats with the flag and
    // the id it got until EINVAL.
    uint32_t flags = id & (V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    uint32_t base = id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    if (flags == 0)
        return fakeV4l2NodeControl(node, base);
    if (!(flags & V4L2_CTRL_FLAG_NEXT_CTRL))
        return NULL;
    return nextControl(node, base);
}

static int queryExtControl(FakeV4l2Node *node, struct v4l2_query_ext_ctrl *query)
{
    // Kept for the log, because the struct is cleared before it is filled. When no control is
    // found the caller's struct is left as it was.
    uint32_t asked = query->id;
    FakeV4l2Control *control = queriedControl(node, asked);
    if (control == NULL) {
        logLine(node, "VIDIOC_QUERY_EXT_CTRL 0x%08x -> EINVAL", asked);
        return EINVAL;
    }
    memset(query, 0, sizeof(*query));
    query->id = control->id;
    query->type = controlType(control);
    snprintf(query->name, sizeof(query->name), "%s", control->name);
    query->minimum = control->minimum;
    query->maximum = control->maximum;
    query->step = (uint64_t)controlStep(control);
    query->default_value = control->defaultValue;
    query->flags = controlFlags(node, control);
    // The size of one value in bytes: none for classes and buttons, 8 for int64, 4 for the other
    // numbers. A string needs its longest length and the closing NUL, so a maximum of 31 gives 32.
    query->elem_size = control->type == FakeV4l2Class || control->type == FakeV4l2Button ? 0
                       : control->type == FakeV4l2Int64                                  ? sizeof(int64_t)
                       : control->type == FakeV4l2String ? (uint32_t)control->maximum + 1
                                                         : sizeof(int32_t);
    query->elems = 1;
    logLine(node, "VIDIOC_QUERY_EXT_CTRL 0x%08x -> 0x%08x", asked, control->id);
    return 0;
}

static int queryControl(FakeV4l2Node *node, struct v4l2_queryctrl *query)
{
    // Same steps as queryExtControl for the older, 32-bit struct; both go through queriedControl,
    // so the two enumerations visit the same controls.
    uint32_t asked = query->id;
    FakeV4l2Control *control = queriedControl(node, asked);
    if (control == NULL) {
        logLine(node, "VIDIOC_QUERYCTRL 0x%08x -> EINVAL", asked);
        return EINVAL;
    }
    memset(query, 0, sizeof(*query));
    query->id = control->id;
    query->type = controlType(control);
    snprintf((char *)query->name, sizeof(query->name), "%s", control->name);
    query->minimum = control->minimum;
    query->maximum = control->maximum;
    query->step = controlStep(control);
    query->default_value = control->defaultValue;
    query->flags = controlFlags(node, control);
    logLine(node, "VIDIOC_QUERYCTRL 0x%08x -> 0x%08x", asked, control->id);
    return 0;
}

static int queryMenu(FakeV4l2Node *node, struct v4l2_querymenu *query)
{
    FakeV4l2Control *control = fakeV4l2NodeControl(node, query->id);
    int error = 0;
    int menu = control != NULL && (control->type == FakeV4l2Menu || control->type == FakeV4l2IntMenu);
    // The order matters: menu is false for an unknown id, and the index is held against the
    // array's size before items is read. An empty item is a skipped index. In the header's Auto
    // Exposure only item 1 is described, so index 1 gives "Manual Mode" and index 2 gives EINVAL.
    if (!menu || query->index < (uint32_t)control->minimum || query->index > (uint32_t)control->maximum ||
        query->index >= FAKE_V4L2_MAX_ITEMS || control->items[query->index][0] == '\0')
        error = EINVAL;
    else if (control->type == FakeV4l2IntMenu)
        query->value = strtoll(control->items[query->index], NULL, 0);
    else
        snprintf((char *)query->name, sizeof(query->name), "%s", control->items[query->index]);
    logLine(node, "VIDIOC_QUERYMENU 0x%08x %u -> %s", query->id, query->index, errorName(error));
    return error;
}

// How far extControls goes: read the values, check and adjust new ones without storing them, or
// store them as well.
enum ExtMode { ExtGet, ExtTry, ExtSet };

static void logExt(FakeV4l2Node *node, const char *request, const struct v4l2_ext_controls *controls, int error)
{
    char text[2048];
    size_t used = (size_t)snprintf(text, sizeof(text), "%s", request);
    if (controls->which == V4L2_CTRL_WHICH_DEF_VAL)
        used += (size_t)snprintf(text + used, sizeof(text) - used, " default");
    // snprintf returns the length it wanted, not what fitted, so used can pass the end of the
    // buffer; the test on it keeps the next size from wrapping. The pointer is tested because the
    // EFAULT case is logged here as well.
    for (uint32_t i = 0; i < controls->count && controls->controls != NULL && used < sizeof(text); ++i)
        used += (size_t)snprintf(text + used, sizeof(text) - used, " 0x%08x=%d", controls->controls[i].id,
                                 controls->controls[i].value);
    // Brings used back inside the buffer. A count of 2100 becomes 2047, which leaves room for the
    // closing NUL alone, so a line this long ends without its result.
    if (used >= sizeof(text))
        used = sizeof(text) - 1;
    if (error == 0)
        snprintf(text + used, sizeof(text) - used, " -> 0");
    else
        snprintf(text + used, sizeof(text) - used, " -> %s error_idx=%u", errorName(error), controls->error_idx);
    logLine(node, "%s", text);
}

// request names the ioctl in the log.
static int extControls(FakeFd *fake, enum ExtMode mode, const char *request, struct v4l2_ext_controls *controls)
{
    FakeV4l2Node *node = &g_nodes[fake->node];
    uint32_t which = controls->which;
    int defaults = which == V4L2_CTRL_WHICH_DEF_VAL;
    // An index equal to the count says that no single entry is to blame; the loop below replaces
    // it where one is.
    controls->error_idx = controls->count;
    int error = 0;
    // Defaults can be read but not tried or set, and the fake has no media requests to look values
    // up in.
    if (which == V4L2_CTRL_WHICH_REQUEST_VAL || (defaults && mode != ExtGet))
        error = EINVAL;
    else if (controls->count > 0 && controls->controls == NULL)
        error = EFAULT;
    if (error != 0) {
        logExt(node, request, controls, error);
        return error;
    }
    // A set reads the shared values, changes some and writes them all back: no other process may change them between.
    FILE *lock = mode == ExtSet ? fakeV4l2NodeLock(node) : NULL;
    // Comes after the lock, so a set starts from the latest shared values. Gets and tries sync
    // too, so they need not wait for the watcher thread to notice a change.
    syncNode(fake->node);
    // The kernel checks the whole array before it touches a value, so a failing entry changes nothing.
    int32_t values[FAKE_V4L2_MAX_CONTROLS];
    for (uint32_t i = 0; i < controls->count && error == 0; ++i) {
        struct v4l2_ext_control *entry = &controls->controls[i];
        FakeV4l2Control *control = fakeV4l2NodeControl(node, entry->id);
        // A control class as `which` (the older ctrl_class) limits the array to that class.
        int outsideClass =
            which != 0 && !defaults && control != NULL && V4L2_CTRL_ID2WHICH(entry->id) != V4L2_CTRL_ID2WHICH(which);
        // The index test keeps the values[i] below inside its array. For the class test, a which
        // of 0x009a0000 admits 0x009a0901, while 0x00980900 belongs to 0x00980000 and is refused.
        if (control == NULL || outsideClass || i >= FAKE_V4L2_MAX_CONTROLS)
            error = EINVAL;
        else if (mode == ExtGet && (control->type == FakeV4l2Class || control->type == FakeV4l2Button))
            error = EACCES;
        else if (control->type == FakeV4l2String || control->type == FakeV4l2Int64)
            error = EINVAL;
        else if (mode != ExtGet && control->readOnly)
            error = EACCES;
        else if (mode == ExtSet && control->grabbed)
            error = EBUSY;
        else if (mode != ExtGet) {
            // The adjusted value goes to a copy, leaving the caller's array and the node untouched
            // until every entry has passed.
            values[i] = entry->value;
            error = fakeV4l2ControlValidate(control, &values[i]);
        }
        // A failed set gives the count, a failed get or try the entry. If the second of three
        // entries is bad, a try reports 1 and a set reports 3.
        if (error != 0)
            controls->error_idx = mode == ExtSet ? controls->count : i;
    }
    // From the lock on there are two ways out, and both unlock. A return added in between must do
    // the same, or other processes' sets would be held off.
    if (error != 0) {
        fakeV4l2NodeUnlock(lock);
        logExt(node, request, controls, error);
        return error;
    }
    if (mode == ExtGet) {
        // Filled in only now, so a get that fails halfway has changed none of the caller's values.
        for (uint32_t i = 0; i < controls->count; ++i) {
            FakeV4l2Control *control = fakeV4l2NodeControl(node, controls->controls[i].id);
            controls->controls[i].value = defaults ? control->defaultValue : control->value;
        }
    } else if (mode == ExtTry) {
        // The caller sees what a set would store: 300 for a control with maximum 255 and step 1
        // comes back as 255.
        for (uint32_t i = 0; i < controls->count; ++i)
            controls->controls[i].value = values[i];
    } else {
        int32_t oldValues[FAKE_V4L2_MAX_CONTROLS];
        uint32_t oldFlags[FAKE_V4L2_MAX_CONTROLS];
        // Taken after the sync, so the comparison below finds this call's changes alone; those of
        // other processes have already raised their events.
        snapshot(fake->node, oldValues, oldFlags);
        for (uint32_t i = 0; i < controls->count; ++i) {
            // The first pass found every id, so the lookup cannot fail here. If an id appears
            // twice, the later entry's value stays.
            fakeV4l2NodeControl(node, controls->controls[i].id)->value = values[i];
            controls->controls[i].value = values[i];
        }
        // Written while the lock is still held. Closing the file is also what wakes the watchers
        // in other processes.
        fakeV4l2NodeWriteState(node);
        raiseChanges(fake->node, oldValues, oldFlags, fake->fd);
    }
    fakeV4l2NodeUnlock(lock);
    logExt(node, request, controls, 0);
    return 0;
}

// VIDIOC_G_CTRL and VIDIOC_S_CTRL: the kernel turns them into a one-entry extended call.
static int singleControl(FakeFd *fake, enum ExtMode mode, const char *request, struct v4l2_control *single)
{
    struct v4l2_ext_control entry;
    memset(&entry, 0, sizeof(entry));
    entry.id = single->id;
    entry.value = single->value;
    struct v4l2_ext_controls controls;
    // Zeroing leaves which at 0, the current values, so a control of any class is accepted.
    memset(&controls, 0, sizeof(controls));
    controls.count = 1;
    controls.controls = &entry;
    int error = extControls(fake, mode, request, &controls);
    // For a set this is the clamped and rounded value, so the caller learns what was really
    // stored.
    if (error == 0)
        single->value = entry.value;
    return error;
}

static int subscribe(FakeFd *fake, const struct v4l2_event_subscription *request)
{
    FakeV4l2Node *node = &g_nodes[fake->node];
    FakeV4l2Control *control = fakeV4l2NodeControl(node, request->id);
    int error = 0;
    // Control events are the one kind offered, and the control has to exist.
    if (request->type != V4L2_EVENT_CTRL || control == NULL) {
        error = EINVAL;
    } else {
        Subscription *subscription = NULL;
        for (size_t i = 0; i < fake->subscriptionCount; ++i) {
            if (fake->subscriptions[i].id == request->id)
                subscription = &fake->subscriptions[i];
        }
        // Subscribing again to the same id succeeds but changes nothing: the first flags stay and
        // no new initial event is sent.
        if (subscription == NULL && fake->subscriptionCount < MAX_SUBSCRIPTIONS) {
            subscription = &fake->subscriptions[fake->subscriptionCount++];
            memset(subscription, 0, sizeof(*subscription));
            subscription->id = request->id;
            subscription->flags = request->flags;
            // Goes to this descriptor alone, with both change bits set, so the program learns
            // value and flags without a separate query.
            if (request->flags & V4L2_EVENT_SUB_FL_SEND_INITIAL)
                queueEvent(fake, subscription, node, control, V4L2_EVENT_CTRL_CH_VALUE | V4L2_EVENT_CTRL_CH_FLAGS);
        }
    }
    logLine(node, "VIDIOC_SUBSCRIBE_EVENT %u 0x%08x -> %s", request->type, request->id, errorName(error));
    return error;
}

// Keeps the eventfd readable just as long as a slot is pending. After two events the counter is 2;
// the first dequeue leaves it alone, and the second finds no slot pending and resets it with a
// single read. EAGAIN means it was zero already.
static void drainIfIdle(FakeFd *fake)
{
    for (size_t i = 0; i < fake->subscriptionCount; ++i) {
        if (fake->subscriptions[i].pending)
            return;
    }
    uint64_t count;
    if (read(fake->fd, &count, sizeof(count)) < 0 && errno != EAGAIN)
        perror("quorvel-fake-v4l2: eventfd");
}

static int unsubscribe(FakeFd *fake, const struct v4l2_event_subscription *request)
{
    FakeV4l2Node *node = &g_nodes[fake->node];
    // A removed slot is filled with the last one, so i stays put to have the moved entry tested as
    // well.
    for (size_t i = 0; i < fake->subscriptionCount;) {
        if (request->type == V4L2_EVENT_ALL ||
            (request->type == V4L2_EVENT_CTRL && fake->subscriptions[i].id == request->id))
            fake->subscriptions[i] = fake->subscriptions[--fake->subscriptionCount];
        else
            ++i;
    }
    // A pending event disappears with its slot; without this the descriptor would go on showing
    // POLLPRI with nothing left to dequeue.
    drainIfIdle(fake);
    logLine(node, "VIDIOC_UNSUBSCRIBE_EVENT %u 0x%08x -> 0", request->type, request->id);
    return 0;
}

static int dequeueEvent(FakeFd *fake, struct v4l2_event *event)
{
    FakeV4l2Node *node = &g_nodes[fake->node];
    Subscription *oldest = NULL;
    uint32_t pending = 0;
    for (size_t i = 0; i < fake->subscriptionCount; ++i) {
        Subscription *subscription = &fake->subscriptions[i];
        if (!subscription->pending)
            continue;
        ++pending;
        // Slots lie in subscription order and get moved by unsubscribe, so age is told by the
        // order number and not by position.
        if (oldest == NULL || subscription->order < oldest->order)
            oldest = subscription;
    }
    if (oldest == NULL) {
        logLine(node, "VIDIOC_DQEVENT -> ENOENT");
        return ENOENT;
    }
    memset(event, 0, sizeof(*event));
    event->type = V4L2_EVENT_CTRL;
    event->id = oldest->id;
    event->u.ctrl = oldest->ctrl;
    // How many remain after this one: with three slots pending the program reads 2.
    event->pending = pending - 1;
    event->sequence = fake->sequence++;
    clock_gettime(CLOCK_MONOTONIC, &event->timestamp);
    // Must come before drainIfIdle, which looks at this flag; the other way round the eventfd
    // would stay readable after the last event.
    oldest->pending = 0;
    drainIfIdle(fake);
    logLine(node, "VIDIOC_DQEVENT 0x%08x changes=0x%x value=%d flags=0x%x -> 0", event->id, event->u.ctrl.changes,
            event->u.ctrl.value, event->u.ctrl.flags);
    return 0;
}

static int queryCapabilities(FakeV4l2Node *node, struct v4l2_capability *capability)
{
    memset(capability, 0, sizeof(*capability));
    snprintf((char *)capability->driver, sizeof(capability->driver), "quorvel-fake");
    snprintf((char *)capability->card, sizeof(capability->card), "%s", node->card);
    // Tells several fake cameras apart by their place in g_nodes, so node has to point into that
    // table; the first one gets "usb-quorvel-fake-1".
    snprintf((char *)capability->bus_info, sizeof(capability->bus_info), "usb-quorvel-fake-%zu",
             (size_t)(node - g_nodes) + 1);
    capability->version = 0x060100;
    capability->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    // V4L2_CAP_DEVICE_CAPS tells the program that device_caps is filled in.
    capability->capabilities = capability->device_caps | V4L2_CAP_DEVICE_CAPS;
    logLine(node, "VIDIOC_QUERYCAP -> 0");
    return 0;
}

// Returns 0 or a positive errno, which ioctl turns into -1 and errno. Runs under g_lock from start
// to end.
static int fakeIoctl(FakeFd *fake, unsigned long request, void *argument)
{
    FakeV4l2Node *node = &g_nodes[fake->node];
    if (argument == NULL)
        return EFAULT;
    // Tested before any request syncs, so a dead descriptor sees no values from a state file that
    // was created again.
    if (fake->gone) {
        logLine(node, "ioctl 0x%08lx -> ENODEV", request);
        return ENODEV;
    }
    switch (request) {
    case VIDIOC_QUERYCAP:
        return queryCapabilities(node, argument);
    case VIDIOC_QUERY_EXT_CTRL:
        // A query reports flags, and those can change when another process switches an auto mode,
        // so the shared values are read first. Menu items come from the description and need no
        // sync.
        syncNode(fake->node);
        return queryExtControl(node, argument);
    case VIDIOC_QUERYCTRL:
        syncNode(fake->node);
        return queryControl(node, argument);
    case VIDIOC_QUERYMENU:
        return queryMenu(node, argument);
    case VIDIOC_G_EXT_CTRLS:
        return extControls(fake, ExtGet, "VIDIOC_G_EXT_CTRLS", argument);
    case VIDIOC_TRY_EXT_CTRLS:
        return extControls(fake, ExtTry, "VIDIOC_TRY_EXT_CTRLS", argument);
    case VIDIOC_S_EXT_CTRLS:
        return extControls(fake, ExtSet, "VIDIOC_S_EXT_CTRLS", argument);
    case VIDIOC_G_CTRL:
        return singleControl(fake, ExtGet, "VIDIOC_G_CTRL", argument);
    case VIDIOC_S_CTRL:
        return singleControl(fake, ExtSet, "VIDIOC_S_CTRL", argument);
    case VIDIOC_SUBSCRIBE_EVENT:
        return subscribe(fake, argument);
    case VIDIOC_UNSUBSCRIBE_EVENT:
        return unsubscribe(fake, argument);
    case VIDIOC_DQEVENT:
        return dequeueEvent(fake, argument);
    default:
        // Requests without a case, those for formats and streaming among them, are refused as
        // unknown.
        logLine(node, "ioctl 0x%08lx -> ENOTTY", request);
        return ENOTTY;
    }
}

EXPORT int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    // Taken as one pointer whatever the request, since for a real descriptor it is just handed on.
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    pthread_mutex_lock(&g_lock);
    FakeFd *fake = fakeFd(fd);
    if (fake == NULL) {
        pthread_mutex_unlock(&g_lock);
        return REAL(ioctl)(fd, request, argument);
    }
    int error = fakeIoctl(fake, request, argument);
    pthread_mutex_unlock(&g_lock);
    // Set after logging and unlocking, whose library calls could otherwise overwrite errno.
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

// A fake descriptor is an eventfd, readable while events wait; poll shows that as POLLPRI, and never reports the fake
// node readable or writable, since it streams no frames.
static int pollFds(struct pollfd *fds, nfds_t count,
                   int (*realPoll)(struct pollfd *, nfds_t, const void *, const void *), const void *timeout,
                   const void *mask)
{
    pthread_mutex_lock(&g_lock);
    int anyFake = 0;
    // With no fake descriptor open the loop ends at once, and the call goes to the real poll with
    // its array untouched.
    for (nfds_t i = 0; i < count && g_fdCount > 0 && !anyFake; ++i)
        anyFake = fakeFd(fds[i].fd) != NULL;
    if (!anyFake) {
        pthread_mutex_unlock(&g_lock);
        return realPoll(fds, count, timeout, mask);
    }
    // wanted keeps the caller's events, which are altered for the wait, and isFake keeps what each
    // entry was at the start. Another thread may close a descriptor during the wait, so the table
    // cannot answer that afterwards.
    short *wanted = calloc(count, sizeof(short));
    char *isFake = calloc(count, 1);
    if (wanted == NULL || isFake == NULL) {
        pthread_mutex_unlock(&g_lock);
        free(wanted);
        free(isFake);
        errno = ENOMEM;
        return -1;
    }
    for (nfds_t i = 0; i < count; ++i) {
        wanted[i] = fds[i].events;
        isFake[i] = fakeFd(fds[i].fd) != NULL;
        // POLLIN | POLLPRI becomes POLLIN, since the eventfd turns readable when an event waits.
        // POLLIN alone becomes 0, so the eventfd's state is not taken for a frame.
        if (isFake[i])
            fds[i].events = (fds[i].events & POLLPRI) ? POLLIN : 0;
    }
    pthread_mutex_unlock(&g_lock);
    // Waits without the lock: the watcher thread and other threads' ioctls need it to queue the
    // very events that end this wait.
    int result = realPoll(fds, count, timeout, mask);
    int ready = 0;
    pthread_mutex_lock(&g_lock);
    for (nfds_t i = 0; i < count; ++i) {
        if (isFake[i]) {
            short revents = fds[i].revents;
            // Looked up again, because the node may have been unplugged during the wait, or the
            // descriptor closed, which gives NULL.
            const FakeFd *fake = fakeFd(fds[i].fd);
            // As a node whose device was unregistered answers.
            short gone = fake != NULL && fake->gone ? (short)(POLLERR | POLLHUP | (wanted[i] & POLLPRI)) : 0;
            // Translates back: a readable eventfd is shown as POLLPRI if the caller asked for
            // that. Error bits pass through, and an unplugged node adds its own.
            fds[i].revents = (short)(((revents & POLLIN) && (wanted[i] & POLLPRI) ? POLLPRI : 0) |
                                     (revents & (POLLERR | POLLHUP | POLLNVAL)) | gone);
            fds[i].events = wanted[i];
        }
        // Counted anew, since the translation can change which entries have something to report:
        // an unplugged node polled for POLLIN alone makes the real poll time out with 0, yet
        // counts as 1 here.
        ready += fds[i].revents != 0;
    }
    pthread_mutex_unlock(&g_lock);
    free(wanted);
    free(isFake);
    return result < 0 ? result : ready;
}

// callPoll and callPpoll give the two real functions one signature for pollFds. Here timeout
// points to an int of milliseconds; in callPpoll it is a timespec, or NULL to wait without limit.
static int callPoll(struct pollfd *fds, nfds_t count, const void *timeout, const void *mask)
{
    (void)mask;
    return REAL(poll)(fds, count, *(const int *)timeout);
}

static int callPpoll(struct pollfd *fds, nfds_t count, const void *timeout, const void *mask)
{
    return REAL(ppoll)(fds, count, timeout, mask);
}

EXPORT int poll(struct pollfd *fds, nfds_t count, int timeout)
{
    return pollFds(fds, count, callPoll, &timeout, NULL);
}

// What code built with _FORTIFY_SOURCE calls in place of poll.
EXPORT int __poll_chk(struct pollfd *fds, nfds_t count, int timeout, size_t length)
{
    (void)length;
    return pollFds(fds, count, callPoll, &timeout, NULL);
}

EXPORT int ppoll(struct pollfd *fds, nfds_t count, const struct timespec *timeout, const sigset_t *mask)
{
    return pollFds(fds, count, callPpoll, timeout, mask);
}

// select on a fake descriptor: the exception set is where V4L2 events show.
EXPORT int select(int count, fd_set *readFds, fd_set *writeFds, fd_set *exceptFds, struct timeval *timeout)
{
    pthread_mutex_lock(&g_lock);
    int anyFake = 0;
    // A fake descriptor counts only if it is in one of the sets; a select on other descriptors
    // goes to the real function while a fake node is open.
    for (int fd = 0; fd < count && g_fdCount > 0 && !anyFake; ++fd)
        anyFake = fakeFd(fd) != NULL &&
                  ((readFds != NULL && FD_ISSET(fd, readFds)) || (writeFds != NULL && FD_ISSET(fd, writeFds)) ||
                   (exceptFds != NULL && FD_ISSET(fd, exceptFds)));
    pthread_mutex_unlock(&g_lock);
    if (!anyFake)
        return REAL(select)(count, readFds, writeFds, exceptFds, timeout);
    // Each descriptor below count fills at most one entry, so count entries are enough.
    struct pollfd *fds = calloc((size_t)count, sizeof(struct pollfd));
    if (fds == NULL) {
        errno = ENOMEM;
        return -1;
    }
    nfds_t used = 0;
    for (int fd = 0; fd < count; ++fd) {
        short events = (short)((readFds != NULL && FD_ISSET(fd, readFds) ? POLLIN : 0) |
                               (writeFds != NULL && FD_ISSET(fd, writeFds) ? POLLOUT : 0) |
                               (exceptFds != NULL && FD_ISSET(fd, exceptFds) ? POLLPRI : 0));
        if (events != 0) {
            fds[used].fd = fd;
            fds[used].events = events;
            ++used;
        }
    }
    struct timespec wait;
    if (timeout != NULL) {
        wait.tv_sec = timeout->tv_sec;
        // Microseconds to nanoseconds: 250000 becomes 250000000.
        wait.tv_nsec = timeout->tv_usec * 1000;
    }
    // Uses ppoll because poll's whole milliseconds would lose part of a select timeout. pollFds
    // restores the events it altered, and the tests below depend on that.
    int result = pollFds(fds, used, callPpoll, timeout != NULL ? &wait : NULL, NULL);
    if (result >= 0) {
        // select counts set bits, not descriptors, so the number from poll is dropped; a
        // descriptor ready in two sets adds 2. After an error the caller's sets stay as they were.
        result = 0;
        if (readFds != NULL)
            FD_ZERO(readFds);
        if (writeFds != NULL)
            FD_ZERO(writeFds);
        if (exceptFds != NULL)
            FD_ZERO(exceptFds);
        for (nfds_t i = 0; i < used; ++i) {
            // Hangup and error count as readable, as with the real select, but only for a
            // descriptor that was in the read set. An unplugged fake node therefore shows up here.
            if (readFds != NULL && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && (fds[i].events & POLLIN)) {
                FD_SET(fds[i].fd, readFds);
                ++result;
            }
            if (writeFds != NULL && (fds[i].revents & (POLLOUT | POLLERR)) && (fds[i].events & POLLOUT)) {
                FD_SET(fds[i].fd, writeFds);
                ++result;
            }
            // Needs no test of events: POLLPRI is reported only where it was asked for.
            if (exceptFds != NULL && (fds[i].revents & POLLPRI)) {
                FD_SET(fds[i].fd, exceptFds);
                ++result;
            }
        }
    }
    free(fds);
    return result;
}
