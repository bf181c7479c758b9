// SPDX-License-Identifier: MIT
#include "Onboarding/OnboardingWindowController.h"

#include "App/AppEnvironment.h"
#include "Onboarding/OnboardingView.h"
#include "Settings/SettingsService.h"
#include "Utilities/AppConstants.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/WindowScreenFit.h"

#include <QMainWindow>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace {

constexpr QSize contentSize(460, 360);

} // namespace

OnboardingWindowController::OnboardingWindowController(AppEnvironment &environment, QObject *parent)
    : QObject(parent),
      m_environment(environment),
      m_window(std::make_unique<QMainWindow>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                          Qt::CustomizeWindowHint))
{
    m_window->setWindowTitle(tr("Welcome to %1").arg(AppConstants::appName));
    m_window->setFixedSize(contentSize);

    // The finish action may outlive the window at exit; it only closes a window that still exists.
    m_view = new OnboardingView(m_environment, [window = QPointer<QWidget>(m_window.get())] {
        if (window)
            window->close();
    });
    // A main window rather than a bare widget, so that screen readers meet a frame with the
    // window's title, not an anonymous filler.
    m_window->setCentralWidget(m_view);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_window.get());
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_window.get(), &QWidget::close);

    connect(&m_environment.settings, &SettingsService::changed, this, &OnboardingWindowController::onSettingsChanged);
    onSettingsChanged();

    WindowScreenFit::fit(*m_window, contentSize, WindowScreenFit::screenForNewWindow());
}

OnboardingWindowController::~OnboardingWindowController() = default;

void OnboardingWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OnboardingWindowController::onSettingsChanged()
{
    // Every setting announces itself the same way; only a new appearance is worth a new palette.
    const AppAppearance appearance = m_environment.settings.appearance();
    if (m_appliedAppearance == appearance)
        return;
    AppearanceColorScheme::apply(*m_window, appearance);
    m_appliedAppearance = appearance;
}

QWidget *OnboardingWindowController::window() const
{
    return m_window.get();
}
