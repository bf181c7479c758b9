// SPDX-License-Identifier: MIT
#include "Preview/LivePreviewContent.h"

#include "Camera/CameraPreviewSurface.h"
#include "Preview/CapsuleBadge.h"
#include "Preview/FramingGuidesOverlay.h"
#include "Preview/LightingHintBadge.h"
#include "Preview/PreviewPictureArea.h"

#include <cmath>

namespace {

/// From the content's edges, as the other badges sit 8 points inside the frame.
constexpr int lightingHintInset = 8;
constexpr int lightingHintSpacing = 8;

} // namespace

LivePreviewContent::LivePreviewContent(QWidget *parent)
    : QWidget(parent),
      m_surface(new CameraPreviewSurface(this)),
      m_lightingHint(new LightingHintBadge(this))
{
    // Not opaque: the panel shows through the rounded corners.
    m_surface->setObjectName(QStringLiteral("liveSurface"));
    m_lightingHint->setObjectName(QStringLiteral("lightingHint"));
    connect(m_surface, &CameraPreviewSurface::lightingVerdictChanged, this, [this](LightingVerdict verdict) {
        m_lightingHint->setVerdict(verdict);
        layoutLightingHint();
        m_lightingHint->raise();
    });
}

void LivePreviewContent::setLightingHintsEnabled(bool enabled)
{
    m_surface->setLightingCheckEnabled(enabled);
}

void LivePreviewContent::setLightingHintLeftClearance(int clearance)
{
    if (m_lightingHintLeftClearance == clearance)
        return;
    m_lightingHintLeftClearance = clearance;
    layoutLightingHint();
}

void LivePreviewContent::layoutLightingHint()
{
    // Beside the "Live" badge where the width allows, the advice wrapping as it must.
    const int left = std::max(lightingHintInset, m_lightingHintLeftClearance + lightingHintSpacing);
    const QSize size = m_lightingHint->sizeForWidth(std::max(0, width() - lightingHintInset - left));
    m_lightingHint->setGeometry(QRect(QPoint(width() - lightingHintInset - size.width(), lightingHintInset), size));
}

void LivePreviewContent::configure(CameraSession &session, bool mirrored, std::optional<double> aspectRatio)
{
    m_session = &session;
    m_mirrored = mirrored;
    applyMirroring();
    if (m_aspectRatio != aspectRatio) {
        m_aspectRatio = aspectRatio;
        layoutSurface();
    }
}

void LivePreviewContent::applyMirroring()
{
    if (m_session)
        m_surface->configure(*m_session, m_mirrored && !m_showingAsOthersSee);
    if (!m_asOthersSeeBadge)
        return;
    // Unmirrored already, the picture stays as it is, and the label says why nothing changed.
    const QString text = m_mirrored ? tr("As others see you") : tr("As others see you (mirroring is off)");
    if (m_asOthersSeeBadge->text() != text) {
        m_asOthersSeeBadge->setText(text);
        layoutOverlays();
    }
}

void LivePreviewContent::setFramingGuidesVisible(bool visible)
{
    if (!m_framingGuides) {
        if (!visible)
            return;
        m_framingGuides = new FramingGuidesOverlay(this);
        m_framingGuides->setObjectName(QStringLiteral("framingGuides"));
        // Under the lighting hint, which must stay readable over the guides too.
        m_framingGuides->stackUnder(m_lightingHint);
        layoutOverlays();
        // The label stays readable over the guides.
        if (m_asOthersSeeBadge)
            m_asOthersSeeBadge->raise();
    }
    m_framingGuides->setVisible(visible);
}

void LivePreviewContent::setShowingAsOthersSee(bool on)
{
    if (m_showingAsOthersSee == on)
        return;
    m_showingAsOthersSee = on;
    if (!m_asOthersSeeBadge) {
        m_asOthersSeeBadge = new CapsuleBadge(false, QFont::DemiBold, this);
        m_asOthersSeeBadge->setObjectName(QStringLiteral("asOthersSeeBadge"));
        // Read out as it appears: the change it tells of is visible only.
        m_asOthersSeeBadge->setAccessibleRole(QAccessible::Notification);
        m_asOthersSeeBadge->hide();
    }
    applyMirroring();
    layoutOverlays();
    m_asOthersSeeBadge->raise();
    m_asOthersSeeBadge->setVisible(on);
}

void LivePreviewContent::setFrameShape(qreal radius, const QColor &outline)
{
    m_cornerRadius = radius;
    m_outlineColor = outline;
    layoutSurface();
}

void LivePreviewContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSurface();
    layoutLightingHint();
}

void LivePreviewContent::layoutSurface()
{
    const QRect area = rect();
    if (!m_aspectRatio || *m_aspectRatio <= 0 || area.isEmpty()) {
        // The surface fills with the camera's own proportions by itself.
        m_surface->setGeometry(area);
    } else {
        // The smallest size of the ratio that covers the area, centred: it overflows in one direction.
        const double ratio = *m_aspectRatio;
        QSize size;
        if (double(area.width()) / area.height() > ratio)
            size = QSize(area.width(), int(std::ceil(area.width() / ratio)));
        else
            size = QSize(int(std::ceil(area.height() * ratio)), area.height());
        const QPoint topLeft((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
        m_surface->setGeometry(QRect(topLeft, size));
    }
    // The content's own rectangle, which the surface may overflow.
    m_surface->setRoundedFrame(QRect(-m_surface->pos(), area.size()), m_cornerRadius, m_outlineColor);
    layoutOverlays();
}

void LivePreviewContent::layoutOverlays()
{
    // The guides lie over the part of the picture that shows, which the surface may overflow.
    const QRect shown = m_surface->geometry() & rect();
    if (m_framingGuides)
        m_framingGuides->setGeometry(shown);
    if (m_asOthersSeeBadge) {
        // Centred one row above the camera's name, which the picture area keeps badgeInset above
        // the content's bottom edge: clear of the badges and of the guides' labels along the top.
        constexpr int inset = 8;
        constexpr int rowGap = 6;
        const QSize hint = m_asOthersSeeBadge->sizeHint();
        const int badgeWidth = std::min(hint.width(), std::max(0, shown.width() - 2 * inset));
        const int top = std::max(shown.top() + inset,
                                 rect().bottom() + 1 - PreviewPictureArea::badgeInset - 2 * hint.height() - rowGap);
        m_asOthersSeeBadge->setGeometry(
            QRect(shown.left() + (shown.width() - badgeWidth) / 2, top, badgeWidth, hint.height()));
    }
}
