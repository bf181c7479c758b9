// SPDX-License-Identifier: MIT
#include "Utilities/ScreenPositioningQt.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ScreenPositioningQt {

namespace {

/// The screen holding point, else the one nearest to it, so that an anchor just off every screen
/// (a tray rectangle reported at an edge) still has its screen.
QScreen *screenNear(const QPoint &point)
{
    if (QScreen *screen = QGuiApplication::screenAt(point))
        return screen;
    QScreen *nearest = nullptr;
    qint64 nearestDistance = 0;
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *screen : all) {
        const QRect area = screen->geometry();
        // The gap along one axis, 0 when the point lies within the screen's span. For a screen
        // from 0 to 1919 and a point at 1925, the largest of -1925, 0 and 6 is 6.
        const qint64 dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
        const qint64 dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
        // Squared distances order the screens just as real ones would, without a root; 64 bits
        // keep the squares from overflowing.
        const qint64 distance = dx * dx + dy * dy;
        // The first screen is taken unconditionally, and on a tie the earlier one stays. With no
        // screens the result is null.
        if (!nearest || distance < nearestDistance) {
            nearest = screen;
            nearestDistance = distance;
        }
    }
    return nearest;
}

} // namespace

ScreenGeometry geometry(const QScreen &screen)
{
    return {ScreenRect::fromQtRect(screen.geometry()), ScreenRect::fromQtRect(screen.availableGeometry())};
}

QList<ScreenGeometry> screens()
{
    QList<ScreenGeometry> result;
    const QList<QScreen *> all = QGuiApplication::screens();
    result.reserve(all.size());
    for (const QScreen *screen : all)
        result.append(geometry(*screen));
    return result;
}

QScreen *mainQScreen()
{
    if (QScreen *underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    return QGuiApplication::primaryScreen();
}

std::optional<ScreenGeometry> mainScreen()
{
    if (const QScreen *screen = mainQScreen())
        return geometry(*screen);
    return std::nullopt;
}

StatusItemAnchor statusItemAnchor(const QRect &trayGeometry)
{
    const QRect button = trayGeometry.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : trayGeometry;
    // The screen stays empty unless one is found below, which happens only when there are no
    // screens.
    StatusItemAnchor anchor{ScreenRect::fromQtRect(button), std::nullopt};
    if (const QScreen *screen = screenNear(button.center()))
        anchor.screen = geometry(*screen);
    return anchor;
}

void position(QWidget &panel, const PreviewPanelPositioning &positioning)
{
    // The frame size includes window decorations, matching move(), which also places the frame's
    // corner. The panel needs its final size before this call, because the position is worked out
    // from it.
    const QSize size = panel.frameGeometry().size();
    const ScreenRect frame =
        ScreenPositioning::frame(size.width(), size.height(), positioning, screens(), mainScreen());
    // Converts back to Qt's coordinates and rounds to whole pixels, so the size can be compared
    // exactly with the current one.
    const QRect placed = frame.toQtRect().toRect();
    if (placed.size() == size)
        panel.move(placed.topLeft());
    else
        panel.setGeometry(placed);
}

} // namespace ScreenPositioningQt
