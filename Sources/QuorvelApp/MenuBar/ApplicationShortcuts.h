// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class AppActions;
class QAction;
class QMenu;
class QWindow;

/// The application's own key commands: Ctrl+, opens the settings and Ctrl+Q quits. They work in
/// every window of the application (the panel, the settings, onboarding, the about dialog) and in
/// the tray menu, which shows them beside its items.
///
/// Each window is given the actions when it first becomes active, which is before any key can
/// reach it, so windows made later (by whichever controller) need nothing of their own. A widget
/// that wants every key for itself, as the shortcut recorder does while it listens, accepts the
/// ShortcutOverride event and so keeps the keys from these actions.
class ApplicationShortcuts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApplicationShortcuts)

public:
    explicit ApplicationShortcuts(AppActions &actions, QObject *parent = nullptr);
    ~ApplicationShortcuts() override;

    /// "Settings", Ctrl+,.
    QAction *settingsAction() const { return m_settings; }
    /// "Quit Quorvel", Ctrl+Q.
    QAction *quitAction() const { return m_quit; }

    /// Makes the keys of both actions work while menu is open, with the actions among its items:
    /// Qt looks for the shortcuts of an open popup menu's items in the windows the items belong
    /// to, never in the menu itself.
    void enableKeysIn(QMenu &menu) const;

private:
    void onFocusWindowChanged(QWindow *window);

    QAction *m_settings;
    QAction *m_quit;
};
