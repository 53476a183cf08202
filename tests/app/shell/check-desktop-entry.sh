#!/bin/sh
# Checks the built desktop entry as a desktop reads it: it passes desktop-file-validate, docks can
# match the program's windows to it (StartupWMClass is the windows' class), and every command the
# program offers to its running copy (but the press and release of a held key) is one of its
# actions, each running the program's own Exec with that option: the actions that open a window or
# read start the program when it is not running ("--launch"); stopping and pausing have nothing to
# act on then and do not.
#   check-desktop-entry.sh DESKTOP_FILE SAYLOFT
set -eu
entry=$1
program=$2

desktop-file-validate "$entry"

status=0
# Qt names the windows' class after the application's name.
grep -qx 'StartupWMClass=Sayloft' "$entry" || { echo "no StartupWMClass=Sayloft" >&2; status=1; }

exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$entry")
actions=$(sed -n 's/^Actions=//p' "$entry" | tr ';' ' ')
# The commands as the help lists them: the option lines of its section about the running copy.
commands=$("$program" --help | sed -n '/^Commands to the/,/^$/s/^  --\([a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "the help lists no commands" >&2; exit 1; }

for command in $commands; do
    # The two halves of a held key are for a desktop's key bindings: a menu action cannot be held.
    case $command in
        read-press | read-release) continue ;;
    esac
    case " $actions " in
        *" $command "*) ;;
        *) echo "no action for --$command" >&2; status=1; continue ;;
    esac
    case $command in
        stop | pause-resume) expected="$exec_line --$command" ;;
        *) expected="$exec_line --launch --$command" ;;
    esac
    action_exec=$(sed -n "/^\[Desktop Action $command\]/,/^\[/s/^Exec=//p" "$entry")
    if [ "$action_exec" != "$expected" ]; then
        echo "action $command runs '$action_exec', not '$expected'" >&2
        status=1
    fi
done
exit $status
