# bash completion for quillmoor: its commands, each command's options, and the recordings (their ids and names, from
# "quillmoor list --json") where a command takes an ID.

# The ids and names of the recordings, one a line, as the program with this name lists them.
_quillmoor_entries() {
    "$1" list --json 2>/dev/null |
        sed -n 's/^ *"\(id\|name\)": "\(.*\)",\{0,1\}$/\2/p' |
        sed 's/\\"/"/g; s/\\\\/\\/g'
}

_quillmoor() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local prev="${COMP_WORDS[COMP_CWORD - 1]}"
    local program="${COMP_WORDS[0]}"
    local commands="list add edit remove stop status history reload"
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --headless --hidden --help --version" -- "$cur"))
        return 0
    fi
    local command="${COMP_WORDS[1]}" options="--help"
    case "$command" in
        add | edit)
            options="--name --url --folder --zone --start --duration --repeat --days --from --until --buffer --early
                     --late --titles --no-titles --split-titles --no-split-titles --force --help" ;;
        remove) options="--force --help" ;;
        list | status) options="--json --help" ;;
        history) options="--json --since --help" ;;
        stop | reload) ;;
        *) return 0 ;;
    esac
    case "$prev" in
        --repeat)
            COMPREPLY=($(compgen -W "once daily weekly weekdays" -- "$cur"))
            return 0 ;;
        --folder)
            local IFS=$'\n'
            COMPREPLY=($(compgen -d -- "$cur"))
            return 0 ;;
        --zone)
            if [ -d /usr/share/zoneinfo ]; then
                COMPREPLY=($(cd /usr/share/zoneinfo && compgen -f -- "$cur"))
            fi
            return 0 ;;
        --name | --url | --start | --duration | --days | --from | --until | --buffer | --early | --late | --since)
            return 0 ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi
    # The ID: the word after the command, for the commands that take one.
    case "$command" in
        edit | remove | stop | history) ;;
        *) return 0 ;;
    esac
    local index
    for ((index = 2; index < COMP_CWORD; ++index)); do
        case "${COMP_WORDS[index]}" in
            --json | --force) ;;
            -*) ((++index)) ;; # an option's value
            *) return 0 ;;     # the ID is given already
        esac
    done
    local IFS=$'\n' entry
    for entry in $(_quillmoor_entries "$program"); do
        [[ "$entry" == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$entry")")
    done
    return 0
}

complete -F _quillmoor quillmoor
