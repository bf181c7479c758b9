// SPDX-License-Identifier: MIT
#pragma once

#include "MenuBar/PreviewPanel.h"
#include "Utilities/ScreenPositioning.h"

#include <QObject>
#include <QPointer>

#include <optional>

struct AppEnvironment;

/// Owns the floating preview panel: creates it on first use and keeps it for the whole run.
/// Showing installs fresh content, places the panel, brings it forward and starts the camera;
/// hiding saves its size, puts it away and stops the camera, so the camera runs exactly while the
/// panel is on screen. The panel's stacking follows the always-on-top setting while it exists.
class PreviewPanelController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewPanelController)

public:
    /// Subscribes to the settings; no panel exists until the first show.
    explicit PreviewPanelController(AppEnvironment &environment, QObject *parent = nullptr);
    ~PreviewPanelController() override;

    /// Shows the panel placed by positioning; on a panel already shown, repeats every show step.
    void show(const PreviewPanelPositioning &positioning);
    /// Shows the panel when there is none or it is hidden, otherwise hides it.
    void toggle(const PreviewPanelPositioning &positioning);
    /// The hide steps: the panel's close button, the close control, Escape and the quit sequence.
    void windowWillClose();

    /// The panel, once it exists (for tests and screenshots).
    PreviewPanel *panel() const { return m_panel; }
    /// Whether the panel exists and is on screen.
    bool isShown() const;

    /// Whether the Escape monitor is installed: exactly while the panel is shown.
    bool isEscapeMonitorInstalled() const { return m_escapeMonitorInstalled; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createPanel();
    /// Sets the panel's stacking from the alwaysOnTop setting.
    void applyLevel();
    /// The native id of the panel's window as shown now.
    quintptr nativeWindow() const;
    /// Starts the camera again for a panel on screen that has none, once a camera is there.
    void resumeWhenCameraAppears();
    void installEscapeMonitor();
    void removeEscapeMonitor();

    AppEnvironment &m_environment;
    QPointer<PreviewPanel> m_panel;
    bool m_escapeMonitorInstalled = false;
    /// The level last given to the panel.
    std::optional<bool> m_appliedAbove;
};
