// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QFont>
#include <QWidget>

#include <functional>

/// The control that records a new global shortcut: the user clicks it and presses a combination;
/// it shows the combination ("Ctrl+Alt+Super+K") and reports it. While it has the focus every key
/// press is its own, Tab, Escape and Return included, so that nothing else in the window acts on
/// the keys being recorded.
class ShortcutRecorderView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutRecorderView)

public:
    /// Shows the default shortcut until the owner sets the one in use.
    explicit ShortcutRecorderView(QWidget *parent = nullptr);

    /// The shortcut shown; the default one until the owner or the user sets another.
    const GlobalKeyboardShortcut &shortcut() const { return m_shortcut; }
    /// Shows shortcut, for a binding that changed elsewhere (a restored default, say). Emits
    /// nothing: only a recording by the user is reported.
    void setShortcut(const GlobalKeyboardShortcut &shortcut);

    /// Replaces the sound for a key press that cannot be a shortcut; an empty handler brings back
    /// the system beep.
    void setBeepHandler(std::function<void()> handler);

    /// At least 180 by 30, and wide enough for any four modifiers with a letter.
    QSize sizeHint() const override;
    /// Wide enough for the shortcut shown.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    /// The user pressed a supported shortcut, which the control shows already. It may be the one
    /// shown before.
    void shortcutRecorded(const GlobalKeyboardShortcut &shortcut);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFont shortcutFont() const;
    void beep();

    GlobalKeyboardShortcut m_shortcut;
    std::function<void()> m_beepHandler;
};
