// SPDX-License-Identifier: MIT
#include "App/SettingsWindowController.h"

#include "App/AppEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

SettingsWindowController::SettingsWindowController(AppEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_window(std::make_unique<QWidget>())
{
    m_window->setWindowTitle(tr("Settings"));
    m_window->setMinimumSize(560, 520);
    m_window->resize(620, 600);
    // Centred once, when made; later showings keep wherever the user put it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
