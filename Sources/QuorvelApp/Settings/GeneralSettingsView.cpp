// SPDX-License-Identifier: MIT
#include "Settings/GeneralSettingsView.h"

#include "App/AppEnvironment.h"
#include "Preview/PreviewFonts.h"
#include "Services/LaunchAtLoginService.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalShortcutManaging.h"
#include "Utilities/AppConstants.h"
#include "Utilities/AppearanceColorScheme.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>

namespace {

/// Error reds that keep a contrast of at least 4.5:1 to the window background of their scheme: the
/// light one is too dark to read on a dark window, the dark one too pale on a light window.
const QColor errorRedOnLight(0xc0, 0x1c, 0x28);
const QColor errorRedOnDark(0xff, 0x7b, 0x63);
/// Text under a group starts where the text of its rows does.
constexpr int noteInset = 12;

QCheckBox *makeSwitch(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    return box;
}

void setCheckedQuietly(QCheckBox &box, bool checked)
{
    const QSignalBlocker blocker(box);
    box.setChecked(checked);
}

} // namespace

GeneralSettingsView::GeneralSettingsView(AppEnvironment &environment, QWidget *parent)
    : SettingsFormPage(parent),
      m_environment(environment)
{
    SettingsFormSection *launch = addSection();
    m_launchAtLogin =
        makeSwitch(tr("Launch %1 at login").arg(AppConstants::appName), QStringLiteral("launchAtLoginSwitch"), launch);
    launch->addRow(m_launchAtLogin);
    m_launchStatus = launch->addValueRow(tr("Launch status"));
    m_launchStatus->setObjectName(QStringLiteral("launchStatus"));

    SettingsFormSection *behaviour = addSection();
    m_showMenuBarIcon = makeSwitch(tr("Show tray icon"), QStringLiteral("showMenuBarIconSwitch"), behaviour);
    m_reopenLastSelectedCamera =
        makeSwitch(tr("Reopen the last selected camera"), QStringLiteral("reopenLastSelectedCameraSwitch"), behaviour);
    m_alwaysOnTop = makeSwitch(tr("Always on top by default"), QStringLiteral("alwaysOnTopSwitch"), behaviour);
    behaviour->addRow(m_showMenuBarIcon);
    // Right under the switch that takes the icon away, the other ways to the preview; selectable,
    // so that the command can be copied into a terminal or a keyboard-shortcut setting.
    m_trayIconFallback = SettingsFormText::note(QString(), behaviour);
    m_trayIconFallback->setObjectName(QStringLiteral("trayIconFallback"));
    m_trayIconFallback->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_trayIconFallbackRow = behaviour->addRow(m_trayIconFallback);
    behaviour->addRow(m_reopenLastSelectedCamera);
    behaviour->addRow(m_alwaysOnTop);

    m_launchError = new QLabel(widget());
    m_launchError->setObjectName(QStringLiteral("launchError"));
    m_launchError->setWordWrap(true);
    m_launchError->setFont(PreviewFonts::callout(m_launchError->font()));
    m_launchError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_launchError->setContentsMargins(noteInset, 0, noteInset, 0);
    addWidget(m_launchError);
    applyErrorColor();

    // toggled, whoever flips the box (a click, the keyboard, a screen reader's Toggle action); a
    // refresh sets the boxes with their signals blocked.
    connect(m_launchAtLogin, &QCheckBox::toggled, this, &GeneralSettingsView::onLaunchAtLoginToggled);
    SettingsService &settings = m_environment.settings;
    connect(m_showMenuBarIcon, &QCheckBox::toggled, this,
            [&settings](bool checked) { settings.setShowMenuBarIcon(checked); });
    connect(m_reopenLastSelectedCamera, &QCheckBox::toggled, this,
            [&settings](bool checked) { settings.setReopenLastSelectedCamera(checked); });
    connect(m_alwaysOnTop, &QCheckBox::toggled, this, [&settings](bool checked) { settings.setAlwaysOnTop(checked); });

    connect(&settings, &SettingsService::changed, this, &GeneralSettingsView::refresh);
    connect(&m_environment.launchAtLogin, &LaunchAtLoginService::changed, this, &GeneralSettingsView::refresh);
    connect(&m_environment.shortcutManager, &GlobalShortcutManaging::statusChanged, this,
            &GeneralSettingsView::refresh);
    refresh();
}

GeneralSettingsView::~GeneralSettingsView() = default;

void GeneralSettingsView::changeEvent(QEvent *event)
{
    SettingsFormPage::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyErrorColor();
}

void GeneralSettingsView::onLaunchAtLoginToggled(bool checked)
{
    m_environment.settings.setLaunchAtLogin(checked);
    m_environment.launchAtLogin.setEnabled(checked);
    // The service says nothing when its state stays as it was (a registration still waiting for
    // approval, say), and the box must not go on showing the user's wish instead of the record.
    refresh();
}

void GeneralSettingsView::refresh()
{
    const LaunchAtLoginService &launchAtLogin = m_environment.launchAtLogin;
    const SettingsService &settings = m_environment.settings;
    setCheckedQuietly(*m_launchAtLogin, launchAtLogin.state() == LaunchAtLoginState::enabled);
    m_launchStatus->setText(displayName(launchAtLogin.state()));
    setCheckedQuietly(*m_showMenuBarIcon, settings.showMenuBarIcon());
    m_trayIconFallback->setText(trayIconFallbackText());
    m_trayIconFallbackRow->setVisible(!settings.showMenuBarIcon());
    // Heard with the switch, where the person who turns the icon off is.
    m_showMenuBarIcon->setAccessibleDescription(settings.showMenuBarIcon() ? QString() : m_trayIconFallback->text());
    setCheckedQuietly(*m_reopenLastSelectedCamera, settings.reopenLastSelectedCamera());
    setCheckedQuietly(*m_alwaysOnTop, settings.alwaysOnTop());

    const std::optional<QString> &error = launchAtLogin.lastError();
    m_launchError->setText(error.value_or(QString()));
    m_launchError->setVisible(error.has_value());
}

QString GeneralSettingsView::trayIconFallbackText() const
{
    // The option that a later launch passes to the running instance.
    const QString command = QStringLiteral("quorvel --toggle");
    const SettingsService &settings = m_environment.settings;
    if (!m_environment.shortcutManager.isServiceAvailable())
        return tr("Without the icon, show and hide the preview by running %1, for example from a custom shortcut "
                  "in the desktop's keyboard settings.")
            .arg(command);
    if (!settings.shortcutEnabled())
        return tr("Without the icon, show and hide the preview by running %1. The global shortcut is off; it can "
                  "be turned on on the Keyboard tab.")
            .arg(command);
    return tr("Without the icon, show and hide the preview with %1, or by running %2.")
        .arg(settings.keyboardShortcut().displayString(), command);
}

void GeneralSettingsView::applyErrorColor()
{
    QPalette colors = m_launchError->palette();
    colors.setColor(QPalette::WindowText, AppearanceColorScheme::isDark(palette()) ? errorRedOnDark : errorRedOnLight);
    m_launchError->setPalette(colors);
}
