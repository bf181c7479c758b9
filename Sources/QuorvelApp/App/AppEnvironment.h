// SPDX-License-Identifier: MIT
#pragma once

class CameraAuthorizing;
class CameraControlsModel;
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
/// global. The delegate implements them; tests implement them too.
class AppActions
{
public:
    /// Shows the settings window.
    virtual void showSettings() = 0;
    /// Ends the application through its quit sequence.
    virtual void quit() = 0;
    /// Re-applies the global shortcut from the settings, after the user changed it.
    virtual void configureShortcut() = 0;
    /// Shows the preview panel where the tray icon's "Open Camera Preview" shows it: under the icon,
    /// or centred on the screen while there is none.
    virtual void showPreview() = 0;

protected:
    AppActions() = default;
    ~AppActions() = default;
    AppActions(const AppActions &) = default;
    AppActions &operator=(const AppActions &) = default;
};

/// The concrete parts of the application, built once in main and owned there for the whole run.
struct AppServices {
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
    /// The desktop's own custom shortcuts, where main found a kind it can write to; else none.
    CustomShortcutInstalling *customShortcuts = nullptr;
    /// The controls of the camera in use, for the picture controls beside the preview; none where
    /// the application was built without them (tests of other parts).
    CameraControlsModel *cameraControls = nullptr;
};

/// The service container handed to every controller and view, which take what they need from it:
/// the parts, and the actions of the application they belong to. It owns nothing.
struct AppEnvironment : AppServices {
    AppActions &actions;
};
