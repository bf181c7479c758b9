#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One instance per session, and both ways out: a second launch exits at once and the running
# instance shows its preview, in the middle of the screen; the tray menu's "Quit Quorvel" ends it
# with status 0, the camera stopped and the panel's size saved; SIGTERM does the same.
#   e2e-second-launch-quit.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup "$1" second-launch-quit

write_settings onboardingCompleted=true
start_app
wait_until_ready
first=$APP_PID

status=0
timeout 60 "$QUORVEL" >"$E2E_WORK/app-second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a second launch ended with status $status, not 0"
wait_for_panel "a second launch did not show the running instance's preview"
dx=$((PANEL_X + PANEL_W / 2 - (WORK_X + WORK_W / 2)))
dy=$((PANEL_Y + PANEL_H / 2 - (WORK_Y + WORK_H / 2)))
if [ "${dx#-}" -gt 1 ] || [ "${dy#-}" -gt 1 ]; then
    fail "the preview shown by a second launch is not centred on the work area (off by $dx,$dy)"
fi
wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
[ "$APP_PID" = "$first" ] && app_running || fail "the first instance did not survive a second launch"
[ -z "$(setting panelWidth)" ] || fail "the panel's size was stored before anything hid it"

open_tray_menu
keep_screenshot tray-menu
# "Quit Quorvel" is the menu's last item.
click_last_menu_item
wait_for_exit "$E2E_TIMEOUT" || fail "\"Quit Quorvel\" did not end the application"
[ "$APP_STATUS" -eq 0 ] || fail "\"Quit Quorvel\" ended the application with status $APP_STATUS"
no_camera_streams || fail "the camera still streams after the application quit"
setting_is panelWidth 480 && setting_is panelHeight 360 ||
    fail "quitting with the preview shown did not save its size (panelWidth=$(setting panelWidth))"
log "\"Quit Quorvel\" ended it cleanly"

start_app
wait_until_ready
click_tray_icon
wait_for_panel
wait_for_picture "$FRONT_RGB" "the Front Camera's picture after a restart"
# A size of its own, so that what is saved is known to be the size at the moment of the signal.
xdotool windowsize "$PANEL_ID" 560 420
wait_for "$E2E_TIMEOUT" panel_size_is 560 420 ||
    fail "the panel could not be resized to 560x420"
stop_app
no_camera_streams || fail "the camera still streams after SIGTERM"
setting_is panelWidth 560 && setting_is panelHeight 420 ||
    fail "SIGTERM did not save the panel's size: panelWidth=$(setting panelWidth) panelHeight=$(setting panelHeight)"
log PASS
