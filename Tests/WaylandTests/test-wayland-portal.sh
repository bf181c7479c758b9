#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The system-wide shortcut of the whole application in a Wayland session, against the fake desktop
# portal of the test support on the session's private bus:
# - with the GlobalShortcuts interface, the application binds the stored shortcut with its
#   trigger, each press the portal reports shows or hides the preview (the fake camera's streaming
#   marker tells whether the camera runs), and quitting closes the portal session;
# - without it, the application says that the shortcut could not be installed and how to reach the
#   preview instead, and --toggle still works.
# Usage: test-wayland-portal.sh <quorvel> <fake portal>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../Support/app-test-lib.sh"

quorvel=$1
portal=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-wayland-portal.XXXXXX")
pid=
portal_pid=
stop_portal() {
    # The fake ends when its standard input closes.
    exec 3>&-
    [ -n "$portal_pid" ] && wait "$portal_pid" 2>/dev/null || true
    portal_pid=
}
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    [ -n "$portal_pid" ] && kill -KILL "$portal_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

log=
fail() {
    echo "FAIL: $*" >&2
    [ -n "$log" ] && [ -f "$log" ] && sed 's/^/  quorvel: /' "$log" >&2
    [ -f "$work/portal.log" ] && sed 's/^/  portal: /' "$work/portal.log" >&2
    exit 1
}

[ -n "${WAYLAND_DISPLAY:-}" ] && [ -z "${DISPLAY:-}" ] || fail "not in a Wayland session of its own (run it in with-weston)"

use_test_home "$work"

# start_portal [options...]: the fake portal, serving once it said so.
start_portal() {
    rm -f "$work/portal.in"
    mkfifo "$work/portal.in"
    "$portal" "$@" <"$work/portal.in" >"$work/portal.log" 2>&1 &
    portal_pid=$!
    exec 3>"$work/portal.in"
    wait_for 20 grep -qx ready "$work/portal.log" || fail "the fake portal did not start"
}

control() {
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
        "app.quorvel.FakeGlobalShortcutsPortal.$1" "${@:2}"
}
calls() { control Calls; }
bound() { calls | grep -q '"method":"BindShortcuts"'; }
closed() { calls | grep -q '"method":"Close"'; }
press() { control ActivateOpenSessions string:toggle-preview "string:$1" >/dev/null; }

# start_quorvel <log>
start_quorvel() {
    log=$1
    "$quorvel" >"$log" 2>&1 &
    pid=$!
    wait_for 20 instance_running || fail "the instance did not claim its name on the session bus"
}

# The portal offers global shortcuts.
start_portal
start_quorvel "$work/with-portal.log"
wait_for 20 bound || fail "the shortcut was never bound"
calls | grep -q '"preferred_trigger":"CTRL+ALT+LOGO+k"' || fail "the default shortcut was not offered as CTRL+ALT+LOGO+k"
[ -e "$marker" ] && fail "the camera runs before the shortcut was pressed"

press token-1
wait_for 20 test -e "$marker" || fail "a press of the shortcut did not show the preview"
press token-2
wait_for 20 test ! -e "$marker" || fail "a second press did not hide the preview and stop the camera"
press token-3
wait_for 20 test -e "$marker" || fail "a third press did not show the preview again"
if grep -q 'Could not' "$log"; then fail "an error was reported although the portal bound the shortcut"; fi

stop_instance_cleanly
wait_for 20 closed || fail "quitting did not close the portal session"
stop_portal

# The portal has no GlobalShortcuts interface (GNOME before it had one).
start_portal --without-global-shortcuts
start_quorvel "$work/without-portal.log"
expected='Quorvel: Could not install the shortcut handler. Run quorvel --toggle to show the preview.'
wait_for 20 grep -qxF "$expected" "$log" || fail "no word that the shortcut could not be installed"
[ "$(grep -c '^Quorvel: Could not' "$log")" -eq 1 ] || fail "the missing shortcut service was reported more than once"
"$quorvel" --toggle || fail "--toggle did not exit 0"
wait_for 20 test -e "$marker" || fail "--toggle did not show the preview without the portal"
stop_instance_cleanly
stop_portal
echo "PASS"
