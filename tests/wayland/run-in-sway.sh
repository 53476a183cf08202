#!/bin/sh
# Runs a test program inside a headless sway session with Xwayland, on a private session bus that
# ends with it (the tests' own, from run-in-session.sh, which also leaves no mount behind in the
# runtime folder): WAYLAND_DISPLAY names sway, DISPLAY its Xwayland, SWAYSOCK its command socket,
# and XDG_SESSION_TYPE says "wayland". sway refuses to run as root, so under root the whole run
# (the bus, sway, the test and the programs it starts, which must all reach each other) goes on as
# "nobody". Everything gets a runtime folder and a home of its own.
set -eu
if [ "$(id -u)" -eq 0 ]; then
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$0" "$@"
fi
if [ -z "${SAYLOFT_SWAY_INSIDE:-}" ]; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-sway-XXXXXX")
    status=0
    SAYLOFT_SWAY_INSIDE=1 HOME="$runtime/home" \
        "$(dirname "$0")/../platform/atspi/run-in-session.sh" --runtime "$runtime" "$0" "$@" || status=$?
    rm -rf "$runtime"
    exit $status
fi

mkdir -p "$HOME"
config="$XDG_RUNTIME_DIR/sway.conf"
printf 'xwayland enable\nexec echo "$DISPLAY" > %s/display\n' "$XDG_RUNTIME_DIR" > "$config"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$config" > "$XDG_RUNTIME_DIR/sway.log" 2>&1 &
sway=$!
trap 'kill $sway 2>/dev/null; wait $sway 2>/dev/null || true' EXIT
# Waits, at most 20 s, until sway has its sockets and its Xwayland display.
tries=0
until [ -s "$XDG_RUNTIME_DIR/display" ] && ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock > /dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 $sway 2>/dev/null; then
        echo "run-in-sway: sway did not start:" >&2
        cat "$XDG_RUNTIME_DIR/sway.log" >&2
        exit 1
    fi
    sleep 0.1
done
WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n 1)
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n 1)
DISPLAY=$(cat "$XDG_RUNTIME_DIR/display")
export WAYLAND_DISPLAY SWAYSOCK DISPLAY XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
# A headless seat has no keyboard, and without one no window ever has the keyboard: toolkits then
# call no window active and no widget focused. A virtual keyboard that types nothing, for the run.
wtype -s 86400000 &
keyboard=$!
trap 'kill $keyboard $sway 2>/dev/null; wait $sway 2>/dev/null || true' EXIT
"$@"
