#!/usr/bin/env bash
# Installs the user unit of a configured build for two prefixes, into a temporary DESTDIR, and checks that each lands
# where systemd --user looks for that prefix and starts and reloads the program by its installed, absolute path.
#
#   check-installed-unit.sh <build folder>
set -euo pipefail

build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# prefix, then the folder systemd --user reads for it
check_prefix() {
    local prefix="$1" unit_dir="$2"
    local root="$work/root-$RANDOM"
    DESTDIR="$root" cmake --install "$build" --prefix "$prefix" --component user-unit >"$work/install.log" 2>&1 \
        || { cat "$work/install.log" >&2; fail "cmake --install --prefix $prefix failed"; return; }
    local unit="$root$unit_dir/quillmoor.service"
    [ -f "$unit" ] || { fail "prefix $prefix: no unit at $unit_dir; installed: $(cd "$root" && find . -type f)"; return; }
    grep -qx "ExecStart=$prefix/bin/quillmoor --headless" "$unit" \
        || fail "prefix $prefix: $(grep '^ExecStart=' "$unit")"
    grep -qx "ExecReload=$prefix/bin/quillmoor reload" "$unit" \
        || fail "prefix $prefix: $(grep '^ExecReload=' "$unit" || echo 'no ExecReload=')"
    grep -q '^[^#]*network-online' "$unit" && fail "prefix $prefix: the unit still names network-online.target"
    [ "$(find "$root" -type f | wc -l)" -eq 1 ] || fail "prefix $prefix: more than the unit was installed"
}

check_prefix /usr /usr/lib/systemd/user
check_prefix "$HOME/.local" "$HOME/.local/share/systemd/user"

[ "$failures" -eq 0 ] && echo "user unit: installed where systemd --user looks, for /usr and $HOME/.local"
[ "$failures" -eq 0 ]
