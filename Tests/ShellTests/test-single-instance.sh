#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One instance per session: a second launch shows the first one's preview and exits 0, --toggle
# hides and shows it, SIGTERM quits through the quit sequence (camera stopped, size saved), and
# --help and --version need no display. Runs inside a private Xvfb and session bus; the fake
# camera's streaming marker tells whether the preview (and so the camera) is on.
set -euo pipefail

quorvel=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-instance.XXXXXX")
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/first.log" ] && sed 's/^/  first instance: /' "$work/first.log" >&2
    exit 1
}

# wait_for <seconds> <command...>: succeeds as soon as the command does.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" QUORVEL_FAKE_CAMERA_DIR="$work/cameras"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/quorvel" "$QUORVEL_FAKE_CAMERA_DIR"
printf '[General]\nonboardingCompleted=true\n' >"$XDG_CONFIG_HOME/quorvel/quorvel.conf"
printf 'name=Test Camera\nmodes=raw:640x480@30\n' >"$QUORVEL_FAKE_CAMERA_DIR/cam"
marker="$QUORVEL_FAKE_CAMERA_DIR/cam.streaming"

env -u DISPLAY "$quorvel" --help | grep -q -- '--toggle' || fail "--help without a display"
env -u DISPLAY "$quorvel" --version | grep -q '^Quorvel ' || fail "--version without a display"

"$quorvel" >"$work/first.log" 2>&1 &
pid=$!
has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:app.quorvel.Quorvel 2>/dev/null | grep -q 'boolean true'
}
wait_for 20 has_owner || fail "the first instance did not claim its name on the session bus"
[ -e "$marker" ] && fail "the camera runs before the preview was asked for"

"$quorvel" || fail "a second launch did not exit 0"
wait_for 20 test -e "$marker" || fail "a second launch did not show the preview"

"$quorvel" --toggle || fail "--toggle did not exit 0"
wait_for 20 test ! -e "$marker" || fail "--toggle did not hide the preview and stop the camera"
"$quorvel" --toggle || fail "--toggle did not exit 0"
wait_for 20 test -e "$marker" || fail "--toggle did not show the preview again"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "SIGTERM did not end the instance cleanly (status $status)"
[ ! -e "$marker" ] || fail "the camera still streams after SIGTERM"
grep -q '^panelWidth=' "$XDG_CONFIG_HOME/quorvel/quorvel.conf" || fail "the panel size was not saved at quit"
echo "PASS"
