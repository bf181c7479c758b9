// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/ScreenPositioning.h"

#include <QList>
#include <QRect>

#include <optional>

class QScreen;
class QWidget;

/// The Qt side of the panel's placement: the screens as the positioning rules see them, in y-up
/// screen points, and the move that puts a widget where the rules say.
namespace ScreenPositioningQt {

/// A screen's whole geometry and its available geometry (without panels and docks) as the visible frame.
ScreenGeometry geometry(const QScreen &screen);

/// Every screen in QGuiApplication::screens() order.
QList<ScreenGeometry> screens();

/// The screen under the pointer, else the primary screen; none when there is no screen at all.
QScreen *mainQScreen();
std::optional<ScreenGeometry> mainScreen();

/// The anchor for a tray icon whose geometry is trayGeometry (QSystemTrayIcon::geometry(), global
/// Qt coordinates, read at the moment of the click). Where the tray cannot tell (an empty rectangle),
/// the pointer position stands in as a 1 by 1 rectangle.
StatusItemAnchor statusItemAnchor(const QRect &trayGeometry);

/// Moves panel to where positioning puts a panel of its current frame size; the size changes only
/// where the rules make the panel smaller to keep it off the tray icon.
void position(QWidget &panel, const PreviewPanelPositioning &positioning);

} // namespace ScreenPositioningQt
