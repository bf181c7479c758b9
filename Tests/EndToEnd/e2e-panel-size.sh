#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The panel remembers its size: dragging its corner resizes it, hiding it stores panelWidth and
# panelHeight, and the next launch opens it at that size. The picture lives through resizing, a
# quick one too. The panel cannot be made smaller than 320 by 240, and its own close button stores
# the size as well.
#   e2e-panel-size.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup "$1" panel-size

# drag_bottom_left_corner <dx> <dy>: the panel sits against the screen's right edge, so it grows
# towards the bottom left. The press lands inside the resize margin of both edges.
drag_bottom_left_corner() {
    read_panel_geometry || fail "the panel went away"
    resize_panel_by_edge $((PANEL_X + 2)) $((PANEL_Y + PANEL_H - 3)) "$1" "$2"
}

# expect_stored_size <width> <height> <how>
expect_stored_size() {
    if ! wait_for "$E2E_TIMEOUT" setting_is panelWidth "$1" ||
        ! wait_for "$E2E_TIMEOUT" setting_is panelHeight "$2"; then
        fail "$3 stored panelWidth=$(setting panelWidth) panelHeight=$(setting panelHeight), not $1 by $2"
    fi
}

write_settings onboardingCompleted=true
start_app
wait_until_ready
click_tray_icon
wait_for_panel
wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
panel_size_is 480 360 || fail "the first panel is ${PANEL_W}x${PANEL_H}, not 480x360"

drag_bottom_left_corner -140 100
read_panel_geometry || fail "the panel went away while it was resized"
panel_size_is 480 360 && fail "dragging the panel's bottom-left corner did not resize it"
# Wherever the window manager let the drag end, that is the size to remember.
width=$PANEL_W height=$PANEL_H
log "resized to ${width}x${height}"
if [ $((width - 620)) -lt -8 ] || [ $((width - 620)) -gt 8 ] || [ $((height - 460)) -lt -8 ] ||
    [ $((height - 460)) -gt 8 ]; then
    fail "the drag by 140,100 made the panel ${width}x${height}, not about 620x460"
fi
wait_for_picture "$FRONT_RGB" "the Front Camera's picture in the resized panel"
keep_screenshot resized
click_tray_icon
wait_for "$E2E_TIMEOUT" panel_hidden || fail "a click on the tray icon did not hide the resized panel"
expect_stored_size "$width" "$height" "hiding the resized panel"
stop_app

start_app
wait_until_ready
click_tray_icon
wait_for_panel
panel_size_is "$width" "$height" ||
    fail "the next launch opened the panel at ${PANEL_W}x${PANEL_H}, not ${width}x${height}"
wait_for_picture "$FRONT_RGB" "the Front Camera's picture after a restart"

# A quick resize runs through many sizes in a row, each of which the preview follows; the camera
# goes on through all of them.
for ((step = 0; step < 40; ++step)); do
    xdotool windowsize "$PANEL_ID" $((500 + 5 * step)) $((380 + 4 * step))
    # A hand's pace again: twenty sizes a second.
    sleep 0.05
done
wait_for "$E2E_TIMEOUT" panel_size_is 695 536 || fail "the panel did not follow a quick resize to 695x536"
wait_for_picture "$FRONT_RGB" "the Front Camera's picture after a quick resize"
streaming "$FRONT" || fail "the Front Camera stopped streaming during a quick resize"

drag_bottom_left_corner 500 -400
wait_for "$E2E_TIMEOUT" panel_size_is 320 240 ||
    fail "dragging the corner far inwards left the panel at ${PANEL_W}x${PANEL_H}, not at its minimum 320x240"
# The close button ends the control bar, which fills the smallest panel's width: 12 pixels in from
# the panel's bottom-right corner lies the bar's corner, and the 28-pixel button's centre 14 further.
click_at $((PANEL_X + PANEL_W - 26)) $((PANEL_Y + PANEL_H - 26))
park_pointer
wait_for "$E2E_TIMEOUT" panel_hidden || fail "the panel's close button did not hide it"
wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the camera still streams after the close button hid the panel"
expect_stored_size 320 240 "closing the smallest panel"
stop_app
log PASS
