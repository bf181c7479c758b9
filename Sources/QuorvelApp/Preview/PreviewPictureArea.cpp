// SPDX-License-Identifier: MIT
#include "Preview/PreviewPictureArea.h"

#include "Preview/CapsuleBadge.h"
#include "Preview/RoundedClipEffect.h"

#include <QStackedLayout>

PreviewPictureArea::PreviewPictureArea(QWidget *parent)
    : QWidget(parent),
      m_frame(new QWidget(this)),
      m_stack(new QStackedLayout(m_frame)),
      m_clip(new RoundedClipEffect(m_frame)),
      m_liveBadge(new CapsuleBadge(true, QFont::DemiBold, this)),
      m_cameraNameBadge(new CapsuleBadge(false, QFont::Medium, this))
{
    m_frame->setObjectName(QStringLiteral("pictureFrame"));
    m_frame->setGraphicsEffect(m_clip);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_liveBadge->setObjectName(QStringLiteral("liveBadge"));
    m_liveBadge->setText(tr("Live"));
    m_liveBadge->setAccessibleName(tr("Camera preview is live"));
    m_liveBadge->hide();

    m_cameraNameBadge->setObjectName(QStringLiteral("cameraNameBadge"));
    m_cameraNameBadge->hide();

    // The badges lie over the frame.
    m_liveBadge->raise();
    m_cameraNameBadge->raise();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PreviewPictureArea::showContent(QWidget *content)
{
    if (m_stack->indexOf(content) < 0)
        m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
}

QWidget *PreviewPictureArea::shownContent() const
{
    return m_stack->currentWidget();
}

void PreviewPictureArea::setCornerRadius(qreal radius)
{
    m_clip->setCornerRadius(radius);
}

void PreviewPictureArea::setOutlineColor(const QColor &color)
{
    m_clip->setOutlineColor(color);
}

void PreviewPictureArea::setLiveBadgeVisible(bool visible)
{
    m_liveBadge->setVisible(visible);
}

void PreviewPictureArea::setCameraName(const std::optional<QString> &name)
{
    if (name) {
        m_cameraNameBadge->setText(*name);
        m_cameraNameBadge->setAccessibleName(tr("Active camera: %1").arg(*name));
    }
    m_cameraNameBadge->setVisible(name.has_value());
    layoutChildren();
}

QSize PreviewPictureArea::sizeHint() const
{
    return QSize(2 * frameInset + 160, frameInset + 120);
}

QSize PreviewPictureArea::minimumSizeHint() const
{
    return QSize(2 * frameInset, frameInset);
}

void PreviewPictureArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void PreviewPictureArea::layoutChildren()
{
    m_frame->setGeometry(rect().adjusted(frameInset, frameInset, -frameInset, 0));

    const QSize liveSize = m_liveBadge->sizeHint();
    m_liveBadge->setGeometry(QRect(QPoint(badgeInset, badgeInset), liveSize));

    // A long name ends in an ellipsis rather than running past the frame.
    const int nameWidth = std::min(m_cameraNameBadge->sizeHint().width(), std::max(0, width() - 2 * badgeInset));
    const int nameHeight = m_cameraNameBadge->sizeHint().height();
    m_cameraNameBadge->setGeometry(QRect(badgeInset, height() - badgeInset - nameHeight, nameWidth, nameHeight));
}
