// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

/// The application's log categories, named "<application id>.<Category>". Each is created once, on
/// first use, from whichever thread asks first.
namespace AppLogger {

Q_DECLARE_LOGGING_CATEGORY(camera)
Q_DECLARE_LOGGING_CATEGORY(app)
Q_DECLARE_LOGGING_CATEGORY(shortcut)

} // namespace AppLogger
