// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>

QT_FORWARD_DECLARE_CLASS(QObject)

class CameraAuthorizing;
class CameraManager;
class CustomShortcutInstalling;
class DesktopWorkspace;
class GlobalShortcutManaging;
class LaunchAtLoginService;
class SettingsService;
class TrayHostWatching;
class UpdateProviding;
class WindowSystemIntegration;

/// The application-wide commands that views reach through the environment rather than through a
/// global: the delegate fills them in when it is created.
struct AppActions {
    /// Shows the settings window.
    std::function<void()> showSettings;
    /// Ends the application through its quit sequence.
    std::function<void()> quit;
    /// Re-applies the global shortcut from the settings, after the user changed it.
    std::function<void()> configureShortcut;
    /// Calls handler on the GUI thread each time the shortcut manager's status changes (its service
    /// answered, a registration was lost or taken again), for as long as context lives.
    std::function<void(QObject *context, std::function<void()> handler)> watchShortcutStatus;
};

/// The service container: built once in main from the concrete parts, then handed to every
/// controller and view, which take what they need from it. It owns nothing; main does, for the
/// whole run.
struct AppEnvironment {
    SettingsService &settings;
    CameraAuthorizing &cameraAuthorization;
    CameraManager &cameraManager;
    UpdateProviding &updateProvider;
    DesktopWorkspace &workspace;
    WindowSystemIntegration &windowSystem;
    TrayHostWatching &trayHostWatcher;
    /// The system-wide shortcut; the delegate registers and unregisters it.
    GlobalShortcutManaging &shortcutManager;
    LaunchAtLoginService &launchAtLogin;
    AppActions actions;
    /// The desktop's own custom shortcuts, where main found a kind it can write to; else none.
    CustomShortcutInstalling *customShortcuts = nullptr;
};
