// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

struct AppEnvironment;
class AppSettingsView;
class QMainWindow;
class QWidget;

/// The settings window: made once, on the first request, and reused; closing only hides it, so a
/// window the user moved or resized keeps its frame, and its content keeps the tab that was open.
class SettingsWindowController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindowController)

public:
    explicit SettingsWindowController(AppEnvironment &environment, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    /// Shows the window, brings it to the front and gives it the focus.
    void showWindow();
    QWidget *window() const;
    /// The tabbed content that fills the window.
    AppSettingsView *content() const { return m_content; }

private:
    std::unique_ptr<QMainWindow> m_window;
    AppSettingsView *m_content;
};
