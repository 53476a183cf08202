# shellcheck shell=sh
# What the desktop walks (scripts/x11-walk.sh, scripts/wayland-walk.sh) share, sourced once the walk's
# folder is in $walk: the processes a walk starts end with it, lines go to its summary, and a wait for
# a command to succeed.
pids=""
started() { pids="$1 $pids"; }
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# shellcheck disable=SC2154 # $walk is the sourcing walk's folder
log() { echo "walk: $*"; echo "$*" >> "$walk/summary.txt"; }
# Waits up to $1 tenths of a second for the command after it to succeed.
until_ok() {
    tries=$1
    shift
    while ! "$@" > /dev/null 2>&1; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}
