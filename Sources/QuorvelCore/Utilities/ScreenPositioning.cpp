// SPDX-License-Identifier: MIT
#include "Utilities/ScreenPositioning.h"

namespace ScreenPositioning {

namespace {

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

ScreenRect targetFrame(double width, double height, const PreviewPanelPositioning &positioning,
                       const QList<ScreenGeometry> &screens, const std::optional<ScreenGeometry> &mainScreen)
{
    const std::optional<ScreenGeometry> centreScreen = mainOrFirst(screens, mainScreen);
    if (positioning.kind() == PreviewPanelPositioning::Kind::activeScreenCenter || !positioning.anchor())
        return centeredFrame(width, height, visibleFrameOf(centreScreen));

    const StatusItemAnchor &anchor = *positioning.anchor();
    const std::optional<ScreenGeometry> screen = anchor.screen ? anchor.screen : mainScreen;
    if (!screen)
        return centeredFrame(width, height, visibleFrameOf(centreScreen));

    const ScreenRect &button = anchor.buttonRect;
    const ScreenRect &visible = screen->visibleFrame;
    const double x = button.midX() - width + statusItemRightOverhang;
    // A tray in a bottom panel opens the panel upward, above the visible frame's bottom edge.
    const bool trayAtBottom = button.midY() < screen->frame.midY();
    const double y = trayAtBottom ? visible.minY() + statusItemGap : visible.maxY() - height - statusItemGap;
    return {x, y, width, height};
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

} // namespace

ScreenRect centeredFrame(double width, double height, const std::optional<ScreenRect> &area)
{
    const ScreenRect region = area.value_or(ScreenRect{});
    return {region.midX() - width * 0.5, region.midY() - height * 0.5, width, height};
}

ScreenRect frame(double width, double height, const PreviewPanelPositioning &positioning,
                 const QList<ScreenGeometry> &screens, const std::optional<ScreenGeometry> &mainScreen)
{
    ScreenRect result = targetFrame(width, height, positioning, screens, mainScreen);
    const std::optional<ScreenGeometry> screen = clampingScreen(result, screens, mainScreen);
    if (!screen)
        return result;

    // The order matters: a panel larger than the visible frame ends on its left and bottom edges.
    const ScreenRect &visible = screen->visibleFrame;
    if (result.maxX() > visible.maxX())
        result.x = visible.maxX() - width;
    if (result.minX() < visible.minX())
        result.x = visible.minX();
    if (result.maxY() > visible.maxY())
        result.y = visible.maxY() - height;
    if (result.minY() < visible.minY())
        result.y = visible.minY();
    return result;
}

} // namespace ScreenPositioning
