// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QString>

/// A square button of the control bar showing one symbol in the text colour. Checkable ones show
/// their on state as an accent-coloured fill with a white symbol, so it reads at a glance.
class SymbolButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolButton)

public:
    static constexpr int buttonSize = 28;

    /// symbolName is one of the application's symbols (see SymbolIcon).
    explicit SymbolButton(const QString &symbolName, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
};
