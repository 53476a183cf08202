#!/bin/sh
# Runs a program on a private session bus (the tests' own, run-in-session.sh) with a private
# keyring; both end with it.
#   run-with-keyring.sh [--home DIR] [--locked] PROGRAM [ARGS...]
# HOME and the XDG folders point at DIR (by default a fresh temporary folder, removed afterwards)
# before the bus starts: a keyring daemon that the bus starts on demand inherits the bus's
# environment, not the program's. Unless --locked, a keyring daemon unlocked with a test password
# is started and owns the secret service before the program runs; with --locked the bus starts a
# locked daemon on demand (the one service this suite adds to the bus, from services/), which
# cannot show a prompt. The program sees the folder in SAYLOFT_KEYRING_HOME.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

home=
locked=0
while :; do
    case "${1-}" in
    --home) home=$2; shift 2 ;;
    --locked) locked=1; shift ;;
    *) break ;;
    esac
done

keep=1
if [ -z "$home" ]; then
    home=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-keyring-XXXXXX")
    keep=0
fi
export HOME="$home"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
export SAYLOFT_KEYRING_HOME="$home"
# No unlock prompt may show: a locked keyring must answer at once, not wait for a user.
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"

status=0
"$here/../atspi/run-in-session.sh" --runtime "$XDG_RUNTIME_DIR" --services "$here/services" sh -c '
    locked=$1
    shift
    daemon=
    if [ "$locked" = 0 ]; then
        printf %s sayloft-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        # The daemon takes its bus name a moment after it answers; a call before that would make
        # the bus start a second, locked daemon.
        gdbus wait --session --timeout 10 org.freedesktop.secrets
        daemon=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
            sed "s/.*uint32 \([0-9]*\).*/\1/")
    fi
    status=0
    "$@" || status=$?
    if [ -n "$daemon" ]; then
        kill "$daemon" 2>/dev/null || true
    fi
    exit $status
' sh "$locked" "$@" || status=$?

if [ "$keep" = 0 ]; then
    rm -rf "$home"
fi
exit $status
