// SPDX-License-Identifier: MIT
#pragma once

#include "App/AppEnvironment.h"
#include "Utilities/SingleInstanceChannel.h"

#include <QObject>
#include <QSize>

#include <memory>
#include <optional>

class MenuBarController;
class OnboardingWindowController;
class PreviewPanelController;
class SettingsWindowController;

/// Builds the long-lived controllers at launch and tears the camera down at quit. Owns every
/// controller for the whole run; windows are hidden, never destroyed, and reused. It is the
/// application's actions, and holds the environment that hands them out with the services.
class AppDelegate final : public QObject, public AppActions
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDelegate)

public:
    /// services must outlive the delegate.
    explicit AppDelegate(const AppServices &services, QObject *parent = nullptr);
    ~AppDelegate() override;

    /// The services with this delegate's actions, for everything the delegate builds, and for views
    /// made elsewhere.
    AppEnvironment &environment() { return m_environment; }

    /// The launch sequence: the preview panel controller, the tray icon, the shortcut, and the
    /// first-run window until onboarding is completed.
    void applicationDidFinishLaunching();
    /// The quit sequence: unregister the shortcut, hide the panel (saving its size), stop the
    /// camera. Runs once, however the quit came (the menu, a signal, the session ending).
    void applicationWillTerminate();
    /// What is left of the quit sequence when the process ends without it, from an exit handler
    /// (the display connection lost): saves the size the panel last had on screen and stops the
    /// camera, waiting a few seconds for it. Touches no window, the display connection nor the
    /// event loop. Does nothing once the quit sequence ran.
    void applicationWillEndAbruptly();

    /// Re-applies the global shortcut from the settings.
    void configureShortcut() override;
    /// Shows the settings window, made on the first call.
    void showSettings() override;
    /// Asks the application to quit; the quit sequence runs as the event loop ends.
    void quit() override;
    /// Shows the panel as the tray menu's "Open Camera Preview" does; nothing before the launch.
    void showPreview() override;
    /// A later launch asked for the preview (shown, or toggled), centred on the screen under the pointer.
    void handleInstanceRequest(SingleInstanceChannel::Request request);

    PreviewPanelController *previewPanelController() const { return m_previewPanelController.get(); }
    MenuBarController *menuBarController() const { return m_menuBarController.get(); }
    SettingsWindowController *settingsController() const { return m_settingsController.get(); }
    /// The first-run window's controller, made at launch while onboarding is not completed.
    OnboardingWindowController *onboardingController() const { return m_onboardingController.get(); }

protected:
    /// Follows the panel's size while it is on screen, for applicationWillEndAbruptly().
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onShortcutStatusChanged();

    AppEnvironment m_environment;
    std::unique_ptr<PreviewPanelController> m_previewPanelController;
    std::unique_ptr<MenuBarController> m_menuBarController;
    std::unique_ptr<OnboardingWindowController> m_onboardingController;
    std::unique_ptr<SettingsWindowController> m_settingsController;
    bool m_terminated = false;
    /// The panel's size while it is on screen; none while it is hidden, its size then saved.
    std::optional<QSize> m_shownPanelSize;
    /// Whether the filter sits on the panel itself rather than on the whole application.
    bool m_watchingPanel = false;
};
