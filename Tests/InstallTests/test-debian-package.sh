#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of the build and checks it: its dependencies were computed from the
# libraries the executable links (Qt, GStreamer) and name what it loads at run time, it carries
# the desktop files, and the executable it installs runs.
set -euo pipefail

build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(find "$work/out" -maxdepth 1 -name 'quorvel_*.deb' | head -n 1)
[ -n "$deb" ] || fail "no package was written"

depends=$(dpkg-deb --field "$deb" Depends)
for needed in libqt6core6 libqt6widgets6 libqt6dbus6 libgstreamer1.0-0 gstreamer1.0-plugins-good qt6-qpa-plugins; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb --field "$deb" Package)" = quorvel ] || fail "wrong package name"

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/quorvel ./usr/share/applications/app.quorvel.Quorvel.desktop \
    ./usr/share/metainfo/app.quorvel.Quorvel.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/app.quorvel.Quorvel.svg \
    ./usr/share/quorvel/translations/quorvel_de.qm; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done

dpkg-deb --extract "$deb" "$work/root"
env -u DISPLAY "$work/root/usr/bin/quorvel" --version | grep -q '^Quorvel ' ||
    fail "the packaged executable does not run"
echo "PASS"
