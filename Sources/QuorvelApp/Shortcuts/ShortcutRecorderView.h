// SPDX-License-Identifier: MIT
#pragma once

#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QFont>
#include <QWidget>

#include <functional>

/// The control that records a new global shortcut. It shows the combination in use
/// ("Ctrl+Alt+Super+K") and behaves like a button until the user clicks it or presses Space or Enter
/// on it; only then does it listen, say so ("Press the new shortcut…", then the modifiers held so
/// far) and take the keys pressed. Having the focus alone never makes it listen, so tabbing through
/// the window or reopening it on this page leaves every key to the window.
///
/// Listening ends when a shortcut is recorded, on Escape (the old one stays), on Tab (the focus
/// moves on as usual), and when the control loses the focus, is hidden or disabled. A combination
/// that cannot be a global shortcut is refused with a one-line reason, and listening goes on.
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

    /// Whether the key presses are taken as the new shortcut.
    bool isListening() const { return m_listening; }
    /// Takes the focus and listens for the new shortcut, as a click does; nothing while disabled.
    void startListening();
    /// Stops listening and keeps the shortcut shown, as Escape does.
    void cancelListening();
    /// Why the last key press while listening was not taken; empty when none was refused since
    /// listening started.
    const QString &refusalReason() const { return m_refusalReason; }
    /// What the control shows: the shortcut ("Ctrl+Alt+Super+K"), or while listening the prompt
    /// ("Press the new shortcut…") until modifiers are held, then those ("Ctrl+Alt+…").
    QString displayedText() const;

    /// Replaces the sound for a key press that cannot be a shortcut; an empty handler brings back
    /// the system beep.
    void setBeepHandler(std::function<void()> handler);

    /// At least 180 by 30, and wide enough for any four modifiers with a letter and for the prompt.
    QSize sizeHint() const override;
    /// Wide enough for the shortcut shown.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    /// The user pressed a supported shortcut, which the control shows already. It may be the one
    /// shown before. Reported while still listening; listening ends right after.
    void shortcutRecorded(const GlobalKeyboardShortcut &shortcut);
    /// A key press while listening was not taken, for the reason given (one line, ready to show).
    void shortcutRefused(const QString &reason);
    /// Listening started or ended, whichever way.
    void listeningChanged(bool listening);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    /// "Press the new shortcut…", shown while listening until a modifier is held.
    static QString listeningPrompt();
    void stopListening();
    void refuse(const QString &reason);
    bool showsPrompt() const;
    void updateAccessibleDescription();
    QFont shortcutFont() const;
    QFont promptFont() const;
    void beep();

    GlobalKeyboardShortcut m_shortcut;
    bool m_listening = false;
    /// The modifiers held down while listening, shown until a key completes the combination.
    GlobalKeyboardShortcut::Modifiers m_heldModifiers;
    QString m_refusalReason;
    std::function<void()> m_beepHandler;
};
