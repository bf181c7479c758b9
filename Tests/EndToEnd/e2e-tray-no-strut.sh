#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A tray that reserves no room on the screen (a panel without a strut): the work area then takes in
# the tray, and the preview, kept above other windows, must still open beside the tray icon and
# never over it, so that the next click on the icon reaches the icon and puts the preview away.
#   e2e-tray-no-strut.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup "$1" tray-no-strut

write_settings onboardingCompleted=true alwaysOnTop=true
start_app
wait_until_ready
# The desktop's tray, with its strut taken away once the application's icon has docked in it (the
# tray sets its strut again when it changes size): the window manager gives its room back.
tray=$(xdotool search --onlyvisible --class trayer 2>/dev/null | head -n 1)
[ -n "$tray" ] || fail "the tray's window was not found"
xprop -id "$tray" -remove _NET_WM_STRUT_PARTIAL
xprop -id "$tray" -remove _NET_WM_STRUT
whole_screen_is_work_area() {
    [ "$(work_area)" = "0 0 $SCREEN_W $SCREEN_H" ]
}
wait_for "$E2E_TIMEOUT" whole_screen_is_work_area || fail "the work area is $(work_area) with the strut taken away"

read -r icon_x icon_y icon_w icon_h _ < <(window_info "$(tray_icon_window)")
log "tray icon ${icon_w}x${icon_h}+${icon_x}+${icon_y}"

for showing in 1 2; do
    whole_screen_is_work_area || fail "the tray reserves room again: the work area is $(work_area)"
    click_tray_icon
    wait_for_panel "a left click on the tray icon did not show the preview (showing $showing)"
    log "panel ${PANEL_W}x${PANEL_H}+${PANEL_X}+${PANEL_Y}"
    if [ "$PANEL_X" -lt $((icon_x + icon_w)) ] && [ $((PANEL_X + PANEL_W)) -gt "$icon_x" ] &&
        [ "$PANEL_Y" -lt $((icon_y + icon_h)) ] && [ $((PANEL_Y + PANEL_H)) -gt "$icon_y" ]; then
        fail "the panel covers the tray icon"
    fi
    # Under the icon: its top edge 10 pixels below the icon's bottom edge.
    dy=$((PANEL_Y - (icon_y + icon_h + 10)))
    [ "${dy#-}" -le 2 ] || fail "the panel's top edge is at $PANEL_Y, not 10 pixels below the icon"
    wait_for "$E2E_TIMEOUT" has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE ||
        fail "the panel is not kept above other windows"
    keep_screenshot "panel-$showing"

    click_tray_icon
    wait_for "$E2E_TIMEOUT" panel_hidden || fail "a second click on the tray icon did not hide the preview"
    wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the camera still streams after the preview was hidden"
done
stop_app
log PASS
