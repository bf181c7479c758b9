// SPDX-License-Identifier: MIT
#include "Desktop/QtDesktopWorkspace.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

bool QtDesktopWorkspace::openURL(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool QtDesktopWorkspace::startProgram(const QString &program, const QStringList &arguments)
{
    // Looking the program up first keeps a missing program from being reported as started.
    const QString path = QStandardPaths::findExecutable(program);
    return !path.isEmpty() && QProcess::startDetached(path, arguments);
}

QString QtDesktopWorkspace::currentDesktop() const
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP");
}
