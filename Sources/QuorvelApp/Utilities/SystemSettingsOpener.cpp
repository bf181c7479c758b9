// SPDX-License-Identifier: MIT
#include "Utilities/SystemSettingsOpener.h"

#include "Utilities/DesktopWorkspace.h"

namespace SystemSettingsOpener {

void openCameraPrivacy(DesktopWorkspace &workspace)
{
    const QString settingsProgram = QStringLiteral("gnome-control-center");
    if (workspace.startProgram(settingsProgram, {QStringLiteral("camera")}))
        return;
    // GNOME 45 folded the camera page into the privacy page; elsewhere this fails quietly.
    workspace.startProgram(settingsProgram, {QStringLiteral("privacy")});
}

} // namespace SystemSettingsOpener
