// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

struct AppEnvironment;
class QTabWidget;

/// The whole content of the settings window: its six pages under tabs, in the colours of the
/// appearance setting. Made once and kept for the run, so the selected tab survives the window
/// being closed and opened again.
class AppSettingsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSettingsView)

public:
    /// The tabs, in the order General, Camera, Keyboard, Appearance, Privacy, About; General selected.
    explicit AppSettingsView(AppEnvironment &environment, QWidget *parent = nullptr);
    ~AppSettingsView() override;

    QTabWidget *tabs() const { return m_tabs; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addPage(QWidget *page, const QString &symbolName, const QString &label);
    void applyAppearance();
    /// Measures the tabs with their icons again, for a new font or style.
    void measureTabs();
    /// Shows the tabs' icons while every tab fits with its icon.
    void fitTabs();

    AppEnvironment &m_environment;
    QTabWidget *m_tabs;
    QList<QIcon> m_icons;
    int m_widthWithIcons = 0;
    bool m_showingIcons = true;
};
