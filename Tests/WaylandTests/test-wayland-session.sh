#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The application in a Wayland session: on weston with a private session bus, it starts,
# quorvel --toggle shows and hides the preview (the fake camera's streaming marker tells whether the
# camera runs), a tray that starts after it gets its icon, and SIGTERM quits through the quit
# sequence (camera stopped, size saved) with status 0.
# Usage: test-wayland-session.sh <quorvel> <fake-status-notifier-watcher>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../Support/app-test-lib.sh"

quorvel=$1
watcher=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-wayland.XXXXXX")
pid=
watcher_pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    [ -n "$watcher_pid" ] && kill -KILL "$watcher_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/first.log" ] && sed 's/^/  first instance: /' "$work/first.log" >&2
    [ -f "$work/watcher.log" ] && sed 's/^/  tray watcher: /' "$work/watcher.log" >&2
    exit 1
}

[ -n "${WAYLAND_DISPLAY:-}" ] && [ -z "${DISPLAY:-}" ] || fail "not in a Wayland session of its own (run it in with-weston)"

use_test_home "$work"

"$quorvel" >"$work/first.log" 2>&1 &
pid=$!
wait_for 20 instance_running || fail "the first instance did not claim its name on the session bus"
[ -e "$marker" ] && fail "the camera runs before the preview was asked for"

"$quorvel" --toggle || fail "--toggle did not exit 0"
wait_for 20 test -e "$marker" || fail "--toggle did not show the preview"
# As a launcher starts it on Wayland, with an activation token for the instance to use.
XDG_ACTIVATION_TOKEN=from-the-launcher "$quorvel" --toggle || fail "--toggle with a token did not exit 0"
wait_for 20 test ! -e "$marker" || fail "--toggle did not hide the preview and stop the camera"

# No tray at start; one starts now, as a panel does after the session's applications.
"$watcher" >"$work/watcher.log" 2>&1 </dev/null &
watcher_pid=$!
wait_for 20 grep -qx 'title Quorvel' "$work/watcher.log" || fail "a tray that started later did not get the icon"

"$quorvel" --toggle || fail "--toggle did not exit 0"
wait_for 20 test -e "$marker" || fail "--toggle did not show the preview again"

stop_instance_cleanly
grep -q '^panelWidth=480' "$XDG_CONFIG_HOME/quorvel/quorvel.conf" || fail "the panel size was not saved at quit"
grep -q '^panelHeight=360' "$XDG_CONFIG_HOME/quorvel/quorvel.conf" || fail "the panel size was not saved at quit"
echo "PASS"
