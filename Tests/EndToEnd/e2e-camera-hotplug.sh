#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The preview follows cameras coming and going: unplugging the camera in use switches to the other
# one; unplugging that too shows "No Camera Found" with its "Refresh Cameras" button; plugging a
# camera back in and pressing the button brings the picture back.
#   e2e-camera-hotplug.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup "$1" camera-hotplug

# status_button: "x y" of the status view's button, from the last screenshot. The button is the
# column's lowest item, a grey fill on the dark backdrop: found as the lowest run of grey rows in
# the picture's middle column.
status_button() {
    local x=$((PANEL_X + PANEL_W / 2)) top=$((PANEL_Y + 12)) height=$((PANEL_H - 64))
    convert "$E2E_SHOT" -crop "1x$height+$x+$top" +repage -depth 8 txt:- |
        sed -n 's/^0,\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
        awk -v x="$x" -v top="$top" '
            function grey(r, g, b) { return r >= 55 && r <= 95 && g >= 55 && g <= 95 && b >= 55 && b <= 95 }
            { if (grey($2, $3, $4)) { run++; if (run >= 6) last = $1 } else run = 0 }
            END { if (last == "") exit 1; print x, top + last - 3 }'
}

status_button_shown() {
    status_view_shown && BUTTON=$(status_button)
}

# The stored identifier is the serial with the camera's video index.
selected_camera_is() {
    case "$(setting selectedCameraID)" in
    "$1"-*) return 0 ;;
    esac
    return 1
}

write_settings onboardingCompleted=true
start_app
wait_until_ready
click_tray_icon
wait_for_panel
wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"

remove_camera "$FRONT"
wait_for "$E2E_TIMEOUT" streaming "$DESK" || fail "unplugging the Front Camera did not switch to the Desk Camera"
wait_for "$E2E_TIMEOUT" not streaming "$FRONT" || fail "the unplugged Front Camera still streams"
wait_for_picture "$DESK_RGB" "the Desk Camera's picture"
wait_for "$E2E_TIMEOUT" selected_camera_is "$DESK" ||
    fail "the camera switched to replaces the stored selectedCameraID, which is $(setting selectedCameraID)"
keep_screenshot switched

remove_camera "$DESK"
wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the unplugged Desk Camera still streams"
wait_for "$E2E_TIMEOUT" status_button_shown ||
    fail "with no camera left the panel shows no status with a button (the middle of the picture is rgb ${LAST_RGB:-?})"
log "\"Refresh Cameras\" at $BUTTON"
keep_screenshot no-camera

# With still nothing plugged in, a refresh finds nothing and the view stays.
# shellcheck disable=SC2086 # "x y"
click_at $BUTTON
park_pointer
wait_for "$E2E_TIMEOUT" status_button_shown || fail "\"Refresh Cameras\" without a camera left the status view"
no_camera_streams || fail "a camera streams with none plugged in"

add_camera "$DESK" "Desk Camera" 20C040 0
# Plugging in may already bring the picture back; where the button still offers itself, it is
# what a person would press.
wait_for 5 streaming "$DESK" || {
    if status_button_shown; then
        log "pressing \"Refresh Cameras\" at $BUTTON"
        # shellcheck disable=SC2086 # "x y"
        click_at $BUTTON
        park_pointer
    fi
}
if ! wait_for "$E2E_TIMEOUT" streaming "$DESK"; then
    if status_view_shown && ! status_button >/dev/null; then
        fail "the Desk Camera was plugged back in, but it never starts: the panel shows a status without a" \
            "button (\"Starting camera preview\") and nothing to press"
    fi
    fail "the Desk Camera was plugged back in and \"Refresh Cameras\" pressed, but the camera never started"
fi
wait_for_picture "$DESK_RGB" "the picture of the Desk Camera plugged back in"
stop_app
log PASS
