// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/SymbolDrawing.h"

#include <QIconEngine>
#include <QString>

/// Lets a QIcon show one of the application's own symbols, drawn as vectors at every size and
/// device pixel ratio it is asked for.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString symbolName, SymbolDrawing drawing);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    QString iconName() override;
    bool isNull() override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;

private:
    QString m_symbolName;
    SymbolDrawing m_drawing;
};
