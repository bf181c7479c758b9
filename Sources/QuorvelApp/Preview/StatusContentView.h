// SPDX-License-Identifier: MIT
#pragma once

#include "Preview/StatusButton.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class SymbolImageView;

/// The frame that every status content shares: over near-black, a centred column of a large
/// symbol, a title, a message wrapped to at most 340 points, and at most one button, all in white.
class StatusContentView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusContentView)

public:
    struct Content {
        QString symbolName;
        /// Draws the symbol in the dimmer secondary white instead of white.
        bool secondarySymbol = false;
        QString title;
        QString message;
        /// No button when empty.
        QString buttonTitle;
        StatusButton::Style buttonStyle = StatusButton::Style::standard;
        /// Return presses the button while its window is active.
        bool isDefaultAction = false;
        std::function<void()> action;
    };

    /// The widest the message grows before it wraps, in points.
    static constexpr int messageWidth = 340;
    static constexpr int padding = 24;
    static constexpr int spacing = 14;

    ~StatusContentView() override;

    /// The texts as shown.
    QString title() const;
    QString message() const;
    /// Null when the content has no button.
    StatusButton *button() const { return m_button; }

    /// The column at its natural width (the message's, at most 340 points) with the padding.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    /// The button, when there is one, runs content.action on each press.
    StatusContentView(const Content &content, QWidget *parent);

    /// Says something else in place of the message, as laid out as the first one, and on the
    /// button to screen readers.
    void setMessage(const QString &message);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// The column's height at columnWidth, with or without the symbol.
    int columnHeight(int columnWidth, bool withSymbol) const;
    QList<QWidget *> columnItems(bool withSymbol) const;
    void layoutColumn();

    SymbolImageView *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    StatusButton *m_button = nullptr;
    std::function<void()> m_action;
};
