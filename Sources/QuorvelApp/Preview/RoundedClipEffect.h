// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QGraphicsEffect>

/// Draws a widget and everything in it through a RoundedFrameShape, antialiased, with its hairline
/// on top.
///
/// Widgets can only be clipped to a region, whose corners are jagged, and corner patches painted
/// over the content would need to repeat the translucent panel behind them. Drawing the rendered
/// content as the fill of the rounded shape gives soft corners over any background, and leaves
/// the children real widgets, with their input and focus, underneath. Every repaint renders the
/// widget offscreen first, so it suits content that seldom changes; the live picture rounds itself.
class RoundedClipEffect final : public QGraphicsEffect
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoundedClipEffect)

public:
    /// Square corners and no outline until told otherwise.
    explicit RoundedClipEffect(QObject *parent = nullptr);

    /// In points; 0 gives square corners.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }
    /// A 1-point hairline centred on the edge; an invalid or transparent colour draws none.
    void setOutlineColor(const QColor &color);
    QColor outlineColor() const { return m_outlineColor; }

    QRectF boundingRectFor(const QRectF &sourceRect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_cornerRadius = 0;
    QColor m_outlineColor;
};
