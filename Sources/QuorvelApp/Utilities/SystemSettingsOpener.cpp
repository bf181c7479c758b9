// SPDX-License-Identifier: MIT
#include "Utilities/SystemSettingsOpener.h"

#include "Utilities/DesktopWorkspace.h"

#include <QCoreApplication>

namespace {

// Turns a session's desktop name into an ordered list of settings programs and starts the first
// one that will run. The table in knownDesktops() feeds commandLines(), and openCameraPrivacy()
// hands its results to the workspace one by one. An unknown desktop gives an empty list, which
// ends in false just as a run of failed starts does; nothingToOpenMessage() holds the text to show
// then.
struct DesktopSettings {
    /// The names XDG_CURRENT_DESKTOP gives the desktop, compared without regard to case.
    QStringList desktopNames;
    // Tried front to back, so the order is a preference. Each line holds the program and then its
    // arguments, and must not be empty because openCameraPrivacy() calls first() on it.
    QList<QStringList> commandLines;
};

QStringList command(std::initializer_list<const char *> words)
{
    QStringList line;
    for (const char *word : words)
        line.append(QString::fromLatin1(word));
    return line;
}

const QList<DesktopSettings> &knownDesktops()
{
    static const QList<DesktopSettings> desktops{
        {{QStringLiteral("GNOME"), QStringLiteral("Unity")},
         {command({"gnome-control-center", "camera"}), command({"gnome-control-center", "privacy"})}},
        {{QStringLiteral("KDE")}, {command({"systemsettings"}), command({"systemsettings5"})}},
        {{QStringLiteral("Budgie")}, {command({"budgie-control-center", "privacy"})}},
        {{QStringLiteral("X-Cinnamon"), QStringLiteral("Cinnamon")}, {command({"cinnamon-settings", "privacy"})}},
        {{QStringLiteral("XFCE")}, {command({"xfce4-settings-manager"})}},
        {{QStringLiteral("MATE")}, {command({"mate-control-center"})}},
        {{QStringLiteral("LXQt")}, {command({"lxqt-config"})}},
    };
    return desktops;
}

} // namespace

namespace SystemSettingsOpener {

QList<QStringList> commandLines(const QString &currentDesktop)
{
    // "Budgie:GNOME" is Budgie, with its own settings: the first name that is known decides.
    for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // The session's name order outranks the table's order. With "ubuntu:GNOME" the first name
        // matches no row, so the search goes on to the GNOME row.
        for (const DesktopSettings &desktop : knownDesktops()) {
            if (desktop.desktopNames.contains(name.trimmed(), Qt::CaseInsensitive))
                return desktop.commandLines;
        }
    }
    return {};
}

bool openCameraPrivacy(DesktopWorkspace &workspace)
{
    for (const QStringList &line : commandLines(workspace.currentDesktop())) {
        if (workspace.startProgram(line.first(), line.mid(1)))
            return true;
    }
    return false;
}

QString nothingToOpenMessage()
{
    return QCoreApplication::translate("SystemSettingsOpener",
                                       "No privacy settings were found for this desktop. Camera access is given in "
                                       "the desktop's own settings, where it has them.");
}

} // namespace SystemSettingsOpener
