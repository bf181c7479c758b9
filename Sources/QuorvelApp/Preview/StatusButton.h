// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

/// The button of a status content, drawn for its dark backdrop: the standard style is a light
/// translucent fill, the prominent style the accent colour, for the one action the content
/// recommends.
class StatusButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusButton)

public:
    enum class Style { standard, prominent };

    /// text is the button's title, shown as it is.
    StatusButton(const QString &text, Style style, QWidget *parent = nullptr);

    Style buttonStyle() const { return m_style; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
};
