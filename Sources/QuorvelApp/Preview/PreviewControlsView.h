// SPDX-License-Identifier: MIT
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

struct AppEnvironment;
class CameraControlsPopover;
class ControlComboBox;
class SymbolButton;

/// The control bar under the picture, one centred row: the camera and aspect-ratio menus, the
/// mirror toggle, the "as others see you" button, the framing-guides toggle, the picture-controls
/// button (where the environment has a model of the camera's controls), the always-on-top toggle,
/// and the settings and close buttons. It holds no stored state: every control shows the settings
/// and the camera manager as they are, and is refreshed whenever either announces a change. Every
/// control is always enabled.
///
/// The "as others see you" button acts while it is held down, by the pointer or by Space; a
/// screen reader's Press action, which presses and releases at once, shows the unmirrored picture
/// for a few seconds instead.
///
/// The picture-controls button is a toggle that is on exactly while the picture controls beside
/// the panel are open; the keyboard focus returns to it when they close.
class PreviewControlsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewControlsView)

public:
    /// Gap between the controls when the row has room for it, in points.
    static constexpr int spacing = 8;
    /// The narrowest the camera menu gets before the gaps close up: the default panel shows the
    /// row at its full spacing while the picture-controls button is absent, a little tighter with it.
    static constexpr int cameraMenuWidth = 120;
    static constexpr int aspectRatioMenuWidth = 112;
    /// The narrowest a button gets, on the smallest panel, once the menus and gaps have given up
    /// all they can.
    static constexpr int narrowButtonWidth = 24;
    /// How long a Press action without a hold shows the picture as others see it.
    static constexpr int pressActionShowMs = 3000;

    /// close runs on the close button and on Escape while the window is active.
    PreviewControlsView(AppEnvironment &environment, std::function<void()> close, QWidget *parent = nullptr);
    ~PreviewControlsView() override;

    /// The camera the camera menu stands for: the chosen camera, else the one in use, else the
    /// first listed one, else empty. It need not be among the listed cameras.
    QString cameraSelection() const;

    /// Whether the picture is asked to show unmirrored now.
    bool isShowingAsOthersSee() const { return m_showingAsOthersSee; }

    /// The picture controls, once opened for the first time (for tests and screenshots).
    CameraControlsPopover *pictureControls() const { return m_pictureControls; }

    QSize sizeHint() const override;
    /// Narrow enough for the smallest panel: the camera menu gives up its width first.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    /// The "as others see you" button was held down (true) or let go (false).
    void showAsOthersSeeChanged(bool on);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshCameraMenu();
    void layoutRow();
    void onCameraChosen(int index);
    void onAspectRatioChosen(int index);
    void onAsOthersSeePressed();
    void onAsOthersSeeReleased();
    void setShowingAsOthersSee(bool on);
    void onPictureControlsToggled(bool on);
    void onPictureControlsClosed();
    /// The buttons of the row in their order, those that are shown.
    QList<SymbolButton *> rowButtons() const;

    AppEnvironment &m_environment;
    std::function<void()> m_close;
    ControlComboBox *m_cameraMenu;
    ControlComboBox *m_aspectRatioMenu;
    SymbolButton *m_mirrorToggle;
    SymbolButton *m_asOthersSeeButton;
    SymbolButton *m_framingGuidesToggle;
    SymbolButton *m_pictureControlsButton;
    SymbolButton *m_alwaysOnTopToggle;
    SymbolButton *m_settingsButton;
    SymbolButton *m_closeButton;
    bool m_showingAsOthersSee = false;
    /// The button is held by the pointer or the keyboard, not pressed by an accessibility action.
    bool m_heldByInput = false;
    QTimer m_pressActionTimer;
    CameraControlsPopover *m_pictureControls = nullptr;
};
