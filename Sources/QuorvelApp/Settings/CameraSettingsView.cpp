// SPDX-License-Identifier: MIT
#include "Settings/CameraSettingsView.h"

#include "App/AppEnvironment.h"
#include "Camera/CameraManager.h"
#include "Settings/ElidingComboBox.h"
#include "Settings/SettingsService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Builds the camera page's form and keeps it in step with two sources: the settings service for
// the stored values and the camera manager for the list of cameras. A user's choice goes straight
// to a setter of the service, and the service's changed signal leads to refreshFromSettings, which
// shows the stored values with signals blocked so that nothing is written back. A devicesChanged
// signal rebuilds the camera entries first and then takes the same path, because a stored camera
// can be selected only among entries that exist.
constexpr int pickerWidth = 170;

/// Widgets on the leading side of a row, at their own width, rather than stretched across it.
QWidget *leadingWidgets(std::initializer_list<QWidget *> widgets)
{
    // Created without a parent, so the caller has to place it in something that owns it. Adding
    // the widgets to its layout makes them children of the container.
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->addStretch(1);
    return container;
}

// Each entry shows the translated name and carries the raw value as its item data. selectIn and
// chosenIn work on that data, so neither the language nor the order of the entries matters to
// them.
template <typename E>
void fillPicker(QComboBox &picker)
{
    for (const E value : allCases<E>())
        picker.addItem(displayName(value), rawValue(value));
}

// The picker must have been filled for the same E before. findData gives -1 for a raw value that
// no entry carries, and setCurrentIndex(-1) leaves the picker with no choice shown.
template <typename E>
void selectIn(QComboBox &picker, E value)
{
    picker.setCurrentIndex(picker.findData(rawValue(value)));
}

// The way back from an entry to its value. The result is optional because the data is a plain
// string that has to be parsed, and callers write a setting only when it holds a value.
template <typename E>
std::optional<E> chosenIn(const QComboBox &picker, int index)
{
    return fromRawValue<E>(picker.itemData(index).toString());
}

} // namespace

// The order matters here: the pickers are filled, then the stored values are shown, and only then
// are the controls connected to the setters, so building the page stores nothing.
CameraSettingsView::CameraSettingsView(AppEnvironment &environment, QWidget *parent)
    : SettingsFormPage(parent),
      m_environment(environment),
      m_cameraPicker(new ElidingComboBox),
      m_mirrorSwitch(new QCheckBox(tr("Mirror preview"))),
      m_aspectRatioPicker(new QComboBox),
      m_qualityPicker(new QComboBox),
      m_cameraNameSwitch(new QCheckBox(tr("Show camera name in preview"))),
      m_framingGuidesSwitch(new QCheckBox(tr("Show framing guides"))),
      m_lightingHintsSwitch(new QCheckBox(tr("Lighting hints"))),
      m_keepCameraControlsSwitch(new QCheckBox(tr("Keep my camera settings when other apps open the camera"))),
      m_refreshButton(new QPushButton(tr("Refresh Camera List")))
{
    m_cameraPicker->setObjectName(QStringLiteral("defaultCameraPicker"));
    m_mirrorSwitch->setObjectName(QStringLiteral("mirrorPreviewSwitch"));
    m_aspectRatioPicker->setObjectName(QStringLiteral("aspectRatioPicker"));
    m_qualityPicker->setObjectName(QStringLiteral("previewQualityPicker"));
    m_cameraNameSwitch->setObjectName(QStringLiteral("showCameraNameSwitch"));
    m_lightingHintsSwitch->setObjectName(QStringLiteral("lightingHintsSwitch"));
    m_lightingHintsSwitch->setToolTip(
        tr("Say over the preview when the picture is too dark, too bright or lit from behind"));
    // The tooltip is reused so that assistive technology gives the same explanation as the pointer
    // does.
    m_lightingHintsSwitch->setAccessibleDescription(m_lightingHintsSwitch->toolTip());
    m_keepCameraControlsSwitch->setObjectName(QStringLiteral("keepCameraControlsSwitch"));
    // One string serves both the switch's accessible description and the visible note below it, so
    // the two cannot drift apart.
    const QString keepExplanation = tr("Quorvel watches the camera without turning it on and puts your picture "
                                       "controls back when a meeting app resets them.");
    m_keepCameraControlsSwitch->setAccessibleDescription(keepExplanation);
    m_refreshButton->setObjectName(QStringLiteral("refreshCameraListButton"));
    m_framingGuidesSwitch->setObjectName(QStringLiteral("framingGuidesSwitch"));
    m_framingGuidesSwitch->setToolTip(
        tr("Eye line, headroom, centre line and the outlines of the call tiles others see you in"));

    // The pickers share one width, so that their edges line up down the group; the camera picker
    // grows with a long camera name, but leaves its label room and shortens what is longer.
    for (QComboBox *picker : {static_cast<QComboBox *>(m_cameraPicker), m_aspectRatioPicker, m_qualityPicker})
        picker->setMinimumWidth(pickerWidth);
    m_cameraPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // With a pickerWidth of 170, the camera picker stays between 170 and 340 pixels wide.
    m_cameraPicker->setMaximumWidth(2 * pickerWidth);
    fillPicker<PreviewAspectRatio>(*m_aspectRatioPicker);
    fillPicker<PreviewQuality>(*m_qualityPicker);

    SettingsFormSection *section = addSection();
    section->addRow(tr("Default camera"), m_cameraPicker);
    section->addRow(m_mirrorSwitch);
    section->addRow(tr("Default aspect ratio"), m_aspectRatioPicker);
    section->addRow(tr("Preferred preview quality"), m_qualityPicker);
    section->addRow(m_cameraNameSwitch);
    section->addRow(m_framingGuidesSwitch);
    section->addRow(m_lightingHintsSwitch);
    section->addRow(leadingWidgets({m_refreshButton}));

    SettingsFormSection *controlsSection = addSection();
    controlsSection->addRow(m_keepCameraControlsSwitch);
    QLabel *keepNote = SettingsFormText::note(keepExplanation);
    keepNote->setObjectName(QStringLiteral("keepCameraControlsNote"));
    controlsSection->addRow(keepNote);

    // The camera entries come first, since the stored camera is looked up among them.
    refreshCameraPicker();
    refreshFromSettings();

    SettingsService &settings = m_environment.settings;
    CameraManager &cameraManager = m_environment.cameraManager;
    connect(&settings, &SettingsService::changed, this, &CameraSettingsView::refreshFromSettings);
    connect(&cameraManager, &CameraManager::devicesChanged, this, &CameraSettingsView::refreshCameraPicker);

    // activated, not currentIndexChanged: only the user's choice writes, and choosing the entry
    // already shown (System Default standing in for a camera that is not connected) still counts.
    connect(m_cameraPicker, &QComboBox::activated, this, &CameraSettingsView::onCameraChosen);
    // Unlike activated, toggled also fires when code changes the box, which is why
    // refreshFromSettings has to block the signals of each switch.
    connect(m_mirrorSwitch, &QCheckBox::toggled, &settings, &SettingsService::setMirrorPreview);
    connect(m_aspectRatioPicker, &QComboBox::activated, this, [this](int index) {
        if (const auto ratio = chosenIn<PreviewAspectRatio>(*m_aspectRatioPicker, index))
            m_environment.settings.setAspectRatio(*ratio);
    });
    connect(m_qualityPicker, &QComboBox::activated, this, [this](int index) {
        if (const auto quality = chosenIn<PreviewQuality>(*m_qualityPicker, index))
            m_environment.settings.setPreferredQuality(*quality);
    });
    connect(m_cameraNameSwitch, &QCheckBox::toggled, &settings, &SettingsService::setShowCameraName);
    connect(m_framingGuidesSwitch, &QCheckBox::toggled, &settings, &SettingsService::setShowFramingGuides);
    connect(m_lightingHintsSwitch, &QCheckBox::toggled, &settings, &SettingsService::setLightingHints);
    connect(m_keepCameraControlsSwitch, &QCheckBox::toggled, &settings, &SettingsService::setKeepCameraControls);
    // The button does not touch the picker itself: the entries are rebuilt when the manager
    // reports devicesChanged.
    connect(m_refreshButton, &QPushButton::clicked, &cameraManager, &CameraManager::rescanDevices);
}

CameraSettingsView::~CameraSettingsView() = default;

// Clearing the picker loses the current choice, so the rebuild ends by selecting again from the
// settings rather than from what was shown before.
void CameraSettingsView::refreshCameraPicker()
{
    {
        // Clearing and adding the first entry both move the current index. The block keeps those
        // passing states from listeners and ends with this scope, before the stored choice is
        // shown.
        const QSignalBlocker blocker(m_cameraPicker);
        m_cameraPicker->clear();
        // Must stay the first entry: refreshFromSettings uses index 0 as its fallback, and
        // onCameraChosen reads the empty data as no stored camera.
        m_cameraPicker->addItem(tr("System Default"), QString());
        for (const CameraDevice &device : m_environment.cameraManager.devices())
            m_cameraPicker->addItem(device.name, device.id);
    }
    refreshFromSettings();
}

void CameraSettingsView::refreshFromSettings()
{
    const SettingsService &settings = m_environment.settings;
    // The blockers last until the function returns. Without them, a setChecked that changes a box
    // would call its setter in the middle of the refresh.
    const QSignalBlocker cameraBlocker(m_cameraPicker);
    const QSignalBlocker mirrorBlocker(m_mirrorSwitch);
    const QSignalBlocker aspectRatioBlocker(m_aspectRatioPicker);
    const QSignalBlocker qualityBlocker(m_qualityPicker);
    const QSignalBlocker cameraNameBlocker(m_cameraNameSwitch);
    const QSignalBlocker framingGuidesBlocker(m_framingGuidesSwitch);
    const QSignalBlocker lightingHintsBlocker(m_lightingHintsSwitch);
    const QSignalBlocker keepCameraControlsBlocker(m_keepCameraControlsSwitch);

    // A stored camera that is not connected shows as System Default, which is what the camera
    // manager falls back to; the stored choice stays, so the camera is picked again once it is back.
    const std::optional<QString> selectedID = settings.selectedCameraID();
    // With two cameras connected, their entries are 1 and 2. A stored identifier matching the
    // second gives 2, one matching neither gives -1 and ends up as 0, and no stored identifier
    // gives 0 directly.
    const int cameraIndex = selectedID ? m_cameraPicker->findData(*selectedID) : 0;
    m_cameraPicker->setCurrentIndex(cameraIndex > 0 ? cameraIndex : 0);
    // Set with its signals blocked, so the picker is told to name its entries again.
    m_cameraPicker->updateToolTips();

    m_mirrorSwitch->setChecked(settings.mirrorPreview());
    selectIn(*m_aspectRatioPicker, settings.aspectRatio());
    selectIn(*m_qualityPicker, settings.preferredQuality());
    m_cameraNameSwitch->setChecked(settings.showCameraName());
    m_framingGuidesSwitch->setChecked(settings.showFramingGuides());
    m_lightingHintsSwitch->setChecked(settings.lightingHints());
    m_keepCameraControlsSwitch->setChecked(settings.keepCameraControls());
}

void CameraSettingsView::onCameraChosen(int index)
{
    // Index 0 has empty data and clears the stored camera, even one that is merely disconnected;
    // index 2 stores the identifier of the second listed device.
    const QString deviceID = m_cameraPicker->itemData(index).toString();
    // System Default is no stored camera at all, never an empty identifier.
    m_environment.settings.setSelectedCameraID(deviceID.isEmpty() ? std::nullopt : std::optional(deviceID));
}
