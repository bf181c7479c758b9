// SPDX-License-Identifier: MIT
#pragma once

#include "Services/LoginItemService.h"

#include <QString>

/// Launching at login through the XDG autostart directory, whose entries the session starts when the
/// user logs in. The entry is named after the application id, so whatever file has that name there is
/// ours, whichever copy of the application wrote it; registering again points it at the running one.
class XdgAutostartLoginItem final : public LoginItemService
{
public:
    /// The entry in the session's autostart directory, starting the running executable.
    XdgAutostartLoginItem();
    /// The entry in autostartDirectory, starting executablePath; an empty path is an executable that
    /// could not be found.
    XdgAutostartLoginItem(const QString &autostartDirectory, const QString &executablePath);

    /// $XDG_CONFIG_HOME/autostart, with ~/.config when the variable is unset, empty or relative.
    static QString defaultAutostartDirectory();
    /// Where the entry is, whether or not it exists.
    QString filePath() const;

    /// Not registered while no readable desktop entry has the entry's name; requires approval when
    /// the user turned the entry off in the desktop's startup settings (Hidden,
    /// X-GNOME-Autostart-enabled); not found when the running executable is not known.
    LoginItemStatus status() const override;
    /// Replaces the entry atomically, turned on, creating the directory where needed.
    bool registerItem() override;
    /// Removes the entry; succeeds when there is none.
    bool unregisterItem() override;

private:
    bool executableKnown() const;
    QByteArray entry() const;

    QString m_directory;
    QString m_executablePath;
};
