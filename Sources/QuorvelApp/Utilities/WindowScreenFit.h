// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

/// Fits a window to the screen it opens on: no bigger than the screen's free area, with its title
/// bar on the screen, centred there. At a large scale factor a window's usual size can exceed the
/// whole screen; the scroll areas inside then take what is missing.
namespace WindowScreenFit {

/// Where a window's frame goes and how large its content is.
struct Placement {
    /// The frame, decoration included; its top left is what QWidget::move takes for a window.
    QRect frame;
    /// The content's size, without decoration.
    QSize size;
    /// The smallest content size the window may be resized to, lowered to what the screen holds.
    QSize minimumSize;

    friend bool operator==(const Placement &, const Placement &) = default;
};

/// The decoration a window manager usually draws, for a window that has not been shown yet and
/// whose frame is therefore unknown: a title bar and thin borders, on the generous side.
inline constexpr QMargins assumedDecoration{8, 40, 8, 8};

/// Fits a window that would like to be wanted large (at least minimum) with decoration around it
/// into available, a screen's available geometry: each side capped to what is left once the
/// decoration is counted, the frame centred, and never above or left of the area.
Placement place(QSize wanted, QSize minimum, QMargins decoration, const QRect &available);

/// Gives window the size it would like (wanted) capped to screen, lowers its minimum size where
/// the screen is smaller, and centres it there. The decoration is the window's own once it has
/// been shown, assumedDecoration before. Without a screen, only sets the size.
void fit(QWidget &window, QSize wanted, const QScreen *screen);

/// The screen under the pointer, where the person is looking; the primary screen when the pointer
/// is on none.
QScreen *screenForNewWindow();

} // namespace WindowScreenFit
