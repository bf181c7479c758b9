// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraSessionState.h"
#include "Preview/PermissionView.h"
#include "Settings/AppAppearance.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

struct AppEnvironment;
class CapsuleBadge;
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
    /// The brief word over the picture that the camera in use was unplugged and which one shows
    /// instead; hidden while there is nothing to say.
    CapsuleBadge *notice() const { return m_notice; }

    /// How long the notice stays.
    static constexpr int noticeDurationMs = 5000;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The contents other than the live picture. Each stays the same widget across the states that
    /// share it (progress for five of them), so a passing state does not rebuild it.
    enum class ContentKind { progress, permission, noCamera, error };

    void refresh();
    void showContentFor(const CameraSessionState &state);
    void showLiveContent();
    void replaceTransientContent(QWidget *content);
    /// Where the keyboard focus goes when the content that held it is replaced: into the content
    /// that follows, so that a press of "Try Again" can be followed by the next without a search.
    void focusShownContent();
    void onActiveDeviceDisconnected(const QString &deviceName);
    /// Shows the notice once the camera that replaces the unplugged one shows its picture.
    void updateNotice();
    void hideNotice();
    void layoutNotice();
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
    /// The shown content, or the button that led to it, had the keyboard focus when it was replaced.
    bool m_contentHadFocus = false;

    CapsuleBadge *m_notice;
    QTimer m_noticeTimer;
    /// The camera that went away, until the notice that names it shows or is no longer true.
    QString m_unpluggedName;
};
