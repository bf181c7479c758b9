// SPDX-License-Identifier: MIT
#include "App/SettingsWindowController.h"

#include "Settings/AppSettingsView.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

SettingsWindowController::SettingsWindowController(AppEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_window(std::make_unique<QWidget>()),
      m_content(new AppSettingsView(environment, m_window.get()))
{
    m_window->setWindowTitle(tr("Settings"));
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    m_window->setMinimumSize(560, 520);
    m_window->resize(620, 600);

    // Nothing waits on the window, so the keys that put a preferences window away on the desktop
    // hide it too. The shortcut recorder takes these keys itself while it records.
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)}) {
        auto *shortcut = new QShortcut(keys, m_window.get());
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_window.get(), &QWidget::close);
    }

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
