// SPDX-License-Identifier: MIT
#include "Settings/AppearanceSettingsView.h"

#include "Settings/SettingsService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace {

// Keeps a picker and a slider in step with the settings in both directions. User input goes
// straight to the settings; their changed signal then runs refreshFromSettings, which reloads both
// controls and the value text. That reload blocks the controls' signals, so it never writes back.
// sliderPosition turns a stored radius into whole points for slider and text alike, so the two
// agree.
constexpr int cornerRadiusValueWidth = 48;
constexpr int pickerWidth = 170;
constexpr int sliderWidth = 240;

/// Where the slider stands for a stored radius: the whole points of what the settings would store
/// for it (0 to 28; not a number as 0, the infinities at the nearer end), the fraction cut off.
int sliderPosition(double radius)
{
    // Clamping would let not a number through, as its comparisons are all false, and converting it
    // to int is undefined.
    if (std::isnan(radius))
        return 0;
    const double clamped = std::clamp(radius, 0.0, SettingsService::maximumCornerRadius);
    // A stored 12.7 gives 12, and 40 is first clamped to the maximum.
    return int(std::trunc(clamped));
}

} // namespace

AppearanceSettingsView::AppearanceSettingsView(SettingsService &settings, QWidget *parent)
    : SettingsFormPage(parent),
      m_settings(settings),
      m_appearancePicker(new QComboBox),
      m_cornerRadiusSlider(new QSlider(Qt::Horizontal)),
      m_cornerRadiusValue(new QLabel)
{
    m_appearancePicker->setObjectName(QStringLiteral("appearancePicker"));
    m_cornerRadiusSlider->setObjectName(QStringLiteral("cornerRadiusSlider"));
    m_cornerRadiusValue->setObjectName(QStringLiteral("cornerRadiusValue"));

    // The raw value travels as item data, so choosing and finding an entry do not depend on the
    // translated name.
    for (const AppAppearance appearance : allCases<AppAppearance>())
        m_appearancePicker->addItem(displayName(appearance), rawValue(appearance));

    m_cornerRadiusSlider->setRange(0, int(SettingsService::maximumCornerRadius));
    m_cornerRadiusSlider->setSingleStep(1);
    m_cornerRadiusSlider->setPageStep(4);
    m_appearancePicker->setMinimumWidth(pickerWidth);
    m_cornerRadiusSlider->setMinimumWidth(sliderWidth);
    m_cornerRadiusValue->setFixedWidth(cornerRadiusValueWidth);
    m_cornerRadiusValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SettingsFormText::makeSecondary(*m_cornerRadiusValue);

    auto *cornerRadius = new QWidget;
    auto *cornerRadiusLayout = new QHBoxLayout(cornerRadius);
    cornerRadiusLayout->setContentsMargins(0, 0, 0, 0);
    cornerRadiusLayout->addWidget(m_cornerRadiusSlider, 1);
    cornerRadiusLayout->addWidget(m_cornerRadiusValue);

    // The row's label names the box around slider and value; the slider is what it stands for.
    cornerRadius->setFocusProxy(m_cornerRadiusSlider);
    m_cornerRadiusSlider->setAccessibleName(tr("Preview corner radius"));

    SettingsFormSection *section = addSection();
    section->addRow(tr("Appearance"), m_appearancePicker);
    section->addRow(tr("Preview corner radius"), cornerRadius);

    // Fills the controls before the connections below exist, so opening the page writes nothing to
    // the settings.
    refreshFromSettings();

    connect(&m_settings, &SettingsService::changed, this, &AppearanceSettingsView::refreshFromSettings);
    // activated fires only for a choice made by the user, not when setCurrentIndex is called from
    // code.
    connect(m_appearancePicker, &QComboBox::activated, this, [this](int index) {
        if (const auto appearance = fromRawValue<AppAppearance>(m_appearancePicker->itemData(index).toString()))
            m_settings.setAppearance(*appearance);
    });
    // Written as the slider moves, so the preview follows the drag.
    connect(m_cornerRadiusSlider, &QSlider::valueChanged, this,
            [this](int value) { m_settings.setPreviewCornerRadius(value); });
}

AppearanceSettingsView::~AppearanceSettingsView() = default;

QString AppearanceSettingsView::cornerRadiusText(double radius)
{
    return tr("%1 px").arg(sliderPosition(radius));
}

void AppearanceSettingsView::refreshFromSettings()
{
    // Both blockers last until the method returns. Without the slider's, showing a stored 12.7
    // would move it to 12, and valueChanged would write 12 over the stored fraction.
    const QSignalBlocker appearanceBlocker(m_appearancePicker);
    const QSignalBlocker sliderBlocker(m_cornerRadiusSlider);
    m_appearancePicker->setCurrentIndex(m_appearancePicker->findData(rawValue(m_settings.appearance())));
    const double radius = m_settings.previewCornerRadius();
    m_cornerRadiusSlider->setValue(sliderPosition(radius));
    // The slider's handler does not touch this text; it follows a drag through the settings'
    // changed signal.
    m_cornerRadiusValue->setText(cornerRadiusText(radius));
}
