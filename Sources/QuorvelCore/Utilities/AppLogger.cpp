// SPDX-License-Identifier: MIT
#include "Utilities/AppLogger.h"

namespace AppLogger {

// Defines the log categories; their prefix repeats AppConstants::bundleIdentifier, so both must
// change together.
Q_LOGGING_CATEGORY(camera, "app.quorvel.Quorvel.Camera")
Q_LOGGING_CATEGORY(app, "app.quorvel.Quorvel.App")
Q_LOGGING_CATEGORY(shortcut, "app.quorvel.Quorvel.Shortcut")

} // namespace AppLogger
