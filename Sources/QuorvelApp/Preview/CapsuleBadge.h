// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

/// A short white caption in a dark translucent capsule, laid over the picture: the "Live" badge
/// (with its green dot) and the camera's name. Text too long for the width it is given ends in an
/// ellipsis.
///
/// It lies over the live picture, so it is composed again for every picture: it is drawn once into
/// an image, which each repaint only blends, instead of filling its curves anew each time.
class CapsuleBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CapsuleBadge)

public:
    /// showsLiveDot puts the green dot before the text; weight is the caption's.
    CapsuleBadge(bool showsLiveDot, QFont::Weight weight, QWidget *parent = nullptr);

    /// Shown as it is: camera names are not translated.
    void setText(const QString &text);
    QString text() const { return m_text; }
    bool showsLiveDot() const { return m_showsLiveDot; }

    /// What the badge is to assistive technology: a caption (static text) unless set. A badge that
    /// tells of a passing event is a notification, which screen readers read out when it appears.
    void setAccessibleRole(QAccessible::Role role) { m_accessibleRole = role; }
    QAccessible::Role accessibleRole() const { return m_accessibleRole; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateFont();
    /// Draws the badge as it looks, at the device pixel ratio given.
    QImage render(qreal ratio) const;

    bool m_showsLiveDot;
    QFont::Weight m_weight;
    QString m_text;
    QAccessible::Role m_accessibleRole = QAccessible::StaticText;
    /// The badge drawn, kept until its text, font or size changes; null when it must be drawn again.
    QImage m_rendered;
};
