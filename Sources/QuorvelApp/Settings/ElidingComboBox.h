// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>

/// A menu for names that can be longer than its width, such as camera names: the shown choice is
/// cut in the middle with an ellipsis, where both the maker and the model of a name stay readable,
/// and named in full in its tooltip; the popup is wide enough for the longest entry that fits on
/// the screen and names each entry in full in its tooltip. Assistive technology gets the full
/// text, as the value of the menu.
class ElidingComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidingComboBox)

public:
    explicit ElidingComboBox(QWidget *parent = nullptr);
    ~ElidingComboBox() override;

    /// The text drawn for the current choice at the menu's present width.
    QString displayedText() const;

    /// Gives every entry its full text as tooltip; called after the entries change.
    void updateToolTips();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;
};
