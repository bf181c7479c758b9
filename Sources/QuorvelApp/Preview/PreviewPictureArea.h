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
    RoundedClipEffect *clip() const { return m_clip; }

    /// The frame's corner radius in points, for the clip and the outline alike.
    void setCornerRadius(qreal radius);
    /// The hairline around the frame.
    void setOutlineColor(const QColor &color);
    void setLiveBadgeVisible(bool visible);
    /// None hides the badge.
    void setCameraName(const std::optional<QString> &name);

    CapsuleBadge *liveBadge() const { return m_liveBadge; }
    CapsuleBadge *cameraNameBadge() const { return m_cameraNameBadge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();

    QWidget *m_frame;
    QStackedLayout *m_stack;
    RoundedClipEffect *m_clip;
    CapsuleBadge *m_liveBadge;
    CapsuleBadge *m_cameraNameBadge;
};
