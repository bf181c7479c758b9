// SPDX-License-Identifier: MIT
#include "Preview/LivePreviewContent.h"

#include "Camera/CameraPreviewSurface.h"
#include "Preview/LightingHintBadge.h"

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
    m_surface->configure(session, mirrored);
    if (m_aspectRatio != aspectRatio) {
        m_aspectRatio = aspectRatio;
        layoutSurface();
    }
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
}
