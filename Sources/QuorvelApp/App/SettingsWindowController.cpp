// SPDX-License-Identifier: MIT
#include "App/SettingsWindowController.h"

#include "Settings/AppSettingsView.h"
#include "Utilities/AppConstants.h"
#include "Utilities/WindowScreenFit.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>

namespace {

constexpr QSize preferredSize(620, 600);
constexpr QSize minimumSize(560, 520);

} // namespace

SettingsWindowController::SettingsWindowController(AppEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_window(std::make_unique<QMainWindow>()),
      m_content(new AppSettingsView(environment, m_window.get()))
{
    // Named after the application, as the window list and a screen reader show it among others'.
    // A main window, which assistive technology announces as an application's frame; a bare
    // widget would be a nameless filler.
    m_window->setWindowTitle(tr("%1 Settings").arg(AppConstants::appName));
    m_window->setCentralWidget(m_content);
    m_window->setMinimumSize(minimumSize);

    // Nothing waits on the window, so the keys that put a preferences window away on the desktop
    // hide it too. Window shortcuts, so that a control that wants the key for itself (the
    // shortcut recorder while it listens) takes it first by accepting the shortcut override.
    // Every binding the platform has for closing (Ctrl+W and Ctrl+F4 on X11), and Ctrl+W even
    // where the platform's theme knows only Ctrl+F4: GNOME and KDE close windows with it.
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    const QKeySequence controlW(Qt::CTRL | Qt::Key_W);
    if (!closeKeys.contains(controlW))
        closeKeys.append(controlW);
    closeKeys.append(QKeySequence(Qt::Key_Escape));
    auto *closeShortcut = new QShortcut(m_window.get());
    closeShortcut->setKeys(closeKeys);
    closeShortcut->setContext(Qt::WindowShortcut);
    connect(closeShortcut, &QShortcut::activated, m_window.get(), &QWidget::close);

    // Fitted and centred once, when made, on the screen the person is at; later showings keep
    // wherever the user put it.
    WindowScreenFit::fit(*m_window, preferredSize, WindowScreenFit::screenForNewWindow());
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

QWidget *SettingsWindowController::window() const
{
    return m_window.get();
}
