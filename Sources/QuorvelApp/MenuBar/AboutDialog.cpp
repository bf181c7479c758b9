// SPDX-License-Identifier: MIT
#include "MenuBar/AboutDialog.h"

#include "Settings/ExternalLinks.h"
#include "Settings/SettingsService.h"
#include "Utilities/AppConstants.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/BundleInfo.h"
#include "Utilities/DesktopWorkspace.h"
#include "Utilities/LinkButton.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Used for both the spacer that reserves the icon's place and the square painted into it, so the
// two stay the same size.
constexpr int iconSize = 64;
constexpr int contentWidth = 320;
constexpr qreal nameScale = 1.4;
constexpr int sideMargin = 24;
constexpr int topMargin = 20;

QLabel *centredLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default; fixed to plain text, a name or translation containing
    // markup characters is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// Builds the column from top to bottom, with the dialog as parent of its widgets, then fills in
// what can change later: the colours and the version text. setBundleInfo writes to m_version, so
// it has to come after that label is made. workspace is kept by reference in the click handler and
// must outlive the dialog.
AboutDialog::AboutDialog(SettingsService &settings, DesktopWorkspace &workspace, const QIcon &icon, QWidget *parent)
    : QDialog(parent),
      m_settings(settings),
      m_icon(icon),
      m_website(ExternalLinks::website(AppConstants::websiteURLString)),
      m_iconSpace(new QSpacerItem(iconSize, iconSize, QSizePolicy::Fixed, QSizePolicy::Fixed))
{
    setWindowTitle(tr("About %1").arg(AppConstants::appName));
    setWindowModality(Qt::NonModal);

    auto *column = new QVBoxLayout(this);
    // Ties the dialog to the layout's size hint: the user can't resize it, and it adapts by itself
    // when setBundleInfo puts in a longer version.
    column->setSizeConstraint(QLayout::SetFixedSize);
    const QMargins margins = column->contentsMargins();
    column->setContentsMargins(sideMargin, topMargin, sideMargin, margins.bottom());
    // The layout takes ownership of the spacer; m_iconSpace only remembers it so that paintEvent
    // can ask where it ended up.
    column->addItem(m_iconSpace);

    // The product's name and its copyright holder are constants, shown as they are.
    QLabel *name = centredLabel(AppConstants::appName, this);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont nameFont = font();
    // A font sized in pixels reports a point size of -1, which can't be scaled; the name is then
    // only bold. A 10-point font becomes 14 points.
    if (nameFont.pointSizeF() > 0)
        nameFont.setPointSizeF(nameFont.pointSizeF() * nameScale);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    column->addWidget(name);

    m_version = centredLabel(QString(), this);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    // Selectable, so that a version can be copied into a bug report.
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_version);

    QLabel *description = centredLabel(
        tr("A private camera preview in your system tray, to check how you look before a video call."), this);
    description->setObjectName(QStringLiteral("aboutDescription"));
    // Wrapped at a width of its own: a fixed-size layout gives wrapping text no width to wrap at.
    description->setWordWrap(true);
    description->setFixedWidth(contentWidth);
    // Comes on top of the layout's own spacing, setting this group further apart than neighbouring
    // lines.
    column->addSpacing(column->spacing());
    column->addWidget(description);

    // Shows just the host of the address, or the whole address where it has none, so the link is
    // not left blank.
    m_websiteButton = new LinkButton(m_website.host().isEmpty() ? m_website.toString() : m_website.host(), m_website,
                                     Qt::AlignCenter, this);
    m_websiteButton->setObjectName(QStringLiteral("aboutWebsite"));
    connect(m_websiteButton, &QAbstractButton::clicked, this,
            [&workspace, address = m_website] { workspace.openURL(address); });
    column->addWidget(m_websiteButton, 0, Qt::AlignHCenter);

    QLabel *licence = centredLabel(QStringLiteral("© %1").arg(AppConstants::developerName) + QLatin1Char('\n') +
                                       tr("Licensed under the MIT License, without any warranty."),
                                   this);
    licence->setObjectName(QStringLiteral("aboutLicence"));
    column->addSpacing(column->spacing());
    column->addWidget(licence);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_closeButton = buttons->button(QDialogButtonBox::Close);
    // Close has the reject role, so the button ends in the same reject() as Escape.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addSpacing(column->spacing());
    column->addWidget(buttons);
    // The first Tab stop is the way out; Tab reaches the link.
    m_closeButton->setFocus(Qt::OtherFocusReason);

    connect(&m_settings, &SettingsService::changed, this, &AboutDialog::applyAppearance);
    // The signal only reports later changes, so the current appearance is applied once here.
    applyAppearance();
    setBundleInfo(BundleInfo::current());
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::setBundleInfo(const QVariantMap &info)
{
    const QString shortVersion = BundleInfo::stringValue(info, BundleInfo::shortVersionKey, QStringLiteral("1.0"));
    const QString build = BundleInfo::stringValue(info, BundleInfo::versionKey, QStringLiteral("1"));
    // Both values go in with a single arg() call, so a "%2" inside the version would not be
    // replaced by the build.
    m_version->setText(tr("Version %1 (%2)").arg(shortVersion, build));
}

QString AboutDialog::versionText() const
{
    return m_version->text();
}

void AboutDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    QRect area(0, 0, iconSize, iconSize);
    // The column gives the spacer its full width, so the square has to be centred in it: in a
    // column 320 wide, 128 pixels remain on either side of the 64.
    area.moveCenter(m_iconSpace->geometry().center());
    m_icon.paint(&painter, area);
}

void AboutDialog::applyAppearance()
{
    AppearanceColorScheme::apply(*this, m_settings.appearance());
}
