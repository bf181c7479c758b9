// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/AppAppearance.h"

#include <QObject>

#include <memory>
#include <optional>

struct AppEnvironment;
class OnboardingView;
class QMainWindow;
class QWidget;

/// The first-run window: made with its content at construction, fixed in size and centred on the
/// screen. Finishing the pages closes it; so do its close button and Escape, which write nothing,
/// so that it comes back at the next launch. Closing only hides it.
class OnboardingWindowController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingWindowController)

public:
    explicit OnboardingWindowController(AppEnvironment &environment, QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    /// Shows the window, brings it to the front and gives it the focus.
    void showWindow();

    QWidget *window() const;
    OnboardingView *view() const { return m_view; }

private:
    void onSettingsChanged();

    AppEnvironment &m_environment;
    std::unique_ptr<QMainWindow> m_window;
    OnboardingView *m_view = nullptr;
    std::optional<AppAppearance> m_appliedAppearance;
};
