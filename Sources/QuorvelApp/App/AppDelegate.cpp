// SPDX-License-Identifier: MIT
#include "App/AppDelegate.h"

#include "App/AppCommands.h"
#include "App/AppEnvironment.h"
#include "App/SettingsWindowController.h"
#include "Camera/CameraManager.h"
#include "MenuBar/MenuBarController.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Onboarding/OnboardingWindowController.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalShortcutManaging.h"
#include "Utilities/AppLogger.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>

#include <chrono>

namespace {

/// How long the end of the process waits for the camera to be off.
constexpr std::chrono::seconds cameraStopTimeout(5);

} // namespace

AppDelegate::AppDelegate(const AppServices &services, QObject *parent) : QObject(parent), m_environment{services, *this}
{}

AppDelegate::~AppDelegate() = default;

void AppDelegate::quit()
{
    AppCommands::quit();
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_previewPanelController = std::make_unique<PreviewPanelController>(m_environment);
    // The panel is made on its first showing; until then, its events are found among everyone's.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    m_menuBarController = std::make_unique<MenuBarController>(m_environment, *m_previewPanelController);
    connect(&m_environment.shortcutManager, &GlobalShortcutManaging::statusChanged, this,
            &AppDelegate::onShortcutStatusChanged);
    configureShortcut();
    if (!m_environment.settings.onboardingCompleted()) {
        m_onboardingController = std::make_unique<OnboardingWindowController>(m_environment);
        m_onboardingController->showWindow();
    }
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_environment.shortcutManager.unregister();
    if (m_previewPanelController)
        m_previewPanelController->windowWillClose();
    m_environment.cameraManager.stop();
}

void AppDelegate::applicationWillEndAbruptly()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_shownPanelSize) {
        // Without the change notice: the views that follow the settings would restyle and repaint,
        // which reaches the window system.
        const QSignalBlocker quiet(m_environment.settings);
        m_environment.settings.setPanelSize(
            {static_cast<double>(m_shownPanelSize->width()), static_cast<double>(m_shownPanelSize->height())});
    }
    if (!m_environment.cameraManager.stopAndWait(cameraStopTimeout))
        qCWarning(AppLogger::camera, "The camera did not stop in time as the application ended.");
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Hide)
        return QObject::eventFilter(watched, event);
    QWidget *panel = m_previewPanelController ? m_previewPanelController->panel() : nullptr;
    if (!panel || watched != panel)
        return QObject::eventFilter(watched, event);
    if (!m_watchingPanel) {
        // Kept for the whole run once made, so from now on only its own events are looked at.
        m_watchingPanel = true;
        QCoreApplication::instance()->removeEventFilter(this);
        panel->installEventFilter(this);
    }
    if (type == QEvent::Hide)
        m_shownPanelSize.reset();
    else if (type == QEvent::Show || panel->isVisible())
        m_shownPanelSize = panel->size();
    return QObject::eventFilter(watched, event);
}

void AppDelegate::configureShortcut()
{
    GlobalShortcutManaging &manager = m_environment.shortcutManager;
    manager.unregister();
    if (!m_environment.settings.shortcutEnabled())
        return;
    const GlobalKeyboardShortcut shortcut = m_environment.settings.keyboardShortcut();
    // The manager outlives the delegate at exit, so its handler holds the delegate weakly, and the
    // toggle runs as its own task, which Qt drops if the delegate goes first.
    manager.registerShortcut(shortcut, [delegate = QPointer<AppDelegate>(this)] {
        if (!delegate)
            return;
        QMetaObject::invokeMethod(
            delegate,
            [delegate] {
                if (delegate && delegate->m_previewPanelController)
                    delegate->m_previewPanelController->toggle(PreviewPanelPositioning::activeScreenCenter());
            },
            Qt::QueuedConnection);
    });
    if (const std::optional<QString> error = manager.registrationError())
        qCWarning(AppLogger::shortcut) << *error;
}

void AppDelegate::onShortcutStatusChanged()
{
    // A refusal that comes later (a service that answers, a grab taken by another application) is
    // logged like one that comes at once.
    if (const std::optional<QString> error = m_environment.shortcutManager.registrationError())
        qCWarning(AppLogger::shortcut) << *error;
}

void AppDelegate::showSettings()
{
    if (!m_settingsController)
        m_settingsController = std::make_unique<SettingsWindowController>(m_environment);
    m_settingsController->showWindow();
}

void AppDelegate::showPreview()
{
    if (m_menuBarController)
        m_menuBarController->openPreview();
}

void AppDelegate::handleInstanceRequest(SingleInstanceChannel::Request request)
{
    if (!m_previewPanelController)
        return;
    const PreviewPanelPositioning centred = PreviewPanelPositioning::activeScreenCenter();
    if (request == SingleInstanceChannel::Request::togglePreview)
        m_previewPanelController->toggle(centred);
    else
        m_previewPanelController->show(centred);
}
