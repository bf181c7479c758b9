// SPDX-License-Identifier: MIT
#include "Preview/PreviewControlsView.h"

#include "App/AppEnvironment.h"
#include "Camera/CameraControlsModel.h"
#include "Camera/CameraManager.h"
#include "Preview/CameraControlsPopover.h"
#include "Preview/ControlComboBox.h"
#include "Preview/SymbolButton.h"
#include "Settings/SettingsService.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalBlocker>

#include <utility>

namespace {

/// The tightest the controls may stand when the row runs out of room.
constexpr int narrowSpacing = 4;
/// The camera menu's width when the row has room for it.
constexpr int widestCameraMenu = 200;

SymbolButton *makeButton(const QString &symbolName, const QString &objectName, const QString &toolTip,
                         const QString &accessibleName, QWidget *parent)
{
    auto *button = new SymbolButton(symbolName, parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setAccessibleName(accessibleName);
    return button;
}

/// The control bar, with the picture controls' popover as its last child while it shows (see
/// CameraControlsPopover), so that a screen reader reaches the controls in it from the panel.
class AccessibleControlBar final : public QAccessibleWidget
{
public:
    explicit AccessibleControlBar(PreviewControlsView *bar) : QAccessibleWidget(bar) {}

    int childCount() const override { return QAccessibleWidget::childCount() + (shownPopover() ? 1 : 0); }

    QAccessibleInterface *child(int index) const override
    {
        if (QWidget *popover = shownPopover(); popover && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(popover);
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (QWidget *popover = shownPopover(); popover && child && child->object() == popover)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QWidget *shownPopover() const
    {
        auto *popover = widget()->findChild<CameraControlsPopover *>(QString(), Qt::FindDirectChildrenOnly);
        return popover && popover->isVisible() ? popover : nullptr;
    }
};

QAccessibleInterface *accessibleControlBar(const QString &className, QObject *object)
{
    if (className == QLatin1String("PreviewControlsView") && object && object->isWidgetType())
        return new AccessibleControlBar(static_cast<PreviewControlsView *>(object));
    return nullptr;
}

} // namespace

PreviewControlsView::PreviewControlsView(AppEnvironment &environment, std::function<void()> close, QWidget *parent)
    : QWidget(parent),
      m_environment(environment),
      m_close(std::move(close)),
      m_cameraMenu(new ControlComboBox(this)),
      m_aspectRatioMenu(new ControlComboBox(this)),
      m_mirrorToggle(makeButton(QStringLiteral("rectangle.lefthalf.inset.filled.arrow.left"),
                                QStringLiteral("mirrorToggle"), tr("Mirror preview"), tr("Mirror preview"), this)),
      m_asOthersSeeButton(makeButton(QStringLiteral("person.crop.rectangle"), QStringLiteral("asOthersSeeButton"),
                                     tr("Hold to see the picture unmirrored, as others in a call see it"),
                                     tr("Show as others see you (hold)"), this)),
      m_framingGuidesToggle(makeButton(QStringLiteral("rectangle.split.3x3"), QStringLiteral("framingGuidesToggle"),
                                       tr("Show framing guides"), tr("Framing guides"), this)),
      m_pictureControlsButton(makeButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("pictureControlsButton"),
                                         tr("Picture Controls"), tr("Picture Controls"), this)),
      m_alwaysOnTopToggle(makeButton(QStringLiteral("pin.fill"), QStringLiteral("alwaysOnTopToggle"),
                                     tr("Keep preview above other windows"), tr("Always on top"), this)),
      m_settingsButton(makeButton(QStringLiteral("gearshape"), QStringLiteral("settingsButton"), tr("Open Settings"),
                                  tr("Open Settings"), this)),
      m_closeButton(makeButton(QStringLiteral("xmark"), QStringLiteral("closeButton"), tr("Close preview"),
                               tr("Close preview"), this))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleControlBar);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus given to the bar (as the panel does when it opens) lands on its first control.
    setFocusProxy(m_cameraMenu);

    m_cameraMenu->setObjectName(QStringLiteral("cameraMenu"));
    m_cameraMenu->setToolTip(tr("Choose camera"));
    // Named by what it chooses; a screen reader reads the chosen camera as its value.
    m_cameraMenu->setAccessibleName(tr("Camera"));
    m_cameraMenu->setCompactSymbol(QStringLiteral("web.camera"));

    m_aspectRatioMenu->setObjectName(QStringLiteral("aspectRatioMenu"));
    m_aspectRatioMenu->setToolTip(tr("Preview aspect ratio"));
    m_aspectRatioMenu->setAccessibleName(tr("Aspect ratio"));
    m_aspectRatioMenu->setCompactSymbol(QStringLiteral("aspectratio"));
    for (const PreviewAspectRatio ratio : allCases<PreviewAspectRatio>())
        m_aspectRatioMenu->addItem(displayName(ratio), rawValue(ratio));

    m_mirrorToggle->setCheckable(true);
    m_framingGuidesToggle->setCheckable(true);
    m_alwaysOnTopToggle->setCheckable(true);
    m_pictureControlsButton->setCheckable(true);
    m_pictureControlsButton->setVisible(m_environment.cameraControls != nullptr);

    // activated is the user's choice alone, never the refresh below setting the current entry.
    connect(m_cameraMenu, &QComboBox::activated, this, &PreviewControlsView::onCameraChosen);
    connect(m_aspectRatioMenu, &QComboBox::activated, this, &PreviewControlsView::onAspectRatioChosen);
    // toggled, whoever flips the button (a click, the keyboard, a screen reader's Toggle action);
    // the refresh below sets them with their signals blocked.
    connect(m_mirrorToggle, &QAbstractButton::toggled, this,
            [this](bool checked) { m_environment.settings.setMirrorPreview(checked); });
    connect(m_framingGuidesToggle, &QAbstractButton::toggled, this,
            [this](bool checked) { m_environment.settings.setShowFramingGuides(checked); });
    connect(m_alwaysOnTopToggle, &QAbstractButton::toggled, this,
            [this](bool checked) { m_environment.settings.setAlwaysOnTop(checked); });
    connect(m_pictureControlsButton, &QAbstractButton::toggled, this, &PreviewControlsView::onPictureControlsToggled);
    connect(m_settingsButton, &QAbstractButton::clicked, this, [this] { m_environment.actions.showSettings(); });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });

    // pressed and released, whoever presses: the pointer, Space (whose auto-repeat the button
    // ignores), or an accessibility action. Only the first two hold the button; the filter tells
    // which it was, as the events reach the button before it announces them.
    m_asOthersSeeButton->installEventFilter(this);
    m_pressActionTimer.setSingleShot(true);
    m_pressActionTimer.setInterval(pressActionShowMs);
    connect(&m_pressActionTimer, &QTimer::timeout, this, [this] { setShowingAsOthersSee(false); });
    connect(m_asOthersSeeButton, &QAbstractButton::pressed, this, &PreviewControlsView::onAsOthersSeePressed);
    connect(m_asOthersSeeButton, &QAbstractButton::released, this, &PreviewControlsView::onAsOthersSeeReleased);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_closeButton, &QAbstractButton::click);

    connect(&m_environment.settings, &SettingsService::changed, this, &PreviewControlsView::refresh);
    connect(&m_environment.cameraManager, &CameraManager::devicesChanged, this, &PreviewControlsView::refresh);
    connect(&m_environment.cameraManager, &CameraManager::activeDeviceIDChanged, this, &PreviewControlsView::refresh);
    connect(&m_environment.cameraManager, &CameraManager::stateChanged, this, &PreviewControlsView::refreshCameraMenu);
    refresh();
}

PreviewControlsView::~PreviewControlsView() = default;

QString PreviewControlsView::cameraSelection() const
{
    // The camera whose picture shows, so that the menu and the name over the picture agree even
    // when the stored choice changes elsewhere (the settings window) while it runs; the camera just
    // picked while it is being switched to.
    const CameraManager &manager = m_environment.cameraManager;
    if (manager.activeDeviceID() && manager.state().kind() == CameraSessionState::Kind::running)
        return *manager.activeDeviceID();
    if (const std::optional<QString> selected = m_environment.settings.selectedCameraID())
        return *selected;
    if (manager.activeDeviceID())
        return *manager.activeDeviceID();
    if (!manager.devices().isEmpty())
        return manager.devices().first().id;
    return QString();
}

void PreviewControlsView::refresh()
{
    refreshCameraMenu();

    const SettingsService &settings = m_environment.settings;
    m_aspectRatioMenu->showEntry(int(allCases<PreviewAspectRatio>().indexOf(settings.aspectRatio())));
    const QSignalBlocker mirrorBlocker(m_mirrorToggle);
    m_mirrorToggle->setChecked(settings.mirrorPreview());
    const QSignalBlocker framingGuidesBlocker(m_framingGuidesToggle);
    m_framingGuidesToggle->setChecked(settings.showFramingGuides());
    const QSignalBlocker alwaysOnTopBlocker(m_alwaysOnTopToggle);
    m_alwaysOnTopToggle->setChecked(settings.alwaysOnTop());
}

void PreviewControlsView::refreshCameraMenu()
{
    const QList<CameraDevice> &devices = m_environment.cameraManager.devices();
    const QSignalBlocker blocker(m_cameraMenu);

    bool listed = m_cameraMenu->count() == devices.size();
    for (int index = 0; listed && index < devices.size(); ++index)
        listed = m_cameraMenu->itemData(index).toString() == devices[index].id &&
                 m_cameraMenu->itemText(index) == devices[index].name;
    // Rebuilt only when the cameras changed, so an open menu is not pulled from under the user.
    if (!listed) {
        m_cameraMenu->clear();
        for (const CameraDevice &device : devices) {
            m_cameraMenu->addItem(device.name, device.id);
            m_cameraMenu->setItemData(m_cameraMenu->count() - 1, device.name, Qt::ToolTipRole);
        }
    }
    // No entry carries a selection that is not connected: the menu then shows none.
    m_cameraMenu->showEntry(m_cameraMenu->findData(cameraSelection()));
}

void PreviewControlsView::onCameraChosen(int index)
{
    const QString deviceID = m_cameraMenu->itemData(index).toString();
    if (!deviceID.isEmpty())
        m_environment.cameraManager.switchCamera(deviceID);
}

void PreviewControlsView::onAspectRatioChosen(int index)
{
    const QList<PreviewAspectRatio> ratios = allCases<PreviewAspectRatio>();
    if (index >= 0 && index < ratios.size())
        m_environment.settings.setAspectRatio(ratios[index]);
}

bool PreviewControlsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_asOthersSeeButton) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_heldByInput = true;
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
                m_heldByInput = true;
            break;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
            // After the button has announced the release it is about to handle.
            QMetaObject::invokeMethod(
                this, [this] { m_heldByInput = m_asOthersSeeButton->isDown(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewControlsView::onAsOthersSeePressed()
{
    m_pressActionTimer.stop();
    setShowingAsOthersSee(true);
}

void PreviewControlsView::onAsOthersSeeReleased()
{
    if (m_heldByInput)
        setShowingAsOthersSee(false);
    else
        m_pressActionTimer.start();
}

void PreviewControlsView::setShowingAsOthersSee(bool on)
{
    if (m_showingAsOthersSee == on)
        return;
    m_showingAsOthersSee = on;
    Q_EMIT showAsOthersSeeChanged(on);
}

void PreviewControlsView::onPictureControlsToggled(bool on)
{
    if (!m_environment.cameraControls)
        return;
    if (!on) {
        if (m_pictureControls)
            m_pictureControls->close();
        return;
    }
    if (!m_pictureControls) {
        m_pictureControls = new CameraControlsPopover(*m_environment.cameraControls, m_pictureControlsButton, this);
        connect(m_pictureControls, &CameraControlsPopover::closed, this, &PreviewControlsView::onPictureControlsClosed);
    }
    m_pictureControls->open();
}

void PreviewControlsView::onPictureControlsClosed()
{
    {
        const QSignalBlocker blocker(m_pictureControlsButton);
        m_pictureControlsButton->setChecked(false);
    }
    // Where the person left for the controls, whichever way they closed.
    m_pictureControlsButton->setFocus(Qt::PopupFocusReason);
}

QList<SymbolButton *> PreviewControlsView::rowButtons() const
{
    QList<SymbolButton *> buttons{m_mirrorToggle, m_asOthersSeeButton, m_framingGuidesToggle};
    if (!m_pictureControlsButton->isHidden())
        buttons.append(m_pictureControlsButton);
    buttons.append({m_alwaysOnTopToggle, m_settingsButton, m_closeButton});
    return buttons;
}

void PreviewControlsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A panel hidden while the button is held never sees it let go; shown again, it is mirrored.
    m_pressActionTimer.stop();
    m_heldByInput = false;
    setShowingAsOthersSee(false);
}

QSize PreviewControlsView::sizeHint() const
{
    const int buttonCount = int(rowButtons().size());
    return QSize(widestCameraMenu + aspectRatioMenuWidth + buttonCount * SymbolButton::buttonSize +
                     (buttonCount + 1) * spacing,
                 ControlComboBox::controlHeight);
}

QSize PreviewControlsView::minimumSizeHint() const
{
    const int buttonCount = int(rowButtons().size());
    return QSize(m_cameraMenu->minimumSizeHint().width() + m_aspectRatioMenu->minimumSizeHint().width() +
                     buttonCount * narrowButtonWidth + (buttonCount + 1) * narrowSpacing,
                 ControlComboBox::controlHeight);
}

void PreviewControlsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutRow();
}

void PreviewControlsView::layoutRow()
{
    const QList<SymbolButton *> buttons = rowButtons();
    const int buttonCount = int(buttons.size());
    const int gapCount = buttonCount + 1;
    int buttonWidth = SymbolButton::buttonSize;
    const int cameraMinimum = m_cameraMenu->minimumSizeHint().width();
    const int aspectRatioMinimum = m_aspectRatioMenu->minimumSizeHint().width();

    // The row depends on its width alone, never on the cameras' names, so that no control moves
    // when a camera comes, goes or is renamed; a name longer than its menu is shortened there.
    // With room to spare the camera menu takes up to its widest and the row is centred. As the
    // row narrows, the camera menu gives up width first, then the gaps close up, then the camera
    // menu gives up width down to its symbol, then the aspect-ratio menu down to its own, and
    // last the buttons grow narrower (never lower), so that the smallest panel holds them all.
    int gap = spacing;
    int aspectRatio = aspectRatioMenuWidth;
    int buttonsWidth = buttonCount * buttonWidth;
    int camera = std::min(widestCameraMenu, width() - buttonsWidth - aspectRatio - gapCount * spacing);
    if (camera < cameraMenuWidth) {
        gap = std::clamp((width() - buttonsWidth - aspectRatio - cameraMenuWidth) / gapCount, narrowSpacing, spacing);
        camera = std::clamp(width() - buttonsWidth - aspectRatio - gapCount * gap, cameraMinimum, cameraMenuWidth);
        aspectRatio =
            std::clamp(width() - buttonsWidth - camera - gapCount * gap, aspectRatioMinimum, aspectRatioMenuWidth);
        if (buttonCount > 0 && camera + aspectRatio + buttonsWidth + gapCount * gap > width()) {
            buttonWidth = std::clamp((width() - camera - aspectRatio - gapCount * gap) / buttonCount, narrowButtonWidth,
                                     SymbolButton::buttonSize);
            buttonsWidth = buttonCount * buttonWidth;
        }
    }

    const int rowWidth = camera + aspectRatio + buttonsWidth + gapCount * gap;
    int x = (width() - rowWidth) / 2;
    auto place = [&](QWidget *control, int controlWidth, int controlHeight) {
        control->setGeometry(x, (height() - controlHeight) / 2, controlWidth, controlHeight);
        x += controlWidth + gap;
    };
    place(m_cameraMenu, camera, ControlComboBox::controlHeight);
    place(m_aspectRatioMenu, aspectRatio, ControlComboBox::controlHeight);
    for (SymbolButton *button : buttons)
        place(button, buttonWidth, SymbolButton::buttonSize);
}
