// SPDX-License-Identifier: MIT
#include "Preview/PreviewPictureArea.h"

#include "Preview/CapsuleBadge.h"
#include "Preview/LivePreviewContent.h"
#include "Preview/RoundedClipEffect.h"
#include "Utilities/RoundedFrameShape.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStackedLayout>

// Stacks the possible contents in an inset frame, shows one at a time, and lays two badges over
// it. Each content gets the shared corner radius and outline colour when it is first shown, and
// the setters pass later changes to everything in the stack. The outline is drawn in two halves:
// the content paints the inner one and paintEvent the outer one. No layout manages the frame or
// the badges, so layoutChildren places them by hand.
PreviewPictureArea::PreviewPictureArea(QWidget *parent)
    : QWidget(parent),
      m_frame(new QWidget(this)),
      m_stack(new QStackedLayout(m_frame)),
      m_liveBadge(new CapsuleBadge(true, QFont::DemiBold, this)),
      m_cameraNameBadge(new CapsuleBadge(false, QFont::Medium, this))
{
    m_frame->setObjectName(QStringLiteral("pictureFrame"));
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
    // A widget is added and shaped once; showing it again just switches to it, since the setters
    // keep hidden pages up to date too.
    if (m_stack->indexOf(content) < 0) {
        m_stack->addWidget(content);
        applyShape(content);
    }
    m_stack->setCurrentWidget(content);
}

// Null when the stack is empty or the shown widget carries no RoundedClipEffect; applyShape
// installs none on live content, which shapes itself.
RoundedClipEffect *PreviewPictureArea::clip() const
{
    QWidget *content = shownContent();
    return content ? qobject_cast<RoundedClipEffect *>(content->graphicsEffect()) : nullptr;
}

void PreviewPictureArea::applyShape(QWidget *content)
{
    if (auto *live = qobject_cast<LivePreviewContent *>(content)) {
        live->setFrameShape(m_cornerRadius, m_outlineColor);
        return;
    }
    auto *effect = qobject_cast<RoundedClipEffect *>(content->graphicsEffect());
    if (!effect) {
        // The widget takes ownership of the effect, and later calls find it again through
        // graphicsEffect() and update it in place.
        effect = new RoundedClipEffect(content);
        content->setGraphicsEffect(effect);
    }
    effect->setCornerRadius(m_cornerRadius);
    effect->setOutlineColor(m_outlineColor);
}

QWidget *PreviewPictureArea::shownContent() const
{
    return m_stack->currentWidget();
}

void PreviewPictureArea::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    // qFuzzyCompare is unreliable when a value is 0, so both sides are shifted by 1; a radius of 0
    // then compares equal to 0.
    if (qFuzzyCompare(m_cornerRadius + 1, radius + 1))
        return;
    m_cornerRadius = radius;
    for (int index = 0; index < m_stack->count(); ++index)
        applyShape(m_stack->widget(index));
    update();
}

void PreviewPictureArea::setOutlineColor(const QColor &color)
{
    if (m_outlineColor == color)
        return;
    m_outlineColor = color;
    for (int index = 0; index < m_stack->count(); ++index)
        applyShape(m_stack->widget(index));
    update();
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
    // New text changes the badge's size hint without resizing this widget, so the badge has to be
    // placed again here.
    layoutChildren();
}

QSize PreviewPictureArea::sizeHint() const
{
    // Room for a 160 by 120 frame: the inset counts twice across but once down, because the frame
    // reaches the bottom edge.
    return QSize(2 * frameInset + 160, frameInset + 120);
}

QSize PreviewPictureArea::minimumSizeHint() const
{
    return QSize(2 * frameInset, frameInset);
}

void PreviewPictureArea::paintEvent(QPaintEvent *event)
{
    // The outline is centred on the frame's edge; the content draws its inner half, which lies
    // over the picture, and the half outside the frame lies here.
    if (!RoundedFrameShape::drawsHairline(m_outlineColor))
        return;
    const QRect frame = m_frame->geometry();
    const QRegion outside = event->region() - frame;
    // The frame grown by one pixel covers the ring where the outer half falls; a repaint that
    // misses that ring has nothing to draw.
    if (outside.isEmpty() || !outside.intersects(frame.adjusted(-1, -1, 1, 1)))
        return;
    QPainter painter(this);
    // Clipping to the area outside the frame keeps this stroke from adding to the inner half that
    // the content draws.
    painter.setClipRegion(outside);
    RoundedFrameShape(frame, m_cornerRadius).strokeHairline(painter, m_outlineColor);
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
    // Anchored to the bottom left, so the name badge moves with the height; its width falls to 0
    // when the widget is narrower than both insets.
    m_cameraNameBadge->setGeometry(QRect(badgeInset, height() - badgeInset - nameHeight, nameWidth, nameHeight));
}
