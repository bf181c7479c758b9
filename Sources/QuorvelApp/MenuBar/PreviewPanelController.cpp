// SPDX-License-Identifier: MIT
#include "MenuBar/PreviewPanelController.h"

#include "App/AppEnvironment.h"
#include "Camera/CameraManager.h"
#include "MenuBar/PreviewPanel.h"
#include "Preview/PreviewControlsView.h"
#include "Preview/PreviewView.h"
#include "Settings/SettingsService.h"
#include "Utilities/AppConstants.h"
#include "Utilities/ScreenPositioningQt.h"
#include "Utilities/WindowSystemIntegration.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>

PreviewPanelController::PreviewPanelController(AppEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_environment(environment)
{
    // Queued, so that the level changes one event-loop turn after the notice, once whatever
    // wrote the setting has finished; the connection ends with the controller.
    connect(&m_environment.settings, &SettingsService::changed, this, &PreviewPanelController::applyLevel,
            Qt::QueuedConnection);
    // Queued too: the manager's state settles within the call that announced it.
    connect(&m_environment.cameraManager, &CameraManager::stateChanged, this,
            &PreviewPanelController::resumeWhenCameraAppears, Qt::QueuedConnection);
}

PreviewPanelController::~PreviewPanelController()
{
    removeEscapeMonitor();
    delete m_panel;
}

void PreviewPanelController::show(const PreviewPanelPositioning &positioning)
{
    if (!m_panel)
        createPanel();

    applyLevel();
    auto *view = new PreviewView(
        m_environment,
        [controller = QPointer<PreviewPanelController>(this)] {
            if (controller)
                controller->windowWillClose();
        },
        m_panel);
    m_panel->setContent(view);
    m_panel->setComposited(m_environment.windowSystem.composites());
    ScreenPositioningQt::position(*m_panel, positioning);

    m_panel->show();
    // Keyboard focus starts on the control bar, whatever the content shows above it; the window
    // hands it there once it is active.
    view->controls()->setFocus(Qt::ActiveWindowFocusReason);
    m_panel->raise();
    m_panel->activateWindow();
    // The window manager forgets a window's workspace when it is unmapped, so this follows every map.
    m_environment.windowSystem.setOnAllWorkspaces(nativeWindow());

    m_environment.cameraManager.start();

    removeEscapeMonitor();
    installEscapeMonitor();
}

void PreviewPanelController::toggle(const PreviewPanelPositioning &positioning)
{
    if (!isShown())
        show(positioning);
    else
        windowWillClose();
}

void PreviewPanelController::windowWillClose()
{
    if (!m_panel)
        return;
    m_environment.settings.setPanelSize(
        {static_cast<double>(m_panel->width()), static_cast<double>(m_panel->height())});
    m_panel->hide();
    removeEscapeMonitor();
    m_environment.cameraManager.stop();
}

bool PreviewPanelController::isShown() const
{
    return m_panel && m_panel->isVisible();
}

bool PreviewPanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_escapeMonitorInstalled || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // An open menu keeps its own Escape, which closes it, as menus track their keys themselves.
    if (key->key() != Qt::Key_Escape || QApplication::activePopupWidget())
        return QObject::eventFilter(watched, event);
    // In another window of the application, that window's own use of Escape comes first: the
    // settings and welcome windows close by a shortcut, a dialog by its key press. Only a window
    // with no use for it hides the panel, as the panel's own Escape does.
    const auto *widget = qobject_cast<const QWidget *>(watched);
    const auto *window = qobject_cast<const QWindow *>(watched);
    const bool inPanel =
        m_panel && ((widget && widget->window() == m_panel.data()) || (window && window == m_panel->windowHandle()));
    if (!inPanel && (!widget || event->type() == QEvent::ShortcutOverride || qobject_cast<QDialog *>(widget->window())))
        return QObject::eventFilter(watched, event);

    if (event->type() == QEvent::ShortcutOverride) {
        // Taken, so that no shortcut claims Escape; the key press that follows hides the panel.
        event->accept();
        return true;
    }
    windowWillClose();
    return true;
}

void PreviewPanelController::createPanel()
{
    m_panel = new PreviewPanel();
    const CGSizeValue size = m_environment.settings.panelSize();
    // The stored size is whatever the settings file says; a panel larger than every screen could
    // never be seen whole, and a size beyond int would not even round.
    QSize largest(qRound(AppConstants::minimumPanelWidth), qRound(AppConstants::minimumPanelHeight));
    for (const QScreen *screen : QGuiApplication::screens())
        largest = largest.expandedTo(screen->availableSize());
    m_panel->resize(qRound(std::min(size.width, double(largest.width()))),
                    qRound(std::min(size.height, double(largest.height()))));
    connect(m_panel, &PreviewPanel::closeRequested, this, &PreviewPanelController::windowWillClose);
}

void PreviewPanelController::resumeWhenCameraAppears()
{
    // Finding no camera gives up on the picture (the manager no longer wants it running), so a
    // camera plugged in while the panel says "No Camera Found" would leave it in its idle state,
    // which reads "Starting camera preview" and never starts. The camera runs while the panel is
    // on screen: once a camera is listed again, the panel asks for it again.
    CameraManager &camera = m_environment.cameraManager;
    if (isShown() && camera.state().kind() == CameraSessionState::Kind::idle && !camera.devices().isEmpty())
        camera.start();
}

void PreviewPanelController::applyLevel()
{
    if (!m_panel)
        return;
    const bool above = m_environment.settings.alwaysOnTop();
    const bool visible = m_panel->isVisible();
    // Every settings notice lands here; a visible panel is only touched when its level changes, since
    // the fallback below shows the window again.
    if (visible && m_appliedAbove == above)
        return;
    // Qt's flag would unmap and map a visible window again; the window system can restack it in place.
    if (visible && m_environment.windowSystem.setKeepAbove(nativeWindow(), above)) {
        m_appliedAbove = above;
        return;
    }
    // Stored, and given to the panel when it is next shown (still unapplied, so that show() sets it).
    // A window system that places a shown-again window afresh would make the panel jump, and Qt 6.4
    // can keep no window above others on Wayland anyway.
    if (visible && m_environment.windowSystem.recreatesHiddenWindows())
        return;
    m_appliedAbove = above;
    // On X11 a changed stays-on-top flag makes Qt replace the native window when it is next shown.
    m_panel->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    if (visible)
        m_panel->show();
}

quintptr PreviewPanelController::nativeWindow() const
{
    // The window Qt shows. Qt's X11 backend replaces the native window when the stays-on-top flag
    // has changed since it was last shown, and the widget's own id then still names the destroyed
    // one: a level or workspace request sent there would reach no window.
    if (const QWindow *window = m_panel->windowHandle())
        return window->winId();
    return m_panel->winId();
}

void PreviewPanelController::installEscapeMonitor()
{
    qApp->installEventFilter(this);
    m_escapeMonitorInstalled = true;
}

void PreviewPanelController::removeEscapeMonitor()
{
    if (!m_escapeMonitorInstalled)
        return;
    qApp->removeEventFilter(this);
    m_escapeMonitorInstalled = false;
}
