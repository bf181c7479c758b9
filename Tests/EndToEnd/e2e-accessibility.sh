#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The application as a person who uses a screen reader meets it: read and driven through the
# accessibility bus alone (with-desktop --accessibility, and the client QUORVEL_ATSPI), never with
# the pointer. Each case is a test of its own:
#   panel-switches     the panel's "Mirror preview", "Framing guides" and "Always on top" flip
#                      through their Toggle action, which stores the setting and changes the panel:
#                      the picture's mirroring (which way the camera's square travels) and
#                      _NET_WM_STATE_ABOVE; holding Space on "Show as others see you (hold)"
#                      unmirrors the picture until it is let go, and the setting stays
#   settings-switches  the settings window's "Launch Quorvel at login" (with its autostart entry),
#                      "Always on top by default" and the Keyboard page's "Enable global shortcut"
#                      flip through their Toggle action and store the setting
#   camera-menu        the panel's camera menu is called "Camera", and its value is the camera's name
#   unnamed-controls   no control that takes the keyboard focus goes without a name: in the panel,
#                      on every page of the settings window, on every page of the welcome window
#   window-roles       windows are announced as what they are, with their titles: the settings window
#                      a frame "Quorvel Settings", the welcome window a frame or dialog "Welcome to
#                      Quorvel", the about box a dialog "About Quorvel"; none as a filler
#   panel-role         the panel is announced as a window of its own (a frame, window or dialog) with
#                      the product's name, not as a filler
#   shortcut-recorder  the shortcut recorder does not listen when it merely gets the focus (keys
#                      pressed then record nothing); its Press action starts listening, which it
#                      says ("Press the new shortcut…"), and the next shortcut pressed is recorded
#   e2e-accessibility.sh <quorvel> <case>
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

case_name=${2:-}
case "$case_name" in
panel-switches | settings-switches | camera-menu | unnamed-controls | window-roles | panel-role | shortcut-recorder) ;;
*)
    echo "usage: e2e-accessibility.sh <quorvel> panel-switches|settings-switches|camera-menu|unnamed-controls|" \
        "window-roles|panel-role|shortcut-recorder" >&2
    exit 2
    ;;
esac
e2e_setup "$1" "accessibility-$case_name"

panel_title='^Quorvel$'
# The settings window's title as it is now and as it is meant to be.
settings_title='^(Quorvel )?Settings$'
welcome_title='^Welcome to Quorvel$'

# show_panel: an instance past its welcome, its panel shown with the built-in camera's picture.
show_panel() {
    write_settings onboardingCompleted=true
    start_app
    wait_until_ready
    wait_until_accessible
    click_tray_icon
    wait_for_panel
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
}

# open_settings: the panel's "Open Settings" pressed as a screen reader presses it.
open_settings() {
    accessible_action "$panel_title" 'push button' 'Open Settings' Press
    wait_for "$E2E_TIMEOUT" visible_window "$settings_title" >/dev/null ||
        fail "the panel's \"Open Settings\" opened no settings window"
    wait_for "$E2E_TIMEOUT" accessible "$settings_title" 'page tab' General >/dev/null ||
        fail "the settings window's tabs are not on the accessibility bus"
}

# show_settings_page <tab>: the settings window's page, chosen through its tab's Press action.
show_settings_page() {
    accessible_action "$settings_title" 'page tab' "$1" Press
    wait_for "$E2E_TIMEOUT" tab_current "$1" || fail "pressing the settings window's tab \"$1\" did not show its page"
}

# The tab a tab bar shows is its selected one, or the focused one of a tab bar that has the focus.
tab_current() {
    accessible_has_state "$settings_title" 'page tab' "$1" selected ||
        accessible_has_state "$settings_title" 'page tab' "$1" focused
}

# not_checked <window regex> <role> <name>: the object shows, without the checked state.
not_checked() {
    accessible "$@" >/dev/null && ! accessible_has_state "$@" checked
}

# square_left: where the camera's white square is along the bottom of the panel's picture now, in
# pixels from the strip's left edge; nothing when it is not in view.
square_left() {
    local strip="$E2E_WORK/strip.png" box
    import -window root -crop "$((PANEL_W - 64))x14+$((PANEL_X + 32))+$((PANEL_Y + PANEL_H - 70))" +repage "$strip"
    box=$(convert "$strip" -alpha off -fuzz 12% -fill black +opaque white -format '%@' info: 2>/dev/null) || return 0
    # WIDTHxHEIGHT+LEFT+TOP of the white pixels; a strip without any has no width.
    local width=${box%%x*} rest=${box#*+}
    [ "$width" -gt 0 ] 2>/dev/null && [ "$width" -lt 80 ] && echo $((${rest%%+*} + width / 2))
}

# square_travels <right|left>: the square moves that way across the picture. It runs left to right
# through the camera's own frames once a second and starts again at the left: a mirrored picture
# shows it running right to left. Only two positions read in quick succession count, so that a pass
# from one end back to the start does not look like a step the other way more than now and then.
square_travels() {
    local previous='' previous_at=0 now at right=0 left=0 dx
    read_panel_geometry || return 1
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        at=${EPOCHREALTIME/./}
        now=$(square_left)
        if [ -n "$now" ] && [ -n "$previous" ] && [ $((at - previous_at)) -lt 250000 ]; then
            dx=$((now - previous))
            [ "$dx" -gt 1 ] && right=$((right + 1))
            [ "$dx" -lt -1 ] && left=$((left + 1))
        fi
        previous=$now
        previous_at=$at
    done
    LAST_TRAVEL="$right steps right, $left left"
    if [ "$1" = right ]; then
        [ "$right" -ge 3 ] && [ "$right" -gt $((2 * left)) ]
    else
        [ "$left" -ge 3 ] && [ "$left" -gt $((2 * right)) ]
    fi
}

# flip <window regex> <role> <name> <key> <value after>: the switch's Toggle action stores the
# other value, and the switch says so.
flip() {
    local window=$1 role=$2 name=$3 key=$4 after=$5
    accessible_action "$window" "$role" "$name" Toggle
    wait_for "$E2E_TIMEOUT" setting_is "$key" "$after" ||
        fail "the Toggle action on \"$name\" did not store $key=$after (the file has \"$(setting "$key")\")"
    if [ "$after" = true ]; then
        wait_for "$E2E_TIMEOUT" accessible_has_state "$window" "$role" "$name" checked ||
            fail "\"$name\" is not checked after its Toggle action turned it on"
    else
        wait_for "$E2E_TIMEOUT" not_checked "$window" "$role" "$name" ||
            fail "\"$name\" is still checked after its Toggle action turned it off"
    fi
    log "Toggle on \"$name\": $key=$after"
}

# window_line <title regex>: the line of the application's showing window with that title.
window_line() {
    atspi windows 2>/dev/null | grep -E " states=.*showing" | while read -r line; do
        local title=${line#*\"}
        title=${title%%\"*}
        if [[ "$title" =~ $1 ]]; then
            echo "$line"
            break
        fi
    done
}
window_shown() {
    [ -n "$(window_line "$1")" ]
}
# window_is <title regex> <role regex> <what>: the window is announced with a role that matches;
# every window is looked at before the case fails, so that its message names all that are wrong.
wrong_roles=()
window_is() {
    local line
    if ! wait_for "$E2E_TIMEOUT" window_shown "$1"; then
        wrong_roles+=("$3 is not on the accessibility bus with a title that matches $1; the windows: $(atspi windows 2>&1)")
        return 0
    fi
    line=$(window_line "$1")
    log "$3: $line"
    [[ "$line" =~ ^($2)\  ]] || wrong_roles+=("$3 is announced as \"${line%% \"*}\", not as ${2//|/ or }: $line")
}

report_wrong_roles() {
    if [ ${#wrong_roles[@]} -gt 0 ]; then
        fail "windows are not announced as what they are:"$'\n'"$(printf '  %s\n' "${wrong_roles[@]}")"
    fi
}

case "$case_name" in
panel-switches)
    show_panel
    # Mirroring is on by default: the picture is a mirror's.
    accessible_has_state "$panel_title" '*' 'Mirror preview' checked ||
        fail "\"Mirror preview\" is not checked with mirroring on: $(accessible "$panel_title" '*' 'Mirror preview')"
    wait_for "$E2E_TIMEOUT" square_travels left || fail "the picture is not mirrored with mirroring on ($LAST_TRAVEL)"
    flip "$panel_title" '*' 'Mirror preview' mirrorPreview false
    wait_for "$E2E_TIMEOUT" square_travels right ||
        fail "turning \"Mirror preview\" off did not unmirror the picture ($LAST_TRAVEL)"
    flip "$panel_title" '*' 'Mirror preview' mirrorPreview true
    wait_for "$E2E_TIMEOUT" square_travels left ||
        fail "turning \"Mirror preview\" on again did not mirror the picture ($LAST_TRAVEL)"

    # The framing guides lie over the real camera's picture; the picture keeps its mirroring.
    flip "$panel_title" '*' 'Framing guides' showFramingGuides true
    keep_screenshot framing-guides
    wait_for "$E2E_TIMEOUT" square_travels left || fail "the picture under the framing guides is not mirrored"
    flip "$panel_title" '*' 'Framing guides' showFramingGuides false

    # Held with Space, "Show as others see you (hold)" shows the picture unmirrored, as a call
    # sends it, and leaves the mirror setting alone; let go, the mirror's picture returns.
    hold_name='Show as others see you (hold)'
    focused_on() {
        atspi focus 2>/dev/null | grep -qF "\"$1\""
    }
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        focused_on "$hold_name" && break
        press Tab
    done
    focused_on "$hold_name" || fail "Tab does not reach \"$hold_name\": the focus is on $(atspi focus 2>&1)"
    xdotool keydown space
    if ! wait_for "$E2E_TIMEOUT" square_travels right; then
        xdotool keyup space
        fail "holding Space on \"$hold_name\" did not unmirror the picture ($LAST_TRAVEL)"
    fi
    keep_screenshot as-others-see-you
    setting_is mirrorPreview true || fail "holding \"$hold_name\" changed mirrorPreview"
    xdotool keyup space
    wait_for "$E2E_TIMEOUT" square_travels left ||
        fail "letting go of \"$hold_name\" did not mirror the picture again ($LAST_TRAVEL)"
    setting_is mirrorPreview true || fail "letting go of \"$hold_name\" changed mirrorPreview"

    has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE && fail "the panel is kept above others with always-on-top off"
    flip "$panel_title" '*' 'Always on top' alwaysOnTop true
    wait_for "$E2E_TIMEOUT" has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE ||
        fail "turning \"Always on top\" on did not keep the panel above others"
    keep_screenshot always-on-top
    flip "$panel_title" '*' 'Always on top' alwaysOnTop false
    wait_for "$E2E_TIMEOUT" not has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE ||
        fail "turning \"Always on top\" off left the panel above others"
    ;;

settings-switches)
    show_panel
    open_settings
    # autostart_entry: the session's autostart has an entry, whatever the application calls it.
    autostart_entry() {
        compgen -G "$XDG_CONFIG_HOME/autostart/*.desktop" >/dev/null
    }
    autostart_entry && fail "an autostart entry exists before launching at login was turned on"
    flip "$settings_title" 'check box' 'Launch Quorvel at login' launchAtLogin true
    wait_for "$E2E_TIMEOUT" autostart_entry ||
        fail "turning \"Launch Quorvel at login\" on wrote no autostart entry"
    flip "$settings_title" 'check box' 'Launch Quorvel at login' launchAtLogin false
    wait_for "$E2E_TIMEOUT" not autostart_entry ||
        fail "turning \"Launch Quorvel at login\" off left its autostart entry"

    flip "$settings_title" 'check box' 'Always on top by default' alwaysOnTop true
    wait_for "$E2E_TIMEOUT" has_net_wm_state "$PANEL_ID" _NET_WM_STATE_ABOVE ||
        fail "turning \"Always on top by default\" on did not keep the visible panel above others"
    flip "$settings_title" 'check box' 'Always on top by default' alwaysOnTop false

    show_settings_page Keyboard
    flip "$settings_title" 'check box' 'Enable global shortcut' shortcutEnabled false
    flip "$settings_title" 'check box' 'Enable global shortcut' shortcutEnabled true
    ;;

camera-menu)
    show_panel
    menu=$(accessible "$panel_title" 'combo box' Camera) ||
        fail "the panel has no combo box named \"Camera\"; its combo boxes: $(atspi --window "$panel_title" find 'combo box' '*' 2>&1)"
    log "camera menu: $menu"
    current=$(atspi --window "$panel_title" value 'combo box' Camera 2>&1) || true
    [ "$current" = "Front Camera" ] || fail "the camera menu's value is \"$current\", not the camera's name \"Front Camera\""
    ;;

unnamed-controls)
    # unnamed_in <window regex> <where>: no showing focusable object of the window goes without a
    # name. Every place is looked at before the case fails, so that its message names all of them.
    unnamed=()
    unnamed_in() {
        local found
        found=$(atspi --window "$1" unnamed-focusable) || unnamed+=("$2:"$'\n'"$(sed 's/^/    /' <<<"$found")")
    }
    start_app
    wait_until_ready
    wait_until_accessible
    wait_for "$E2E_TIMEOUT" accessible "$welcome_title" 'push button' Skip >/dev/null ||
        fail "the welcome window's \"Skip\" is not on the accessibility bus"
    # Its pages one after the other, turned with "Continue"; the page's dot is checked.
    for page in 1 2 3; do
        wait_for "$E2E_TIMEOUT" accessible_has_state "$welcome_title" '*' "Page $page" checked ||
            fail "the welcome window did not show its page $page"
        unnamed_in "$welcome_title" "page $page of the welcome window"
        [ "$page" = 3 ] || accessible_action "$welcome_title" 'push button' Continue Press
    done
    accessible_action "$welcome_title" 'push button' Skip Press
    wait_for "$E2E_TIMEOUT" setting_is onboardingCompleted true || fail "\"Skip\" did not finish the welcome"

    click_tray_icon
    wait_for_panel
    wait_for_picture "$FRONT_RGB" "the built-in Front Camera's picture"
    unnamed_in "$panel_title" "the panel"
    open_settings
    for page in General Camera Keyboard Appearance Privacy About; do
        show_settings_page "$page"
        unnamed_in "$settings_title" "the settings window's $page page"
    done
    if [ ${#unnamed[@]} -gt 0 ]; then
        fail "focusable controls without a name:"$'\n'"$(printf '  %s\n' "${unnamed[@]}")"
    fi
    ;;

window-roles)
    start_app
    wait_until_ready
    wait_until_accessible
    wait_for "$E2E_TIMEOUT" visible_window "$welcome_title" >/dev/null || fail "the first launch showed no welcome window"
    window_is "$welcome_title" 'frame|dialog' "the welcome window"
    accessible_action "$welcome_title" 'push button' Skip Press
    wait_for "$E2E_TIMEOUT" setting_is onboardingCompleted true || fail "\"Skip\" did not finish the welcome"

    click_tray_icon
    wait_for_panel
    open_settings
    window_is '^Quorvel Settings$' 'frame' "the settings window"

    # The tray menu's third item, "About Quorvel", chosen with the keyboard: the menu of an icon in
    # an X11 tray is not on the accessibility bus (a StatusNotifierItem's would be the shell's).
    open_tray_menu
    choose_menu_item 3
    wait_for "$E2E_TIMEOUT" visible_window '^About Quorvel$' >/dev/null || fail "the tray menu's third item opened no about box"
    window_is '^About Quorvel$' 'dialog' "the about box"

    report_wrong_roles
    ;;

panel-role)
    show_panel
    window_is "$panel_title" 'frame|window|dialog' "the panel"
    report_wrong_roles
    ;;

shortcut-recorder)
    recorder_line() {
        accessible "$settings_title" '*' 'Global shortcut'
    }
    recorder_listens() {
        local line
        line=$(recorder_line) && [[ "$line" == *"Press the new shortcut"* ]]
    }
    show_panel
    open_settings
    wait_for "$E2E_TIMEOUT" active_window_is "$(visible_window "$settings_title")" ||
        fail "the settings window did not get the keyboard focus"
    show_settings_page Keyboard
    before=$(setting keyboardShortcut)
    accessible_action "$settings_title" '*' 'Global shortcut' SetFocus
    wait_for "$E2E_TIMEOUT" accessible_has_state "$settings_title" '*' 'Global shortcut' focused ||
        fail "SetFocus did not give the shortcut recorder the focus"
    recorder_listens && fail "the shortcut recorder listens as soon as it has the focus: $(recorder_line)"
    # A shortcut pressed now is the window's, not a new global shortcut.
    press ctrl+alt+j
    holds_for 1 setting_is keyboardShortcut "$before" ||
        fail "a shortcut pressed while the recorder merely had the focus was recorded: keyboardShortcut=$(setting keyboardShortcut)"
    recorder_listens && fail "a shortcut pressed on the focused recorder made it listen: $(recorder_line)"

    accessible_action "$settings_title" '*' 'Global shortcut' Press
    wait_for "$E2E_TIMEOUT" recorder_listens ||
        fail "the recorder's Press action did not make it say \"Press the new shortcut…\": $(recorder_line)"
    log "listening: $(recorder_line)"
    press ctrl+alt+j
    wait_for "$E2E_TIMEOUT" not setting_is keyboardShortcut "$before" ||
        fail "the listening recorder did not record Ctrl+Alt+J (keyboardShortcut=$(setting keyboardShortcut))"
    log "recorded: keyboardShortcut=$(setting keyboardShortcut)"
    wait_for "$E2E_TIMEOUT" not recorder_listens ||
        fail "the recorder still listens after it recorded a shortcut: $(recorder_line)"
    ;;
esac
stop_app
log PASS
