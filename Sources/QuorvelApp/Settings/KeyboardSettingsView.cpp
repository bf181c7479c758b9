// SPDX-License-Identifier: MIT
#include "Settings/KeyboardSettingsView.h"

#include "App/AppEnvironment.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalShortcutManaging.h"
#include "Shortcuts/ShortcutRecorderView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

/// The recorder's frame at the least; it grows to its own size hint, since "Ctrl+Alt+Super+K"
/// spelled out needs more room than a row of modifier symbols.
constexpr QSize smallestRecorder(150, 30);
/// Notes under a group start where the text of its rows does.
constexpr int noteInset = 12;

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

    // A push button alone in a row would stretch across it; it keeps its own width, leading.
    auto *buttonRow = new QWidget(section);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_restoreDefault = new QPushButton(tr("Restore Default Shortcut"), buttonRow);
    m_restoreDefault->setObjectName(QStringLiteral("restoreDefaultShortcutButton"));
    buttonLayout->addWidget(m_restoreDefault);
    buttonLayout->addStretch(1);
    section->addRow(buttonRow);

    QLabel *note =
        SettingsFormText::note(tr("Unsupported shortcuts must include Ctrl, Alt, or Super with a character key."));
    note->setContentsMargins(noteInset, 0, noteInset, 0);
    addWidget(note);

    m_recorder->installEventFilter(this);
    connect(m_shortcutEnabled, &QCheckBox::clicked, this, &KeyboardSettingsView::onShortcutEnabledClicked);
    connect(m_recorder, &ShortcutRecorderView::shortcutRecorded, this, &KeyboardSettingsView::onShortcutRecorded);
    connect(m_restoreDefault, &QPushButton::clicked, this, &KeyboardSettingsView::onRestoreDefaultClicked);
    connect(&m_environment.settings, &SettingsService::changed, this, &KeyboardSettingsView::refresh);
    refresh();
}

KeyboardSettingsView::~KeyboardSettingsView() = default;

void KeyboardSettingsView::onShortcutEnabledClicked(bool checked)
{
    m_environment.settings.setShortcutEnabled(checked);
    reconfigureShortcut();
}

bool KeyboardSettingsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_recorder) {
        // The shortcut in use is grabbed for the whole desktop, our own windows included: pressed
        // again to record it anew, it would toggle the preview instead. So the grab is let go while
        // the recorder has the focus, and taken again as soon as it loses it (another control, the
        // window closed or left).
        if (event->type() == QEvent::FocusIn)
            suspendShortcut();
        else if (event->type() == QEvent::FocusOut)
            reconfigureShortcut();
    }
    return SettingsFormPage::eventFilter(watched, event);
}

void KeyboardSettingsView::onShortcutRecorded(const GlobalKeyboardShortcut &shortcut)
{
    m_environment.settings.setKeyboardShortcut(shortcut);
    reconfigureShortcut();
    // Still recording: the new shortcut stays released until the recorder loses the focus.
    if (m_recorder->hasFocus())
        suspendShortcut();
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

void KeyboardSettingsView::reconfigureShortcut()
{
    if (m_environment.actions.configureShortcut)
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
    m_recorder->setShortcut(settings.keyboardShortcut());
}
