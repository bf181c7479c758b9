// SPDX-License-Identifier: MIT
#include "Utilities/ScreenPositioning.h"

#include "Utilities/AppConstants.h"

#include <algorithm>
#include <array>

namespace ScreenPositioning {

namespace {

/// The sides of the tray icon a panel may take, in the order they are tried: away from the
/// screen edge the tray sits on (below a tray at the top), then before and after the icon along
/// that edge, and last towards the edge.
enum class Side { awayFromEdge, before, after, towardsEdge };
constexpr std::array<Side, 4> sidesInOrder{Side::awayFromEdge, Side::before, Side::after, Side::towardsEdge};

std::optional<ScreenRect> visibleFrameOf(const std::optional<ScreenGeometry> &screen)
{
    if (!screen)
        return std::nullopt;
    return screen->visibleFrame;
}

/// The main screen, else the first screen, else none.
std::optional<ScreenGeometry> mainOrFirst(const QList<ScreenGeometry> &screens,
                                          const std::optional<ScreenGeometry> &mainScreen)
{
    if (mainScreen)
        return mainScreen;
    if (!screens.isEmpty())
        return screens.first();
    return std::nullopt;
}

/// The screen whose visible frame overlaps target most; earlier screens win ties.
std::optional<ScreenGeometry> clampingScreen(const ScreenRect &target, const QList<ScreenGeometry> &screens,
                                             const std::optional<ScreenGeometry> &mainScreen)
{
    if (screens.isEmpty())
        return mainScreen;
    const ScreenGeometry *best = &screens.first();
    double bestArea = best->visibleFrame.intersectionArea(target);
    for (const ScreenGeometry &screen : screens) {
        const double area = screen.visibleFrame.intersectionArea(target);
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    return *best;
}

/// target pushed fully into the visible frame of the screen it overlaps most.
ScreenRect clamped(ScreenRect target, const QList<ScreenGeometry> &screens,
                   const std::optional<ScreenGeometry> &mainScreen)
{
    const std::optional<ScreenGeometry> screen = clampingScreen(target, screens, mainScreen);
    if (!screen)
        return target;

    // The order matters: a panel larger than the visible frame ends on its left and bottom edges.
    const ScreenRect &visible = screen->visibleFrame;
    if (target.maxX() > visible.maxX())
        target.x = visible.maxX() - target.width;
    if (target.minX() < visible.minX())
        target.x = visible.minX();
    if (target.maxY() > visible.maxY())
        target.y = visible.maxY() - target.height;
    if (target.minY() < visible.minY())
        target.y = visible.minY();
    return target;
}

/// The tray icon and the screen it sits on, as the placement beside it needs them.
struct Anchor {
    ScreenRect icon;
    ScreenGeometry screen;
    /// A tray in a bottom panel: the panel opens upward.
    bool trayAtBottom = false;
};

/// The unclamped frame of a panel of the given size on one side of the icon, gap away from it.
/// Along the tray's edge the panel's right edge lies a little right of the icon's centre; beside
/// the icon it keeps to the tray's edge of the visible frame.
ScreenRect besideIcon(Side side, double width, double height, const Anchor &anchor)
{
    const ScreenRect &icon = anchor.icon;
    const ScreenRect &visible = anchor.screen.visibleFrame;
    const double alongEdgeX = icon.midX() - width + statusItemRightOverhang;
    // Below a tray at the top: under whichever is lower, the top of the visible frame or the icon.
    // Where the tray reserves no room the visible frame reaches over it, and the icon decides.
    const double belowY = std::min(visible.maxY(), icon.minY()) - statusItemGap - height;
    const double aboveY = std::max(visible.minY(), icon.maxY()) + statusItemGap;
    const double edgeY = anchor.trayAtBottom ? visible.minY() + statusItemGap : visible.maxY() - height - statusItemGap;
    switch (side) {
    case Side::awayFromEdge:
        return {alongEdgeX, anchor.trayAtBottom ? aboveY : belowY, width, height};
    case Side::before:
        return {icon.minX() - statusItemGap - width, edgeY, width, height};
    case Side::after:
        return {icon.maxX() + statusItemGap, edgeY, width, height};
    case Side::towardsEdge:
        return {alongEdgeX, anchor.trayAtBottom ? icon.minY() - statusItemGap - height : icon.maxY() + statusItemGap,
                width, height};
    }
    return {alongEdgeX, belowY, width, height};
}

/// The room the visible frame leaves on one side of the icon, as a width and a height.
std::pair<double, double> roomBeside(Side side, const Anchor &anchor)
{
    const ScreenRect &icon = anchor.icon;
    const ScreenRect &visible = anchor.screen.visibleFrame;
    const double underIcon = std::min(visible.maxY(), icon.minY()) - statusItemGap - visible.minY();
    const double overIcon = visible.maxY() - std::max(visible.minY(), icon.maxY()) - statusItemGap;
    switch (side) {
    case Side::awayFromEdge:
        return {visible.width, anchor.trayAtBottom ? overIcon : underIcon};
    case Side::before:
        return {icon.minX() - statusItemGap - visible.minX(), visible.height - statusItemGap};
    case Side::after:
        return {visible.maxX() - icon.maxX() - statusItemGap, visible.height - statusItemGap};
    case Side::towardsEdge:
        return {visible.width, anchor.trayAtBottom ? underIcon : overIcon};
    }
    return {0.0, 0.0};
}

bool covers(const ScreenRect &panel, const ScreenRect &icon)
{
    return panel.intersectionArea(icon) > 0.0;
}

/// By the icon, never over it: the first side where the whole panel fits; failing that, the panel
/// made as small as needed (never below its minimum) on the side with the most room.
ScreenRect frameByIcon(double width, double height, const Anchor &anchor, const QList<ScreenGeometry> &screens,
                       const std::optional<ScreenGeometry> &mainScreen)
{
    for (const Side side : sidesInOrder) {
        const ScreenRect placed = clamped(besideIcon(side, width, height, anchor), screens, mainScreen);
        if (!covers(placed, anchor.icon))
            return placed;
    }

    std::optional<ScreenRect> best;
    for (const Side side : sidesInOrder) {
        const auto [roomWidth, roomHeight] = roomBeside(side, anchor);
        const double fittedWidth = std::max(std::min(width, roomWidth), AppConstants::minimumPanelWidth);
        const double fittedHeight = std::max(std::min(height, roomHeight), AppConstants::minimumPanelHeight);
        const ScreenRect placed = clamped(besideIcon(side, fittedWidth, fittedHeight, anchor), screens, mainScreen);
        if (!covers(placed, anchor.icon) && (!best || placed.width * placed.height > best->width * best->height))
            best = placed;
    }
    if (best)
        return *best;
    // A screen too small for even the smallest panel beside the icon.
    return clamped(besideIcon(Side::awayFromEdge, width, height, anchor), screens, mainScreen);
}

} // namespace

ScreenRect centeredFrame(double width, double height, const std::optional<ScreenRect> &area)
{
    const ScreenRect region = area.value_or(ScreenRect{});
    return {region.midX() - width * 0.5, region.midY() - height * 0.5, width, height};
}

ScreenRect frame(double width, double height, const PreviewPanelPositioning &positioning,
                 const QList<ScreenGeometry> &screens, const std::optional<ScreenGeometry> &mainScreen)
{
    const std::optional<ScreenGeometry> centreScreen = mainOrFirst(screens, mainScreen);
    const auto centred = [&] {
        return clamped(centeredFrame(width, height, visibleFrameOf(centreScreen)), screens, mainScreen);
    };
    if (positioning.kind() == PreviewPanelPositioning::Kind::activeScreenCenter || !positioning.anchor())
        return centred();

    const StatusItemAnchor &statusItem = *positioning.anchor();
    const std::optional<ScreenGeometry> screen = statusItem.screen ? statusItem.screen : mainScreen;
    if (!screen)
        return centred();
    const ScreenRect &icon = statusItem.buttonRect;
    return frameByIcon(width, height, Anchor{icon, *screen, icon.midY() < screen->frame.midY()}, screens, mainScreen);
}

} // namespace ScreenPositioning
