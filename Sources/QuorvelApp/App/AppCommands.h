// SPDX-License-Identifier: MIT
#pragma once

/// The application-level commands.
namespace AppCommands {

/// Asks the application to quit; the quit sequence runs as the event loop ends.
void quit();

} // namespace AppCommands
