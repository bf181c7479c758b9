// SPDX-License-Identifier: MIT
#include "MenuBar/ApplicationShortcuts.h"

#include "App/AppEnvironment.h"
#include "Utilities/AppConstants.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

ApplicationShortcuts::ApplicationShortcuts(AppActions &actions, QObject *parent)
    : QObject(parent),
      m_settings(new QAction(tr("Settings"), this)),
      m_quit(new QAction(tr("Quit %1").arg(AppConstants::appName), this))
{
    // Ctrl+, is what GNOME and KDE applications use for their settings. Ctrl+Q is spelled out rather
    // than taken from QKeySequence::Quit, which is empty under some platform themes.
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    for (QAction *action : {m_settings, m_quit}) {
        // Each window has the actions, and the keys act in the window that has the focus.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setShortcutVisibleInContextMenu(true);
    }
    connect(m_settings, &QAction::triggered, this, [&actions] { actions.showSettings(); });
    connect(m_quit, &QAction::triggered, this, [&actions] { actions.quit(); });

    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::focusWindowChanged, this, &ApplicationShortcuts::onFocusWindowChanged);
        onFocusWindowChanged(QGuiApplication::focusWindow());
    }
}

ApplicationShortcuts::~ApplicationShortcuts() = default;

void ApplicationShortcuts::enableKeysIn(QMenu &menu) const
{
    for (QAction *action : {m_settings, m_quit}) {
        auto *shortcut = new QShortcut(action->shortcut(), &menu);
        connect(shortcut, &QShortcut::activated, action, &QAction::trigger);
    }
}

void ApplicationShortcuts::onFocusWindowChanged(QWindow *window)
{
    if (!window)
        return;
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->windowHandle() != window)
            continue;
        // Popups are left alone: an action in a popup menu is an item of it, and the tray menu gets
        // its items and their keys from its controller.
        if (widget->windowType() == Qt::Popup)
            return;
        const QList<QAction *> present = widget->actions();
        for (QAction *action : {m_settings, m_quit}) {
            if (!present.contains(action))
                widget->addAction(action);
        }
        return;
    }
}
