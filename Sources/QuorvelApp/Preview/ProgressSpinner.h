// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

/// An indeterminate progress indicator without label: a turning arc over a faint ring. It turns
/// only while it is shown.
class ProgressSpinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressSpinner)

public:
    /// size is the edge length in points; color that of the arc (the ring is a faint shade of it).
    ProgressSpinner(int size, const QColor &color, QWidget *parent = nullptr);

    bool isSpinning() const { return m_animation.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    QVariantAnimation m_animation;
};
