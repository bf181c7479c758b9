#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A left click on the tray icon shows the preview under the icon with the built-in camera's live
# picture; the next click puts it away and the camera stops. The camera stays off until then.
#   e2e-tray-panel.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup "$1" tray-panel

write_settings onboardingCompleted=true
start_app
wait_until_ready
read -r icon_x _ icon_w _ _ < <(window_info "$(tray_icon_window)")
icon_centre=$((icon_x + icon_w / 2))
holds_for 1 no_camera_streams || fail "the camera runs before the preview was asked for"

for showing in 1 2; do
    click_tray_icon
    wait_for_panel "a left click on the tray icon did not show the preview (showing $showing)"
    log "panel ${PANEL_W}x${PANEL_H}+${PANEL_X}+${PANEL_Y}, tray icon centre at x $icon_centre"
    [ "$PANEL_W" -eq 480 ] && [ "$PANEL_H" -eq 360 ] || fail "the panel is ${PANEL_W}x${PANEL_H}, not 480x360"

    # Under the icon: the top edge 10 pixels below the tray's strut, the right edge 24 pixels right
    # of the icon's centre unless that leaves the screen, which pushes the panel back onto it.
    expected_right=$((icon_centre + 24))
    [ "$expected_right" -gt $((WORK_X + WORK_W)) ] && expected_right=$((WORK_X + WORK_W))
    dy=$((PANEL_Y - (WORK_Y + 10)))
    dx=$((PANEL_X + PANEL_W - expected_right))
    [ "${dy#-}" -le 2 ] || fail "the panel's top edge is at $PANEL_Y, not 10 pixels below the tray ($((WORK_Y + 10)))"
    [ "${dx#-}" -le 2 ] || fail "the panel's right edge is at $((PANEL_X + PANEL_W)), not at $expected_right"
    [ "$icon_centre" -ge "$PANEL_X" ] && [ "$icon_centre" -lt $((PANEL_X + PANEL_W)) ] ||
        fail "the panel does not lie under the tray icon"

    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
    keep_screenshot "panel-$showing"
    streaming "$FRONT" || fail "the panel shows a picture, but the Front Camera does not stream"
    streaming "$DESK" && fail "the Desk Camera streams as well"
    picture_moves || fail "the picture in the panel does not move: the preview is frozen"

    click_tray_icon
    wait_for "$E2E_TIMEOUT" panel_hidden || fail "a second click on the tray icon did not hide the preview"
    wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the camera still streams after the preview was hidden"
done
stop_app
log PASS
