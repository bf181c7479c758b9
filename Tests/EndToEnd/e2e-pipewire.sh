#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cameras that reach the application only through PipeWire, as virtual cameras do and as GNOME hands out every
# camera: a test camera on a private PipeWire daemon, read through GStreamer's PipeWire plugin. pw-dump's links and
# the camera's own status file are the witness of a camera in use.
#   e2e-pipewire.sh <quorvel> live               the camera is listed once, its moving picture shows, and hiding the
#                                                panel releases it (no link left, the camera paused)
#   e2e-pipewire.sh <quorvel> v4l2-twin          a V4L2 camera that PipeWire also offers (WirePlumber's node of the
#                                                same device) is listed once, and its picture comes through PipeWire
#   e2e-pipewire.sh <quorvel> camera-restart     the camera's program is killed while shown and started again: the
#                                                panel does not stay a frozen picture, and the picture comes back
#   e2e-pipewire.sh <quorvel> resize             a resize drag of the panel renegotiates the camera at most once
#   e2e-pipewire.sh <quorvel> resize-raw         the same with a camera whose one mode is raw YUY2
#   e2e-pipewire.sh <quorvel> daemon-restart-shown   PipeWire restarts under a shown picture: it comes back
#   e2e-pipewire.sh <quorvel> daemon-restart-hidden  PipeWire restarts while hidden: showing the panel later works
#   e2e-pipewire.sh <quorvel> hung-daemon-start  a daemon that hangs does not hold up the tray icon
#   e2e-pipewire.sh <quorvel> hung-daemon-quit   a daemon that hangs under a shown picture does not hold up quitting
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/e2e-pipewire-lib.sh"
case=${2:?which case}
e2e_setup "$1" "pipewire-$case"
pw_setup

declare -r CAM=usb CAM_NAME="USB Cam" CAM_HEX=C87828 CAM_RGB="200 120 40"
declare -r CAM_MODES="MJPEG 1280x720@30,YUY2 640x480@30"
# Longer than the application's own bounds on a start or stop: what takes longer hangs.
declare -r HANG_BOUND=4

start_camera() {
    pw_camera_start "$CAM" "$CAM_NAME" "$CAM_HEX" "$CAM_MODES"
}

show_panel() {
    click_tray_icon
    wait_for_panel
}

hide_panel() {
    click_tray_icon
    wait_for "$E2E_TIMEOUT" panel_hidden || fail "the panel did not go away"
}

# expect_live <what>: the camera's moving picture, with the camera linked and streaming.
expect_live() {
    wait_for_picture "$CAM_RGB" "$1"
    picture_moves || fail "$1 does not move: the preview is frozen"
    wait_for "$E2E_TIMEOUT" pw_camera_streams "$CAM" || fail "the camera does not stream under $1"
    pw_camera_linked "$CAM" || fail "no link leaves the camera's node under $1"
}

expect_released() {
    wait_for "$E2E_TIMEOUT" pw_camera_released "$CAM" ||
        fail "$1: the camera is still in use (links: $(pw_links_from "$CAM"), state: $(pw_camera_state "$CAM"))"
}

# No picture that stands still while claiming to be live: either the moving picture, or a status view.
not_frozen() {
    read_panel_geometry || return 1
    status_view_shown && return 0
    panel_shows "$CAM_RGB" && picture_moves
}

# camera_menu_items: how many entries the control bar's camera menu lists, from a screenshot of its open list: the
# list's height in rows of the highlighted entry's height (the current camera is highlighted as the list opens).
camera_menu_items() {
    read_panel_geometry || return 1
    # The control bar is centred under the picture; its camera menu comes first.
    click_at $((PANEL_X + PANEL_W / 2 - 133)) $((PANEL_Y + PANEL_H - 25))
    park_pointer
    # A list of one entry is lower than the menus the other scenarios look for.
    wait_for "$E2E_TIMEOUT" menu_window 16 >/dev/null || return 1
    local menu x y w h row
    menu=$(menu_window 16)
    read -r x y w h _ < <(window_info "$menu")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_WORK/menu.png"
    cp "$E2E_WORK/menu.png" "$E2E_ARTIFACTS/camera-menu.png"
    press Return
    wait_for "$E2E_TIMEOUT" menu_gone || return 1
    # The list gives the keyboard back to the panel as it closes; a click before that would go to the list.
    wait_for "$E2E_TIMEOUT" active_window_is "$PANEL_ID" || return 1
    row=$(convert "$E2E_WORK/menu.png" -alpha off -fuzz 8% -fill black +opaque "#$ACCENT_HEX" -fill white \
        -opaque "#$ACCENT_HEX" -scale "1x${h}!" -depth 8 txt:- |
        sed -n 's/^0,[0-9]*: *(\([0-9]*\).*/\1/p' | awk '$1 > 0 { rows++ } END { print rows + 0 }')
    [ "$row" -gt 0 ] || return 1
    echo $(((h + row / 2) / row))
}

write_settings onboardingCompleted=true

case $case in
live)
    start_camera
    start_app
    wait_until_ready
    show_panel
    expect_live "the PipeWire camera's picture"
    keep_screenshot live
    items=$(camera_menu_items) || fail "the camera menu did not open, or shows no highlighted entry"
    [ "$items" = 1 ] || fail "the camera menu lists $items entries for one PipeWire camera"

    hide_panel
    expect_released "after the panel was put away"
    # And again: a second showing is a second consumer of the same node.
    show_panel
    expect_live "the PipeWire camera's picture shown a second time"
    ;;
v4l2-twin)
    # The device as GStreamer's V4L2 provider shows it (a fake camera with the device's node), and WirePlumber's
    # node of it, in a colour of its own so that the picture tells which path it came by.
    printf 'name=USB Cam\nnode=/dev/video7\ncolor=E03020\nbuiltin=0\n' >"$QUORVEL_FAKE_CAMERA_DIR/usbcam.tmp"
    mv "$QUORVEL_FAKE_CAMERA_DIR/usbcam.tmp" "$QUORVEL_FAKE_CAMERA_DIR/usbcam"
    pw_camera_start "$CAM" "$CAM_NAME" "$CAM_HEX" "$CAM_MODES" --v4l2-path /dev/video7
    start_app
    wait_until_ready
    show_panel
    expect_live "the camera's picture through PipeWire"
    not streaming usbcam || fail "the camera streams through V4L2 beside PipeWire"
    items=$(camera_menu_items) || fail "the camera menu did not open, or shows no highlighted entry"
    [ "$items" = 1 ] || fail "the camera menu lists $items entries for one camera that V4L2 and PipeWire both offer"
    hide_panel
    expect_released "after the panel was put away"
    no_camera_streams || fail "the camera streams through V4L2 after the panel was put away"
    show_panel
    expect_live "the camera's picture through PipeWire shown a second time"
    ;;
camera-restart)
    start_camera
    start_app
    wait_until_ready
    show_panel
    expect_live "the PipeWire camera's picture"

    pw producer-kill "$CAM"
    log "camera killed"
    sleep 1
    # Whatever the panel makes of it, within the application's stall bound it no longer claims a live picture.
    wait_for 15 status_view_shown || fail "with the camera gone, the panel still shows a picture (rgb $LAST_RGB)"
    keep_screenshot camera-gone
    start_camera
    expect_live "the picture of the camera started again"
    ;;
resize | resize-raw)
    # resize-raw: a camera with one raw mode, as virtual cameras publish, which the panel's size
    # reaches by way of the scaler.
    if [ "$case" = resize-raw ]; then
        pw_camera_start "$CAM" "$CAM_NAME" "$CAM_HEX" "YUY2 640x480@30"
    else
        start_camera
    fi
    start_app
    wait_until_ready
    show_panel
    expect_live "the PipeWire camera's picture"
    before=$(pw_negotiations "$CAM")
    starts_before=$(pw producer-status "$CAM" starts)
    read_panel_geometry
    size_before="${PANEL_W}x${PANEL_H}"
    # The bottom-right corner, dragged outwards.
    resize_panel_by_edge $((PANEL_X + PANEL_W - 2)) $((PANEL_Y + PANEL_H - 2)) 120 90
    read_panel_geometry
    log "panel resized from $size_before to ${PANEL_W}x${PANEL_H}"
    [ "${PANEL_W}x${PANEL_H}" != "$size_before" ] || fail "the drag did not resize the panel"
    expect_live "the picture after the resize"
    after=$(pw_negotiations "$CAM")
    [ $((after - before)) -le 1 ] || fail "one resize drag renegotiated the camera $((after - before)) times"
    # A renegotiation of the same format shows as the stream stopping and starting again.
    starts=$(($(pw producer-status "$CAM" starts) - starts_before))
    [ "$starts" -le 1 ] || fail "one resize drag restarted the camera's stream $starts times"
    ;;
daemon-restart-shown)
    start_camera
    start_app
    wait_until_ready
    show_panel
    expect_live "the PipeWire camera's picture"

    pw daemon-restart || fail "PipeWire did not start again"
    log "PipeWire restarted"
    wait_for "$E2E_TIMEOUT" not pw_camera_running "$CAM" || fail "the camera outlived its daemon"
    start_camera
    expect_live "the picture once PipeWire came back"
    ;;
daemon-restart-hidden)
    start_camera
    start_app
    wait_until_ready
    show_panel
    expect_live "the PipeWire camera's picture"
    hide_panel
    expect_released "after the panel was put away"

    pw daemon-restart || fail "PipeWire did not start again"
    log "PipeWire restarted"
    wait_for "$E2E_TIMEOUT" not pw_camera_running "$CAM" || fail "the camera outlived its daemon"
    start_camera
    show_panel
    expect_live "the picture shown after PipeWire came back"
    ;;
hung-daemon-start)
    start_camera
    pw daemon-freeze
    log "PipeWire frozen"
    started=$SECONDS
    start_app
    wait_for "$HANG_BOUND" tray_icon_window >/dev/null ||
        fail "with PipeWire hung, the tray icon did not appear within $HANG_BOUND s"
    log "tray icon after $((SECONDS - started)) s"
    pw daemon-thaw
    show_panel
    expect_live "the picture once PipeWire answered again"
    ;;
hung-daemon-quit)
    start_camera
    start_app
    wait_until_ready
    show_panel
    expect_live "the PipeWire camera's picture"
    pw daemon-freeze
    log "PipeWire frozen"
    kill -TERM "$APP_PID"
    wait_for_exit "$HANG_BOUND" || fail "with PipeWire hung, SIGTERM did not end the application within $HANG_BOUND s"
    log "quorvel ended (status $APP_STATUS)"
    [ "$APP_STATUS" -eq 0 ] || fail "the application ended with status $APP_STATUS after SIGTERM"
    pw daemon-thaw
    log PASS
    exit 0
    ;;
*)
    fail "no such case: $case"
    ;;
esac

hide_panel
expect_released "after the panel was put away"
stop_app
log PASS
