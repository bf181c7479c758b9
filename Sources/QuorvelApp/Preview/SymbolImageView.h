// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

/// A symbol shown on its own, as the large icon of a status content: drawn in one colour at the
/// size it is given, sharp at every device pixel ratio.
class SymbolImageView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolImageView)

public:
    /// size is the symbol's edge length in points.
    SymbolImageView(const QString &symbolName, int size, const QColor &color, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
    QColor m_color;
};
