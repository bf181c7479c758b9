#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The global shortcut, Ctrl+Alt+Super+K, shows the preview in the middle of the screen with the
# keyboard focus on it; Escape puts it away and the camera stops. The shortcut also hides a shown
# preview, as a toggle.
#   e2e-shortcut-escape.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
e2e_setup "$1" shortcut-escape

shortcut=ctrl+alt+super+k

write_settings onboardingCompleted=true
start_app
wait_until_ready

press "$shortcut"
wait_for_panel "$shortcut did not show the preview"
log "panel ${PANEL_W}x${PANEL_H}+${PANEL_X}+${PANEL_Y}"
dx=$((PANEL_X + PANEL_W / 2 - (WORK_X + WORK_W / 2)))
dy=$((PANEL_Y + PANEL_H / 2 - (WORK_Y + WORK_H / 2)))
if [ "${dx#-}" -gt 1 ] || [ "${dy#-}" -gt 1 ]; then
    fail "the panel shown by the shortcut is not centred on the work area (off by $dx,$dy)"
fi
wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
streaming "$FRONT" || fail "the panel shows a picture, but the Front Camera does not stream"
wait_for "$E2E_TIMEOUT" active_window_is "$PANEL_ID" ||
    fail "the panel shown by the shortcut did not get the keyboard focus"

press Escape
wait_for "$E2E_TIMEOUT" panel_hidden || fail "Escape did not hide the focused preview"
wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the camera still streams after Escape hid the preview"

press "$shortcut"
wait_for_panel "$shortcut did not show the preview a second time"
wait_for "$E2E_TIMEOUT" streaming "$FRONT" || fail "the camera did not start again"
press "$shortcut"
wait_for "$E2E_TIMEOUT" panel_hidden || fail "$shortcut did not hide the shown preview"
wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the camera still streams after the shortcut hid the preview"
stop_app
log PASS
