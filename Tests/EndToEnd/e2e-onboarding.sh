#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The first launch greets the user: the welcome window opens in the middle of the screen with the
# camera off. Finishing it closes it and stores onboardingCompleted, so the next launch opens
# straight into the tray with no window at all. Two ways to finish:
#   skip      a click on "Skip", found from the window's geometry (the bottom-left button)
#   keyboard  Return, three times: the window opens with the focus on its prominent button, which
#             goes to the next page twice and then finishes ("Allow Camera Access")
#   e2e-onboarding.sh <quorvel> skip|keyboard
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

way=${2:-}
case "$way" in
skip | keyboard) ;;
*)
    echo "usage: e2e-onboarding.sh <quorvel> skip|keyboard" >&2
    exit 2
    ;;
esac
e2e_setup "$1" "onboarding-$way"

welcome_title='^Welcome to Quorvel$'

welcome_changed_from() {
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$E2E_SHOT"
    [ "$(differing_pixels "$1" "$E2E_SHOT")" != 0 ]
}

start_app
wait_until_ready
wait_for "$E2E_TIMEOUT" visible_window "$welcome_title" >/dev/null ||
    fail "the first launch showed no \"Welcome to Quorvel\" window"
welcome=$(visible_window "$welcome_title")
read -r x y w h _ < <(window_info "$welcome")
log "welcome window ${w}x${h}+${x}+${y}"
# The window manager's frame puts the window a title bar's height below the exact middle.
dx=$((x + w / 2 - (WORK_X + WORK_W / 2)))
dy=$((y + h / 2 - (WORK_Y + WORK_H / 2)))
if [ "${dx#-}" -gt 30 ] || [ "${dy#-}" -gt 30 ]; then
    fail "the welcome window is not in the middle of the screen (off by $dx,$dy)"
fi
no_camera_streams || fail "the camera runs while the welcome window is open"

case "$way" in
skip)
    # "Skip" is the left one of the two buttons in the window's bottom corners, 24 pixels in from
    # both edges: the click lands 20 pixels into it and 10 above its bottom.
    click_at $((x + 44)) $((y + h - 34))
    park_pointer
    ;;
keyboard)
    wait_for "$E2E_TIMEOUT" active_window_is "$welcome" || fail "the welcome window did not get the keyboard focus"
    for page in 2 3; do
        before="$E2E_WORK/page.png"
        import -window root -crop "${w}x${h}+${x}+${y}" +repage "$before"
        press Return
        wait_for "$E2E_TIMEOUT" welcome_changed_from "$before" ||
            fail "Return did not turn to page $page: the focus is not on the prominent button"
    done
    press Return
    ;;
esac

wait_for "$E2E_TIMEOUT" not visible_window "$welcome_title" >/dev/null ||
    fail "finishing the welcome window ($way) did not close it"
wait_for "$E2E_TIMEOUT" setting_is onboardingCompleted true ||
    fail "finishing the welcome window did not store onboardingCompleted=true"
if [ "$way" = skip ]; then
    no_camera_streams || fail "skipping the welcome window started the camera"
fi
stop_app

start_app
wait_until_ready
# The welcome window is made and shown while the application launches, before its icon docks: by
# now it would exist. A moment more guards against a late one.
holds_for 2 not any_window "$welcome_title" || fail "the welcome window opened again after it was finished"
stop_app
log PASS
