// SPDX-License-Identifier: MIT
#include "Utilities/WindowScreenFit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowScreenFit {

Placement place(QSize wanted, QSize minimum, QMargins decoration, const QRect &available)
{
    const QSize decorationSize(decoration.left() + decoration.right(), decoration.top() + decoration.bottom());
    const QSize room = (available.size() - decorationSize).expandedTo(QSize(1, 1));
    const QSize size = wanted.expandedTo(minimum).boundedTo(room);

    QRect frame(QPoint(), size + decorationSize);
    frame.moveCenter(available.center());
    // A frame taller or wider than the area cannot happen with the size capped, but the top left
    // corner, with the title bar and the window's menu, is the part that must stay reachable.
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    return Placement{frame, size, minimum.boundedTo(room)};
}

void fit(QWidget &window, QSize wanted, const QScreen *screen)
{
    if (!screen) {
        window.resize(wanted);
        return;
    }
    QMargins decoration = assumedDecoration;
    const QRect frame = window.frameGeometry();
    const QRect content = window.geometry();
    if (window.testAttribute(Qt::WA_WState_Created) && frame != content)
        decoration = QMargins(content.left() - frame.left(), content.top() - frame.top(),
                              frame.right() - content.right(), frame.bottom() - content.bottom());
    const Placement placement = place(wanted, window.minimumSize(), decoration, screen->availableGeometry());
    window.setMinimumSize(placement.minimumSize);
    window.resize(placement.size);
    window.move(placement.frame.topLeft());
}

QScreen *screenForNewWindow()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace WindowScreenFit
