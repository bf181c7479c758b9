#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The ends of the process that used to skip the quit sequence still save the panel's size and stop
# the camera. The preview is shown (quorvel --toggle) on an X server of the scenario's own, the
# panel is resized to 600 by 450, and then:
#   hang-up       SIGHUP, as when the terminal or the session goes away; ends with status 0
#   quit-key      SIGQUIT, Ctrl+\ in a terminal; ends with status 0
#   display-lost  the X server is killed, and Qt ends the process with exit(1) from the event loop
# Each time the settings file holds panelWidth=600 and panelHeight=450 afterwards, and the fake
# camera's streaming marker is gone. Runs inside a private session bus:
#   dbus-run-session -- e2e-abrupt-end.sh <quorvel> hang-up|quit-key|display-lost
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../Support/app-test-lib.sh"

quorvel=$1
ending=${2:-}
case "$ending" in
hang-up) signal=HUP ;;
quit-key) signal=QUIT ;;
display-lost) signal= ;;
*)
    echo "usage: e2e-abrupt-end.sh <quorvel> hang-up|quit-key|display-lost" >&2
    exit 2
    ;;
esac

timeout=${E2E_TIMEOUT:-30}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-abrupt.XXXXXX")
pid=
xvfb_pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL [abrupt-end-$ending]: $*" >&2
    if [ -f "$XDG_CONFIG_HOME/quorvel/quorvel.conf" ]; then
        sed 's/^/  settings: /' "$XDG_CONFIG_HOME/quorvel/quorvel.conf" >&2
    fi
    [ -f "$work/app.log" ] && sed 's/^/  quorvel: /' "$work/app.log" >&2
    exit 1
}

use_test_home "$work"
settings="$XDG_CONFIG_HOME/quorvel/quorvel.conf"
printf 'name=Test Camera\nmodes=raw:640x480@30\ncolor=E03020\n' >"$QUORVEL_FAKE_CAMERA_DIR/cam"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# An X server of its own, without a window manager, so that the scenario may kill it.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 display <"$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# As a terminal starts it: a shell's background job would have SIGQUIT ignored, and a run under
# nohup SIGHUP, which the application then rightly leaves ignored.
env --default-signal=HUP,QUIT "$quorvel" --toggle >"$work/app.log" 2>&1 &
pid=$!
wait_for "$timeout" test -e "$marker" || fail "--toggle did not show the preview and start the camera"

panel_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null); do
        if xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"quorvel"'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# The mean colour, as "r g b", of a region of the panel.
panel_region_rgb() {
    import -window root -crop "$3x$4+$((panel_x + $1))+$((panel_y + $2))" +repage -resize '1x1!' \
        -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info: 2>/dev/null
}

# The camera's picture reaches the panel's right edge, beyond its first 480 pixels: the
# application has taken in the new size, not only the X server.
picture_fills_new_size() {
    local rgb r g b
    rgb=$(panel_region_rgb 540 205 40 40) || return 1
    read -r r g b <<<"$rgb"
    [ -n "$b" ] && [ "$r" -ge 180 ] && [ "$g" -le 100 ] && [ "$b" -le 90 ]
}

panel=$(panel_window) || fail "the panel is not on screen"
panel_x=$(xwininfo -id "$panel" | awk '/Absolute upper-left X:/ { print $4 }')
panel_y=$(xwininfo -id "$panel" | awk '/Absolute upper-left Y:/ { print $4 }')
xdotool windowsize --sync "$panel" 600 450
wait_for "$timeout" picture_fills_new_size || fail "the panel does not show the picture at 600x450"
if grep -q '^panelWidth=' "$settings"; then
    fail "the panel's size was saved before the end"
fi

if [ -n "$signal" ]; then
    kill -s "$signal" "$pid"
else
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
fi
app_gone() {
    ! kill -0 "$pid" 2>/dev/null
}
# A signal left ignored, or an end that hangs, keeps it running.
wait_for "$timeout" app_gone || fail "the application did not end"
status=0
wait "$pid" || status=$?
pid=
if [ -n "$signal" ]; then
    [ "$status" -eq 0 ] || fail "SIG$signal did not end the application cleanly (status $status)"
else
    grep -q 'X11 connection broke' "$work/app.log" || fail "the application did not see the display go (status $status)"
fi

[ ! -e "$marker" ] || fail "the camera still streamed when the application ended"
grep -qx 'panelWidth=600' "$settings" && grep -qx 'panelHeight=450' "$settings" ||
    fail "the panel's size 600x450 was not saved"
echo "PASS"
