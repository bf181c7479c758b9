// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>
#include <QString>

/// A pop-up menu of the control bar, drawn to sit on the panel's translucent backdrop like the
/// bar's buttons. Its text ends in an ellipsis when the box is narrow; too narrow for any readable
/// part of it, the box shows its symbol instead (the popup still lists the entries in full).
class ControlComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlComboBox)

public:
    static constexpr int controlHeight = 28;

    /// Its text is a step smaller than the body text, like the controls of a compact toolbar.
    explicit ControlComboBox(QWidget *parent = nullptr);

    /// Shown in place of the text when the text cannot be read at the box's width.
    void setCompactSymbol(const QString &symbolName);
    /// Whether the box shows its symbol instead of its text now.
    bool showsCompactSymbol() const;

    /// Wide enough for the longest entry.
    QSize sizeHint() const override;
    /// Just the compact symbol and the arrows.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
    QString shownText() const;

    QString m_compactSymbol;
};
