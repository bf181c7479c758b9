// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

/// Counts the Hide events of a widget: on X11 each one unmaps its window, on Wayland it ends the
/// window's surface.
class HideCounter final : public QObject
{
public:
    explicit HideCounter(QWidget &widget) { widget.installEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};
