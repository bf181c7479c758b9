# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The shared steps of the end-to-end scenarios: the real application on a private X server with a
# window manager and a tray (Tests/Support/with-desktop), driven through the pointer and the
# keyboard as a person would, with two fake cameras. A scenario sources this file, calls
# e2e_setup <quorvel> <name> and then the steps below. Every wait polls for what it waits for; on a
# failure the screen, the application's log and its settings are kept in the test's artifacts
# directory and printed; with QUORVEL_E2E_KEEP set, the screenshots of a passing run are kept too.
# QUORVEL_E2E_CAMERA_MODES (a modes= line of the fake camera, such as mjpeg:640x480@30) gives both
# cameras other modes than the plugin's own, MJPEG and raw ones as a webcam has them, to tell
# whether a failure depends on the camera's format.
#
# What a scenario may rely on after e2e_setup:
#   SETTINGS_FILE             $XDG_CONFIG_HOME/quorvel/quorvel.conf, not yet written
#   FRONT, DESK               the serials of the two cameras; FRONT is built in, so it is picked first
#   FRONT_RGB, DESK_RGB       their colours as "r g b"
#   SCREEN_W, SCREEN_H        the screen size
#   WORK_X, WORK_Y, WORK_W, WORK_H   the work area (the screen without the tray's strut)
#   APP_PID, APP_STATUS       the running instance, and the exit status of the last one that ended

set -euo pipefail

# A state change of the application (a window mapped, a camera started) can take a while on a
# machine that runs the whole test suite at once, under the sanitizers.
E2E_TIMEOUT=${E2E_TIMEOUT:-30}

# shellcheck disable=SC2034 # for the scenarios
declare -r FRONT=front DESK=desk FRONT_RGB="224 48 32" DESK_RGB="32 192 64"
# Qt's highlight colour: the checked toggles of the control bar are filled with it.
ACCENT_HEX=308CC6

E2E_SCENARIO=
E2E_REPORTED=
E2E_WORK=
E2E_ARTIFACTS=
E2E_SHOT=
QUORVEL=
APP_PID=
APP_STATUS=
APP_RUNS=0
APP_LOG=
MENU_WINDOW=

log() {
    echo "[$E2E_SCENARIO] $*"
}

# e2e_setup <quorvel> <scenario name>: a fresh home, configuration and runtime directory, the
# two cameras, and the desktop's geometry.
e2e_setup() {
    QUORVEL=$1
    E2E_SCENARIO=$2
    if [ -z "${DISPLAY:-}" ] || [ -z "${TRAY_ICON_X:-}" ] || [ -z "${TRAY_ICON_Y:-}" ]; then
        echo "run inside with-xvfb dbus-run-session -- with-desktop" >&2
        exit 2
    fi
    E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-e2e.XXXXXX")
    E2E_SHOT="$E2E_WORK/screen.png"
    E2E_ARTIFACTS=${QUORVEL_E2E_ARTIFACTS:-$PWD/e2e-artifacts/$E2E_SCENARIO}
    rm -rf "$E2E_ARTIFACTS"
    mkdir -p "$E2E_ARTIFACTS"
    trap e2e_cleanup EXIT

    export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/config" XDG_RUNTIME_DIR="$E2E_WORK/runtime"
    export XDG_DATA_HOME="$E2E_WORK/data" XDG_CACHE_HOME="$E2E_WORK/cache"
    export QUORVEL_FAKE_CAMERA_DIR="$E2E_WORK/cameras"
    # ctest gives every test a registry of its own; by hand, the scenario makes one.
    export GST_REGISTRY=${GST_REGISTRY:-$E2E_WORK/gst-registry.bin}
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/quorvel" "$XDG_RUNTIME_DIR" "$QUORVEL_FAKE_CAMERA_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    SETTINGS_FILE="$XDG_CONFIG_HOME/quorvel/quorvel.conf"

    add_camera "$FRONT" "Front Camera" E03020 1
    add_camera "$DESK" "Desk Camera" 20C040 0

    read -r SCREEN_W SCREEN_H < <(xdpyinfo | awk '/dimensions:/ { split($2, size, "x"); print size[1], size[2] }')
    # The window manager publishes the work area once the tray has reserved its strut.
    wait_for 10 work_area_known || fail "the window manager published no work area"
    read -r WORK_X WORK_Y WORK_W WORK_H < <(work_area)
    log "screen ${SCREEN_W}x${SCREEN_H}, work area ${WORK_W}x${WORK_H}+${WORK_X}+${WORK_Y}," \
        "tray icon at $TRAY_ICON_X,$TRAY_ICON_Y"
}

e2e_cleanup() {
    local status=$?
    # A command that failed without a message of ours still leaves its evidence.
    [ "$status" -ne 0 ] && [ -z "$E2E_REPORTED" ] && report "the scenario stopped at an unexpected error"
    if [ -n "$APP_PID" ]; then
        kill -TERM "$APP_PID" 2>/dev/null || true
        local deadline=$((SECONDS + 10))
        while kill -0 "$APP_PID" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
            sleep 0.1
        done
        kill -KILL "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    fi
    [ -n "$E2E_WORK" ] && rm -rf "$E2E_WORK"
    if [ "$status" -eq 0 ] && [ -n "$E2E_ARTIFACTS" ] && [ -z "${QUORVEL_E2E_KEEP:-}" ]; then
        rm -rf "$E2E_ARTIFACTS"
    fi
    exit "$status"
}

# fail <message>: keeps and prints what tells why, then ends the scenario.
fail() {
    report "$*"
    exit 1
}

report() {
    E2E_REPORTED=1
    echo "FAIL [$E2E_SCENARIO]: $*" >&2
    if [ -n "$E2E_ARTIFACTS" ]; then
        import -window root "$E2E_ARTIFACTS/failure.png" 2>/dev/null || true
        [ -f "$E2E_SHOT" ] && cp "$E2E_SHOT" "$E2E_ARTIFACTS/last-checked.png"
        [ -f "$SETTINGS_FILE" ] && cp "$SETTINGS_FILE" "$E2E_ARTIFACTS/quorvel.conf"
        cp "$E2E_WORK"/app-*.log "$E2E_ARTIFACTS/" 2>/dev/null || true
        echo "  kept in $E2E_ARTIFACTS: failure.png (the screen now), last-checked.png (the last screen" \
            "checked), the settings file and the application's logs" >&2
        # A scenario's fake V4L2 nodes: their descriptions, values and the log of every ioctl.
        if [ -n "${QUORVEL_FAKE_V4L2_DIR:-}" ] && [ -d "$QUORVEL_FAKE_V4L2_DIR" ]; then
            cp -r "$QUORVEL_FAKE_V4L2_DIR" "$E2E_ARTIFACTS/v4l2"
            echo "  and v4l2/, the fake V4L2 nodes with their values and the log of their ioctls" >&2
        fi
        # What a screen reader met, where the scenario reads the application through it.
        if [ -n "${QUORVEL_ATSPI:-}" ] && [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
            "$QUORVEL_ATSPI" --pid "$APP_PID" --timeout 5 tree >"$E2E_ARTIFACTS/accessibility-tree.txt" 2>&1 || true
            echo "  and accessibility-tree.txt, the application's objects on the accessibility bus" >&2
        fi
    fi
    if [ -n "$APP_PID" ]; then
        if kill -0 "$APP_PID" 2>/dev/null; then
            echo "  the application (pid $APP_PID) is still running" >&2
        else
            echo "  the application (pid $APP_PID) is no longer running" >&2
        fi
    fi
    echo "  cameras: $(cd "$QUORVEL_FAKE_CAMERA_DIR" 2>/dev/null && printf '%s ' *)" >&2
    echo "  windows of the application:" >&2
    local id
    for id in $(xdotool search --class quorvel 2>/dev/null); do
        echo "    $id \"$(xdotool getwindowname "$id" 2>/dev/null)\" $(window_info "$id")" >&2
    done
    if [ -f "$SETTINGS_FILE" ]; then
        echo "  settings file:" >&2
        cat -v "$SETTINGS_FILE" | head -40 | sed 's/^/    /' >&2
    fi
    local each
    for each in "$E2E_WORK"/app-*.log; do
        if [ -s "$each" ]; then
            sed "s|^|  $(basename "$each" .log): |" "$each" >&2
        fi
    done
    return 0
}

# wait_for <seconds> <command...>: from the shared helpers.
source "$(dirname "${BASH_SOURCE[0]}")/../Support/app-test-lib.sh"

# holds_for <seconds> <command...>: the command keeps succeeding for that long. Only for what
# must not happen, where no event could tell that it never will.
holds_for() {
    local deadline=$((SECONDS + $1))
    shift
    while [ $SECONDS -lt $deadline ]; do
        "$@" || return 1
        sleep 0.2
    done
}

# not <command...>: the command fails.
not() {
    ! "$@"
}

work_area_known() {
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='
}

work_area() {
    xprop -root _NET_WORKAREA | sed 's/.*= //' | awk -F', *' '{ print $1, $2, $3, $4 }'
}

# add_camera <serial> <name> <RRGGBB> <builtin>: plugs a camera in. Written beside and moved in,
# so that the plugin never reads half a file.
add_camera() {
    {
        printf 'name=%s\nbuiltin=%s\ncolor=%s\n' "$2" "$4" "$3"
        [ -z "${QUORVEL_E2E_CAMERA_MODES:-}" ] || printf 'modes=%s\n' "$QUORVEL_E2E_CAMERA_MODES"
    } >"$QUORVEL_FAKE_CAMERA_DIR/$1.tmp"
    mv "$QUORVEL_FAKE_CAMERA_DIR/$1.tmp" "$QUORVEL_FAKE_CAMERA_DIR/$1"
}

remove_camera() {
    rm -f "$QUORVEL_FAKE_CAMERA_DIR/$1"
}

streaming() {
    [ -e "$QUORVEL_FAKE_CAMERA_DIR/$1.streaming" ]
}

no_camera_streams() {
    ! compgen -G "$QUORVEL_FAKE_CAMERA_DIR/*.streaming" >/dev/null
}

# setting <key>: the value stored in the settings file's [General] group (where QSettings keeps
# keys without a group), empty when there is none.
setting() {
    [ -f "$SETTINGS_FILE" ] || return 0
    awk -v key="$1" '
        /^\[/ { general = ($0 == "[General]"); next }
        general && index($0, key "=") == 1 { value = substr($0, length(key) + 2) }
        END { print value }' "$SETTINGS_FILE"
}

setting_is() {
    [ "$(setting "$1")" = "$2" ]
}

# write_settings <line...>: a settings file with these lines in its [General] group.
write_settings() {
    {
        echo '[General]'
        printf '%s\n' "$@"
    } >"$SETTINGS_FILE"
}

# start_app [arguments...]: launches an instance in the background; its output goes to its own log.
start_app() {
    APP_RUNS=$((APP_RUNS + 1))
    APP_LOG="$E2E_WORK/app-$APP_RUNS.log"
    "$QUORVEL" "$@" >"$APP_LOG" 2>&1 &
    APP_PID=$!
    log "started quorvel (run $APP_RUNS, pid $APP_PID)"
}

app_running() {
    [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null
}

# wait_until_ready: the instance has docked its icon in the tray, so its event loop runs and its
# shortcut is registered.
wait_until_ready() {
    wait_for "$E2E_TIMEOUT" ready_or_gone || true
    app_running || fail "the application ended while starting"
    tray_icon_window >/dev/null || fail "the tray icon did not appear"
}

ready_or_gone() {
    ! app_running || tray_icon_window >/dev/null
}

# wait_for_exit <seconds>: the instance ends by itself; its status lands in APP_STATUS.
wait_for_exit() {
    local deadline=$((SECONDS + $1))
    while app_running; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
    APP_STATUS=0
    wait "$APP_PID" || APP_STATUS=$?
    APP_PID=
}

# stop_app: SIGTERM, which must end the instance cleanly, with status 0 (the leak checker makes a
# leak a failure too).
stop_app() {
    app_running || fail "the application ended before it was asked to"
    kill -TERM "$APP_PID"
    wait_for_exit "$E2E_TIMEOUT" || fail "the application did not end after SIGTERM"
    [ "$APP_STATUS" -eq 0 ] || fail "the application ended with status $APP_STATUS after SIGTERM"
    log "quorvel ended cleanly"
}

# window_info <id>: "x y width height mapped" (mapped 1 or 0) from the server, nothing when the
# window is gone. xdotool's own geometry counts the frame of a reparenting window manager twice.
window_info() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 }
        /^ *Height:/ { h = $2 }
        /Map State:/ { mapped = ($3 == "IsViewable") ? 1 : 0 }
        END { if (w != "") print x, y, w, h, mapped }'
}

window_mapped() {
    local info
    info=$(window_info "$1")
    [ -n "$info" ] && [ "${info##* }" = 1 ]
}

# app_windows <title regex> [xdotool search options...]: the application's windows with that title.
# (xdotool matches one pattern against the fields it is told to, so the class is checked here.)
app_windows() {
    local pattern=$1 id
    shift
    for id in $(xdotool search "$@" --name "$pattern" 2>/dev/null); do
        if xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"quorvel"'; then
            echo "$id"
        fi
    done
    return 0
}

# visible_window <title regex> [minimum width]: the first mapped window of the application with
# that title.
visible_window() {
    local id x y w h mapped
    for id in $(app_windows "$1" --onlyvisible); do
        read -r x y w h mapped < <(window_info "$id") || continue
        if [ "$mapped" = 1 ] && [ "$w" -ge "${2:-0}" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Any window of the application with that title, mapped or not.
any_window() {
    [ -n "$(app_windows "$1")" ]
}

# The panel's title is the product name, which it does not show; the tray icon carries the same
# name, but is far smaller than the panel can be.
panel_window() {
    visible_window '^Quorvel$' 200
}

panel_shown() {
    panel_window >/dev/null
}

panel_hidden() {
    ! panel_window >/dev/null
}

# The docked icon: a window of the application that covers the tray's first icon.
tray_icon_window() {
    local id x y w h mapped
    for id in $(xdotool search --onlyvisible --class quorvel 2>/dev/null); do
        read -r x y w h mapped < <(window_info "$id") || continue
        if [ "$mapped" = 1 ] && [ "$TRAY_ICON_X" -ge "$x" ] && [ "$TRAY_ICON_X" -lt $((x + w)) ] &&
            [ "$TRAY_ICON_Y" -ge "$y" ] && [ "$TRAY_ICON_Y" -lt $((y + h)) ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

active_window_is() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

# wait_for_panel: the panel is on screen; its geometry lands in PANEL_X/Y/W/H.
wait_for_panel() {
    wait_for "$E2E_TIMEOUT" panel_shown || fail "${1:-the preview panel did not appear}"
    read_panel_geometry || fail "the preview panel went away again"
}

# read_panel_geometry: PANEL_ID and PANEL_X/Y/W/H of the panel on screen.
read_panel_geometry() {
    PANEL_ID=$(panel_window) || return 1
    read -r PANEL_X PANEL_Y PANEL_W PANEL_H _ < <(window_info "$PANEL_ID")
}

panel_size_is() {
    read_panel_geometry && [ "$PANEL_W" -eq "$1" ] && [ "$PANEL_H" -eq "$2" ]
}

has_net_wm_state() {
    xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q "$2"
}

# The pointer rests at the bottom-left corner of the screen, on the bare desktop, so that no
# tooltip or hover state shows in a screenshot.
park_pointer() {
    xdotool mousemove --sync 1 $((SCREEN_H - 2))
}

click_at() {
    xdotool mousemove --sync "$1" "$2" click "${3:-1}"
}

click_tray_icon() {
    click_at "$TRAY_ICON_X" "$TRAY_ICON_Y" 1
    park_pointer
}

# drag <from x> <from y> <dx> <dy>: presses the left button there and moves the pointer by dx, dy
# in small steps, as a hand does, then lets go.
drag() {
    xdotool mousemove --sync "$1" "$2" mousedown 1
    move_in_steps "$1" "$2" "$3" "$4"
    xdotool mouseup 1
    park_pointer
}

# move_in_steps <from x> <from y> <dx> <dy> [pause]: about 4 pixels a step, with a pause between
# steps where given (a hand's pace, not a wait for anything).
move_in_steps() {
    local x=$1 y=$2 dx=$3 dy=$4 pause=${5:-} steps step
    steps=$(((${dx#-} > ${dy#-} ? ${dx#-} : ${dy#-}) / 4))
    [ "$steps" -ge 1 ] || steps=1
    for ((step = 1; step <= steps; ++step)); do
        xdotool mousemove --sync $((x + dx * step / steps)) $((y + dy * step / steps))
        [ -z "$pause" ] || sleep "$pause"
    done
}

# resize_panel_by_edge <from x> <from y> <dx> <dy>: drags one of the panel's edges or corners. The
# panel hands the drag to the window manager, which takes it up from wherever the pointer is by
# then: the pointer creeps until the panel starts to follow, so that hardly any of the way is
# lost on a busy machine, then goes the rest of the way at a hand's pace, so that the panel lives
# through the sizes on the way as it does when a person resizes it, and lets go once the size has
# settled.
resize_panel_by_edge() {
    local x=$1 y=$2 dx=$3 dy=$4 sx=0 sy=0 crept=0 before
    [ "$dx" -gt 0 ] && sx=1
    [ "$dx" -lt 0 ] && sx=-1
    [ "$dy" -gt 0 ] && sy=1
    [ "$dy" -lt 0 ] && sy=-1
    read_panel_geometry || fail "the panel went away before it was resized"
    before="${PANEL_W}x${PANEL_H}"
    xdotool mousemove --sync "$x" "$y" mousedown 1
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while read_panel_geometry && [ "${PANEL_W}x${PANEL_H}" = "$before" ]; do
        [ $SECONDS -ge $deadline ] && break
        crept=$((crept + 1))
        xdotool mousemove --sync $((x + sx * crept)) $((y + sy * crept))
        sleep 0.05
    done
    move_in_steps $((x + sx * crept)) $((y + sy * crept)) $((dx - sx * crept)) $((dy - sy * crept)) 0.02
    LAST_SIZE=
    wait_for "$E2E_TIMEOUT" panel_size_settled || true
    xdotool mouseup 1
    park_pointer
}

# The same size twice in a row, a poll apart.
panel_size_settled() {
    read_panel_geometry || return 1
    local size="${PANEL_W}x${PANEL_H}" previous=$LAST_SIZE
    LAST_SIZE=$size
    [ "$size" = "$previous" ]
}

press() {
    xdotool key --clearmodifiers "$@"
}

# A menu (the tray's, or a picker's list) is a window of the application that the window manager
# does not manage (override-redirect), larger than a tooltip. menu_window [minimum height]: a list
# of two items, such as a camera menu's, is lower than the tray menu.
menu_window() {
    local id x y w h mapped
    for id in $(xdotool search --onlyvisible --class quorvel 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        read -r x y w h mapped < <(window_info "$id") || continue
        if [ "$mapped" = 1 ] && [ "$w" -ge 100 ] && [ "$h" -ge "${1:-80}" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

menu_gone() {
    ! menu_window >/dev/null
}

# open_tray_menu: a right click on the icon; the menu's window lands in MENU_WINDOW. The pointer
# leaves at once (a warp, so it crosses no item), and no item is highlighted.
open_tray_menu() {
    click_at "$TRAY_ICON_X" "$TRAY_ICON_Y" 3
    park_pointer
    wait_for "$E2E_TIMEOUT" menu_window >/dev/null || fail "a right click on the tray icon opened no menu"
    MENU_WINDOW=$(menu_window)
}

# choose_menu_item <n>: the n-th item of the open menu, counted from the top, chosen with the
# keyboard as the menu has it (the first Down highlights the first item).
choose_menu_item() {
    local step
    for ((step = 0; step < $1; ++step)); do
        press Down
    done
    press Return
    wait_for "$E2E_TIMEOUT" menu_gone || fail "the menu stayed open after choosing item $1"
}

# click_last_menu_item: a click on the menu's last item, which ends flush with the menu's bottom.
click_last_menu_item() {
    local x y w h
    read -r x y w h _ < <(window_info "$MENU_WINDOW")
    click_at $((x + w / 2)) $((y + h - 12))
    park_pointer
}

screenshot() {
    import -window root "$E2E_SHOT"
}

# keep_screenshot <name>: the screen now, kept beside the artifacts of a failure (and of a
# passing run with QUORVEL_E2E_KEEP), so that a person can look at what the scenario saw.
keep_screenshot() {
    import -window root "$E2E_ARTIFACTS/$1.png"
}

# region_rgb <x> <y> <w> <h>: the mean colour of a region of the last screenshot, as "r g b".
region_rgb() {
    convert "$E2E_SHOT" -crop "$3x$4+$1+$2" +repage -resize '1x1!' \
        -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:
}

# near <"r g b"> <"r g b"> [tolerance]: every channel within the tolerance (JPEG and scaling
# shift a flat colour a little).
near() {
    local a b
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    local tolerance=${3:-28} i d
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        [ "${d#-}" -le "$tolerance" ] || return 1
    done
}

# accent_pixels <x> <y> <w> <h>: how many pixels of the region have the highlight colour.
accent_pixels() {
    convert "$E2E_SHOT" -crop "$3x$4+$1+$2" +repage -alpha off -fuzz 8% -fill black +opaque "#$ACCENT_HEX" \
        -fill white -opaque "#$ACCENT_HEX" -format '%[fx:int(mean*w*h+0.5)]' info:
}

# whitish_pixels <x> <y> <w> <h>: how many pixels of the region are near white.
whitish_pixels() {
    convert "$E2E_SHOT" -crop "$3x$4+$1+$2" +repage -alpha off -fuzz 12% -fill black +opaque white \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}

# The middle of the panel's picture, clear of the badges in its corners, the moving square along
# its bottom edge and the control bar: "x y w h".
picture_middle() {
    echo $((PANEL_X + PANEL_W * 3 / 10)) $((PANEL_Y + PANEL_H / 5)) $((PANEL_W * 2 / 5)) $((PANEL_H * 3 / 10))
}

# panel_shows <"r g b">: the panel is on screen and the middle of its picture has that colour.
panel_shows() {
    read_panel_geometry || return 1
    screenshot
    local rgb
    # shellcheck disable=SC2046 # four numbers
    rgb=$(region_rgb $(picture_middle))
    LAST_RGB=$rgb
    near "$rgb" "$1"
}

# status_view_shown: the panel shows a status view, which lies on a near-black backdrop instead of
# a camera's picture; the colour found is left in LAST_RGB.
status_view_shown() {
    read_panel_geometry || return 1
    screenshot
    local r g b
    # shellcheck disable=SC2046 # four numbers
    read -r r g b < <(region_rgb $(picture_middle))
    LAST_RGB="$r $g $b"
    [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]
}

# wait_for_picture <"r g b"> <what>: the panel shows that camera's picture; what names it.
wait_for_picture() {
    LAST_RGB=
    if ! wait_for "$E2E_TIMEOUT" panel_shows "$1"; then
        local r g b
        read -r r g b <<<"${LAST_RGB:-255 255 255}"
        if [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; then
            fail "the panel does not show $2 (rgb $1) but a status on its dark backdrop (rgb $LAST_RGB)"
        fi
        fail "the panel does not show $2 (rgb $1): the middle of the picture is rgb ${LAST_RGB:-?}"
    fi
}

# differing_pixels <png> <png>: how many pixels of two pictures of one size differ.
differing_pixels() {
    local count
    count=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
    echo "${count%% *}"
}

# The panel's pixels change between two screenshots: the camera's square moves on every frame, so a
# live picture never looks the same twice in a row for long.
picture_moves() {
    local first="$E2E_WORK/first.png"
    import -window root -crop "${PANEL_W}x${PANEL_H}+${PANEL_X}+${PANEL_Y}" +repage "$first"
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        import -window root -crop "${PANEL_W}x${PANEL_H}+${PANEL_X}+${PANEL_Y}" +repage "$E2E_SHOT"
        [ "$(differing_pixels "$first" "$E2E_SHOT")" != 0 ] && return 0
        sleep 0.1
    done
    return 1
}

# Reading and driving the application as a screen reader does, through the accessibility bus of a
# desktop started with with-desktop --accessibility; QUORVEL_ATSPI is the client
# (Tests/Support/AtSpi/quorvel-atspi, whose --help lists its commands and its output).

# atspi [options] <command...>: the client, on the running instance.
atspi() {
    [ -n "${QUORVEL_ATSPI:-}" ] || fail "QUORVEL_ATSPI does not name the accessibility client"
    "$QUORVEL_ATSPI" --pid "$APP_PID" "$@"
}

# wait_until_accessible: the running instance shows itself on the accessibility bus.
wait_until_accessible() {
    atspi --timeout "$E2E_TIMEOUT" windows >/dev/null ||
        fail "the application did not show itself on the accessibility bus"
}

# accessible <window regex> <role> <name>: the showing object's line (see quorvel-atspi --help),
# nothing and a failure when there is none.
accessible() {
    local found
    found=$(atspi --window "$1" find "$2" "$3" 2>/dev/null) || return 1
    echo "${found%%$'\n'*}"
}

# accessible_has_state <window regex> <role> <name> <state>: the object shows with that state.
accessible_has_state() {
    local line
    line=$(accessible "$1" "$2" "$3") || return 1
    [[ ",${line##* states=}," == *",$4,"* ]]
}

# accessible_action <window regex> <role> <name> <action>: a screen reader's action on the object.
accessible_action() {
    atspi --window "$1" action "$2" "$3" "$4" || fail "the $2 \"$3\" did not take the action $4"
}
