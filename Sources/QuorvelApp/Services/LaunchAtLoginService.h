// SPDX-License-Identifier: MIT
#pragma once

#include "Services/LaunchAtLoginState.h"

#include <QObject>
#include <QString>

#include <optional>

class LoginItemService;

/// Whether the application starts at login, as the desktop has it on record, and the way to change
/// that. The desktop's record is read at construction and after each successful change; a change
/// made elsewhere is seen at the next run.
class LaunchAtLoginService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LaunchAtLoginService)

public:
    /// Reads the desktop's record at once.
    explicit LaunchAtLoginService(LoginItemService &platform, QObject *parent = nullptr);
    ~LaunchAtLoginService() override;

    LaunchAtLoginState state() const { return m_state; }
    /// A message for the user about the last failed change; none after a successful one.
    const std::optional<QString> &lastError() const { return m_lastError; }

    /// Reads the desktop's record again.
    void refresh();
    /// Registers or unregisters the application; a failure leaves the failed state and a message.
    void setEnabled(bool enabled);

Q_SIGNALS:
    /// After every change of state() or lastError().
    void changed();

private:
    void update(LaunchAtLoginState state, std::optional<QString> lastError);

    LoginItemService &m_platform;
    LaunchAtLoginState m_state = LaunchAtLoginState::disabled;
    std::optional<QString> m_lastError;
};
