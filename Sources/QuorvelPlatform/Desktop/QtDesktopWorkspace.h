// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/DesktopWorkspace.h"

/// Opens addresses with the desktop's default handlers (xdg-open, or the portal inside a sandbox,
/// as Qt chooses) and starts programs detached.
class QtDesktopWorkspace final : public DesktopWorkspace
{
public:
    QtDesktopWorkspace() = default;

    bool openURL(const QUrl &url) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
    QString currentDesktop() const override;
};
