// SPDX-License-Identifier: MIT
#include "Onboarding/OnboardingView.h"

#include "App/AppEnvironment.h"
#include "Camera/CameraAuthorizing.h"
#include "Camera/CameraManager.h"
#include "Preview/StatusButton.h"
#include "Settings/SettingsForm.h"
#include "Settings/SettingsService.h"
#include "Shortcuts/GlobalKeyboardShortcut.h"
#include "Utilities/AppConstants.h"
#include "Utilities/SymbolIcon.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int contentSpacing = 20;
constexpr int contentPadding = 24;
constexpr int pageSpacing = 16;
constexpr int pagePadding = 16;
constexpr int symbolSize = 48;
constexpr int messageMaximumWidth = 360;
constexpr int dotDiameter = 8;
constexpr int dotTarget = 18;
/// The dots belong to the pages above them more than to the buttons below.
constexpr int dotsSpacing = 10;
/// The second-level title against the body font, as desktop type ramps size it.
constexpr qreal titleScale = 17.0 / 13.0;

/// The page's symbol, drawn in the accent colour of whatever palette the window has now.
class AccentSymbolView final : public QWidget
{
public:
    AccentSymbolView(const QString &symbolName, QWidget *parent) : QWidget(parent), m_symbolName(symbolName)
    {
        setFixedSize(symbolSize, symbolSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        SymbolIcon::paint(painter, m_symbolName, rect(), palette().color(QPalette::Active, QPalette::Highlight));
    }

private:
    QString m_symbolName;
};

/// One dot of the page indicator: the tab of a page, without a label. The chosen page's dot is
/// drawn in the text colour, the others fainter.
class PageDot final : public QAbstractButton
{
public:
    explicit PageDot(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        // One of a set, as a screen reader should say: a radio button, not a check box.
        setAutoExclusive(true);
        // Reachable with Tab, but a click leaves the focus where it was, on the buttons below.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return QSize(dotTarget, dotTarget); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = palette().color(QPalette::Active, QPalette::WindowText);
        color.setAlphaF(isChecked() ? 0.8f : (underMouse() ? 0.45f : 0.25f));
        const QRectF dot(QPointF(), QSizeF(dotDiameter, dotDiameter));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(dot.translated(QRectF(rect()).center() - dot.center()));
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
    }
};

QFont titleFont(const QFont &body)
{
    QFont font = body;
    if (body.pointSizeF() > 0)
        font.setPointSizeF(body.pointSizeF() * titleScale);
    else if (body.pixelSize() > 0)
        font.setPixelSize(qRound(body.pixelSize() * titleScale));
    font.setWeight(QFont::DemiBold);
    return font;
}

QLabel *makeCentredLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

/// text with the default shortcut's spaces made non-breaking, so that a wrapped message never
/// splits the key combination across two lines.
QString keepingTheShortcutTogether(const QString &text)
{
    const QString shortcut = GlobalKeyboardShortcut::defaultShortcut().displayString();
    QString together = shortcut;
    together.replace(QLatin1Char(' '), QChar(QChar::Nbsp));
    return QString(text).replace(shortcut, together);
}

/// Whether finishing has the desktop ask the user for the camera first: only a sandbox's portal
/// does; outside one the camera is there to use, or refused with nothing to ask.
bool finishingAsksForTheCamera(const AppEnvironment &environment)
{
    return environment.cameraAuthorization.currentState() == CameraPermissionState::notDetermined;
}

QList<OnboardingPage> makePages(bool asksForTheCamera)
{
    const QString shortcut = GlobalKeyboardShortcut::defaultShortcut().displayString();
    // Always the shortcut the application starts with, whatever the user has stored since: the
    // page introduces the product, it does not describe the current settings.
    const QString lastMessage =
        asksForTheCamera
            ? OnboardingView::tr("Allow camera access when you are ready, then use %1 to toggle the preview.")
                  .arg(shortcut)
            : OnboardingView::tr("Quorvel waits in the system tray: click its icon or press %1 to show and "
                                 "hide the preview.")
                  .arg(shortcut);
    return {
        OnboardingPage(QStringLiteral("video.fill"), OnboardingView::tr("Check your camera before the call starts."),
                       AppConstants::tagline),
        OnboardingPage(QStringLiteral("lock.shield.fill"), OnboardingView::tr("Your preview stays on your computer."),
                       OnboardingView::tr("Nothing is recorded or uploaded.")),
        OnboardingPage(QStringLiteral("keyboard"), OnboardingView::tr("Open Quorvel instantly."), lastMessage),
    };
}

} // namespace

OnboardingView::OnboardingView(AppEnvironment &environment, std::function<void()> finish, QWidget *parent)
    : QWidget(parent),
      m_environment(environment),
      m_finish(std::move(finish)),
      m_asksForTheCamera(finishingAsksForTheCamera(environment)),
      m_pages(makePages(m_asksForTheCamera)),
      m_pageStack(new QStackedWidget(this)),
      m_pageDots(new QButtonGroup(this)),
      m_skipButton(new QPushButton(tr("Skip"), this)),
      m_backButton(new QPushButton(tr("Back"), this)),
      m_primaryButton(new StatusButton(QString(), StatusButton::Style::prominent, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    layout->setSpacing(contentSpacing);

    auto *pageArea = new QVBoxLayout;
    pageArea->setSpacing(dotsSpacing);
    m_pageStack->setObjectName(QStringLiteral("onboardingPages"));
    for (const OnboardingPage &page : m_pages)
        m_pageStack->addWidget(makePageWidget(page));
    pageArea->addWidget(m_pageStack, 1);

    auto *dots = new QHBoxLayout;
    dots->setSpacing(0);
    dots->addStretch(1);
    for (int index = 0; index < m_pages.size(); ++index) {
        auto *dot = new PageDot(this);
        dot->setObjectName(QStringLiteral("pageDot%1").arg(index));
        dot->setAccessibleName(tr("Page %1").arg(index + 1));
        m_pageDots->addButton(dot, index);
        dots->addWidget(dot);
    }
    dots->addStretch(1);
    pageArea->addLayout(dots);
    layout->addLayout(pageArea, 1);
    connect(m_pageDots, &QButtonGroup::idClicked, this, &OnboardingView::setSelection);

    auto *buttons = new QHBoxLayout;
    m_skipButton->setObjectName(QStringLiteral("skipButton"));
    m_skipButton->setAutoDefault(false);
    // Return keeps moving on wherever the focus is; Space presses the focused button.
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setAutoDefault(false);
    m_primaryButton->setObjectName(QStringLiteral("primaryButton"));
    m_primaryButton->setAutoDefault(true);
    m_primaryButton->setDefault(true);
    // One width for every text the forward button takes, so that Back, beside it, stays under the
    // pointer as the pages change.
    int primaryWidth = 0;
    for (const QString &text : {tr("Continue"), lastPageButtonText()}) {
        m_primaryButton->setText(text);
        primaryWidth = std::max(primaryWidth, m_primaryButton->sizeHint().width());
    }
    m_primaryButton->setMinimumWidth(primaryWidth);
    // The plain button is drawn by the style, the prominent one by itself: one height for both.
    m_skipButton->setMinimumHeight(m_primaryButton->sizeHint().height());
    m_backButton->setMinimumHeight(m_primaryButton->sizeHint().height());
    buttons->addWidget(m_skipButton);
    buttons->addStretch(1);
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_primaryButton);
    layout->addLayout(buttons);
    connect(m_skipButton, &QPushButton::clicked, this, &OnboardingView::onSkipClicked);
    connect(m_backButton, &QPushButton::clicked, this, [this] { setSelection(m_selection - 1); });
    connect(m_primaryButton, &QPushButton::clicked, this, &OnboardingView::onPrimaryClicked);

    // Default buttons answer Return only inside dialogs; this window is not one.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_primaryButton, &QPushButton::click);
    }
    // The desktop's Back key (Alt+Left), as in a browser or a file manager; nothing on the first page.
    auto *back = new QShortcut(QKeySequence::Back, this);
    back->setContext(Qt::WindowShortcut);
    connect(back, &QShortcut::activated, this, [this] { setSelection(m_selection - 1); });

    setTabOrder(m_pageDots->button(int(m_pages.size()) - 1), m_skipButton);
    setTabOrder(m_skipButton, m_backButton);
    setTabOrder(m_backButton, m_primaryButton);
    refresh();
}

OnboardingView::~OnboardingView() = default;

void OnboardingView::setSelection(int index)
{
    if (index < 0 || index >= m_pages.size() || index == m_selection)
        return;
    m_selection = index;
    refresh();
    Q_EMIT selectionChanged(index);
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus given before the view sits in its window would be lost on the way in; a window that
    // opens should have it on the button that Return presses, not on the first dot.
    if (!focusWidget())
        m_primaryButton->setFocus(Qt::OtherFocusReason);
}

bool OnboardingView::isOnLastPage() const
{
    return m_selection + 1 == m_pages.size();
}

QWidget *OnboardingView::makePageWidget(const OnboardingPage &page)
{
    auto *widget = new QWidget(m_pageStack);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    layout->setSpacing(pageSpacing);
    layout->addStretch(1);

    auto *symbol = new AccentSymbolView(page.symbolName, widget);
    symbol->setObjectName(QStringLiteral("pageSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    QLabel *title = makeCentredLabel(page.title, QStringLiteral("pageTitle"), widget);
    title->setFont(titleFont(font()));
    layout->addWidget(title);

    // Without an alignment of its own the layout centres the narrower message and still gives it
    // the height its wrapped lines need.
    QLabel *message = makeCentredLabel(keepingTheShortcutTogether(page.message), QStringLiteral("pageMessage"), widget);
    message->setMaximumWidth(messageMaximumWidth);
    SettingsFormText::makeSecondary(*message);
    layout->addWidget(message);

    layout->addStretch(1);
    return widget;
}

void OnboardingView::onPrimaryClicked()
{
    if (!isOnLastPage()) {
        setSelection(m_selection + 1);
        return;
    }
    m_environment.settings.setOnboardingCompleted(true);
    // The window goes first, so that the panel opens in front and keeps the focus.
    if (m_finish)
        m_finish();
    // Outside a sandbox there is nothing to allow: finishing shows the camera, as the tray icon
    // does. A portal's prompt comes over the panel, which waits for the answer and then starts; the
    // request outlives the window, and its answer follows the camera manager's rules.
    m_environment.actions.showPreview();
    if (m_asksForTheCamera)
        m_environment.cameraManager.requestPermissionAndStart();
}

void OnboardingView::onSkipClicked()
{
    m_environment.settings.setOnboardingCompleted(true);
    if (m_finish)
        m_finish();
}

void OnboardingView::refresh()
{
    m_pageStack->setCurrentIndex(m_selection);
    if (QAbstractButton *dot = m_pageDots->button(m_selection))
        dot->setChecked(true);
    // Hidden rather than disabled on the first page: there is nothing before it, and no dead Tab
    // stop. The focus it had goes on to the button that Return presses.
    const bool backFocused = m_backButton->hasFocus();
    m_backButton->setVisible(m_selection > 0);
    if (backFocused && m_backButton->isHidden())
        m_primaryButton->setFocus(Qt::OtherFocusReason);
    m_primaryButton->setText(isOnLastPage() ? lastPageButtonText() : tr("Continue"));
}

QString OnboardingView::lastPageButtonText() const
{
    return m_asksForTheCamera ? tr("Allow Camera Access") : tr("Show My Camera");
}
