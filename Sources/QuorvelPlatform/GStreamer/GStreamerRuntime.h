// SPDX-License-Identifier: MIT
#pragma once

/// GStreamer is initialised once per process, by whichever piece of the platform layer needs it
/// first.
namespace GStreamerRuntime {

/// Initialises GStreamer on the first call; later calls return at once. Returns false when
/// GStreamer cannot be initialised (its plugins are missing, say).
bool ensureInitialized();

} // namespace GStreamerRuntime
