// SPDX-License-Identifier: MIT
#include "PipeWire/PipeWireDaemonWatch.h"

#include <pipewire/pipewire.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

/// The first retry comes soon after a loss, as a daemon being restarted is back within a moment;
/// then the retries thin out, since a session without PipeWire may stay without it.
constexpr long firstRetryMs = 250;
constexpr long longestRetryMs = 5000;

} // namespace

struct PipeWireDaemonWatch::Private {
    Handlers handlers;
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    spa_source *retryTimer = nullptr;

    // The rest belongs to the loop's thread, or to whoever holds the loop's lock.
    pw_core *core = nullptr;
    spa_hook coreListener{};
    int syncSequence = -1;
    bool answered = false;
    /// No daemon answered yet, or the one that did is gone: the next answer is news.
    bool missing = false;
    /// Tries since the last answer; every second one waits twice as long as the one before.
    int retries = 0;

    void connect();
    void dropCore();
    void retryLater();
    void onDone(uint32_t id, int sequence);
    void onError(uint32_t id, int result);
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
        retryLater();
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

void PipeWireDaemonWatch::Private::retryLater()
{
    const long delayMs = std::min(firstRetryMs << std::min(retries / 2, 8), longestRetryMs);
    ++retries;
    armTimer(loop, retryTimer, delayMs);
}

void PipeWireDaemonWatch::Private::onDone(uint32_t id, int sequence)
{
    if (id != PW_ID_CORE || sequence != syncSequence || answered)
        return;
    answered = true;
    retries = 0;
    if (std::exchange(missing, false) && handlers.back)
        handlers.back();
}

void PipeWireDaemonWatch::Private::onError(uint32_t id, int result)
{
    if (id != PW_ID_CORE || result != -EPIPE)
        return;
    // The connection is gone; the core is let go from the timer, outside its own callback.
    if (answered && handlers.lost)
        handlers.lost();
    answered = false;
    missing = true;
    retryLater();
}

PipeWireDaemonWatch::PipeWireDaemonWatch(Handlers handlers) : d(std::make_unique<Private>())
{
    d->handlers = std::move(handlers);
    pw_init(nullptr, nullptr);
    d->loop = pw_thread_loop_new("quorvel-pipewire-watch", nullptr);
    if (!d->loop)
        return;
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    if (!d->context)
        return;
    d->retryTimer = pw_loop_add_timer(pw_thread_loop_get_loop(d->loop), retryTimerFired, d.get());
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
        if (d->retryTimer)
            pw_loop_destroy_source(pw_thread_loop_get_loop(d->loop), d->retryTimer);
        pw_thread_loop_unlock(d->loop);
        pw_thread_loop_stop(d->loop);
    }
    if (d->context)
        pw_context_destroy(d->context);
    if (d->loop)
        pw_thread_loop_destroy(d->loop);
}
