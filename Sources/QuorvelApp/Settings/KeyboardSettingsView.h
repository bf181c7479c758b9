// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsForm.h"
#include "Shortcuts/CustomShortcutInstalling.h"

#include <optional>

struct AppEnvironment;
class GlobalKeyboardShortcut;
class QCheckBox;
class QLabel;
class QPushButton;
class ShortcutRecorderView;

/// The "Keyboard" page: the global shortcut, switched on or off, recorded anew or restored to the
/// default. Every change is stored, then the application registers the shortcut again.
///
/// Where the desktop gives applications no global shortcuts, a line under the recorder says so and
/// names the command to bind in the desktop's own keyboard settings instead; where the environment
/// can add custom shortcuts there (GNOME), a button does it with the stored combination.
class KeyboardSettingsView final : public SettingsFormPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardSettingsView)

public:
    /// Follows the environment's settings from the start.
    explicit KeyboardSettingsView(AppEnvironment &environment, QWidget *parent = nullptr);
    ~KeyboardSettingsView() override;

private:
    void onShortcutEnabledToggled(bool checked);
    void onShortcutRecorded(const GlobalKeyboardShortcut &shortcut);
    void onShortcutRefused(const QString &reason);
    void onListeningChanged(bool listening);
    void onRestoreDefaultClicked();
    void onAddDesktopShortcutClicked();
    void onDesktopShortcutInstalled(const GlobalKeyboardShortcut &shortcut, CustomShortcutInstalling::Result result);
    /// The desktop's custom shortcuts when this page can add one there, else none.
    CustomShortcutInstalling *desktopShortcuts() const;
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
    QLabel *m_refusal;
    QWidget *m_refusalRow;
    QPushButton *m_restoreDefault;
    QWidget *m_serviceHintRow;
    QPushButton *m_addDesktopShortcut = nullptr;
    QLabel *m_desktopShortcutResult = nullptr;
    bool m_installingDesktopShortcut = false;
    /// The combination the last installation put into the desktop's settings, and what it did; the
    /// outcome is shown while the stored shortcut is still that combination.
    std::optional<GlobalKeyboardShortcut> m_installedShortcut;
    CustomShortcutInstalling::Result m_installResult = CustomShortcutInstalling::Result::failed;
};
