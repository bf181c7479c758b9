#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A settings file that makes no sense still gives a working application with every default: the
# tray icon (showMenuBarIcon), the welcome window (onboardingCompleted false), a 480 by 360 panel
# under the icon with the built-in camera's live, mirrored picture and always-on-top off, and the
# default shortcut, which hides it again. The file can be written afterwards; one that could not
# be read as settings text at all is first kept as quorvel.conf.bak. Three kinds of nonsense:
#   random-bytes  4 KiB of bytes from a fixed seed (kept)
#   broken-ini    groups, keys and values cut off or malformed in the ways a hand edit or a
#                 half-written file leaves them (kept)
#   wrong-types   every key present, each with a value of the wrong type or outside its choices
#                 (readable, so not kept)
#   e2e-garbage-settings.sh <quorvel> random-bytes|broken-ini|wrong-types
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

kind=${2:-}
case "$kind" in
random-bytes | broken-ini | wrong-types) ;;
*)
    echo "usage: e2e-garbage-settings.sh <quorvel> random-bytes|broken-ini|wrong-types" >&2
    exit 2
    ;;
esac
e2e_setup "$1" "garbage-settings-$kind"

random_bytes() {
    local escapes='' escape i
    RANDOM=20261218
    for ((i = 0; i < 4096; ++i)); do
        printf -v escape '\\x%02x' $((RANDOM % 256))
        escapes+=$escape
    done
    printf '%b' "$escapes"
}

broken_ini() {
    # shellcheck disable=SC1003 # the backslash is the point: a key cut off by a line continuation
    printf '%s\n' \
        '[General' \
        'onboardingCompleted' \
        '=true' \
        '[[]]' \
        'panelWidth=640=480' \
        'panelHeight==' \
        'mirrorPreview="no' \
        'alwaysOnTop=tr ue' \
        '[General]]' \
        'showMenuBarIcon=@Invalid(' \
        'shortcutEnabled=@Variant(\0\0\0' \
        'keyboardShortcut=@ByteArray(\x' \
        'selectedCameraID=@String(' \
        '%ZZ%%=1' \
        'aspectRatio\' \
        '[General]' \
        "previewCornerRadius=$(printf '9%.0s' {1..2000})" \
        'preferredQuality'
    printf '\xff\xfe\x00\x01 half a line'
}

wrong_types() {
    cat <<'EOF'
[General]
mirrorPreview=perhaps
aspectRatio=42
alwaysOnTop=@Variant(\0\0\0\x7f\0\0\0\x5garbage)
launchAtLogin=@Rect(1 2 3 4)
showMenuBarIcon=@Size(0 0)
reopenLastSelectedCamera=@ByteArray(\xff\xfe)
preferredQuality=true
showCameraName=0
shortcutEnabled=@Point(1 1)
appearance=@Invalid()
previewCornerRadius=round
onboardingCompleted=1
panelWidth=wide
panelHeight=@Size(640 480)
selectedCameraID=@Rect(0 0 0 0)
keyboardShortcut={"keyCode": "K", "modifiers": [
EOF
}

"${kind//-/_}" >"$SETTINGS_FILE"
cp "$SETTINGS_FILE" "$E2E_ARTIFACTS/garbage.conf"
log "settings file: $(wc -c <"$SETTINGS_FILE") bytes of $kind"

start_app
wait_until_ready
wait_for "$E2E_TIMEOUT" visible_window '^Welcome to Quorvel$' >/dev/null ||
    fail "no welcome window: onboardingCompleted did not fall back to false"

click_tray_icon
wait_for_panel "a click on the tray icon did not show the preview"
panel_size_is 480 360 || fail "the panel is ${PANEL_W}x${PANEL_H}, not the default 480x360"
dy=$((PANEL_Y - (WORK_Y + 10)))
[ "${dy#-}" -le 2 ] || fail "the panel is not under the tray icon (its top edge is at $PANEL_Y)"
wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
streaming "$FRONT" || fail "the panel shows a picture, but the Front Camera does not stream"
picture_moves || fail "the picture in the panel does not move: the preview is frozen"
has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE &&
    fail "the panel is kept above others: alwaysOnTop did not fall back to false"
# The control bar: only the mirror toggle is checked (mirroring on, always-on-top off).
screenshot
pixels=$(accent_pixels "$PANEL_X" $((PANEL_Y + PANEL_H - 60)) "$PANEL_W" 60)
if [ "$pixels" -lt 250 ] || [ "$pixels" -ge 750 ]; then
    fail "the control bar does not show just the mirror toggle checked ($pixels highlighted pixels)"
fi
keep_screenshot defaults

press ctrl+alt+super+k
wait_for "$E2E_TIMEOUT" panel_hidden || fail "the default shortcut did not hide the preview"
wait_for "$E2E_TIMEOUT" no_camera_streams || fail "the camera still streams after the preview was hidden"
wait_for "$E2E_TIMEOUT" setting_is panelWidth 480 || fail "hiding the panel did not store its size over the garbage"
if [ "$kind" = wrong-types ]; then
    [ ! -e "$SETTINGS_FILE.bak" ] || fail "a settings file that could be read was copied to quorvel.conf.bak"
else
    cmp -s "$SETTINGS_FILE.bak" "$E2E_ARTIFACTS/garbage.conf" ||
        fail "the unreadable settings file was not kept, as it was, in quorvel.conf.bak"
fi
stop_app
log PASS
