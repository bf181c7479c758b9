// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <memory>
#include <optional>

class AboutDialog;
class ApplicationShortcuts;
struct AppEnvironment;
class GlobalKeyboardShortcut;
class PreviewPanelController;
class PreviewPanelPositioning;
class QAction;
class QMenu;
class QMessageBox;

/// The application's presence in the system tray: an icon whose left click shows or hides the
/// preview under it, and whose right click (or Ctrl with a left click) opens a small menu, built
/// afresh each time. It also owns the application's own key commands (Ctrl+, and Ctrl+Q), which
/// work in every window of the application and which the menu shows beside its items.
class MenuBarController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarController)

public:
    /// Shows the tray icon while the showMenuBarIcon setting is on, from the moment it is turned on.
    /// Where the icon must wait for a tray host (Wayland), it is made when the first host appears.
    MenuBarController(AppEnvironment &environment, PreviewPanelController &previewPanelController,
                      QObject *parent = nullptr);
    ~MenuBarController() override;

    /// The icon, when there is one.
    QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }

    /// What a click on the icon does; public for tests, which cannot click a tray icon offscreen.
    void statusItemPressed(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers);

    /// The menu's actions.
    void openPreview();
    void openSettings();
    void showAbout();
    void checkForUpdates();
    void quit();

    /// The menu as the next right click would show it (for tests).
    std::unique_ptr<QMenu> buildMenu();

    /// The global shortcut as it works now: enabled in the settings and registered with the
    /// desktop; none otherwise. The menu shows it beside "Open Camera Preview".
    std::optional<GlobalKeyboardShortcut> workingGlobalShortcut() const;
    /// The key commands the menu shows and every window of the application has.
    ApplicationShortcuts &applicationShortcuts() const { return *m_applicationShortcuts; }

    /// The information values the about dialog reads; BundleInfo::current() unless replaced (for tests).
    void setBundleInfo(const QVariantMap &info) { m_bundleInfo = info; }
    /// The menu popped up by the last right click while it is open, the about dialog and the update
    /// alert while they are shown (for tests).
    QMenu *openMenu() const;
    AboutDialog *aboutBox() const;
    QMessageBox *updateAlert() const;

private:
    void createStatusItem();
    void onTrayHostAppeared();
    /// Makes or drops the icon as the setting says.
    void applyIconSetting();
    void popUpMenu();
    void showUpdateAlert();
    /// Puts the icon into a tray host that came after it, unless it is docked already.
    void reshowStatusItem();
    PreviewPanelPositioning statusItemPositioning() const;
    /// "Open Camera Preview", with the working global shortcut after a tab when there is one.
    QString openPreviewTitle() const;
    /// Gives an open menu's "Open Camera Preview" the shortcut as it works now.
    void updateOpenPreviewItem();

    AppEnvironment &m_environment;
    PreviewPanelController &m_previewPanelController;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    /// Where the icon waits for a host: one has appeared.
    bool m_trayHostSeen = false;
    QVariantMap m_bundleInfo;
    std::unique_ptr<ApplicationShortcuts> m_applicationShortcuts;
    QPointer<QMenu> m_openMenu;
    QPointer<QAction> m_openPreviewItem;
    QPointer<AboutDialog> m_aboutBox;
    QPointer<QMessageBox> m_updateAlert;
};
