// SPDX-License-Identifier: MIT
#pragma once

class DesktopWorkspace;

/// Opens the desktop's camera privacy settings, where the user can let the application use the
/// camera again.
namespace SystemSettingsOpener {

/// Starts GNOME Settings on its camera page (GNOME 44 and earlier); where that cannot be started,
/// on its privacy page, whose outcome is not examined. Returns at once, without waiting for the
/// settings to appear and without telling the user anything.
void openCameraPrivacy(DesktopWorkspace &workspace);

} // namespace SystemSettingsOpener
