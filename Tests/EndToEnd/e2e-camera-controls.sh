#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The camera's own picture controls in the real application, as a person who uses a screen reader
# meets them (with-desktop --accessibility, the client QUORVEL_ATSPI). The built-in camera's device
# node is a fake V4L2 node (Tests/Support/FakeV4l2, preloaded into the whole scenario): its values
# are shared with quorvel-fake-v4l2-ctl ($QUORVEL_FAKE_V4L2_CTL), which acts on it as another
# application would, and every ioctl on it lands in its log.
#   set           "Picture Controls" lists the camera's controls by name (the exposure value inactive
#                 under the auto exposure); a slider set through its Value interface reaches the
#                 camera, and the settings store that control alone, under the camera's stable id
#   restore-open  stored values (manual exposure, an exposure value, brightness) are on the camera
#                 each time the panel shows it, the auto mode written before the manual value
#   restore-plug  the camera plugged out and in again (back at its defaults) while the panel is
#                 hidden gets its stored values back, in the same order, without streaming
#   keep          with "keep my camera settings" on, the camera is held without streaming; another
#                 application's reset of a stored control is put back once; the same reset again at
#                 once is the person's choice and is adopted, as is a change to another value
#   no-controls   a camera whose node has no controls says so, and nothing is written to it
#   e2e-camera-controls.sh <quorvel> <case>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

case_name=${2:-}
case "$case_name" in
set | restore-open | restore-plug | keep | no-controls) ;;
*)
    echo "usage: e2e-camera-controls.sh <quorvel> set|restore-open|restore-plug|keep|no-controls" >&2
    exit 2
    ;;
esac
[ -n "${QUORVEL_FAKE_V4L2_CTL:-}" ] || {
    echo "QUORVEL_FAKE_V4L2_CTL does not name the fake V4L2 node's other process" >&2
    exit 2
}
e2e_setup "$1" "camera-controls-$case_name"

panel_title='^Quorvel$'
# The built-in camera as the settings know it: by its serial, never by its device node.
camera_id="$FRONT-video-index0"
node=/dev/quorvel-fake/$FRONT

export QUORVEL_FAKE_V4L2_DIR="$E2E_WORK/v4l2"
mkdir -p "$QUORVEL_FAKE_V4L2_DIR"
node_log="$QUORVEL_FAKE_V4L2_DIR/$FRONT.log"
node_state="$QUORVEL_FAKE_V4L2_DIR/$FRONT.state"

# V4L2's ids of the controls the node has, as a webcam's UVC driver lists them.
brightness=0x00980900
backlight=0x0098091c
exposure_auto=0x009a0901
exposure=0x009a0902
# Exposure modes: manual, and the aperture priority UVC cameras start in.
manual=1
aperture_priority=3

describe_node() {
    {
        printf 'path %s\ncard Front Camera\n' "$node"
        if [ "$1" = with-controls ]; then
            cat <<EOF
control id=$brightness type=int min=0 max=255 step=1 default=128 name=Brightness
control id=0x00980901 type=int min=0 max=95 step=1 default=32 name=Contrast
control id=$backlight type=int min=0 max=2 step=1 default=1 name=Backlight Compensation
control id=$exposure_auto type=menu min=0 max=3 default=$aperture_priority name=Auto Exposure
item $exposure_auto $manual Manual Mode
item $exposure_auto $aperture_priority Aperture Priority Mode
control id=$exposure type=int min=3 max=2047 step=1 default=250 inactive-when=$exposure_auto:0,3 name=Exposure Time, Absolute
EOF
        fi
    } >"$QUORVEL_FAKE_V4L2_DIR/$FRONT.v4l2"
}

# plug_front: the built-in camera's file, naming the fake node, moved in whole.
plug_front() {
    printf 'name=Front Camera\nbuiltin=1\ncolor=E03020\nnode=%s\n' "$node" >"$QUORVEL_FAKE_CAMERA_DIR/$FRONT.tmp"
    mv "$QUORVEL_FAKE_CAMERA_DIR/$FRONT.tmp" "$QUORVEL_FAKE_CAMERA_DIR/$FRONT"
}

other_app() {
    "$QUORVEL_FAKE_V4L2_CTL" "$node" "$@"
}

# node_value <id>: the control's value on the node, as another process reads it.
node_value() {
    other_app get | awk -v id="$1" '$1 == id { print $2 }'
}

node_value_is() {
    [ "$(node_value "$1")" = "$2" ]
}

# written_values <id>: the values written to the control through the node, in order, one a line.
written_values() {
    [ -f "$node_log" ] || return 0
    grep -oE "S_EXT_CTRLS.*" "$node_log" | grep -oE "$1=-?[0-9]+" | cut -d= -f2 || true
}

# stored_controls: the camera's stored control values as compact JSON ({} when none): the settings
# keep them as a JSON object per camera, under its percent-encoded id in [cameraControls].
stored_controls() {
    local raw
    raw=$(awk -v key="$camera_id" '
        /^\[/ { group = ($0 == "[cameraControls]"); next }
        group && index($0, key "=") == 1 { print substr($0, length(key) + 2) }' "$SETTINGS_FILE" 2>/dev/null)
    if [ -z "$raw" ]; then
        echo '{}'
        return 0
    fi
    # QSettings quotes a value with special characters and escapes its quotes.
    raw=${raw#\"}
    raw=${raw%\"}
    raw=${raw//\\\"/\"}
    raw=${raw#@ByteArray(}
    raw=${raw%)}
    jq -cS . <<<"$raw"
}

stored_controls_are() {
    [ "$(stored_controls)" = "$(jq -cS . <<<"$1")" ]
}

# show_panel: the panel shown from the tray icon, its camera streaming.
show_panel() {
    click_tray_icon
    wait_for_panel
    wait_for "$E2E_TIMEOUT" streaming "$FRONT" || fail "the built-in camera did not start"
}

hide_panel() {
    click_tray_icon
    wait_for "$E2E_TIMEOUT" panel_hidden || fail "the tray icon did not hide the panel"
    wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the camera streams with the panel hidden"
}

# open_picture_controls: the "Picture Controls" toggle switched on as a screen reader does it; the
# popover shows, among the panel's objects.
open_picture_controls() {
    accessible_action "$panel_title" 'check box' 'Picture Controls' Toggle
    wait_for "$E2E_TIMEOUT" accessible "$panel_title" frame 'Picture Controls' >/dev/null ||
        fail "switching \"Picture Controls\" on showed no popover of that name"
}

# store_exposure: the settings file holds a manual exposure of 600 and a brightness of 90 for the
# camera, in the form QSettings reads.
store_exposure() {
    printf '[cameraControls]\n%s="@ByteArray({\\"exposure_auto\\":%s,\\"exposure_absolute\\":600,\\"brightness\\":90})"\n' \
        "$camera_id" "$manual" >>"$SETTINGS_FILE"
    stored_controls_are "{\"exposure_auto\":$manual,\"exposure_absolute\":600,\"brightness\":90}" ||
        fail "the scenario's settings file does not read back as written: $(stored_controls)"
}

# expect_restored <when> [brightness]: the stored manual exposure 600 and the brightness (90 unless
# given) are on the camera, the auto mode written before the manual value that only takes effect
# under it.
expect_restored() {
    local stored_brightness=${2:-90}
    wait_for "$E2E_TIMEOUT" node_value_is "$exposure" 600 ||
        fail "the stored exposure 600 is not on the camera $1: $(node_value "$exposure")"
    node_value_is "$exposure_auto" "$manual" || fail "the stored manual exposure mode is not on the camera $1"
    node_value_is "$brightness" "$stored_brightness" ||
        fail "the stored brightness $stored_brightness is not on the camera $1: $(node_value "$brightness")"
    local mode_line value_line
    mode_line=$(grep -nE "S_EXT_CTRLS.*$exposure_auto=$manual" "$node_log" | head -1 | cut -d: -f1)
    value_line=$(grep -nE "S_EXT_CTRLS.*$exposure=600" "$node_log" | head -1 | cut -d: -f1)
    [ -n "$mode_line" ] && [ -n "$value_line" ] && [ "$mode_line" -lt "$value_line" ] ||
        fail "$1, the manual exposure mode was not written before the exposure value" \
            "(log lines ${mode_line:-none} and ${value_line:-none})"
}

# dark_until <command...>: waits for the command as wait_for does, watching that no camera streams
# meanwhile (its light would come on); STREAMED is set when one did.
STREAMED=
dark_until() {
    no_camera_streams || STREAMED=1
    "$@"
}

# popover_says <text>: the popover shows that text, which a screen reader entering it reads as its
# description.
popover_says() {
    accessible "$panel_title" label "$1" >/dev/null || return 1
    local line
    line=$(accessible "$panel_title" frame 'Picture Controls') || return 1
    [[ $line == *" description=\"$1\""* ]]
}

close_picture_controls() {
    press Escape
    wait_for "$E2E_TIMEOUT" not accessible "$panel_title" frame 'Picture Controls' ||
        fail "Escape did not close the picture controls"
}

start() {
    start_app
    wait_until_ready
    wait_until_accessible
}

plug_front
describe_node with-controls

case "$case_name" in
set)
    write_settings onboardingCompleted=true selectedCameraID="$camera_id"
    start
    show_panel
    open_picture_controls
    wait_for "$E2E_TIMEOUT" accessible "$panel_title" slider Brightness >/dev/null ||
        fail "the picture controls list no slider \"Brightness\""
    keep_screenshot picture-controls
    accessible "$panel_title" slider 'Backlight compensation' >/dev/null ||
        fail "the picture controls list no slider \"Backlight compensation\""
    [ "$(atspi --window "$panel_title" value 'combo box' 'Exposure mode')" = "Aperture Priority Mode" ] ||
        fail "the exposure mode menu does not show the camera's aperture priority mode"
    accessible "$panel_title" slider Exposure >/dev/null || fail "the picture controls list no slider \"Exposure\""
    not accessible_has_state "$panel_title" slider Exposure enabled ||
        fail "the exposure slider can be used while the camera sets the exposure automatically"
    accessible_has_state "$panel_title" slider Brightness enabled || fail "the brightness slider cannot be used"
    [ "$(atspi --window "$panel_title" value slider Brightness)" = 128 ] ||
        fail "the brightness slider does not show the camera's value 128"

    atspi --window "$panel_title" value slider Brightness 200 || fail "the brightness slider's value cannot be set"
    wait_for "$E2E_TIMEOUT" node_value_is "$brightness" 200 ||
        fail "the camera's brightness is $(node_value "$brightness"), not the 200 set on the slider"
    wait_for "$E2E_TIMEOUT" stored_controls_are '{"brightness":200}' ||
        fail "the settings store $(stored_controls) for $camera_id, not the brightness alone"
    ! grep -q '/dev/' "$SETTINGS_FILE" || fail "the settings name a device node"
    log "brightness 200 is on the camera and stored as $(stored_controls) for $camera_id"
    stop_app
    ;;
restore-open)
    write_settings onboardingCompleted=true selectedCameraID="$camera_id"
    store_exposure
    start
    show_panel
    expect_restored "once the panel shows the camera"
    open_picture_controls
    wait_for "$E2E_TIMEOUT" accessible_has_state "$panel_title" slider Exposure enabled ||
        fail "the exposure slider stays unusable in manual mode"
    [ "$(atspi --window "$panel_title" value slider Exposure)" = 600 ] ||
        fail "the exposure slider does not show the stored 600"
    close_picture_controls
    hide_panel

    # Another application resets the camera while the panel is hidden (and nothing is kept): the
    # next time the panel shows the camera, the stored values are back.
    other_app reset || fail "the other application could not reset the camera's controls"
    node_value_is "$exposure_auto" "$aperture_priority" || fail "the other application's reset did not take"
    : >"$node_log"
    show_panel
    expect_restored "once the panel shows the camera again"
    stop_app
    ;;
restore-plug)
    write_settings onboardingCompleted=true selectedCameraID="$camera_id"
    store_exposure
    start
    show_panel
    open_picture_controls
    wait_for "$E2E_TIMEOUT" accessible "$panel_title" slider Brightness >/dev/null ||
        fail "the picture controls list no slider \"Brightness\""
    atspi --window "$panel_title" value slider Brightness 40 || fail "the brightness slider's value cannot be set"
    wait_for "$E2E_TIMEOUT" stored_controls_are "{\"exposure_auto\":$manual,\"exposure_absolute\":600,\"brightness\":40}" ||
        fail "brightness 40 was not stored beside the exposure: $(stored_controls)"
    close_picture_controls
    hide_panel
    node_value_is "$brightness" 40 || fail "the camera's brightness is not 40"

    # Unplugged: the node's values are gone, and it comes back at its defaults.
    rm -f "$node_state"
    remove_camera "$FRONT"
    wait_for "$E2E_TIMEOUT" grep -q "Camera $camera_id unplugged" "$APP_LOG" ||
        fail "the application did not see the camera go"
    node_value_is "$brightness" 128 && node_value_is "$exposure_auto" "$aperture_priority" ||
        fail "the camera plugged out is not back at its defaults"
    : >"$node_log"
    plug_front
    wait_for "$E2E_TIMEOUT" dark_until node_value_is "$brightness" 40 ||
        fail "the stored brightness 40 is not back on the camera plugged in again: $(node_value "$brightness")"
    expect_restored "plugged in again" 40
    panel_hidden || fail "plugging the camera in showed the panel"
    [ -z "$STREAMED" ] && no_camera_streams || fail "putting the values back started the camera"
    stored_controls_are "{\"exposure_auto\":$manual,\"exposure_absolute\":600,\"brightness\":40}" ||
        fail "the replug changed the stored values: $(stored_controls)"
    log "the stored values came back on the camera plugged in again, with the panel hidden and the camera off"
    stop_app
    ;;
keep)
    write_settings onboardingCompleted=true selectedCameraID="$camera_id" keepCameraControls=true
    printf '[cameraControls]\n%s="@ByteArray({\\"brightness\\":200})"\n' "$camera_id" >>"$SETTINGS_FILE"
    start
    # Held to be kept from the start, without the panel: the stored value goes on, the camera off.
    wait_for "$E2E_TIMEOUT" dark_until node_value_is "$brightness" 200 ||
        fail "keeping did not put the stored brightness 200 on the camera"
    wait_for "$E2E_TIMEOUT" grep -q VIDIOC_SUBSCRIBE_EVENT "$node_log" ||
        fail "keeping does not follow the camera's control events"
    no_camera_streams || fail "keeping the controls streams the camera"
    panel_hidden || fail "keeping the controls showed the panel"

    # A meeting application's reset: put back, once.
    restores_before=$(grep -c "putting it back" "$APP_LOG" || true)
    other_app set "$brightness=128" || fail "the other application could not reset the brightness"
    wait_for "$E2E_TIMEOUT" grep -q "another application reset brightness" "$APP_LOG" ||
        fail "the application did not answer the other application's reset"
    wait_for "$E2E_TIMEOUT" dark_until node_value_is "$brightness" 200 ||
        fail "the reset brightness was not put back to 200: $(node_value "$brightness")"
    # The same reset again at once: the person means it, and it stays.
    other_app set "$brightness=128" || fail "the other application could not reset the brightness again"
    wait_for "$E2E_TIMEOUT" dark_until stored_controls_are '{"brightness":128}' ||
        fail "a second reset at once was not adopted: the settings hold $(stored_controls)"
    node_value_is "$brightness" 128 || fail "a second reset at once was fought: $(node_value "$brightness")"
    [ "$(($(grep -c "putting it back" "$APP_LOG" || true) - restores_before))" -eq 1 ] ||
        fail "the brightness was put back more than once"

    # Another tool moves it elsewhere: adopted, not fought.
    other_app set "$brightness=77" || fail "the other application could not set the brightness"
    wait_for "$E2E_TIMEOUT" dark_until stored_controls_are '{"brightness":77}' ||
        fail "a change in another application was not adopted: the settings hold $(stored_controls)"
    node_value_is "$brightness" 77 || fail "a change in another application was fought: $(node_value "$brightness")"
    [ -z "$STREAMED" ] && no_camera_streams || fail "keeping the controls streamed the camera"
    log "a reset was put back once, a second one and another tool's change were adopted"
    stop_app
    ;;
no-controls)
    describe_node without-controls
    write_settings onboardingCompleted=true selectedCameraID="$camera_id"
    start
    show_panel
    open_picture_controls
    message='This camera has no adjustable picture controls.'
    wait_for "$E2E_TIMEOUT" popover_says "$message" ||
        fail "the picture controls of a camera without any do not say \"$message\""
    keep_screenshot no-controls
    grep -q '^open' "$node_log" || fail "the application never opened the camera's node to look for controls"
    not accessible "$panel_title" slider '*' >/dev/null || fail "a camera without controls shows a slider"
    stop_app
    [ -z "$(written_values '0x[0-9a-f]+')" ] || fail "something was written to a camera without controls"
    stored_controls_are '{}' || fail "values were stored for a camera without controls: $(stored_controls)"
    ;;
esac
log "passed"
