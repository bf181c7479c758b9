// SPDX-License-Identifier: MIT
#include "Preview/ProgressSpinner.h"

#include <QPainter>

// Draws an arc turning over a faint ring of the same colour. An endless animation runs an angle
// from 0 to 360 degrees every 900 milliseconds, and each step asks for a repaint that reads the
// angle back. Showing starts it and hiding stops it.
ProgressSpinner::ProgressSpinner(int size, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setFixedSize(size, size);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(360.0);
    m_animation.setDuration(900);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // A 22-point spinner gets a 2.2-point pen; below 20 points the minimum of 2 applies.
    const qreal penWidth = std::max(2.0, width() / 10.0);
    const QRectF ring =
        QRectF(rect()).adjusted(penWidth / 2 + 1, penWidth / 2 + 1, -penWidth / 2 - 1, -penWidth / 2 - 1);

    QColor track = m_color;
    track.setAlphaF(track.alphaF() * 0.2f);
    painter.setPen(QPen(track, penWidth));
    painter.drawEllipse(ring);

    // Qt's angles are sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    const int start = int((90.0 - m_animation.currentValue().toDouble()) * 16);
    painter.setPen(QPen(m_color, penWidth, Qt::SolidLine, Qt::RoundCap));
    // The negative span runs clockwise over 100 degrees, from the top at angle 0.
    painter.drawArc(ring, start, -100 * 16);
}

void ProgressSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation.start();
}

void ProgressSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation.stop();
}
