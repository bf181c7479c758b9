// SPDX-License-Identifier: MIT
#include "MenuBar/MenuBarController.h"

#include "App/AppEnvironment.h"
#include "MenuBar/AboutDialog.h"
#include "MenuBar/ApplicationShortcuts.h"
// PreviewPanelController.h converts a QPointer<PreviewPanel> inline, which needs the whole class.
#include "MenuBar/PreviewPanel.h"
#include "MenuBar/PreviewPanelController.h"
#include "Services/UpdateProviding.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalShortcutManaging.h"
#include "Utilities/AppConstants.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/BundleInfo.h"
#include "Utilities/ScreenPositioningQt.h"
#include "Utilities/SymbolIcon.h"
#include "Utilities/TrayHostWatching.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>

namespace {

/// The alert's icon size, in device-independent pixels.
constexpr int dialogIconSize = 64;

/// A dialog of ours that never blocks: no nested event loop, no modality over the tray icon or the
/// panel, gone once closed.
void prepareDialog(QDialog &box)
{
    box.setAttribute(Qt::WA_DeleteOnClose);
    box.setWindowModality(Qt::NonModal);
}

void bringForward(QDialog &box)
{
    box.show();
    box.raise();
    box.activateWindow();
}

QIcon applicationIcon()
{
    const QIcon icon = QGuiApplication::windowIcon();
    return icon.isNull() ? SymbolIcon::icon(AppConstants::menuBarSymbolName) : icon;
}

} // namespace

MenuBarController::MenuBarController(AppEnvironment &environment, PreviewPanelController &previewPanelController,
                                     QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_previewPanelController(previewPanelController),
      m_bundleInfo(BundleInfo::current()),
      m_applicationShortcuts(std::make_unique<ApplicationShortcuts>(environment.actions))
{
    connect(&m_environment.trayHostWatcher, &TrayHostWatching::hostAppeared, this,
            &MenuBarController::onTrayHostAppeared);
    connect(&m_environment.settings, &SettingsService::changed, this, &MenuBarController::applyIconSetting);
    // A new shortcut is stored first and registered after: the menu looks once both are done.
    connect(&m_environment.settings, &SettingsService::changed, this, &MenuBarController::updateOpenPreviewItem,
            Qt::QueuedConnection);
    connect(&m_environment.shortcutManager, &GlobalShortcutManaging::statusChanged, this,
            &MenuBarController::updateOpenPreviewItem);
    applyIconSetting();
}

void MenuBarController::applyIconSetting()
{
    const bool wanted = m_environment.settings.showMenuBarIcon();
    if (!wanted) {
        m_statusItem.reset();
        return;
    }
    // Where the icon waits for a tray host, it is made once one has been seen.
    if (!m_statusItem && (!m_environment.trayHostWatcher.iconWaitsForHost() || m_trayHostSeen))
        createStatusItem();
}

void MenuBarController::createStatusItem()
{
    m_statusItem = std::make_unique<QSystemTrayIcon>(SymbolIcon::icon(AppConstants::menuBarSymbolName));
    m_statusItem->setToolTip(tr("%1: open camera preview").arg(AppConstants::appName));
    // No context menu is ever set on the icon: the tray would then open it itself on a right click,
    // and a left click could no longer reach statusItemPressed on every backend.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // An XEmbed icon gets the click itself, and the click's own modifiers are the ones that were
        // held, even when the key is up again by now. A StatusNotifierItem hears of the click over
        // D-Bus without an event of its own: there only the keyboard's state now can tell.
        statusItemPressed(reason, QGuiApplication::keyboardModifiers() | QGuiApplication::queryKeyboardModifiers());
    });
    m_statusItem->show();
}

MenuBarController::~MenuBarController()
{
    // Our windows have no parent to take them along.
    delete m_openMenu.data();
    delete m_aboutBox.data();
    delete m_updateAlert.data();
}

QMenu *MenuBarController::openMenu() const
{
    return m_openMenu;
}

AboutDialog *MenuBarController::aboutBox() const
{
    return m_aboutBox;
}

QMessageBox *MenuBarController::updateAlert() const
{
    return m_updateAlert;
}

void MenuBarController::statusItemPressed(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        popUpMenu();
        return;
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        // XEmbed trays report the second press of a double click as DoubleClick instead of Trigger:
        // it is one more click, so it toggles again.
        if (modifiers.testFlag(Qt::ControlModifier))
            popUpMenu();
        else
            m_previewPanelController.toggle(statusItemPositioning());
        return;
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        return;
    }
}

std::unique_ptr<QMenu> MenuBarController::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    const auto addItem = [this, &menu](const QString &title, void (MenuBarController::*action)()) {
        QAction *item = menu->addAction(title);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    // The global shortcut is no key of this menu (the desktop hands it to us from any application),
    // so it is shown after a tab in the title, where QMenu puts key hints.
    m_openPreviewItem = addItem(openPreviewTitle(), &MenuBarController::openPreview);
    // The settings and quit items are the application's own actions: their keys work in every
    // window of ours, and in this menu too.
    menu->addAction(m_applicationShortcuts->settingsAction());
    addItem(tr("About %1").arg(AppConstants::appName), &MenuBarController::showAbout);
    addItem(tr("Check for Updates"), &MenuBarController::checkForUpdates);
    menu->addSeparator();
    menu->addAction(m_applicationShortcuts->quitAction());
    m_applicationShortcuts->enableKeysIn(*menu);
    // A key that chose an item leaves the menu open, unlike a click: close it as a click would.
    connect(menu.get(), &QMenu::triggered, menu.get(), &QWidget::hide);
    return menu;
}

std::optional<GlobalKeyboardShortcut> MenuBarController::workingGlobalShortcut() const
{
    const GlobalShortcutManaging &manager = m_environment.shortcutManager;
    if (!m_environment.settings.shortcutEnabled() || !manager.isServiceAvailable() || manager.registrationError())
        return std::nullopt;
    return m_environment.settings.keyboardShortcut();
}

QString MenuBarController::openPreviewTitle() const
{
    const QString title = tr("Open Camera Preview");
    const std::optional<GlobalKeyboardShortcut> shortcut = workingGlobalShortcut();
    if (!shortcut)
        return title;
    // An ampersand of the key's own ("Ctrl+Alt+&") would mark a mnemonic in a menu item's text.
    QString keys = shortcut->compactDisplayString();
    keys.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return title + QLatin1Char('\t') + keys;
}

void MenuBarController::updateOpenPreviewItem()
{
    if (m_openPreviewItem)
        m_openPreviewItem->setText(openPreviewTitle());
}

void MenuBarController::popUpMenu()
{
    if (m_openMenu)
        m_openMenu->hide();
    // Built afresh and gone once it closes, so nothing stays attached to the icon.
    QMenu *menu = buildMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Deleted later, not at once: a chosen item is triggered after the menu hides.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    m_openMenu = menu;
    menu->popup(QCursor::pos());
}

PreviewPanelPositioning MenuBarController::statusItemPositioning() const
{
    if (!m_statusItem)
        return PreviewPanelPositioning::statusItem(std::nullopt);
    return PreviewPanelPositioning::statusItem(ScreenPositioningQt::statusItemAnchor(m_statusItem->geometry()));
}

void MenuBarController::openPreview()
{
    m_previewPanelController.show(statusItemPositioning());
}

void MenuBarController::openSettings()
{
    m_environment.actions.showSettings();
}

void MenuBarController::showAbout()
{
    if (!m_aboutBox) {
        auto *box = new AboutDialog(m_environment.settings, m_environment.workspace, applicationIcon());
        prepareDialog(*box);
        m_aboutBox = box;
    }
    // The values are read on every showing, so an open dialog shows what a new one would.
    m_aboutBox->setBundleInfo(m_bundleInfo);
    bringForward(*m_aboutBox);
}

void MenuBarController::checkForUpdates()
{
    m_environment.updateProvider.checkForUpdates(
        [controller = QPointer<MenuBarController>(this)](const UpdateCheckResult &) {
            // Every answer gets the same alert; the development build has nothing else to say.
            if (controller)
                controller->showUpdateAlert();
        });
}

void MenuBarController::showUpdateAlert()
{
    if (!m_updateAlert) {
        auto *alert = new QMessageBox;
        prepareDialog(*alert);
        alert->setWindowTitle(tr("Check for Updates"));
        alert->setIconPixmap(applicationIcon().pixmap(dialogIconSize));
        alert->setText(tr("Updates are not configured in this development build."));
        alert->setInformativeText(tr("%1 is ready for integration with an external update framework for direct "
                                     "distribution. The release guide describes the setup.")
                                      .arg(AppConstants::appName));
        alert->addButton(tr("OK"), QMessageBox::AcceptRole);
        // In the colours of the appearance setting, as every window of ours, for as long as it is open.
        const auto applyAppearance = [this, alert] {
            AppearanceColorScheme::apply(*alert, m_environment.settings.appearance());
        };
        connect(&m_environment.settings, &SettingsService::changed, alert, applyAppearance);
        applyAppearance();
        m_updateAlert = alert;
    }
    bringForward(*m_updateAlert);
}

void MenuBarController::quit()
{
    m_environment.actions.quit();
}

void MenuBarController::onTrayHostAppeared()
{
    m_trayHostSeen = true;
    if (!m_environment.settings.showMenuBarIcon())
        return;
    if (m_statusItem)
        reshowStatusItem();
    else
        createStatusItem();
}

void MenuBarController::reshowStatusItem()
{
    // An icon with a place on screen is docked already: Qt follows some hosts itself (an XEmbed tray
    // that starts or restarts), and docking again would only make the tray drop and re-add it. Without
    // one (no tray window, or a StatusNotifierItem, whose place is never known), hiding drops the
    // icon's window or registration and showing looks for the host afresh.
    if (!m_statusItem || !m_statusItem->geometry().isEmpty())
        return;
    m_statusItem->hide();
    m_statusItem->show();
}
