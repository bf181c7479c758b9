// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraSessionState.h"
#include "Preview/PermissionView.h"
#include "Settings/AppAppearance.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

struct AppEnvironment;
class LivePreviewContent;
class PreviewControlsView;
class PreviewPictureArea;

/// The whole content of the preview panel: inside a rounded frame, the live picture or the content
/// that explains the camera's state, a "Live" badge, the camera's name on request, and the control
/// bar underneath. It decides nothing: it shows the camera manager's state and the settings, and
/// rebuilds itself whenever either announces a change.
///
/// It paints nothing behind itself but a faint backing for the control bar, so the panel's own
/// translucent background shows around the frame.
class PreviewView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewView)

public:
    /// close runs when the control bar's close button is used; the panel passes its hide steps.
    PreviewView(AppEnvironment &environment, std::function<void()> close, QWidget *parent = nullptr);
    ~PreviewView() override;

    /// The parts, for tests and screenshots.
    PreviewPictureArea *pictureArea() const { return m_pictureArea; }
    PreviewControlsView *controls() const { return m_controls; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// The contents other than the live picture. Each stays the same widget across the states that
    /// share it (progress for five of them), so a passing state does not rebuild it.
    enum class ContentKind { progress, permission, noCamera, error };

    void refresh();
    void showContentFor(const CameraSessionState &state);
    void showLiveContent();
    void replaceTransientContent(QWidget *content);
    std::optional<QString> activeCameraName() const;

    AppEnvironment &m_environment;
    PreviewPictureArea *m_pictureArea;
    PreviewControlsView *m_controls;

    /// Kept while the view exists, so that the surface, and the frame it shows, survive every
    /// passing state and settings change.
    QPointer<LivePreviewContent> m_liveContent;
    /// The content of any other state; replaced when the state asks for another.
    QPointer<QWidget> m_transientContent;
    std::optional<ContentKind> m_transientKind;
    PermissionViewKind m_permissionKind = PermissionViewKind::notDetermined;
    QString m_errorMessage;
    std::optional<AppAppearance> m_appliedAppearance;
};
