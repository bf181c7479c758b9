#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a staging directory as a distribution package would and checks what the
# desktop needs: the executable, the launcher entry and AppStream metainfo (both valid for their
# tools; the metainfo's screenshots are pictures the sources hold, and it says where bugs go), and
# the icon in scalable form and at every PNG size, each of its stated size.
#   test-install.sh <build dir> <source dir>
set -euo pipefail

build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
root="$work/stage/usr"
id=app.quorvel.Quorvel

[ -x "$root/bin/quorvel" ] || fail "no executable in bin"
env -u DISPLAY "$root/bin/quorvel" --version | grep -q '^Quorvel ' || fail "the installed executable does not run"

desktop="$root/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "no launcher entry"
output=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $output"
[ -z "$output" ] || fail "desktop-file-validate complains: $output"
grep -q '^Exec=quorvel$' "$desktop" || fail "the launcher does not run quorvel"
grep -q "^Icon=$id$" "$desktop" || fail "the launcher does not name the icon"

metainfo="$root/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metainfo"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name the launcher"
grep -q '<url type="bugtracker">https://' "$metainfo" || fail "the metainfo names no bug tracker"
# Software centres show the default screenshot first and read out its caption. Each image is one of
# the README's pictures, at the website's copy of the path it has in the sources, so that a picture
# renamed or dropped in the sources does not leave a dead link behind.
homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$metainfo")
[ -n "$homepage" ] || fail "the metainfo names no homepage"
tr -d '\n' <"$metainfo" | grep -Eq '<screenshot type="default">[[:space:]]*<caption>[^<]+</caption>' ||
    fail "the metainfo has no default screenshot with a caption"
images=$(sed -n 's|.*<image type="source">\(.*\)</image>.*|\1|p' "$metainfo")
[ -n "$images" ] || fail "the metainfo has no screenshots"
for image in $images; do
    case "$image" in
    "$homepage"/*) ;;
    *) fail "the screenshot $image is not on the homepage $homepage" ;;
    esac
    path=${image#"$homepage"/}
    [ -f "$source/$path" ] || fail "the screenshot $image is no picture of the sources ($path)"
    grep -qF "]($path)" "$source/README.md" || fail "the screenshot $path is not one the README shows"
done

[ -f "$root/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
    png="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    actual=$(identify -format '%wx%h' "$png")
    [ "$actual" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $actual"
    # Drawn, not blank: the centre of the tile is opaque.
    alpha=$(convert "$png" -gravity center -crop 2x2+0+0 -resize 1x1! -format '%[fx:int(255*a)]' info:)
    [ "$alpha" -gt 200 ] || fail "the ${size}x${size} icon is empty at its centre"
done
# The German catalog as it was built, where the executable looks for it first.
catalog="$root/share/quorvel/translations/quorvel_de.qm"
[ -f "$catalog" ] || fail "no German catalog"
cmp -s "$catalog" "$build/Translations/quorvel_de.qm" || fail "the installed German catalog is not the one built"
echo "PASS"
