#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The camera runs exactly while the panel shows its picture, and never against the desktop's
# camera policy; the fake cameras' streaming markers are the witness of a camera that is on.
#   e2e-camera-truth.sh <quorvel> restricted      the desktop forbids cameras (GNOME's disable-camera,
#                                                 through the GSettings keyfile backend): neither the
#                                                 camera menu nor a camera plugged in opens one, the
#                                                 panel keeps explaining, and lifting the ban works
#   e2e-camera-truth.sh <quorvel> failed-switch   picking a camera that cannot be opened leaves no
#                                                 camera on behind the error; picking a working one
#                                                 then shows its picture
#   e2e-camera-truth.sh <quorvel> plug-storm      100 plug events with no pause, the camera coming
#                                                 back broken, then a working camera: its picture
#   e2e-camera-truth.sh <quorvel> stalled         a stream that goes on without pictures or a word
#                                                 is no live picture, and its camera is let go
#   e2e-camera-truth.sh <quorvel> provider-hang   a camera provider that never finishes starting (a
#                                                 stopped PipeWire daemon) holds up neither the tray
#                                                 icon, nor the panel's word, nor quitting; once it
#                                                 answers, its camera shows
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"
case=${2:?which case}
e2e_setup "$1" "camera-truth-$case"

# A third camera, plugged in while the scenario runs.
declare -r OTHER=other OTHER_RGB="40 96 208"

# add_broken_camera <serial> <name>: a camera that is listed but cannot be opened, as one that another
# application holds: its device cannot be opened (EBUSY).
add_broken_camera() {
    printf 'name=%s\nbuiltin=0\ncolor=808080\nfail=busy\n' "$2" >"$QUORVEL_FAKE_CAMERA_DIR/$1.tmp"
    mv "$QUORVEL_FAKE_CAMERA_DIR/$1.tmp" "$QUORVEL_FAKE_CAMERA_DIR/$1"
}

# choose_camera <position>: picks the camera at that position (from 0) in the control bar's camera
# menu, with the pointer to open it and the keyboard to choose, as a person would.
choose_camera() {
    read_panel_geometry || fail "the panel went away before a camera was chosen"
    # The control bar is centred under the picture; its camera menu comes first.
    click_at $((PANEL_X + PANEL_W / 2 - 133)) $((PANEL_Y + PANEL_H - 25))
    park_pointer
    wait_for "$E2E_TIMEOUT" menu_window 30 >/dev/null || fail "a click on the camera menu did not open its list"
    press Home
    local step
    for ((step = 0; step < $1; ++step)); do
        press Down
    done
    press Return
    wait_for "$E2E_TIMEOUT" not menu_window 30 >/dev/null || fail "the camera menu stayed open"
}

# Still: neither a picture nor the spinner of "Starting camera preview" moves in the panel.
panel_still() {
    read_panel_geometry && ! picture_moves
}

# camera_ban <true|false>: GNOME's privacy setting, in the keyfile the GSettings backend watches.
camera_ban() {
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
    printf '[org/gnome/desktop/privacy]\ndisable-camera=%s\n' "$1" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile.tmp"
    mv "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile.tmp" "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
}

show_panel() {
    click_tray_icon
    wait_for_panel
}

write_settings onboardingCompleted=true

case $case in
restricted)
    # GNOME's privacy schema, cut down to the key that is read, so that the case needs no desktop.
    schemas="$E2E_WORK/schemas"
    mkdir -p "$schemas"
    cat >"$schemas/org.gnome.desktop.privacy.gschema.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <schema id="org.gnome.desktop.privacy" path="/org/gnome/desktop/privacy/">
    <key name="disable-camera" type="b"><default>false</default></key>
  </schema>
</schemalist>
EOF
    glib-compile-schemas "$schemas" || fail "glib-compile-schemas could not compile the privacy schema"
    export GSETTINGS_SCHEMA_DIR="$schemas" GSETTINGS_BACKEND=keyfile
    camera_ban true

    start_app
    wait_until_ready
    show_panel
    wait_for "$E2E_TIMEOUT" status_view_shown || fail "with cameras banned the panel shows no status view"
    holds_for 2 no_camera_streams || fail "a camera streams although the desktop bans cameras"
    keep_screenshot restricted

    # The Desk Camera, first in the menu, is not the one the panel stands for (the built-in one).
    choose_camera 0
    holds_for 3 no_camera_streams || fail "choosing a camera in the panel's menu started it against the ban"

    add_camera "$OTHER" "Other Camera" 2860D0 0
    holds_for 3 no_camera_streams || fail "a camera plugged in was started against the ban"
    panel_still || fail "after a camera was plugged in the panel shows a spinner, not why there is no picture"
    status_view_shown || fail "after a camera was plugged in the panel no longer explains the ban"

    # The ban is lifted; the next camera event finds the camera allowed, and the picture comes.
    camera_ban false
    sleep 1
    remove_camera "$OTHER"
    wait_for "$E2E_TIMEOUT" streaming "$DESK" || fail "with the ban lifted, the camera chosen never started"
    wait_for_picture "$DESK_RGB" "the Desk Camera's picture once the ban was lifted"
    ;;
failed-switch)
    remove_camera "$DESK"
    add_broken_camera "$DESK" "Desk Camera"
    start_app
    wait_until_ready
    show_panel
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"

    choose_camera 0
    wait_for "$E2E_TIMEOUT" not streaming "$FRONT" ||
        fail "after picking a camera that cannot be opened, the Front Camera still streams behind the error"
    wait_for "$E2E_TIMEOUT" status_view_shown || fail "picking a camera that cannot be opened shows no error"
    holds_for 2 no_camera_streams || fail "a camera streams behind the error view"
    keep_screenshot error

    choose_camera 1
    wait_for "$E2E_TIMEOUT" streaming "$FRONT" || fail "picking the Front Camera again did not start it"
    wait_for_picture "$FRONT_RGB" "the Front Camera's picture after the failed switch"
    ;;
plug-storm)
    remove_camera "$DESK"
    start_app
    wait_until_ready
    show_panel
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"

    # 100 plug events with no pause; the camera comes back as one that cannot be opened.
    for ((event = 0; event < 50; ++event)); do
        remove_camera "$FRONT"
        add_camera "$FRONT" "Front Camera" E03020 1
    done
    remove_camera "$FRONT"
    add_broken_camera "$FRONT" "Front Camera"
    wait_for "$E2E_TIMEOUT" status_view_shown || fail "the broken camera's failure shows no error view"
    wait_for "$E2E_TIMEOUT" no_camera_streams || fail "a camera streams while the panel shows the error"

    # A working camera is plugged in beside it. Whichever the panel then stands for, what it shows
    # is true: that camera's moving picture, or a status with no camera on.
    add_camera "$OTHER" "Other Camera" 2860D0 0
    if wait_for 10 streaming "$OTHER"; then
        wait_for_picture "$OTHER_RGB" "the picture of the camera plugged in after the storm"
        picture_moves || fail "the picture after the storm does not move: the preview is frozen"
    else
        no_camera_streams || fail "a camera other than the one plugged in streams after the storm"
        status_view_shown || fail "no camera streams after the storm, but the panel shows a picture (rgb $LAST_RGB)"
    fi

    # The broken camera goes: the working one is what is left, and its picture shows.
    remove_camera "$FRONT"
    wait_for "$E2E_TIMEOUT" streaming "$OTHER" || fail "with only a working camera left, it never started"
    wait_for_picture "$OTHER_RGB" "the picture of the working camera left after the storm"
    picture_moves || fail "the picture after the storm does not move: the preview is frozen"
    ;;
stalled)
    remove_camera "$DESK"
    start_app
    wait_until_ready
    show_panel
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"

    # The camera goes on streaming without a picture or a word: the panel stops claiming a live
    # picture, and the camera is let go.
    : >"$QUORVEL_FAKE_CAMERA_DIR/$FRONT.stalled"
    wait_for 60 status_view_shown || fail "a camera that sends no pictures still shows as a picture (rgb $LAST_RGB)"
    wait_for "$E2E_TIMEOUT" no_camera_streams || fail "a camera that sends no pictures is not let go"
    keep_screenshot stalled
    ;;
provider-hang)
    hang="$QUORVEL_FAKE_CAMERA_DIR/.provider-hang"
    # Quitting while the provider hangs ends the instance, cleanly.
    : >"$hang"
    start_app
    wait_until_ready
    stop_app

    start_app
    wait_until_ready
    show_panel
    wait_for "$E2E_TIMEOUT" status_view_shown || fail "while the provider hangs the panel never says why there is no picture"
    keep_screenshot provider-hang
    rm -f "$hang"
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture once its provider answered"
    ;;
*)
    fail "no such case: $case"
    ;;
esac

click_tray_icon
wait_for "$E2E_TIMEOUT" panel_hidden || fail "the panel did not go away"
wait_for "$E2E_TIMEOUT" no_camera_streams || fail "a camera still streams after the panel was put away"
stop_app
log PASS
