# SPDX-License-Identifier: MIT
# Shell helpers for the tests that drive the built application: source it, never run it.

# The tests look for the application's English texts (a window titled "Quorvel Settings", a
# message on its output), whatever the language of the session that runs them.
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

# wait_for <seconds> <command...>: succeeds as soon as the command does.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

# instance_running: whether an instance owns the application's name on the session bus.
instance_running() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:app.quorvel.Quorvel 2>/dev/null | grep -q 'boolean true'
}

# use_test_home <directory>: a home and configuration of their own below directory, with the
# welcome already seen and one fake camera (640x480 raw), whose streaming marker is $marker.
use_test_home() {
    export HOME="$1/home" XDG_CONFIG_HOME="$1/config" QUORVEL_FAKE_CAMERA_DIR="$1/cameras"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/quorvel" "$QUORVEL_FAKE_CAMERA_DIR"
    printf '[General]\nonboardingCompleted=true\n' >"$XDG_CONFIG_HOME/quorvel/quorvel.conf"
    printf 'name=Test Camera\nmodes=raw:640x480@30\n' >"$QUORVEL_FAKE_CAMERA_DIR/cam"
    marker="$QUORVEL_FAKE_CAMERA_DIR/cam.streaming"
}

# stop_instance_cleanly: SIGTERM to the instance $pid, which must end with status 0 and the camera
# ($marker) stopped; otherwise the caller's fail is called. Clears pid.
stop_instance_cleanly() {
    kill -TERM "$pid"
    local status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || fail "SIGTERM did not end the instance cleanly (status $status)"
    [ ! -e "$marker" ] || fail "the camera still streams after SIGTERM"
}
