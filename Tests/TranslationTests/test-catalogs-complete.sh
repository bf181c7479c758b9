#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each catalog is what lupdate makes of the sources as they are (no text missing, none left over
# from texts the sources no longer have) and every entry in it is translated.
#   test-catalogs-complete.sh <lupdate> <sources.lst> <build dir> <catalog.ts...> -- <-Ifolder...>
set -euo pipefail

lupdate=$1 sources=$2 build=$3
shift 3
catalogs=()
while [ "$1" != -- ]; do
    catalogs+=("$1")
    shift
done
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-catalogs.XXXXXX")
trap 'rm -rf "$work"' EXIT

update="cmake --build $build --target update_translations"
status=0
for catalog in "${catalogs[@]}"; do
    name=$(basename "$catalog")
    cp "$catalog" "$work/$name"
    # The options of the build's update_translations, so that an up-to-date catalog stays the same.
    "$lupdate" -no-obsolete -locations none "$@" "@$sources" -ts "$work/$name" >"$work/lupdate.log" 2>&1 ||
        { cat "$work/lupdate.log" >&2; echo "FAIL: lupdate could not read the sources" >&2; exit 1; }
    if ! cmp -s "$catalog" "$work/$name"; then
        echo "FAIL: $name does not match the texts of the sources; run '$update', translate what it" \
            "marks unfinished and commit the catalog:" >&2
        diff -u "$catalog" "$work/$name" >"$work/catalog.diff" || true
        grep '^[-+] *<source>' "$work/catalog.diff" >&2 || head -n 40 "$work/catalog.diff" >&2
        status=1
        continue
    fi
    unfinished=$(grep -c -e 'type="unfinished"' -e '<translation></translation>' -e '<translation/>' \
        -e '<numerusform></numerusform>' -e 'type="vanished"' -e 'type="obsolete"' "$catalog" || true)
    if [ "$unfinished" -ne 0 ]; then
        echo "FAIL: $name has $unfinished unfinished entries; translate them (Qt Linguist, or the" \
            "<translation> elements) and drop their type=\"unfinished\":" >&2
        grep -B 3 -e 'type="unfinished"' -e '<translation></translation>' -e '<translation/>' "$catalog" |
            grep '<source>' >&2 || true
        status=1
    fi
done
[ "$status" -eq 0 ] && echo PASS
exit "$status"
