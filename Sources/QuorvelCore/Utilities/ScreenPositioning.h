// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/ScreenRect.h"

#include <QList>

#include <optional>

/// One screen: its whole frame and the part free of panels and docks.
struct ScreenGeometry final {
    ScreenRect frame;
    ScreenRect visibleFrame;

    friend constexpr bool operator==(const ScreenGeometry &, const ScreenGeometry &) = default;
};

/// Where the tray icon sits at the moment of the click: its rectangle (or the pointer as a 1 by 1
/// rectangle where the tray cannot tell) and the screen that holds it, when known.
struct StatusItemAnchor final {
    ScreenRect buttonRect;
    std::optional<ScreenGeometry> screen;
};

/// What the preview panel is placed against.
class PreviewPanelPositioning final
{
public:
    enum class Kind { statusItem, activeScreenCenter };

    /// Under the tray icon; without an anchor (no icon exists), centred on the main screen.
    static PreviewPanelPositioning statusItem(const std::optional<StatusItemAnchor> &anchor)
    {
        return PreviewPanelPositioning(Kind::statusItem, anchor);
    }
    static PreviewPanelPositioning activeScreenCenter()
    {
        return PreviewPanelPositioning(Kind::activeScreenCenter, {});
    }

    Kind kind() const { return m_kind; }
    const std::optional<StatusItemAnchor> &anchor() const { return m_anchor; }

private:
    PreviewPanelPositioning(Kind kind, const std::optional<StatusItemAnchor> &anchor) : m_kind(kind), m_anchor(anchor)
    {}

    Kind m_kind;
    std::optional<StatusItemAnchor> m_anchor;
};

/// Where the preview panel goes each time it is shown. Pure geometry in y-up screen points. The
/// size stays the panel's own, except where no side of the tray icon has room for the whole panel.
namespace ScreenPositioning {

/// The panel centred on area; on a zero rectangle at the origin when there is no screen.
ScreenRect centeredFrame(double width, double height, const std::optional<ScreenRect> &area);

/// The frame for a panel of the given size, pushed into the visible frame of the screen it overlaps
/// most (the first screen on a tie or when it meets none). screens are in the platform's order;
/// mainScreen is the one under the pointer, or the primary one.
///
/// Centred placements are centred on the main screen. By a tray icon the panel goes beside the
/// icon and never over it, even where the tray reserves no room and the visible frame takes in the
/// tray: below the icon for a tray at the top (right edge a little right of the icon's centre,
/// top edge a gap under the icon or the visible frame, whichever is lower), else left of it, right
/// of it, or above it, whichever first holds the whole panel without covering the icon. Where none
/// does, the panel is made as small as the side with the most room needs, down to its minimum.
ScreenRect frame(double width, double height, const PreviewPanelPositioning &positioning,
                 const QList<ScreenGeometry> &screens, const std::optional<ScreenGeometry> &mainScreen);

/// Distance of the panel from the tray icon, and from the tray's edge of the visible frame.
inline constexpr double statusItemGap = 10.0;
/// How far the panel's right edge lies right of the icon's centre.
inline constexpr double statusItemRightOverhang = 24.0;

} // namespace ScreenPositioning
