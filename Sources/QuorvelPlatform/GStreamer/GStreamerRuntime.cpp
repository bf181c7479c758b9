// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerRuntime.h"

#include "GStreamer/GstHandle.h"
#include "Utilities/AppLogger.h"

#include <mutex>

namespace GStreamerRuntime {

// Concurrent first callers wait in call_once until gst_init_check has finished; its result is
// kept, so a failed start is logged once and never retried.
bool ensureInitialized()
{
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] {
        GError *rawError = nullptr;
        initialized = gst_init_check(nullptr, nullptr, &rawError);
        // Takes ownership of the GError, which is freed when the lambda ends.
        const GErrorPtr error(rawError);
        if (!initialized)
            qCCritical(AppLogger::camera, "GStreamer could not start: %s", error ? error->message : "unknown error");
    });
    return initialized;
}

} // namespace GStreamerRuntime
