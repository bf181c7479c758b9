#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One instance per session: a second launch shows the first one's preview and exits 0, --toggle
# hides and shows it, SIGTERM quits through the quit sequence (camera stopped, size saved), and
# --help and --version need no display. Runs inside a private Xvfb and session bus; the fake
# camera's streaming marker tells whether the preview (and so the camera) is on.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../Support/app-test-lib.sh"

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

use_test_home "$work"

env -u DISPLAY "$quorvel" --help | grep -q -- '--toggle' || fail "--help without a display"
env -u DISPLAY "$quorvel" --version | grep -q '^Quorvel ' || fail "--version without a display"

"$quorvel" >"$work/first.log" 2>&1 &
pid=$!
wait_for 20 instance_running || fail "the first instance did not claim its name on the session bus"
[ -e "$marker" ] && fail "the camera runs before the preview was asked for"

"$quorvel" || fail "a second launch did not exit 0"
wait_for 20 test -e "$marker" || fail "a second launch did not show the preview"

"$quorvel" --toggle || fail "--toggle did not exit 0"
wait_for 20 test ! -e "$marker" || fail "--toggle did not hide the preview and stop the camera"
"$quorvel" --toggle || fail "--toggle did not exit 0"
wait_for 20 test -e "$marker" || fail "--toggle did not show the preview again"

stop_instance_cleanly
grep -q '^panelWidth=' "$XDG_CONFIG_HOME/quorvel/quorvel.conf" || fail "the panel size was not saved at quit"
echo "PASS"
