// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class CameraPreviewSurface;
class CameraSession;
class CapsuleBadge;
class FramingGuidesOverlay;
class LightingHintBadge;

/// The live picture: a camera preview surface sized to the chosen aspect ratio so that it covers the
/// whole content (the frame around it cuts off what overflows), or filling the content with the
/// camera's own proportions. The surface rounds the content's corners itself, so the picture needs
/// no clip effect, which would render the whole frame offscreen for every picture.
class LivePreviewContent final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LivePreviewContent)

public:
    /// Shows black until configured.
    explicit LivePreviewContent(QWidget *parent = nullptr);

    /// Shows session's pictures, mirrored or not, in aspectRatio (width divided by height); none
    /// keeps the camera's proportions. Cheap to repeat: the surface stays the same.
    void configure(CameraSession &session, bool mirrored, std::optional<double> aspectRatio);

    /// Rounds the content's corners to radius and draws the inner half of a hairline of outline
    /// along its edge.
    void setFrameShape(qreal radius, const QColor &outline);

    /// The framing guides over the shown part of the picture; none are made until first shown.
    void setFramingGuidesVisible(bool visible);
    FramingGuidesOverlay *framingGuides() const { return m_framingGuides; }

    /// While on, shows the picture unmirrored, as a call sends it, under a label that says so;
    /// the mirroring configured stays as it is and returns when it goes off.
    void setShowingAsOthersSee(bool on);
    bool isShowingAsOthersSee() const { return m_showingAsOthersSee; }
    CapsuleBadge *asOthersSeeBadge() const { return m_asOthersSeeBadge; }
    /// Checks the picture's lighting and shows a hint over it while the lighting is poor.
    void setLightingHintsEnabled(bool enabled);
    /// The hint sits in the top-right corner and keeps this far clear of the left edge, where the
    /// "Live" badge lies over the content.
    void setLightingHintLeftClearance(int clearance);

    CameraPreviewSurface *surface() const { return m_surface; }
    LightingHintBadge *lightingHint() const { return m_lightingHint; }
    std::optional<double> aspectRatio() const { return m_aspectRatio; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSurface();
    void applyMirroring();
    void layoutOverlays();
    void layoutLightingHint();

    CameraPreviewSurface *m_surface;
    std::optional<double> m_aspectRatio;
    CameraSession *m_session = nullptr;
    bool m_mirrored = false;
    bool m_showingAsOthersSee = false;
    FramingGuidesOverlay *m_framingGuides = nullptr;
    CapsuleBadge *m_asOthersSeeBadge = nullptr;
    qreal m_cornerRadius = 0;
    QColor m_outlineColor;
    LightingHintBadge *m_lightingHint;
    int m_lightingHintLeftClearance = 0;
};
