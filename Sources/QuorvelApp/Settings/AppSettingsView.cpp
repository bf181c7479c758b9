// SPDX-License-Identifier: MIT
#include "Settings/AppSettingsView.h"

#include "App/AppEnvironment.h"
#include "Settings/AboutSettingsView.h"
#include "Settings/AppearanceSettingsView.h"
#include "Settings/CameraSettingsView.h"
#include "Settings/GeneralSettingsView.h"
#include "Settings/KeyboardSettingsView.h"
#include "Settings/PrivacySettingsView.h"
#include "Settings/SettingsService.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int padding = 20;
/// Between the tab pane's frame and the page's groups.
constexpr int panePadding = 16;

} // namespace

AppSettingsView::AppSettingsView(AppEnvironment &environment, QWidget *parent)
    : QWidget(parent),
      m_environment(environment),
      m_tabs(new QTabWidget(this)),
      m_storageNoticeRow(new QWidget(this)),
      m_storageNoticeText(new QLabel(m_storageNoticeRow))
{
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    // Scroll arrows would hide tabs of a narrow window; a label cut short still names its page.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideRight);
    // The tab widget passes its focus to the tab bar, so screen readers meet it as focused too: it
    // needs a name of its own.
    m_tabs->setAccessibleName(tr("Settings pages"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);
    layout->addWidget(m_storageNoticeRow);
    layout->addWidget(m_tabs);

    // Above the tabs, so that it is seen on whichever page the window opens; selectable, so that
    // the path it names can be copied.
    auto *noticeLayout = new QHBoxLayout(m_storageNoticeRow);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    auto *noticeIcon = new QLabel(m_storageNoticeRow);
    noticeIcon->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.triangle")).pixmap(16, 16));
    noticeIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noticeLayout->addWidget(noticeIcon);
    m_storageNoticeText->setObjectName(QStringLiteral("storageNotice"));
    m_storageNoticeText->setWordWrap(true);
    m_storageNoticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeLayout->addWidget(m_storageNoticeText, 1);

    addPage(new GeneralSettingsView(environment), QStringLiteral("gearshape"), tr("General"));
    addPage(new CameraSettingsView(environment), QStringLiteral("video"), tr("Camera"));
    addPage(new KeyboardSettingsView(environment), QStringLiteral("keyboard"), tr("Keyboard"));
    addPage(new AppearanceSettingsView(environment.settings), QStringLiteral("circle.lefthalf.filled"),
            tr("Appearance"));
    addPage(new PrivacySettingsView(environment), QStringLiteral("hand.raised"), tr("Privacy"));
    addPage(new AboutSettingsView(environment), QStringLiteral("info.circle"), tr("About"));
    m_tabs->setCurrentIndex(0);
    measureTabs();

    // The content fills the window, so its background is the window's in either scheme.
    setAutoFillBackground(true);
    connect(&m_environment.settings, &SettingsService::changed, this, &AppSettingsView::applyAppearance);
    // The store learns whether a write was saved as it makes it, before the notice.
    connect(&m_environment.settings, &SettingsService::changed, this, &AppSettingsView::updateStorageNotice);
    applyAppearance();
    updateStorageNotice();
}

AppSettingsView::~AppSettingsView() = default;

void AppSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measureTabs();
}

void AppSettingsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTabs();
}

void AppSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateStorageNotice();
}

void AppSettingsView::addPage(QWidget *page, const QString &symbolName, const QString &label)
{
    // The pane's frame is drawn right at the page's edge; the groups keep clear of it, on the
    // window's background as the page is.
    auto *holder = new QWidget;
    holder->setAutoFillBackground(true);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(panePadding, panePadding, panePadding, panePadding);
    holderLayout->addWidget(page);
    const QIcon icon = SymbolIcon::icon(symbolName);
    m_icons.append(icon);
    m_tabs->addTab(holder, icon, label);
}

void AppSettingsView::applyAppearance()
{
    AppearanceColorScheme::apply(*this, m_environment.settings.appearance());
}

void AppSettingsView::updateStorageNotice()
{
    const std::optional<SettingsStorageProblem> problem = m_environment.settings.storageProblem();
    m_storageNoticeText->setText(problem ? problem->message() : QString());
    m_storageNoticeRow->setVisible(problem.has_value());
}

void AppSettingsView::measureTabs()
{
    for (int index = 0; index < m_tabs->count(); ++index)
        m_tabs->setTabIcon(index, m_icons.value(index));
    m_showingIcons = true;
    m_widthWithIcons = m_tabs->tabBar()->sizeHint().width();
    fitTabs();
}

void AppSettingsView::fitTabs()
{
    // With large fonts the six labels and their icons outgrow the smallest window; the labels
    // are what names the pages, so the icons give way first.
    const bool roomForIcons = m_widthWithIcons <= m_tabs->width();
    if (roomForIcons == m_showingIcons)
        return;
    m_showingIcons = roomForIcons;
    for (int index = 0; index < m_tabs->count(); ++index)
        m_tabs->setTabIcon(index, roomForIcons ? m_icons.value(index) : QIcon());
}
