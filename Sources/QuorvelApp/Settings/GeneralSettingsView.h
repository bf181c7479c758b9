// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsForm.h"

struct AppEnvironment;
class QCheckBox;
class QLabel;

/// The "General" page: launching at login, as the desktop has it on record, and the start-up and
/// window options. Every control shows the current value of its service and writes it directly;
/// the page keeps no state of its own.
class GeneralSettingsView final : public SettingsFormPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralSettingsView)

public:
    /// Follows the environment's settings and launch-at-login service from the start.
    explicit GeneralSettingsView(AppEnvironment &environment, QWidget *parent = nullptr);
    ~GeneralSettingsView() override;

    /// What the line under "Show tray icon" says while the icon is off: how to reach the preview
    /// without it, by the global shortcut as it is set now (or why there is none) and by the command.
    QString trayIconFallbackText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void onLaunchAtLoginToggled(bool checked);
    /// Shows the current values; writes nothing back.
    void refresh();
    void applyErrorColor();

    AppEnvironment &m_environment;
    QCheckBox *m_launchAtLogin;
    QLabel *m_launchStatus;
    QCheckBox *m_showMenuBarIcon;
    QLabel *m_trayIconFallback;
    QWidget *m_trayIconFallbackRow;
    QCheckBox *m_reopenLastSelectedCamera;
    QCheckBox *m_alwaysOnTop;
    QLabel *m_launchError;
};
