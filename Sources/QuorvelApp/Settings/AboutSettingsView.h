// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/SettingsForm.h"

#include <QVariantMap>

class QLabel;
struct AppEnvironment;

/// The "About" page: the product's symbol, name and tagline, the running build's version and build
/// number, the developer, and links to the website and to support by e-mail.
class AboutSettingsView final : public SettingsFormPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutSettingsView)

public:
    /// Builds the page over this build's information values.
    explicit AboutSettingsView(AppEnvironment &environment, QWidget *parent = nullptr);
    /// Builds the page over bundleInfo in place of this build's values, as tests hand in maps
    /// without values or with values that are not strings.
    AboutSettingsView(AppEnvironment &environment, const QVariantMap &bundleInfo, QWidget *parent = nullptr);
    ~AboutSettingsView() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshBuildValues();

    AppEnvironment &m_environment;
    QVariantMap m_bundleInfo;
    QLabel *m_versionValue;
    QLabel *m_buildValue;
};
