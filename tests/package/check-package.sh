#!/usr/bin/env bash
# Builds the Debian package of a configured and built tree into a temporary folder and checks it: the exact list of
# files with their modes and owners, the control fields, and that the files refer to each other correctly (the menu
# entry's command and icon, the AppStream data's desktop entry and release, the changelog's version).
#
#   check-package.sh <CPackConfig.cmake> <version> <expected-contents.txt>
set -euo pipefail

config="$1"
version="$2"
expected_contents="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! cpack --config "$config" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not build the package (dpkg-shlibdeps comes with dpkg-dev; CPack also needs file)" >&2
    exit 1
fi

architecture="$(dpkg --print-architecture)"
deb="$work/out/quillmoor_${version}_${architecture}.deb"
if [ ! -f "$deb" ]; then
    echo "FAIL: no $(basename "$deb"); cpack wrote:" >&2
    ls "$work/out" >&2
    exit 1
fi

# Contents: files with their modes exactly as listed; every entry owned by root; directories 0755.
dpkg-deb --contents "$deb" >"$work/contents"
awk '$2 != "root/root" { print "owner " $2 " on " $6 }' "$work/contents" >"$work/bad-owners"
[ -s "$work/bad-owners" ] && fail "entries not owned by root: $(cat "$work/bad-owners")"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1 " " $6 }' "$work/contents" >"$work/bad-directories"
[ -s "$work/bad-directories" ] && fail "directories not 0755: $(cat "$work/bad-directories")"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1 " " $6 }' "$work/contents" | sort >"$work/actual-files"
grep -v '^#' "$expected_contents" | sort >"$work/expected-files"
if ! diff -u "$work/expected-files" "$work/actual-files" >"$work/contents.diff"; then
    fail "package files differ from $(basename "$expected_contents") (- expected, + packaged):"
    cat "$work/contents.diff" >&2
fi

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
    local actual
    actual="$(field "$1")"
    [ "$actual" = "$2" ] || fail "control field $1 is '$actual', expected '$2'"
}
expect_field Package quillmoor
expect_field Version "$version"
expect_field Architecture "$architecture"
expect_field Section sound
expect_field Priority optional
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
description="$(field Description)"
[ "$(printf '%s\n' "$description" | wc -l)" -gt 1 ] || fail "Description has no extended description"
[[ "$description" == *"&"* ]] && fail "Description contains an escaped character: $description"
# Depends comes from the binary's libraries: the run-time ones, never a development package.
depends="$(field Depends)"
for library in libc6 libcurl4 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6; do
    [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done
[[ "$depends" == *-dev* ]] && fail "Depends names a development package: $depends"

# The files refer to each other.
root="$work/root"
dpkg-deb --extract "$deb" "$root"
desktop="$root/usr/share/applications/quillmoor.desktop"
if [ -f "$desktop" ]; then
    command="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
    [ -x "$root/usr/bin/$command" ] || fail "the desktop entry starts '$command', which is not in /usr/bin"
    icon="$(sed -n 's/^Icon=//p' "$desktop")"
    for size in 16 22 24 32 48 64 128 256; do
        [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] ||
            fail "no ${size}x${size} icon named '$icon' as the desktop entry asks"
    done
fi
for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
    [ -f "$metainfo" ] || continue
    id="$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")"
    [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$(basename "$metainfo") is not named after its id '$id'"
    launchable="$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")"
    [ -f "$root/usr/share/applications/$launchable" ] || fail "AppStream launchable '$launchable' is not in the package"
    binary="$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")"
    [ -x "$root/usr/bin/$binary" ] || fail "AppStream provides binary '$binary', which is not in /usr/bin"
    newest_release="$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)"
    [ "$newest_release" = "$version" ] || fail "AppStream's newest release is '$newest_release', the package is $version"
done
changelog="$root/usr/share/doc/quillmoor/changelog.gz"
if [ -f "$changelog" ]; then
    newest_entry="$(gzip -dc "$changelog" | sed -n '1s/^quillmoor (\([^)]*\)).*/\1/p')"
    [ "$newest_entry" = "$version" ] || fail "the changelog's newest entry is '$newest_entry', the package is $version"
fi
if readelf --section-headers "$root/usr/bin/quillmoor" | grep -q '\.debug_info'; then
    fail "usr/bin/quillmoor is not stripped"
fi

[ "$failures" -eq 0 ] || exit 1
echo "quillmoor_${version}_${architecture}.deb: $(stat -c %s "$deb") bytes, contents and control fields as expected"
