// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

struct AppEnvironment;
class ControlComboBox;
class SymbolButton;

/// The control bar under the picture, one centred row: the camera and aspect-ratio menus, the
/// mirror and always-on-top toggles, and the settings and close buttons. It holds no state: every
/// control shows the settings and the camera manager as they are, and is refreshed whenever
/// either announces a change. Every control is always enabled.
class PreviewControlsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewControlsView)

public:
    /// Gap between the controls when the row has room for it, in points.
    static constexpr int spacing = 8;
    /// The narrowest the camera menu gets before the gaps close up.
    static constexpr int cameraMenuWidth = 150;
    static constexpr int aspectRatioMenuWidth = 112;

    /// close runs on the close button and on Escape while the window is active.
    PreviewControlsView(AppEnvironment &environment, std::function<void()> close, QWidget *parent = nullptr);
    ~PreviewControlsView() override;

    /// The camera the camera menu stands for: the chosen camera, else the one in use, else the
    /// first listed one, else empty. It need not be among the listed cameras.
    QString cameraSelection() const;

    QSize sizeHint() const override;
    /// Narrow enough for the smallest panel: the camera menu gives up its width first.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshCameraMenu();
    void layoutRow();
    void onCameraChosen(int index);
    void onAspectRatioChosen(int index);

    AppEnvironment &m_environment;
    std::function<void()> m_close;
    ControlComboBox *m_cameraMenu;
    ControlComboBox *m_aspectRatioMenu;
    SymbolButton *m_mirrorToggle;
    SymbolButton *m_alwaysOnTopToggle;
    SymbolButton *m_settingsButton;
    SymbolButton *m_closeButton;
};
