#!/usr/bin/env bash
# Runs the bash completion function as bash runs it, with COMP_WORDS and COMP_CWORD set, against the built program in
# a temporary home: the commands at the first word, every option a command's --help lists, and the recordings' ids and
# names where a command takes an ID.
#
#   check-completion.sh <program> <completion script>
set -euo pipefail
program="$1"
script="$2"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" XDG_DATA_HOME="$home/data" TZ=UTC
mkdir -p "$home/radio"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The words offered for a command line whose last word is being completed.
offered() {
    bash -c 'source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quillmoor; printf "%s\n" "${COMPREPLY[@]}"' \
        "$script" "$@"
}
expect_offered() {
    local word="$1"
    shift
    offered "$@" | grep -qxF -- "$word" || fail "'$*' does not offer '$word'; it offers: $(offered "$@" | tr '\n' ' ')"
}

for word in list add edit remove stop status history reload --headless --help --version; do
    expect_offered "$word" "$program" ""
done
expect_offered reload "$program" re
[ -z "$(offered "$program" li | grep -vx list)" ] || fail "'li' offers more than list"

# Every option of every command's own help, so the script cannot fall behind the program.
for command in list add edit remove stop status history reload; do
    for option in $("$program" "$command" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+' |
        grep -vxE -- '--help-all|--version'); do
        expect_offered "$option" "$program" "$command" --
    done
done
expect_offered weekdays "$program" add --repeat ""

"$program" add --name "Jazz Hour" --url http://127.0.0.1:9/jazz.mp3 --folder "$home/radio" \
    --start "2030-01-01 20:00" --duration 60 >/dev/null
id="$("$program" list --json | sed -n 's/^ *"id": "\(.*\)",$/\1/p')"
[ -n "$id" ] || fail "list --json gave no id"
for command in edit remove stop history; do
    expect_offered 'Jazz\ Hour' "$program" "$command" ""
    expect_offered "$id" "$program" "$command" ""
done
expect_offered 'Jazz\ Hour' "$program" edit Ja
[ -z "$(offered "$program" edit "$id" "")" ] || fail "an ID is offered again after the ID"
[ -z "$(offered "$program" add "")" ] || fail "add takes no ID but is offered one"

[ "$failures" -eq 0 ] && echo "bash completion: commands, options and recordings offered"
[ "$failures" -eq 0 ]
