# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The PipeWire steps of the end-to-end scenarios, on top of e2e-lib.sh: a private PipeWire daemon and WirePlumber in
# the scenario's runtime directory (Tests/Support/PipeWire/pipewire-session), and test cameras on it
# (quorvel-pw-camera, named by $QUORVEL_PW_CAMERA). A scenario sources e2e-lib.sh and this file, calls e2e_setup and
# then pw_setup. The session is stopped when the scenario ends, however it ends; on a failure the daemon's, the
# session manager's and the cameras' logs are kept beside the application's.

PW_SESSION="$(cd "$(dirname "${BASH_SOURCE[0]}")/../Support/PipeWire" && pwd)/pipewire-session"
PW_STATE=

pw() {
    "$PW_SESSION" "$@"
}

# pw_setup [keep-fake-cameras]: the daemon and the session manager up; the fake cameras of e2e_setup are unplugged
# unless asked to stay, so that the PipeWire cameras are the only ones.
pw_setup() {
    [ -n "${QUORVEL_PW_CAMERA:-}" ] || fail "QUORVEL_PW_CAMERA does not name the PipeWire test camera"
    # The tests' environment keeps PipeWire clients off any daemon; this scenario has one of its own.
    unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PIPEWIRE_CORE
    PW_STATE="$XDG_RUNTIME_DIR/quorvel-pipewire"
    trap pw_cleanup EXIT
    pw start || fail "the private PipeWire session did not start"
    if [ "${1:-}" != keep-fake-cameras ]; then
        remove_camera "$FRONT"
        remove_camera "$DESK"
    fi
}

pw_cleanup() {
    local status=$?
    if [ -n "$PW_STATE" ]; then
        [ "$status" -ne 0 ] && [ -n "$E2E_ARTIFACTS" ] && cp "$PW_STATE"/*.log "$PW_STATE"/*.status "$E2E_ARTIFACTS/" 2>/dev/null
        pw stop || true
    fi
    # e2e_cleanup reads the scenario's status from $?.
    (exit "$status")
    e2e_cleanup
}

# pw_camera_start <id> <name> <RRGGBB> <modes> [producer arguments...]: a camera on the daemon, once its node is
# up. Its node is called pw.<id>.
pw_camera_start() {
    local id=$1 name=$2 color=$3 modes=$4
    shift 4
    pw producer-start "$id" --name "$name" --node-name "pw.$id" --color "$color" --modes "$modes" "$@" ||
        fail "the PipeWire camera $id did not come up"
    log "PipeWire camera $id (\"$name\") up"
}

pw_camera_state() {
    pw producer-status "$1" state
}

pw_camera_streams() {
    [ "$(pw_camera_state "$1")" = streaming ]
}

pw_camera_idle() {
    [ "$(pw_camera_state "$1")" = paused ]
}

pw_negotiations() {
    pw producer-status "$1" negotiations
}

# pw_links_from <id>: how many links leave the camera's node; fails when the daemon does not answer.
pw_links_from() {
    pw links-from "pw.$1"
}

pw_camera_linked() {
    [ "$(pw_links_from "$1")" -ge 1 ]
}

pw_camera_unlinked() {
    [ "$(pw_links_from "$1")" = 0 ]
}

# pw_camera_released <id>: nothing consumes the camera any more: no link leaves its node, and it stands paused.
pw_camera_released() {
    pw_camera_unlinked "$1" && pw_camera_idle "$1"
}

pw_camera_running() {
    pw producer-running "$1"
}
