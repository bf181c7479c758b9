// SPDX-License-Identifier: MIT
#include "Preview/PreviewView.h"

#include "App/AppEnvironment.h"
#include "Camera/CameraManager.h"
#include "Camera/CameraPreviewSurface.h"
#include "Preview/CameraErrorView.h"
#include "Preview/CapsuleBadge.h"
#include "Preview/LightingHintBadge.h"
#include "Preview/LivePreviewContent.h"
#include "Preview/NoCameraView.h"
#include "Preview/PreviewControlsView.h"
#include "Preview/PreviewPictureArea.h"
#include "Preview/ProgressContentView.h"
#include "Preview/StatusContentView.h"
#include "Settings/SettingsService.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/RoundedFrameShape.h"
#include "Utilities/SystemSettingsOpener.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace {

// Keeps the preview panel's content in step with the camera manager's state and the settings.
// Changes in either lead to refresh(), which applies the colours, picks the content for the state,
// and then settles the notice before the camera's name, since the name gives way to the notice.
// The live content is created once and kept, while the other contents take turns in one slot and
// are rebuilt only when their kind or details change. An unplugged camera's name is held until a
// running state lets the notice name its successor; a timer later hides the notice and refreshes
// again.
constexpr int controlBarInset = 12;
/// The control bar's backing reaches this far around the controls.
constexpr int backingMargin = 6;
constexpr qreal backingRadius = 11.0;

} // namespace

// The notice takes the picture area as its parent, so m_pictureArea must stay declared before
// m_notice in the header. The environment is held by reference and has to outlive the view.
PreviewView::PreviewView(AppEnvironment &environment, std::function<void()> close, QWidget *parent)
    : QWidget(parent),
      m_environment(environment),
      m_pictureArea(new PreviewPictureArea(this)),
      m_controls(new PreviewControlsView(environment, std::move(close), this)),
      m_notice(new CapsuleBadge(false, QFont::Medium, m_pictureArea))
{
    setObjectName(QStringLiteral("previewView"));

    m_notice->setObjectName(QStringLiteral("noticeBadge"));
    m_notice->setAccessibleRole(QAccessible::Notification);
    m_notice->hide();
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(noticeDurationMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, &PreviewView::hideNotice);
    // The notice lies over the picture area without being in a layout, so its position has to be
    // worked out again at each resize of the area; eventFilter() does that.
    m_pictureArea->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pictureArea, 1);
    auto *controlBar = new QVBoxLayout;
    controlBar->setContentsMargins(controlBarInset, controlBarInset, controlBarInset, controlBarInset);
    controlBar->addWidget(m_controls);
    layout->addLayout(controlBar);

    connect(&m_environment.settings, &SettingsService::changed, this, &PreviewView::refresh);
    CameraManager &manager = m_environment.cameraManager;
    connect(&manager, &CameraManager::stateChanged, this, &PreviewView::refresh);
    connect(&manager, &CameraManager::devicesChanged, this, &PreviewView::refresh);
    connect(&manager, &CameraManager::activeDeviceIDChanged, this, &PreviewView::refresh);
    connect(&manager, &CameraManager::activeDeviceDisconnected, this, &PreviewView::onActiveDeviceDisconnected);
    connect(m_controls, &PreviewControlsView::showAsOthersSeeChanged, this, [this](bool on) {
        if (m_liveContent)
            m_liveContent->setShowingAsOthersSee(on);
    });
    // Runs last, because it uses the controls, the picture area and the notice set up above.
    refresh();
}

PreviewView::~PreviewView() = default;

void PreviewView::refresh()
{
    const SettingsService &settings = m_environment.settings;
    const AppAppearance appearance = settings.appearance();
    // The optional starts empty, so the first refresh applies the appearance whatever it is; later
    // ones do so only after a change.
    if (m_appliedAppearance != appearance) {
        AppearanceColorScheme::apply(*this, appearance);
        m_appliedAppearance = appearance;
    }

    // Read after the appearance is applied, so the outline comes from the palette now in force.
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.14f);
    m_pictureArea->setOutlineColor(outline);
    m_pictureArea->setCornerRadius(settings.previewCornerRadius());

    const CameraSessionState &state = m_environment.cameraManager.state();
    showContentFor(state);
    m_pictureArea->setLiveBadgeVisible(state.kind() == CameraSessionState::Kind::running);
    updateNotice();
    // The notice names the camera that shows now; the name badge would only repeat it beside.
    const bool noticeShown = !m_notice->isHidden();
    m_pictureArea->setCameraName(settings.showCameraName() && !noticeShown ? activeCameraName() : std::nullopt);
    update();
}

void PreviewView::onActiveDeviceDisconnected(const QString &deviceName)
{
    // Comes before the name is stored: hiding a visible notice refreshes, and with the new name
    // already set that refresh could use it up too early, naming the camera still listed as active
    // or clearing it.
    hideNotice();
    m_unpluggedName = deviceName;
}

void PreviewView::updateNotice()
{
    switch (m_environment.cameraManager.state().kind()) {
    case CameraSessionState::Kind::running:
        break;
    case CameraSessionState::Kind::starting:
    case CameraSessionState::Kind::switchingDevice:
    case CameraSessionState::Kind::discoveringDevices:
    case CameraSessionState::Kind::idle:
        // On the way to the camera that takes over: the notice waits for its picture.
        return;
    default:
        // No camera took over: the content that shows says so itself.
        m_unpluggedName.clear();
        hideNotice();
        return;
    }
    // Nothing is pending in most refreshes, so a notice already on show is left alone and its
    // timer keeps running.
    if (m_unpluggedName.isEmpty())
        return;
    const std::optional<QString> shown = activeCameraName();
    // The pending name is kept here, so a later refresh can still show the notice once the active
    // camera is found in the device list.
    if (!shown)
        return;
    const QString text = tr("%1 was unplugged — showing %2").arg(m_unpluggedName, *shown);
    // Cleared as soon as the text is built, so the next refresh neither shows the notice again nor
    // restarts its five seconds.
    m_unpluggedName.clear();
    m_notice->setText(text);
    m_notice->setAccessibleName(text);
    layoutNotice();
    m_notice->raise();
    m_notice->show();
    m_noticeTimer.start();
}

void PreviewView::hideNotice()
{
    m_noticeTimer.stop();
    // isHidden() tells whether the notice itself was hidden. isVisible() would also be false while
    // the panel is closed, and the notice would stay behind to appear with it.
    if (m_notice->isHidden())
        return;
    // Has to precede the refresh: it lets the camera's name return, and a nested call through
    // updateNotice() then ends at the check above instead of recursing.
    m_notice->hide();
    // The camera's name, where it is shown, comes back in the notice's place.
    refresh();
}

void PreviewView::layoutNotice()
{
    // Where the camera's name shows, which it replaces for a moment; as wide as the frame allows, the
    // rest of a long text ending in an ellipsis (the accessible name holds all of it).
    const int inset = PreviewPictureArea::badgeInset;
    const QSize hint = m_notice->sizeHint();
    // In an area 400 points wide, a text that wants 500 gets 400 - 2 * 20 = 360. An area narrower
    // than both insets gives 0 rather than a negative width.
    const int width = std::min(hint.width(), std::max(0, m_pictureArea->width() - 2 * inset));
    m_notice->setGeometry(QRect(inset, m_pictureArea->height() - inset - hint.height(), width, hint.height()));
}

bool PreviewView::eventFilter(QObject *watched, QEvent *event)
{
    // The area already has its new size when the event is sent, so layoutNotice() reads the right
    // width and height here. The event is passed on, so the area still lays out its own children.
    if (watched == m_pictureArea && event->type() == QEvent::Resize)
        layoutNotice();
    return QWidget::eventFilter(watched, event);
}

void PreviewView::showContentFor(const CameraSessionState &state)
{
    // The button actions below capture this reference and run long after the call returns. That
    // works because it refers to the environment's manager, not to a local object.
    CameraManager &manager = m_environment.cameraManager;
    switch (state.kind()) {
    case CameraSessionState::Kind::running:
        showLiveContent();
        return;
    case CameraSessionState::Kind::idle:
    case CameraSessionState::Kind::discoveringDevices:
    case CameraSessionState::Kind::starting:
    case CameraSessionState::Kind::switchingDevice:
    case CameraSessionState::Kind::stopping:
        // Going from discoveringDevices to starting, for example, finds the kind already set and
        // keeps the widget.
        if (m_transientKind != ContentKind::progress) {
            replaceTransientContent(new ProgressContentView);
            m_transientContent->setObjectName(QStringLiteral("progressContent"));
            m_transientKind = ContentKind::progress;
        }
        break;
    case CameraSessionState::Kind::requestingPermission:
    case CameraSessionState::Kind::permissionDenied:
    case CameraSessionState::Kind::permissionRestricted: {
        const PermissionViewKind kind =
            state.kind() == CameraSessionState::Kind::requestingPermission ? PermissionViewKind::notDetermined
            : state.kind() == CameraSessionState::Kind::permissionDenied   ? PermissionViewKind::denied
                                                                           : PermissionViewKind::restricted;
        // Three states share this content kind but differ in view kind and action, so both are
        // compared: going from notDetermined to denied rebuilds the view with the action that
        // opens the system settings. A restricted view gets an empty action.
        if (m_transientKind != ContentKind::permission || m_permissionKind != kind) {
            std::function<bool()> action;
            if (kind == PermissionViewKind::notDetermined)
                action = [&manager] {
                    manager.requestPermissionAndStart();
                    return true;
                };
            else if (kind == PermissionViewKind::denied)
                action = [this] { return SystemSettingsOpener::openCameraPrivacy(m_environment.workspace); };
            replaceTransientContent(new PermissionView(kind, std::move(action)));
            m_transientContent->setObjectName(QStringLiteral("permissionContent"));
            m_transientKind = ContentKind::permission;
            m_permissionKind = kind;
        }
        break;
    }
    case CameraSessionState::Kind::noDevice:
        if (m_transientKind != ContentKind::noCamera) {
            replaceTransientContent(new NoCameraView([&manager] { manager.rescanDevices(); }));
            m_transientContent->setObjectName(QStringLiteral("noCameraContent"));
            m_transientKind = ContentKind::noCamera;
        }
        break;
    case CameraSessionState::Kind::failed:
        // The message is compared too, so a second failure with another text replaces the view,
        // while a refresh during the same failure keeps it and its button's focus.
        if (m_transientKind != ContentKind::error || m_errorMessage != state.message()) {
            replaceTransientContent(new CameraErrorView(state.message(), [&manager] { manager.start(); }));
            m_transientContent->setObjectName(QStringLiteral("errorContent"));
            m_transientKind = ContentKind::error;
            m_errorMessage = state.message();
        }
        break;
    }
    // Needed even when nothing was rebuilt: the live picture leaves the old transient content in
    // place, so returning from running to the same kind only has to bring it forward again.
    m_pictureArea->showContent(m_transientContent);
    focusShownContent();
}

void PreviewView::showLiveContent()
{
    // The focus is looked up before the live picture takes over, since hiding a widget takes the
    // focus from it. This path does not go through replaceTransientContent(), which makes the same
    // check for the other contents.
    const QWidget *focused = QApplication::focusWidget();
    if (focused && m_transientContent && m_transientContent->isAncestorOf(focused))
        m_contentHadFocus = true;
    if (!m_liveContent) {
        m_liveContent = new LivePreviewContent;
        m_liveContent->setObjectName(QStringLiteral("liveContent"));
        // The lighting hint may point at the picture control that fixes what it sees.
        m_liveContent->lightingHint()->setCameraControls(m_environment.cameraControls);
    }
    // Passed on at every refresh, not just at creation, because the live content outlives changes
    // to the settings and the session.
    const SettingsService &settings = m_environment.settings;
    m_liveContent->configure(m_environment.cameraManager.session(), settings.mirrorPreview(),
                             numericValue(settings.aspectRatio()));
    m_liveContent->setFramingGuidesVisible(settings.showFramingGuides());
    m_liveContent->setShowingAsOthersSee(m_controls->isShowingAsOthersSee());
    m_liveContent->setLightingHintsEnabled(settings.lightingHints());
    // The badge is placed from the area's edge but the hint from the content's, which starts 12
    // points further in. With a badge 50 points wide the clearance is 20 - 12 + 50 = 58.
    m_liveContent->setLightingHintLeftClearance(PreviewPictureArea::badgeInset - PreviewPictureArea::frameInset +
                                                m_pictureArea->liveBadge()->sizeHint().width());
    m_pictureArea->showContent(m_liveContent);
    focusShownContent();
}

void PreviewView::focusShownContent()
{
    // Reads and clears the flag in one step, so the focus moves once per replacement and a later
    // refresh does not pull it away from where the user has put it.
    if (!std::exchange(m_contentHadFocus, false))
        return;
    QWidget *content = m_pictureArea->shownContent();
    if (auto *status = qobject_cast<StatusContentView *>(content); status && status->button()) {
        status->button()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (content && content != m_liveContent) {
        // Not a Tab stop, but where the focus waits (and a screen reader reads what goes on) until
        // the content after it comes.
        content->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The picture takes no focus: the control bar's first control does.
    const QList<QWidget *> controls = m_controls->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        // isVisibleTo(this) asks whether the control would show if this view did, so the choice
        // also works while the panel is hidden. If no control qualifies, the focus is left as it
        // is.
        if ((control->focusPolicy() & Qt::TabFocus) && control->isVisibleTo(this) && control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Puts content in the transient slot without showing it. The caller records the kind and details
// afterwards, or the next refresh would rebuild the same content, and then hands it to the picture
// area.
void PreviewView::replaceTransientContent(QWidget *content)
{
    // Checked before the old content is hidden, which would already move the focus away.
    const QWidget *focused = QApplication::focusWidget();
    m_contentHadFocus = focused && m_transientContent && m_transientContent->isAncestorOf(focused);
    if (m_transientContent) {
        // Its button may be the one whose press led here: it goes once that press is over.
        m_transientContent->hide();
        m_transientContent->deleteLater();
    }
    m_transientContent = content;
}

std::optional<QString> PreviewView::activeCameraName() const
{
    const CameraManager &manager = m_environment.cameraManager;
    // Both an unset ID and one that is not in the device list give no name, which hides the name
    // badge and holds the notice back.
    if (!manager.activeDeviceID())
        return std::nullopt;
    for (const CameraDevice &device : manager.devices()) {
        if (device.id == *manager.activeDeviceID())
            return device.name;
    }
    return std::nullopt;
}

void PreviewView::paintEvent(QPaintEvent *)
{
    // A faint backing keeps the controls readable however clear the panel's material is, in
    // either scheme; it is rounded so it never pokes out of the panel's rounded corners.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceColorScheme::isDark(palette());
    // The controls are inset by 12 points and the backing reaches 6 beyond them, so it stays clear
    // of the view's edges.
    const QRectF backing =
        QRectF(m_controls->geometry()).adjusted(-backingMargin, -backingMargin, backingMargin, backingMargin);
    QColor fill = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    fill.setAlphaF(dark ? 0.18f : 0.45f);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(dark ? 0.07f : 0.06f);
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(RoundedFrameShape::insideHairline(backing), backingRadius, backingRadius);
}
