// SPDX-License-Identifier: MIT
#include "Preview/PermissionView.h"

#include "Utilities/AppConstants.h"
#include "Utilities/SystemSettingsOpener.h"

#include <utility>

// Turns a kind of missing camera access into the symbol, wording and button that the base class is
// constructed with. The caller's action is wrapped on the way, so that a result of false replaces
// the message through sayThereIsNoWayOut. The kind is stored after the base is built and is not
// consulted again here.
PermissionView::PermissionView(PermissionViewKind kind, std::function<bool()> action, QWidget *parent)
    : StatusContentView(contentFor(kind,
                                   [this, action = std::move(action)] {
                                       // The lambda captures this while the base is still under
                                       // construction, so it must not run before the constructor
                                       // has finished.
                                       if (!action())
                                           sayThereIsNoWayOut();
                                   }),
                        parent),
      m_kind(kind)
{}

void PermissionView::sayThereIsNoWayOut()
{
    setMessage(SystemSettingsOpener::nothingToOpenMessage());
}

StatusContentView::Content PermissionView::contentFor(PermissionViewKind kind, std::function<void()> action)
{
    Content content;
    content.secondarySymbol = true;
    content.buttonStyle = StatusButton::Style::prominent;
    content.isDefaultAction = true;
    content.action = std::move(action);
    switch (kind) {
    case PermissionViewKind::notDetermined:
        content.symbolName = QStringLiteral("video.badge.plus");
        content.title = tr("Allow Camera Access");
        content.message = AppConstants::cameraUsageDescription;
        content.buttonTitle = tr("Allow Camera Access");
        break;
    case PermissionViewKind::denied:
        content.symbolName = QStringLiteral("video.slash");
        content.title = tr("Camera Access Is Off");
        content.message =
            tr("Enable camera access for %1 in System Settings to use the private preview.").arg(AppConstants::appName);
        content.buttonTitle = tr("Open Privacy Settings");
        break;
    // buttonTitle stays unset, which is what leaves this kind without a button, even though action
    // and the button style are already filled in above.
    case PermissionViewKind::restricted:
        content.symbolName = QStringLiteral("lock.shield");
        content.title = tr("Camera Access Is Restricted");
        content.message = tr("Camera access is restricted by a system policy or an administrator.");
        break;
    }
    return content;
}
