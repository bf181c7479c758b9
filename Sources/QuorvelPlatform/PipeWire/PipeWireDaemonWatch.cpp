// SPDX-License-Identifier: MIT
#include "PipeWire/PipeWireDaemonWatch.h"

#include <pipewire/pipewire.h>
#include <spa/utils/result.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

/// After a loss the daemon is tried again soon, as one being restarted is back within a moment,
/// then less often; after the last try the watch waits for the daemon's socket to appear instead,
/// which costs no wakeups at all.
constexpr long firstRetryMs = 250;
constexpr long longestRetryMs = 4000;
constexpr int retriesAfterLoss = 12;

/// Where libpipewire looks for the daemon: $PIPEWIRE_REMOTE, either a path or a name in the
/// runtime directory ($PIPEWIRE_RUNTIME_DIR, else $XDG_RUNTIME_DIR), pipewire-0 by default.
struct SocketLocation {
    QByteArray directory;
    QByteArray name;
};

SocketLocation socketLocation()
{
    QByteArray remote = qgetenv("PIPEWIRE_REMOTE");
    if (remote.isEmpty())
        remote = QByteArrayLiteral("pipewire-0");
    if (remote.startsWith('/')) {
        const qsizetype slash = remote.lastIndexOf('/');
        return {remote.left(std::max<qsizetype>(slash, 1)), remote.mid(slash + 1)};
    }
    QByteArray directory = qgetenv("PIPEWIRE_RUNTIME_DIR");
    if (directory.isEmpty())
        directory = qgetenv("XDG_RUNTIME_DIR");
    return {directory, remote};
}

} // namespace

struct PipeWireDaemonWatch::Private {
    Handlers handlers;
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    spa_source *retryTimer = nullptr;
    SocketLocation socket;
    int inotifyFd = -1;
    spa_source *socketWatch = nullptr;

    // The rest belongs to the loop's thread, or to whoever holds the loop's lock.
    pw_core *core = nullptr;
    spa_hook coreListener{};
    int syncSequence = -1;
    bool answered = false;
    /// No daemon answered yet, or the one that did is gone: the next answer is news.
    bool missing = false;
    /// Tries left before waiting for the socket, and made so far in this series; every second one
    /// waits twice as long as the one before.
    int retriesLeft = 0;
    int retriesMade = 0;

    void connect();
    void dropCore();
    void retryOrWait();
    void onDone(uint32_t id, int sequence);
    void onError(uint32_t id, int result);
    void onSocketDirectoryChanged();
};

namespace {

void coreDone(void *data, uint32_t id, int sequence)
{
    static_cast<PipeWireDaemonWatch::Private *>(data)->onDone(id, sequence);
}

void coreError(void *data, uint32_t id, int, int result, const char *)
{
    static_cast<PipeWireDaemonWatch::Private *>(data)->onError(id, result);
}

const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = coreDone;
    events.error = coreError;
    return events;
}();

void retryTimerFired(void *data, uint64_t)
{
    auto *watch = static_cast<PipeWireDaemonWatch::Private *>(data);
    watch->dropCore();
    watch->connect();
}

void socketDirectoryReadable(void *data, int, uint32_t)
{
    static_cast<PipeWireDaemonWatch::Private *>(data)->onSocketDirectoryChanged();
}

void armTimer(pw_thread_loop *loop, spa_source *timer, long milliseconds)
{
    timespec value{};
    value.tv_sec = milliseconds / 1000;
    value.tv_nsec = (milliseconds % 1000) * 1000000L;
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), timer, &value, nullptr, false);
}

} // namespace

void PipeWireDaemonWatch::Private::connect()
{
    core = pw_context_connect(context, nullptr, 0);
    if (!core) {
        missing = true;
        retryOrWait();
        return;
    }
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    // The daemon has answered once it has answered this.
    syncSequence = pw_core_sync(core, PW_ID_CORE, 0);
}

void PipeWireDaemonWatch::Private::dropCore()
{
    if (!core)
        return;
    spa_hook_remove(&coreListener);
    coreListener = {};
    pw_core_disconnect(core);
    core = nullptr;
    answered = false;
}

void PipeWireDaemonWatch::Private::retryOrWait()
{
    if (retriesLeft <= 0)
        return; // The socket's appearance tries again.
    --retriesLeft;
    armTimer(loop, retryTimer, std::min(firstRetryMs << std::min(retriesMade++ / 2, 8), longestRetryMs));
}

void PipeWireDaemonWatch::Private::onDone(uint32_t id, int sequence)
{
    if (id != PW_ID_CORE || sequence != syncSequence || answered)
        return;
    answered = true;
    retriesLeft = 0;
    if (std::exchange(missing, false) && handlers.back)
        handlers.back();
}

void PipeWireDaemonWatch::Private::onError(uint32_t id, int result)
{
    if (id != PW_ID_CORE || result != -EPIPE)
        return;
    if (answered && handlers.lost)
        handlers.lost();
    answered = false;
    missing = true;
    retriesLeft = retriesAfterLoss;
    retriesMade = 1;
    // The core is let go from the timer, outside its own callback.
    armTimer(loop, retryTimer, firstRetryMs);
}

void PipeWireDaemonWatch::Private::onSocketDirectoryChanged()
{
    alignas(inotify_event) char buffer[4096];
    bool socketAppeared = false;
    for (;;) {
        const ssize_t length = ::read(inotifyFd, buffer, sizeof(buffer));
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            if (event->len > 0 && socket.name == event->name)
                socketAppeared = true;
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    // A daemon that answers, or a try under way, needs no new one.
    if (!socketAppeared || answered || (core && !missing))
        return;
    // The socket is bound before the daemon listens on it: a refusal right now is worth a few tries.
    retriesLeft = std::max(retriesLeft, 3);
    retriesMade = 0;
    dropCore();
    connect();
}

PipeWireDaemonWatch::PipeWireDaemonWatch(Handlers handlers) : d(std::make_unique<Private>())
{
    d->handlers = std::move(handlers);
    d->socket = socketLocation();
    pw_init(nullptr, nullptr);
    d->loop = pw_thread_loop_new("quorvel-pipewire-watch", nullptr);
    if (!d->loop)
        return;
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    if (!d->context)
        return;
    pw_loop *loop = pw_thread_loop_get_loop(d->loop);
    d->retryTimer = pw_loop_add_timer(loop, retryTimerFired, d.get());
    if (!d->socket.directory.isEmpty()) {
        d->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (d->inotifyFd >= 0 &&
            inotify_add_watch(d->inotifyFd, d->socket.directory.constData(), IN_CREATE | IN_MOVED_TO) >= 0) {
            d->socketWatch = pw_loop_add_io(loop, d->inotifyFd, SPA_IO_IN, false, socketDirectoryReadable, d.get());
        }
    }
    if (pw_thread_loop_start(d->loop) < 0)
        return;
    pw_thread_loop_lock(d->loop);
    d->connect();
    pw_thread_loop_unlock(d->loop);
}

PipeWireDaemonWatch::~PipeWireDaemonWatch()
{
    if (d->loop) {
        pw_thread_loop_lock(d->loop);
        d->dropCore();
        pw_loop *loop = pw_thread_loop_get_loop(d->loop);
        if (d->retryTimer)
            pw_loop_destroy_source(loop, d->retryTimer);
        if (d->socketWatch)
            pw_loop_destroy_source(loop, d->socketWatch);
        pw_thread_loop_unlock(d->loop);
        pw_thread_loop_stop(d->loop);
    }
    if (d->inotifyFd >= 0)
        ::close(d->inotifyFd);
    if (d->context)
        pw_context_destroy(d->context);
    if (d->loop)
        pw_thread_loop_destroy(d->loop);
}
