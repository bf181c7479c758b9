#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A German user's session (LANG=de_DE.UTF-8, on a machine that has no German locale generated: Qt
# reads the variable itself) sees the application in German: the panel's control bar shows other
# words than in an English session (the aspect ratio picker's, the one text in it that is not a
# camera name), and the settings window is titled "Quorvel-Einstellungen".
#   e2e-german.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup "$1" german

# control_bar <file>: the panel's control bar as it is on screen (the tray click parked the pointer
# away from it).
control_bar() {
    read_panel_geometry || return 1
    import -window root -crop "${PANEL_W}x56+${PANEL_X}+$((PANEL_Y + PANEL_H - 56))" +repage "$1"
}

# panel_in <language> <file>: an instance in that language shows its panel with the camera's
# picture; its control bar lands in the file. The instance keeps running.
panel_in() {
    LANG=$1 start_app
    wait_until_ready
    click_tray_icon
    wait_for_panel
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture ($1)"
    control_bar "$2"
}

write_settings onboardingCompleted=true
panel_in C.UTF-8 "$E2E_WORK/english.png"
stop_app
panel_in de_DE.UTF-8 "$E2E_WORK/german.png"
cp "$E2E_WORK/english.png" "$E2E_WORK/german.png" "$E2E_ARTIFACTS/" 2>/dev/null || true
differ=$(differing_pixels "$E2E_WORK/english.png" "$E2E_WORK/german.png")
log "control bar pixels that differ between English and German: $differ"
[ "$differ" -gt 40 ] || fail "the control bar looks the same in German as in English ($differ pixels differ)"
keep_screenshot panel

open_tray_menu
choose_menu_item 2
wait_for "$E2E_TIMEOUT" visible_window '^Quorvel-Einstellungen$' >/dev/null ||
    fail "the menu's second item opened no window titled \"Quorvel-Einstellungen\""
any_window 'Settings$' && fail "a window is titled in English"
keep_screenshot settings
stop_app
log PASS
