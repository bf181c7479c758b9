// SPDX-License-Identifier: MIT
#include "Settings/AboutSettingsView.h"

#include "App/AppEnvironment.h"
#include "Settings/ExternalLinks.h"
#include "Utilities/AppConstants.h"
#include "Utilities/BundleInfo.h"
#include "Utilities/DesktopWorkspace.h"
#include "Utilities/LinkButton.h"
#include "Utilities/SymbolIcon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr int symbolSize = 56;
constexpr int headerTopPadding = 8;
constexpr int headerSpacing = 16;
constexpr int nameBlockSpacing = 4;
/// The title-2 text style against the body style, as desktop type ramps size a page's title.
constexpr qreal titleTwoScale = 17.0 / 13.0;

QFont titleTwoFont(const QFont &body)
{
    QFont font = body;
    if (body.pointSizeF() > 0)
        font.setPointSizeF(body.pointSizeF() * titleTwoScale);
    else if (body.pixelSize() > 0)
        font.setPixelSize(qRound(body.pixelSize() * titleTwoScale));
    font.setWeight(QFont::DemiBold);
    return font;
}

/// The product's symbol above its name and tagline. The symbol is painted into an empty space of
/// the layout rather than being a widget of its own: it is decoration, and so is left out of what
/// assistive technology reads, while the name beneath it says the same in words.
class AboutHeader final : public QWidget
{
public:
    explicit AboutHeader(QWidget *parent = nullptr)
        : QWidget(parent),
          m_symbolSpace(new QSpacerItem(symbolSize, symbolSize, QSizePolicy::Fixed))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, headerTopPadding, 0, 0);
        column->setSpacing(headerSpacing);
        column->addItem(m_symbolSpace);

        auto *nameBlock = new QVBoxLayout;
        nameBlock->setSpacing(nameBlockSpacing);
        // Product constants, shown as they are rather than looked up for translation.
        auto *name = new QLabel(AppConstants::appName, this);
        name->setObjectName(QStringLiteral("aboutAppName"));
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignHCenter);
        name->setFont(titleTwoFont(font()));
        auto *tagline = new QLabel(AppConstants::tagline, this);
        tagline->setObjectName(QStringLiteral("aboutTagline"));
        tagline->setTextFormat(Qt::PlainText);
        tagline->setAlignment(Qt::AlignHCenter);
        tagline->setWordWrap(true);
        SettingsFormText::makeSecondary(*tagline);
        nameBlock->addWidget(name);
        nameBlock->addWidget(tagline);
        column->addLayout(nameBlock);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QRect symbol(0, 0, symbolSize, symbolSize);
        symbol.moveCenter(m_symbolSpace->geometry().center());
        SymbolIcon::paint(painter, AppConstants::menuBarSymbolName, symbol, palette().color(QPalette::Highlight));
    }

private:
    QSpacerItem *m_symbolSpace;
};

/// A widget on the leading side of a row, at its own width, rather than stretched across it.
QWidget *leadingWidget(QWidget *widget)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    layout->addStretch(1);
    return container;
}

} // namespace

AboutSettingsView::AboutSettingsView(AppEnvironment &environment, QWidget *parent)
    : AboutSettingsView(environment, BundleInfo::current(), parent)
{}

AboutSettingsView::AboutSettingsView(AppEnvironment &environment, const QVariantMap &bundleInfo, QWidget *parent)
    : SettingsFormPage(parent),
      m_environment(environment),
      m_bundleInfo(bundleInfo)
{
    addWidget(new AboutHeader);

    SettingsFormSection *section = addSection();
    m_versionValue = section->addValueRow(tr("Version"));
    m_versionValue->setObjectName(QStringLiteral("versionValue"));
    m_buildValue = section->addValueRow(tr("Build"));
    m_buildValue->setObjectName(QStringLiteral("buildValue"));
    section->addValueRow(tr("Developer"), AppConstants::developerName)->setObjectName(QStringLiteral("developerValue"));

    struct Link {
        QString title;
        QUrl address;
        QString objectName;
    };
    const QList<Link> links{
        {tr("Website"), ExternalLinks::website(AppConstants::websiteURLString), QStringLiteral("websiteLink")},
        {tr("Support Email"), ExternalLinks::supportEmail(AppConstants::supportEmail),
         QStringLiteral("supportEmailLink")},
    };
    for (const Link &link : links) {
        auto *button = new LinkButton(link.title, link.address, Qt::AlignLeading);
        button->setObjectName(link.objectName);
        connect(button, &QAbstractButton::clicked, this,
                [this, address = link.address] { m_environment.workspace.openURL(address); });
        section->addRow(leadingWidget(button));
    }

    refreshBuildValues();
}

AboutSettingsView::~AboutSettingsView() = default;

void AboutSettingsView::showEvent(QShowEvent *event)
{
    // Read afresh each time the page comes into view, as the build values are never cached.
    refreshBuildValues();
    SettingsFormPage::showEvent(event);
}

void AboutSettingsView::refreshBuildValues()
{
    m_versionValue->setText(
        BundleInfo::stringValue(m_bundleInfo, BundleInfo::shortVersionKey, QStringLiteral("1.0.0")));
    m_buildValue->setText(BundleInfo::stringValue(m_bundleInfo, BundleInfo::versionKey, QStringLiteral("1")));
}
