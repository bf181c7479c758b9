// SPDX-License-Identifier: MIT
#pragma once

#include "Onboarding/OnboardingPage.h"

#include <QList>
#include <QWidget>

#include <functional>

struct AppEnvironment;
class QButtonGroup;
class QPushButton;
class QStackedWidget;

/// The first-run window's content: three pages, one at a time, with a row of page dots to pick one
/// directly, "Skip", "Back" after the first page, and one prominent button that moves on, or on the
/// last page finishes by showing the preview ("Show My Camera"; "Allow Camera Access" where the
/// desktop's portal asks for the camera first). Skipping or finishing marks onboarding as done and
/// then calls the finish action.
class OnboardingView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingView)

public:
    /// finish is called once the user is done, after the settings say so; it closes the window.
    OnboardingView(AppEnvironment &environment, std::function<void()> finish, QWidget *parent = nullptr);
    ~OnboardingView() override;

    /// The pages in the order they are shown.
    const QList<OnboardingPage> &pages() const { return m_pages; }
    /// Index of the page shown.
    int selection() const { return m_selection; }
    /// Shows the page at index, as choosing its dot does; an index outside the pages is ignored.
    void setSelection(int index);

Q_SIGNALS:
    /// The page shown changed to index.
    void selectionChanged(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isOnLastPage() const;
    /// What the forward button says on the last page, where it finishes.
    QString lastPageButtonText() const;
    QWidget *makePageWidget(const OnboardingPage &page);
    void onPrimaryClicked();
    void onSkipClicked();
    void refresh();

    AppEnvironment &m_environment;
    std::function<void()> m_finish;
    /// Whether the camera's permission was still to be asked for when the window was made.
    const bool m_asksForTheCamera;
    const QList<OnboardingPage> m_pages;
    int m_selection = 0;

    QStackedWidget *m_pageStack;
    QButtonGroup *m_pageDots;
    QPushButton *m_skipButton;
    QPushButton *m_backButton;
    QPushButton *m_primaryButton;
};
