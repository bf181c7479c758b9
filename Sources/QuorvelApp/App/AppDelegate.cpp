// SPDX-License-Identifier: MIT
#include "App/AppDelegate.h"

#include "App/AppEnvironment.h"
#include "App/SettingsWindowController.h"
#include "Camera/CameraManager.h"
#include "MenuBar/MenuBarController.h"
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"

#include <QWidget>

AppDelegate::AppDelegate(AppEnvironment &environment, QObject *parent) : QObject(parent), m_environment(environment) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    m_previewPanelController = std::make_unique<PreviewPanelController>(m_environment);
    m_menuBarController = std::make_unique<MenuBarController>(m_environment, *m_previewPanelController);
    configureShortcut();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_previewPanelController)
        m_previewPanelController->windowWillClose();
    m_environment.cameraManager.stop();
}

void AppDelegate::configureShortcut()
{
    // The system-wide shortcut is registered here once its manager exists.
}

void AppDelegate::showSettings()
{
    if (!m_settingsController)
        m_settingsController = std::make_unique<SettingsWindowController>(m_environment);
    m_settingsController->showWindow();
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
