// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QIcon>
#include <QUrl>
#include <QVariantMap>

class DesktopWorkspace;
class QAbstractButton;
class QLabel;
class QSpacerItem;
class SettingsService;

/// The about dialog of the tray menu: the product's icon, name, version, what it does, its
/// licence and a link to its website, in the colours of the appearance setting. It never blocks:
/// it is not modal and has no event loop of its own. Escape and its Close button close it.
class AboutDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    /// Follows settings' appearance for as long as it lives; opens the website through workspace.
    AboutDialog(SettingsService &settings, DesktopWorkspace &workspace, const QIcon &icon, QWidget *parent = nullptr);
    ~AboutDialog() override;

    /// Shows the version and build of info, as BundleInfo holds them.
    void setBundleInfo(const QVariantMap &info);

    /// "Version 2.4.1 (318)".
    QString versionText() const;
    /// The address the website link opens.
    QUrl websiteAddress() const { return m_website; }
    QAbstractButton *websiteButton() const { return m_websiteButton; }
    QAbstractButton *closeButton() const { return m_closeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyAppearance();

    SettingsService &m_settings;
    QIcon m_icon;
    QUrl m_website;
    /// Where the icon is painted: it is decoration, left out of what assistive technology reads,
    /// while the name beneath it says the same in words.
    QSpacerItem *m_iconSpace;
    QLabel *m_version;
    QAbstractButton *m_websiteButton;
    QAbstractButton *m_closeButton;
};
