// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

struct AppEnvironment;
class QWidget;

/// The settings window: made once, on the first request, and reused; closing only hides it, so a
/// window the user moved or resized keeps its frame.
class SettingsWindowController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindowController)

public:
    explicit SettingsWindowController(AppEnvironment &environment, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    /// Shows the window, brings it to the front and gives it the focus.
    void showWindow();
    QWidget *window() const { return m_window.get(); }

private:
    AppEnvironment &m_environment;
    std::unique_ptr<QWidget> m_window;
};
