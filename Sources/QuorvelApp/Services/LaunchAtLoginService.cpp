// SPDX-License-Identifier: MIT
#include "Services/LaunchAtLoginService.h"

#include "Services/LoginItemService.h"

// Caches the login item's state and the last error. refresh and setEnabled both end in update,
// which alone writes the two fields and emits changed, and only when one of them differs.
LaunchAtLoginService::LaunchAtLoginService(LoginItemService &platform, QObject *parent)
    : QObject(parent),
      m_platform(platform)
{
    refresh();
}

LaunchAtLoginService::~LaunchAtLoginService() = default;

void LaunchAtLoginService::refresh()
{
    // Passes the present error back in, so rereading the state does not clear an earlier failure's
    // message.
    update(map(m_platform.status()), m_lastError);
}

void LaunchAtLoginService::setEnabled(bool enabled)
{
    const bool succeeded = enabled ? m_platform.registerItem() : m_platform.unregisterItem();
    if (succeeded)
        update(map(m_platform.status()), std::nullopt);
    else
        update(LaunchAtLoginState::failed, tr("Launch at login could not be updated."));
}

void LaunchAtLoginService::update(LaunchAtLoginState state, std::optional<QString> lastError)
{
    if (state == m_state && lastError == m_lastError)
        return;
    m_state = state;
    m_lastError = std::move(lastError);
    Q_EMIT changed();
}
