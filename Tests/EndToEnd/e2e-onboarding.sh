#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The first launch greets the user: the welcome window opens in the middle of the screen with the
# camera off. Finishing it closes it and stores onboardingCompleted, so the next launch opens
# straight into the tray with no window at all. Two ways to finish:
#   skip      a click on "Skip", found from the window's geometry (the bottom-left button): nothing
#             else opens and the camera stays off
#   keyboard  Return twice, Alt+Left, Return twice: the window opens with the focus on its prominent
#             button, which goes to the next page twice, Back's key returns to the middle one, and
#             the last page finishes ("Show My Camera"), opening the preview under the tray icon
#             with the camera's live picture, as a click on the icon does
#   e2e-onboarding.sh <quorvel> skip|keyboard
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

way=${2:-}
case "$way" in
skip | keyboard) ;;
*)
    echo "usage: e2e-onboarding.sh <quorvel> skip|keyboard" >&2
    exit 2
    ;;
esac
e2e_setup "$1" "onboarding-$way"

welcome_title='^Welcome to Quorvel$'

welcome_changed_from() {
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_SHOT"
    [ "$(differing_pixels "$1" "$E2E_SHOT")" != 0 ]
}

welcome_looks_like() {
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_SHOT"
    [ "$(differing_pixels "$1" "$E2E_SHOT")" = 0 ]
}

# press_and_see <key> <what>: the key changes the welcome window's page.
press_and_see() {
    local before="$E2E_WORK/page.png"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$before"
    press "$1"
    wait_for "$E2E_TIMEOUT" welcome_changed_from "$before" || fail "$1 did not $2"
}

start_app
wait_until_ready
wait_for "$E2E_TIMEOUT" visible_window "$welcome_title" >/dev/null ||
    fail "the first launch showed no \"Welcome to Quorvel\" window"
welcome=$(visible_window "$welcome_title")
read -r x y w h _ < <(window_info "$welcome")
log "welcome window ${w}x${h}+${x}+${y}"
# The window manager's frame puts the window a title bar's height below the exact middle.
dx=$((x + w / 2 - (WORK_X + WORK_W / 2)))
dy=$((y + h / 2 - (WORK_Y + WORK_H / 2)))
if [ "${dx#-}" -gt 30 ] || [ "${dy#-}" -gt 30 ]; then
    fail "the welcome window is not in the middle of the screen (off by $dx,$dy)"
fi
no_camera_streams || fail "the camera runs while the welcome window is open"

case "$way" in
skip)
    # "Skip" is the left one of the two buttons in the window's bottom corners, 24 pixels in from
    # both edges: the click lands 20 pixels into it and 10 above its bottom.
    click_at $((x + 44)) $((y + h - 34))
    park_pointer
    ;;
keyboard)
    wait_for "$E2E_TIMEOUT" active_window_is "$welcome" || fail "the welcome window did not get the keyboard focus"
    # Finishing opens the preview where a click on the icon would: the icon is docked by then.
    wait_for "$E2E_TIMEOUT" tray_icon_window >/dev/null || fail "the tray icon did not dock"
    press_and_see Return "turn to page 2: the focus is not on the prominent button"
    middle="$E2E_WORK/middle.png"
    cp "$E2E_SHOT" "$middle"
    press_and_see Return "turn to page 3"
    press_and_see alt+Left "go back from page 3"
    wait_for "$E2E_TIMEOUT" welcome_looks_like "$middle" || fail "Alt+Left did not go back to page 2"
    press_and_see Return "turn to page 3 again"
    keep_screenshot last-page
    press Return
    ;;
esac

wait_for "$E2E_TIMEOUT" not visible_window "$welcome_title" >/dev/null ||
    fail "finishing the welcome window ($way) did not close it"
wait_for "$E2E_TIMEOUT" setting_is onboardingCompleted true ||
    fail "finishing the welcome window did not store onboardingCompleted=true"
case "$way" in
skip)
    holds_for 2 panel_hidden || fail "skipping the welcome window opened the preview"
    no_camera_streams || fail "skipping the welcome window started the camera"
    ;;
keyboard)
    wait_for_panel "finishing the welcome window did not open the preview"
    read -r icon_x icon_y icon_w icon_h _ < <(window_info "$(tray_icon_window)")
    icon_centre=$((icon_x + icon_w / 2))
    log "panel ${PANEL_W}x${PANEL_H}+${PANEL_X}+${PANEL_Y}, tray icon ${icon_w}x${icon_h}+${icon_x}+${icon_y}"
    [ "$icon_centre" -ge "$PANEL_X" ] && [ "$icon_centre" -lt $((PANEL_X + PANEL_W)) ] ||
        fail "the preview did not open under the tray icon"
    [ "$PANEL_Y" -ge $((icon_y + icon_h)) ] || fail "the preview covers the tray icon"
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
    keep_screenshot panel
    streaming "$FRONT" || fail "the panel shows a picture, but the Front Camera does not stream"
    picture_moves || fail "the picture in the panel does not move: the preview is frozen"
    click_tray_icon
    wait_for "$E2E_TIMEOUT" panel_hidden || fail "a click on the tray icon did not hide the preview"
    wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the camera still streams after the preview was hidden"
    ;;
esac
stop_app

start_app
wait_until_ready
# The welcome window is made and shown while the application launches, before its icon docks: by
# now it would exist. A moment more guards against a late one.
holds_for 2 not any_window "$welcome_title" || fail "the welcome window opened again after it was finished"
stop_app
log PASS
