// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsForm.h"

struct AppEnvironment;
class GlobalKeyboardShortcut;
class QCheckBox;
class QPushButton;
class ShortcutRecorderView;

/// The "Keyboard" page: the global shortcut, switched on or off, recorded anew or restored to the
/// default. Every change is stored, then the application registers the shortcut again.
class KeyboardSettingsView final : public SettingsFormPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardSettingsView)

public:
    /// Follows the environment's settings from the start.
    explicit KeyboardSettingsView(AppEnvironment &environment, QWidget *parent = nullptr);
    ~KeyboardSettingsView() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onShortcutEnabledClicked(bool checked);
    void onShortcutRecorded(const GlobalKeyboardShortcut &shortcut);
    void onRestoreDefaultClicked();
    /// Asks the application to register the stored shortcut again, or none when it is off.
    void reconfigureShortcut();
    /// Releases the system-wide shortcut while the recorder listens, so that the keys pressed reach
    /// it even when they are the shortcut in use.
    void suspendShortcut();
    /// Shows the current values; writes nothing back.
    void refresh();

    AppEnvironment &m_environment;
    QCheckBox *m_shortcutEnabled;
    QWidget *m_shortcutRow;
    ShortcutRecorderView *m_recorder;
    QPushButton *m_restoreDefault;
};
