// SPDX-License-Identifier: MIT
#include "Settings/KeyboardSettingsView.h"

#include "App/AppEnvironment.h"
#include "Preview/PreviewFonts.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalShortcutManaging.h"
#include "Shortcuts/ShortcutRecorderView.h"
#include "Utilities/AppConstants.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

/// The recorder's frame at the least; it grows to its own size hint, since "Ctrl+Alt+Super+K"
/// spelled out needs more room than a row of modifier symbols.
constexpr QSize smallestRecorder(150, 30);
/// Notes under a group start where the text of its rows does.
constexpr int noteInset = 12;
/// Between the lines of the hint: its text, the command, the button that adds the command.
constexpr int hintSpacing = 8;

/// What a desktop without a shortcut service binds instead: a later launch with this option asks
/// the running instance to show or hide the preview.
const QString toggleArgument = QStringLiteral("--toggle");
const QString toggleCommand = QStringLiteral("quorvel ") + toggleArgument;

} // namespace

KeyboardSettingsView::KeyboardSettingsView(AppEnvironment &environment, QWidget *parent)
    : SettingsFormPage(parent),
      m_environment(environment)
{
    SettingsFormSection *section = addSection();
    m_shortcutEnabled = new QCheckBox(tr("Enable global shortcut"), section);
    m_shortcutEnabled->setObjectName(QStringLiteral("shortcutEnabledSwitch"));
    section->addRow(m_shortcutEnabled);

    m_recorder = new ShortcutRecorderView(section);
    m_recorder->setObjectName(QStringLiteral("shortcutRecorder"));
    m_recorder->setToolTip(tr("Click, then press a supported shortcut"));
    m_recorder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_recorder->setMinimumSize(smallestRecorder);
    m_shortcutRow = section->addRow(tr("Shortcut"), m_recorder);
    m_shortcutRow->setObjectName(QStringLiteral("shortcutRow"));
    // Why the last combination pressed was not taken, while the recorder still listens.
    m_refusal = SettingsFormText::note(QString(), section);
    m_refusal->setObjectName(QStringLiteral("shortcutRefusal"));
    m_refusal->setAccessibleName(tr("Shortcut not taken"));
    m_refusalRow = section->addRow(m_refusal);
    m_refusalRow->setVisible(false);

    auto *hintContent = new QWidget(section);
    auto *hintLayout = new QVBoxLayout(hintContent);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(hintSpacing);
    QLabel *hint = SettingsFormText::note(tr("This desktop gives applications no global shortcuts. A custom shortcut "
                                             "in its keyboard settings that runs this command does the same:"),
                                          hintContent);
    hint->setObjectName(QStringLiteral("shortcutServiceHint"));
    hintLayout->addWidget(hint);
    // A line of its own, never wrapped, in the font of commands: it is there to be copied.
    QLabel *command = SettingsFormText::note(toggleCommand, hintContent);
    command->setObjectName(QStringLiteral("shortcutServiceCommand"));
    command->setWordWrap(false);
    command->setFont(PreviewFonts::callout(QFontDatabase::systemFont(QFontDatabase::FixedFont)));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hintLayout->addWidget(command);
    if (CustomShortcutInstalling *installer = desktopShortcuts()) {
        auto *installRow = new QWidget(hintContent);
        auto *installLayout = new QHBoxLayout(installRow);
        installLayout->setContentsMargins(0, 0, 0, 0);
        m_addDesktopShortcut = new QPushButton(tr("Add Shortcut in %1").arg(installer->settingsName()), installRow);
        m_addDesktopShortcut->setObjectName(QStringLiteral("addDesktopShortcutButton"));
        m_desktopShortcutResult = SettingsFormText::note(QString(), installRow);
        m_desktopShortcutResult->setObjectName(QStringLiteral("desktopShortcutResult"));
        installLayout->addWidget(m_addDesktopShortcut);
        installLayout->addWidget(m_desktopShortcutResult, 1);
        hintLayout->addWidget(installRow);
        connect(m_addDesktopShortcut, &QPushButton::clicked, this, &KeyboardSettingsView::onAddDesktopShortcutClicked);
    }
    m_serviceHintRow = section->addRow(hintContent);
    m_serviceHintRow->setObjectName(QStringLiteral("shortcutServiceHintRow"));

    // A push button alone in a row would stretch across it; it keeps its own width, leading.
    auto *buttonRow = new QWidget(section);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_restoreDefault = new QPushButton(tr("Restore Default Shortcut"), buttonRow);
    m_restoreDefault->setObjectName(QStringLiteral("restoreDefaultShortcutButton"));
    buttonLayout->addWidget(m_restoreDefault);
    buttonLayout->addStretch(1);
    section->addRow(buttonRow);

    QLabel *note = SettingsFormText::note(tr("A shortcut needs Ctrl, Alt or Super and a character key."));
    note->setObjectName(QStringLiteral("shortcutHint"));
    note->setContentsMargins(noteInset, 0, noteInset, 0);
    addWidget(note);

    // toggled, whoever flips the box; the refresh sets it with its signals blocked.
    connect(m_shortcutEnabled, &QCheckBox::toggled, this, &KeyboardSettingsView::onShortcutEnabledToggled);
    connect(m_recorder, &ShortcutRecorderView::shortcutRecorded, this, &KeyboardSettingsView::onShortcutRecorded);
    connect(m_recorder, &ShortcutRecorderView::shortcutRefused, this, &KeyboardSettingsView::onShortcutRefused);
    connect(m_recorder, &ShortcutRecorderView::listeningChanged, this, &KeyboardSettingsView::onListeningChanged);
    connect(m_restoreDefault, &QPushButton::clicked, this, &KeyboardSettingsView::onRestoreDefaultClicked);
    connect(&m_environment.settings, &SettingsService::changed, this, &KeyboardSettingsView::refresh);
    // Whether the desktop has a shortcut service may be known only once it answers, after launch.
    connect(&m_environment.shortcutManager, &GlobalShortcutManaging::statusChanged, this,
            &KeyboardSettingsView::refresh);
    refresh();
}

KeyboardSettingsView::~KeyboardSettingsView()
{
    // The recorder, a child, may still report the end of listening as the page is taken apart.
    disconnect(m_recorder, nullptr, this, nullptr);
}

void KeyboardSettingsView::onShortcutEnabledToggled(bool checked)
{
    m_environment.settings.setShortcutEnabled(checked);
    reconfigureShortcut();
}

void KeyboardSettingsView::onListeningChanged(bool listening)
{
    m_refusalRow->setVisible(false);
    // The shortcut in use is grabbed for the whole desktop, our own windows included: pressed again
    // to record it anew, it would toggle the preview instead. So the grab is let go while the
    // recorder listens, and taken again the moment it stops, however it stops (a shortcut
    // recorded, Escape, Tab, the focus gone elsewhere, the window closed), so that a new shortcut
    // works at once.
    if (listening)
        suspendShortcut();
    else
        reconfigureShortcut();
}

void KeyboardSettingsView::onShortcutRecorded(const GlobalKeyboardShortcut &shortcut)
{
    m_environment.settings.setKeyboardShortcut(shortcut);
    // The recorder stops listening right after it reports, and that registers the new shortcut.
    if (!m_recorder->isListening())
        reconfigureShortcut();
}

void KeyboardSettingsView::onShortcutRefused(const QString &reason)
{
    m_refusal->setText(reason);
    m_refusalRow->setVisible(true);
}

void KeyboardSettingsView::suspendShortcut()
{
    m_environment.shortcutManager.unregister();
}

void KeyboardSettingsView::onRestoreDefaultClicked()
{
    m_environment.settings.restoreDefaultShortcut();
    reconfigureShortcut();
}

CustomShortcutInstalling *KeyboardSettingsView::desktopShortcuts() const
{
    CustomShortcutInstalling *installer = m_environment.customShortcuts;
    return installer && installer->isAvailable() ? installer : nullptr;
}

void KeyboardSettingsView::onAddDesktopShortcutClicked()
{
    CustomShortcutInstalling *installer = desktopShortcuts();
    if (!installer || m_installingDesktopShortcut)
        return;
    const GlobalKeyboardShortcut shortcut = m_environment.settings.keyboardShortcut();
    m_installingDesktopShortcut = true;
    refresh();
    // The running executable, by its absolute path: the desktop runs the command without our search path.
    installer->install(
        {tr("Show or hide the %1 preview").arg(AppConstants::appName), shortcut,
         QCoreApplication::applicationFilePath(), QStringList{toggleArgument}},
        [page = QPointer<KeyboardSettingsView>(this), shortcut](CustomShortcutInstalling::Result result) {
            if (page)
                page->onDesktopShortcutInstalled(shortcut, result);
        });
}

void KeyboardSettingsView::onDesktopShortcutInstalled(const GlobalKeyboardShortcut &shortcut,
                                                      CustomShortcutInstalling::Result result)
{
    m_installingDesktopShortcut = false;
    m_installedShortcut = shortcut;
    m_installResult = result;
    refresh();
}

void KeyboardSettingsView::reconfigureShortcut()
{
    m_environment.actions.configureShortcut();
}

void KeyboardSettingsView::refresh()
{
    const SettingsService &settings = m_environment.settings;
    const bool enabled = settings.shortcutEnabled();
    {
        const QSignalBlocker blocker(m_shortcutEnabled);
        m_shortcutEnabled->setChecked(enabled);
    }
    m_shortcutRow->setEnabled(enabled);
    const GlobalKeyboardShortcut shortcut = settings.keyboardShortcut();
    m_recorder->setShortcut(shortcut);

    m_serviceHintRow->setVisible(!m_environment.shortcutManager.isServiceAvailable());
    if (!m_addDesktopShortcut)
        return;
    // Like the recorder, the button offers the stored combination only while the shortcut is on.
    m_addDesktopShortcut->setEnabled(enabled && !m_installingDesktopShortcut);
    // An outcome speaks of the combination it was about; a new one has yet to be added.
    const bool showOutcome = !m_installingDesktopShortcut && m_installedShortcut == shortcut;
    m_desktopShortcutResult->setVisible(showOutcome);
    if (!showOutcome)
        return;
    const QString place = desktopShortcuts()->settingsName();
    switch (m_installResult) {
    case CustomShortcutInstalling::Result::added:
        m_desktopShortcutResult->setText(tr("Added to %1.").arg(place));
        break;
    case CustomShortcutInstalling::Result::updated:
        m_desktopShortcutResult->setText(tr("Updated in %1.").arg(place));
        break;
    case CustomShortcutInstalling::Result::failed:
        m_desktopShortcutResult->setText(tr("%1 could not be changed.").arg(place));
        break;
    }
}
