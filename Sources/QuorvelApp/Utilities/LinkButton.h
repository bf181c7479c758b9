// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QUrl>

/// A web or mail link: its text in the link colour, underlined while the pointer is over it or it
/// has the keyboard focus, and taking that focus like any button. Space and Return follow it, as
/// Return does in a browser. Its address is its tooltip and, for screen readers, its description.
class LinkButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkButton)

public:
    /// Qt::AlignLeading keeps the text flush with the rows' titles above it in a form; Qt::AlignCenter
    /// gives the focus frame room at the sides as well, for a link on its own in a column.
    LinkButton(const QString &text, const QUrl &address, Qt::Alignment alignment, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static constexpr int focusMargin = 2;
    Qt::Alignment m_alignment;
};
