#!/bin/sh
# Checks the built desktop entry as a desktop reads it: it passes desktop-file-validate, and every
# command the program offers to its running copy is one of its actions, each running the program's
# own Exec with that one option.
#   check-desktop-entry.sh DESKTOP_FILE SAYLOFT
set -eu
entry=$1
program=$2

desktop-file-validate "$entry"

exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$entry")
actions=$(sed -n 's/^Actions=//p' "$entry" | tr ';' ' ')
# The commands as the help lists them: the option lines of its section about the running copy.
commands=$("$program" --help | sed -n '/^Commands to the/,/^$/s/^  --\([a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "the help lists no commands" >&2; exit 1; }

status=0
for command in $commands; do
    case " $actions " in
        *" $command "*) ;;
        *) echo "no action for --$command" >&2; status=1; continue ;;
    esac
    action_exec=$(sed -n "/^\[Desktop Action $command\]/,/^\[/s/^Exec=//p" "$entry")
    if [ "$action_exec" != "$exec_line --$command" ]; then
        echo "action $command runs '$action_exec', not '$exec_line --$command'" >&2
        status=1
    fi
done
exit $status
