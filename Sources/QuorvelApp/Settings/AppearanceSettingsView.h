// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsForm.h"

class QComboBox;
class QLabel;
class QSlider;
class SettingsService;

/// The "Appearance" page: the colour scheme and the preview's corner radius, read from and written
/// to the settings directly.
class AppearanceSettingsView final : public SettingsFormPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppearanceSettingsView)

public:
    /// Builds the page over settings, which must outlive it.
    explicit AppearanceSettingsView(SettingsService &settings, QWidget *parent = nullptr);
    ~AppearanceSettingsView() override;

    /// The text beside the corner-radius slider for a stored radius: the whole pixels of what the
    /// settings would store for it (0 to 28), the fraction cut off. Not a number reads "0 px", the
    /// infinities the nearer end.
    static QString cornerRadiusText(double radius);

private:
    void refreshFromSettings();

    SettingsService &m_settings;
    QComboBox *m_appearancePicker;
    QSlider *m_cornerRadiusSlider;
    QLabel *m_cornerRadiusValue;
};
