// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>
#include <QString>

/// A pop-up menu of the control bar, drawn to sit on the panel's backdrop like the bar's buttons.
/// Its text is shortened in the middle with an ellipsis when the box is narrow, and its tooltip
/// then gives the entry in full; too narrow for any readable part of it, the box shows its symbol
/// instead (the popup still lists the entries in full where the screen has room). Screen readers
/// know it by its accessible name, with the current entry as its value.
class ControlComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlComboBox)

public:
    static constexpr int controlHeight = 28;

    /// Its text is a step smaller than the body text, like the controls of a compact toolbar.
    explicit ControlComboBox(QWidget *parent = nullptr);

    /// Shows that entry (-1: none) without announcing a choice: no signal, but screen readers
    /// learn it, as they read a menu's value from the item its list has selected.
    void showEntry(int index);

    /// Shown in place of the text when the text cannot be read at the box's width.
    void setCompactSymbol(const QString &symbolName);
    /// Whether the box shows its symbol instead of its text now.
    bool showsCompactSymbol() const;
    /// Whether the current entry is shown shortened (or as the symbol).
    bool isTextShortened() const;
    /// The current entry as the box shows it.
    QString shownText() const;

    /// Wide enough for the longest entry.
    QSize sizeHint() const override;
    /// Just the compact symbol and the arrows.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;

    QString m_compactSymbol;
};
