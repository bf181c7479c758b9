// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class CameraAuthorizing;
class CameraManager;
class DesktopWorkspace;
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
    AppActions actions;
};
