#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The lighting hint as a person who uses a screen reader meets it (with-desktop --accessibility,
# the client QUORVEL_ATSPI): the built-in camera shows a dark room, and once that has lasted a
# moment the panel says so in a notification that names the fix; when the light comes on (the fake
# camera's scene changes while it streams, without a replug) the notification goes again.
#   e2e-lighting.sh <quorvel>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

e2e_setup "$1" lighting

panel_title='^Quorvel$'
hint='Too dark. Face a window or turn on a lamp in front of you.'

# set_scene <scene>: the built-in camera's file with that scene, moved in whole.
set_scene() {
    printf 'name=Front Camera\nbuiltin=1\ncolor=E03020\nscene=%s\n' "$1" >"$QUORVEL_FAKE_CAMERA_DIR/$FRONT.tmp"
    mv "$QUORVEL_FAKE_CAMERA_DIR/$FRONT.tmp" "$QUORVEL_FAKE_CAMERA_DIR/$FRONT"
}

set_scene dark
write_settings onboardingCompleted=true selectedCameraID="$FRONT-video-index0"
start_app
wait_until_ready
wait_until_accessible
click_tray_icon
wait_for_panel
wait_for "$E2E_TIMEOUT" streaming "$FRONT" || fail "the built-in camera did not start"

wait_for "$E2E_TIMEOUT" accessible "$panel_title" notification "$hint" >/dev/null ||
    fail "a dark picture put no notification \"$hint\" on the accessibility bus"
keep_screenshot too-dark
log "the panel says: $hint"

set_scene normal
wait_for "$E2E_TIMEOUT" not accessible "$panel_title" notification "$hint" ||
    fail "the notification \"$hint\" stays once the picture is well lit"
streaming "$FRONT" || fail "changing the scene stopped the camera"
log "passed"
