// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DesktopWorkspace;

/// Opens the desktop's camera privacy settings, where the user can let the application use the
/// camera again; on desktops whose settings have no such page, their settings as a whole.
namespace SystemSettingsOpener {

/// The command lines to try, in order, for a session whose XDG_CURRENT_DESKTOP is currentDesktop
/// (a colon-separated list, the most specific name first): GNOME Settings on its camera page
/// (GNOME 44 and earlier), then its privacy page (GNOME 45 folded the camera page into it); KDE's
/// System Settings (Plasma 5 has no camera page); the settings program of Budgie, Cinnamon, XFCE,
/// MATE or LXQt. None for a desktop it does not know: another desktop's settings refuse to run
/// there or show the wrong things.
QList<QStringList> commandLines(const QString &currentDesktop);

/// Starts the first of commandLines() for the workspace's desktop that can be started, detached,
/// without a shell and without waiting for it to appear. False when none could: the caller says so.
bool openCameraPrivacy(DesktopWorkspace &workspace);

/// What to tell the person when openCameraPrivacy() found nothing to start.
QString nothingToOpenMessage();

} // namespace SystemSettingsOpener
