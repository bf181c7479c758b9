// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

struct AppEnvironment;
class QLabel;
class QTabWidget;

/// The whole content of the settings window: its six pages under tabs, in the colours of the
/// appearance setting, and above them, while the settings cannot be saved, a line that says why.
/// Made once and kept for the run, so the selected tab survives the window being closed and opened
/// again.
class AppSettingsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSettingsView)

public:
    /// The tabs, in the order General, Camera, Keyboard, Appearance, Privacy, About; General selected.
    explicit AppSettingsView(AppEnvironment &environment, QWidget *parent = nullptr);
    ~AppSettingsView() override;

    QTabWidget *tabs() const { return m_tabs; }
    /// The text of the line above the tabs that says why the settings are not being saved; hidden
    /// while they are.
    QLabel *storageNotice() const { return m_storageNoticeText; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void addPage(QWidget *page, const QString &symbolName, const QString &label);
    void applyAppearance();
    /// Shows the store's reason for not saving, or hides the line while there is none.
    void updateStorageNotice();
    /// Measures the tabs with their icons again, for a new font or style.
    void measureTabs();
    /// Shows the tabs' icons while every tab fits with its icon.
    void fitTabs();

    AppEnvironment &m_environment;
    QTabWidget *m_tabs;
    QWidget *m_storageNoticeRow;
    QLabel *m_storageNoticeText;
    QList<QIcon> m_icons;
    int m_widthWithIcons = 0;
    bool m_showingIcons = true;
};
