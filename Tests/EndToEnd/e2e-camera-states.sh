#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the panel says when it shows no picture, or a picture other than the one asked for, as a
# person who uses a screen reader meets it (with-desktop --accessibility, the client QUORVEL_ATSPI):
#   busy      the camera is held by another application (its device cannot be opened, EBUSY): the
#             error's "Try Again" carries the cause and what to do; pressing it tries again (and
#             says the same again); once the other application lets go, the picture comes
#   unplugged pulling out the camera in use switches to the other one and says so in a notification
#             ("Front Camera was unplugged — showing Desk Camera"), which goes again by itself
#   e2e-camera-states.sh <quorvel> <case>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

case_name=${2:-}
case "$case_name" in
busy | unplugged) ;;
*)
    echo "usage: e2e-camera-states.sh <quorvel> busy|unplugged" >&2
    exit 2
    ;;
esac
e2e_setup "$1" "camera-states-$case_name"

panel_title='^Quorvel$'

# show_panel: an instance past its welcome, its panel shown from the tray icon, on the bus.
show_panel() {
    write_settings onboardingCompleted=true selectedCameraID="$FRONT-video-index0"
    start_app
    wait_until_ready
    wait_until_accessible
    click_tray_icon
    wait_for_panel
}

# start_failures: how many starts of the camera the application has logged as failed.
start_failures() {
    grep -c 'Camera start failed' "$APP_LOG" || true
}

start_failures_are() {
    [ "$(start_failures)" -eq "$1" ]
}

# description_of <window regex> <role> <name>: the showing object's description, if any.
description_of() {
    local line
    line=$(accessible "$1" "$2" "$3") || return 1
    [[ $line == *' description="'* ]] || return 1
    line=${line#* description=\"}
    echo "${line%%\"*}"
}

case "$case_name" in
busy)
    printf 'name=Front Camera\nbuiltin=1\ncolor=E03020\nfail=busy\n' >"$QUORVEL_FAKE_CAMERA_DIR/$FRONT.tmp"
    mv "$QUORVEL_FAKE_CAMERA_DIR/$FRONT.tmp" "$QUORVEL_FAKE_CAMERA_DIR/$FRONT"
    show_panel
    wait_for "$E2E_TIMEOUT" accessible "$panel_title" 'push button' 'Try Again' >/dev/null ||
        fail "a camera held by another application shows no \"Try Again\""
    keep_screenshot busy
    cause=$(description_of "$panel_title" 'push button' 'Try Again') ||
        fail "\"Try Again\" says nothing about why the preview could not start"
    log "\"Try Again\" says: $cause"
    [ "$cause" = "Another application is using the camera. Close it, then try again." ] ||
        fail "\"Try Again\" does not say that another application holds the camera: \"$cause\""
    no_camera_streams || fail "a camera streams behind the error"

    # Pressed as a screen reader presses it, while the camera is still held: a whole new start,
    # which fails the same way and says so again.
    start_failures_are 1 || fail "the camera's start failed $(start_failures) times before Try Again"
    accessible_action "$panel_title" 'push button' 'Try Again' Press
    wait_for "$E2E_TIMEOUT" start_failures_are 2 || fail "\"Try Again\" did not start the camera again"
    wait_for "$E2E_TIMEOUT" accessible "$panel_title" 'push button' 'Try Again' >/dev/null ||
        fail "after a second failure there is no \"Try Again\""
    [ "$(description_of "$panel_title" 'push button' 'Try Again')" = "$cause" ] ||
        fail "the second \"Try Again\" does not give the cause"

    # The other application lets go (the fake camera's file changes, which the panel sees as the
    # camera coming back): the picture comes.
    add_camera "$FRONT" "Front Camera" E03020 1
    wait_for "$E2E_TIMEOUT" streaming "$FRONT" || fail "the camera did not start once it was free"
    wait_for_picture "$FRONT_RGB" "the Front Camera's picture once it was free"
    ;;
unplugged)
    show_panel
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
    notice='Front Camera was unplugged — showing Desk Camera'
    remove_camera "$FRONT"
    wait_for "$E2E_TIMEOUT" accessible "$panel_title" notification "$notice" >/dev/null ||
        fail "unplugging the camera in use put no notification \"$notice\" on the accessibility bus"
    keep_screenshot unplugged
    wait_for "$E2E_TIMEOUT" streaming "$DESK" || fail "unplugging the Front Camera did not switch to the Desk Camera"
    wait_for "$E2E_TIMEOUT" not accessible "$panel_title" notification "$notice" ||
        fail "the notification \"$notice\" stays"
    ;;
esac
log "passed"
