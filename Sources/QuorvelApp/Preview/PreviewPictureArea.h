// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class CapsuleBadge;
class QStackedLayout;
class RoundedClipEffect;

/// The upper part of the preview: the state content in a rounded frame, inset 12 points from the
/// top, left and right (not from the bottom), with the "Live" badge in the frame's top-left corner
/// and the camera's name near its bottom-left corner.
///
/// The live picture rounds its corners itself; every other content is rounded by a clip effect of
/// its own, which is cheap for content that seldom changes. Either draws the half of the hairline
/// that lies inside the frame, and the area the half outside it.
class PreviewPictureArea final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewPictureArea)

public:
    static constexpr int frameInset = 12;
    /// From the area's edges: 8 points inside the rounded frame.
    static constexpr int badgeInset = 20;

    explicit PreviewPictureArea(QWidget *parent = nullptr);

    /// Shows content, which the area takes in, in the frame; the content shown before stays in
    /// the frame, hidden, until its owner removes it.
    void showContent(QWidget *content);
    QWidget *shownContent() const;
    /// The rounded frame that holds the contents.
    QWidget *frame() const { return m_frame; }
    /// The clip effect of the shown content; none while the live picture shows, which rounds
    /// itself.
    RoundedClipEffect *clip() const;

    /// The frame's corner radius in points, for the clip and the outline alike.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }
    /// The hairline around the frame.
    void setOutlineColor(const QColor &color);
    QColor outlineColor() const { return m_outlineColor; }
    void setLiveBadgeVisible(bool visible);
    /// None hides the badge.
    void setCameraName(const std::optional<QString> &name);

    CapsuleBadge *liveBadge() const { return m_liveBadge; }
    CapsuleBadge *cameraNameBadge() const { return m_cameraNameBadge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();
    /// Hands the frame's shape to content, in whichever way it is rounded.
    void applyShape(QWidget *content);

    QWidget *m_frame;
    QStackedLayout *m_stack;
    CapsuleBadge *m_liveBadge;
    CapsuleBadge *m_cameraNameBadge;
    qreal m_cornerRadius = 0;
    QColor m_outlineColor;
};
