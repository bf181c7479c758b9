// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

/// The desktop's ways of opening things: addresses in their handling application, and programs.
class DesktopWorkspace
{
public:
    DesktopWorkspace() = default;
    virtual ~DesktopWorkspace() = default;
    DesktopWorkspace(const DesktopWorkspace &) = delete;
    DesktopWorkspace &operator=(const DesktopWorkspace &) = delete;

    /// Hands url to the user's default handler (browser, mail client). Returns at once; false when
    /// nothing could take it.
    virtual bool openURL(const QUrl &url) = 0;
    /// Starts program detached from this process. True when it could be started.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
    /// The session's desktop as XDG_CURRENT_DESKTOP names it: a colon-separated list, the most
    /// specific name first ("ubuntu:GNOME", "KDE"); empty where none is named.
    virtual QString currentDesktop() const = 0;
};
