#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tray menu's "Settings" opens the settings window on its General tab, and what is changed
# there reaches the visible preview at once: the aspect ratio (the picture is cropped anew), the
# mirroring (the control bar's mirror toggle follows; the mirrored pixels themselves are the unit
# tests' part) and always-on-top (_NET_WM_STATE_ABOVE on the panel, set and cleared in place).
# Escape in the settings window puts the preview away too, as it does anywhere in the application.
# At a scale factor of 2, where its usual size is taller than the screen, the window opens smaller,
# with its title bar and the whole frame on the screen.
#   e2e-settings-window.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup "$1" settings-window

# Where the controls sit in the settings window as it opens (620 by 600), from its top-left corner:
# taken once from a screenshot, and each click is checked through the setting it writes.
general_always_on_top=(120 247)
camera_mirror=(110 121)
camera_aspect_ratio=(484 158)

# The panel's control bar: the checked toggles are filled with the highlight colour, about 500
# pixels each.
checked_toggles() {
    read_panel_geometry || return 1
    screenshot
    local pixels
    pixels=$(accent_pixels "$PANEL_X" $((PANEL_Y + PANEL_H - 60)) "$PANEL_W" 60)
    echo $(((pixels + 250) / 500))
}

checked_toggles_are() {
    LAST_TOGGLES=$(checked_toggles) && [ "$LAST_TOGGLES" = "$1" ]
}

# The camera's white square runs along the bottom of its picture. The camera's own 4:3 fills the
# wider picture area by cropping a little at the top and the bottom, so the square stays in view;
# at 1:1 the picture is cropped so far that it is gone.
square_in_view() {
    read_panel_geometry || return 1
    screenshot
    LAST_WHITE=$(whitish_pixels $((PANEL_X + 32)) $((PANEL_Y + PANEL_H - 70)) $((PANEL_W - 64)) 14)
    [ "$LAST_WHITE" -gt 20 ]
}

square_out_of_view() {
    ! square_in_view && [ "$LAST_WHITE" -le 2 ]
}

settings_moved_aside() {
    local x
    read -r x _ < <(window_info "$SETTINGS")
    [ "$x" -lt 100 ]
}

settings_window() {
    visible_window '^Quorvel Settings$'
}

# settings_click <x> <y>: a click at a point of the settings window's content.
settings_click() {
    local x y
    read -r x y _ < <(window_info "$SETTINGS")
    click_at $((x + $1)) $((y + $2))
    park_pointer
}

# settings_crop <file>: the settings window's content as it is on screen.
settings_crop() {
    local x y w h
    read -r x y w h _ < <(window_info "$SETTINGS")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1"
}

settings_shows_other_page_than() {
    settings_crop "$E2E_WORK/now.png"
    [ "$(differing_pixels "$1" "$E2E_WORK/now.png")" -gt 2000 ]
}

write_settings onboardingCompleted=true
start_app
wait_until_ready
click_tray_icon
wait_for_panel
wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
wait_for "$E2E_TIMEOUT" checked_toggles_are 1 ||
    fail "the control bar should show one checked toggle (mirroring on, always-on-top off), not ${LAST_TOGGLES:-?}"
wait_for "$E2E_TIMEOUT" square_in_view || fail "the camera's square is not in view at the camera's own aspect ratio"
has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE && fail "the panel is kept above others with always-on-top off"

open_tray_menu
choose_menu_item 2
wait_for "$E2E_TIMEOUT" settings_window >/dev/null || fail "the menu's \"Settings\" did not open the settings window"
SETTINGS=$(settings_window)
read -r sx sy sw sh _ < <(window_info "$SETTINGS")
log "settings window ${sw}x${sh}+${sx}+${sy}"
[ "$sw" -eq 620 ] && [ "$sh" -eq 600 ] || fail "the settings window opened at ${sw}x${sh}, not 620x600"
wait_for "$E2E_TIMEOUT" active_window_is "$SETTINGS" || fail "the settings window did not get the keyboard focus"

# Moved aside by its title bar, as a person would, so that it no longer covers the panel.
drag $((sx + sw / 2)) $((sy - 8)) $((10 - sx)) $((WORK_Y + 30 - sy))
wait_for "$E2E_TIMEOUT" settings_moved_aside ||
    fail "dragging the settings window by its title bar did not move it"
read_panel_geometry
read -r sx _ sw _ _ < <(window_info "$SETTINGS")
[ $((sx + sw)) -lt "$PANEL_X" ] || fail "the settings window still covers the panel"

# On General: the next tab shows another page, and going back shows the very page it opened on.
settings_crop "$E2E_WORK/opened.png"
press ctrl+Tab
wait_for "$E2E_TIMEOUT" settings_shows_other_page_than "$E2E_WORK/opened.png" ||
    fail "Ctrl+Tab did not change the settings tab"
settings_crop "$E2E_WORK/camera.png"
press ctrl+shift+Tab
wait_for "$E2E_TIMEOUT" settings_shows_other_page_than "$E2E_WORK/camera.png" ||
    fail "Ctrl+Shift+Tab did not change the settings tab"
settings_crop "$E2E_WORK/back.png"
log "pixels that differ: opened/camera $(differing_pixels "$E2E_WORK/opened.png" "$E2E_WORK/camera.png")," \
    "opened/back $(differing_pixels "$E2E_WORK/opened.png" "$E2E_WORK/back.png")"
[ "$(differing_pixels "$E2E_WORK/opened.png" "$E2E_WORK/back.png")" -lt 400 ] ||
    fail "the settings window did not open on its first tab, General"
keep_screenshot settings-general

press ctrl+Tab
wait_for "$E2E_TIMEOUT" settings_shows_other_page_than "$E2E_WORK/back.png" ||
    fail "Ctrl+Tab did not reach the Camera tab"

# The aspect ratio picker opens its list on the current entry; 1:1 is the last one.
settings_click "${camera_aspect_ratio[@]}"
wait_for "$E2E_TIMEOUT" menu_window >/dev/null || fail "a click on the aspect ratio picker did not open its list"
press End Return
wait_for "$E2E_TIMEOUT" setting_is aspectRatio square ||
    fail "choosing 1:1 in the settings stored aspectRatio=$(setting aspectRatio)"
wait_for "$E2E_TIMEOUT" square_out_of_view ||
    fail "the picture was not cropped to 1:1: the square along its bottom is still in view ($LAST_WHITE white pixels)"
wait_for_picture "$FRONT_RGB" "the Front Camera's picture at 1:1"
keep_screenshot panel-square

settings_click "${camera_mirror[@]}"
wait_for "$E2E_TIMEOUT" setting_is mirrorPreview false ||
    fail "a click on \"Mirror preview\" did not store mirrorPreview=false"
wait_for "$E2E_TIMEOUT" checked_toggles_are 0 ||
    fail "the control bar's mirror toggle did not follow the setting: ${LAST_TOGGLES:-?} toggles checked"

press ctrl+shift+Tab
wait_for "$E2E_TIMEOUT" settings_shows_other_page_than "$E2E_WORK/camera.png" ||
    fail "Ctrl+Shift+Tab did not go back to General"
settings_click "${general_always_on_top[@]}"
wait_for "$E2E_TIMEOUT" setting_is alwaysOnTop true ||
    fail "a click on \"Always on top by default\" did not store alwaysOnTop=true"
wait_for "$E2E_TIMEOUT" has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE ||
    fail "turning always-on-top on did not keep the visible panel above others"
panel_window >/dev/null && [ "$(panel_window)" = "$PANEL_ID" ] ||
    fail "turning always-on-top on showed the panel afresh"
wait_for "$E2E_TIMEOUT" checked_toggles_are 1 || fail "the control bar's pin toggle did not follow the setting"
keep_screenshot always-on-top
settings_click "${general_always_on_top[@]}"
wait_for "$E2E_TIMEOUT" setting_is alwaysOnTop false ||
    fail "a second click on \"Always on top by default\" did not store false"
wait_for "$E2E_TIMEOUT" not has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE ||
    fail "turning always-on-top off left the panel above others"

wait_for "$E2E_TIMEOUT" active_window_is "$SETTINGS" || fail "the settings window lost the focus"
# Escape closes the window it is pressed in: the settings window goes, the preview stays.
press Escape
wait_for "$E2E_TIMEOUT" not settings_window >/dev/null || fail "Escape did not close the settings window"
panel_shown || fail "Escape in the settings window hid the preview as well"
stop_app

# frame_extents <id>: "left right top bottom", the decoration the window manager put around it.
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ','
}

QT_SCALE_FACTOR=2 start_app
wait_until_ready
open_tray_menu
choose_menu_item 2
wait_for "$E2E_TIMEOUT" settings_window >/dev/null || fail "at scale 2, the menu's \"Settings\" opened no window"
SETTINGS=$(settings_window)
wait_for "$E2E_TIMEOUT" frame_extents "$SETTINGS" >/dev/null || fail "the window manager framed no settings window"
read -r left right top bottom < <(frame_extents "$SETTINGS")
read -r sx sy sw sh _ < <(window_info "$SETTINGS")
log "at scale 2: settings window ${sw}x${sh}+${sx}+${sy}, frame $left $right $top $bottom," \
    "work area ${WORK_W}x${WORK_H}+${WORK_X}+${WORK_Y}"
keep_screenshot settings-scale-2
[ $((sx - left)) -ge "$WORK_X" ] && [ $((sy - top)) -ge "$WORK_Y" ] ||
    fail "at scale 2, the settings window's frame starts off the work area, at $((sx - left)),$((sy - top))"
[ $((sx + sw + right)) -le $((WORK_X + WORK_W)) ] && [ $((sy + sh + bottom)) -le $((WORK_Y + WORK_H)) ] ||
    fail "at scale 2, the settings window (${sw}x${sh}+${sx}+${sy}) runs past the work area"
stop_app
log PASS
