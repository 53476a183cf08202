#!/usr/bin/env bash
# Memory over many readings in one fresh process: the program reads at a word of a mousepad window
# (through accessibility, with the local voice, heard at a PulseAudio null sink) again and again,
# each reading interrupted by the next once its first sound is logged, and the resident size (with
# its anonymous, file-backed and shared parts) is printed every STEP readings, then the growth per
# reading after the warm-up in the first and the second half of the run. Everything runs on a
# private X server, session bus, accessibility bus and sound server, ended when the script ends.
#
#   bench/readings-memory.sh [READINGS] [STEP] [DISPLAY_NUMBER]     (defaults: 1000 100 93)
#
# Under SAYLOFT_MEMORY_TOOL (for example "heaptrack -o /tmp/readings") the program runs under that
# tool. The program is SAYLOFT_PROGRAM, else the one of the build folder SAYLOFT_BUILD_DIR (build/).
set -euo pipefail
cd "$(dirname "$0")/.."

readings=${1:-1000}
step=${2:-100}
display=${3:-93}
program=${SAYLOFT_PROGRAM:-$PWD/${SAYLOFT_BUILD_DIR:-build}/src/app/sayloft}
[ -x "$program" ] || { echo "readings-memory: build the program first ($program)" >&2; exit 1; }

# The tests' own session bus, which starts the accessibility bus and nothing installed (no portal).
if [ -z "${SAYLOFT_MEMORY_INNER:-}" ]; then
    exec env SAYLOFT_MEMORY_INNER=1 tests/platform/atspi/run-in-session.sh "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$XDG_CONFIG_HOME/sayloft" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export DISPLAY=":$display" GDK_BACKEND=x11 NO_AT_BRIDGE=0
unset QT_QPA_PLATFORM

Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately > "$work/atspi.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' > /dev/null 2>&1 && break
    sleep 0.1
done
pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-null-sink --load=module-native-protocol-unix \
    > "$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"

printf '%s\n\n%s\n' \
    "The harbour opens before sunrise, when the fishing boats come back with their nets full." \
    "Gulls follow them in from the lighthouse, and the market fills with voices." > "$work/harbour.txt"
mousepad --disable-server "$work/harbour.txt" > "$work/mousepad.log" 2>&1 &
pids+=($!)
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name 'harbour' 2> /dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "readings-memory: mousepad shows no window" >&2; exit 1; }
xdotool windowmove "$window" 100 100 windowsize "$window" 900 500
sleep 1
# A word of the first paragraph: the text view's first line lies below the menu and the tab bar.
x=300 y=190
xdotool mousemove "$x" "$y"

printf '{"setupDone": true, "devRemoteTrigger": true}\n' > "$XDG_CONFIG_HOME/sayloft/com.sayloft.app.json"
log="$work/sayloft.log"
# shellcheck disable=SC2086 # the tool's command line is split as written
${SAYLOFT_MEMORY_TOOL:-} "$program" --verbose > "$log" 2>&1 &
pids+=($!)
started=$!
for _ in $(seq 200); do grep -q "launched:" "$log" 2> /dev/null && break; sleep 0.1; done
# The program's own process: a memory tool may start it as its child.
pid=$(pgrep -n -P "$started" -f "$program" || echo "$started")
[ -r "/proc/$pid/status" ] || { echo "readings-memory: the program did not start" >&2; cat "$log" >&2; exit 1; }

# The resident size and its anonymous, file-backed and shared parts, in kB.
resident() { awk '/^(VmRSS|RssAnon|RssFile|RssShmem):/ { printf "%s ", $2 }' "/proc/$pid/status"; }
heard() { grep -c "read · " "$log" || true; }

echo "readings resident_kB anon_kB file_kB shared_kB"
echo "0 $(resident)" | tee "$work/sizes"
for ((n = 1; n <= readings; n++)); do
    before=$(heard)
    dbus-send --session --type=signal /com/sayloft/app com.sayloft.app.devActivate string:"$x,$y"
    # The first reading loads the voice, slow under a memory tool.
    for _ in $(seq $((n == 1 ? 2400 : 600))); do [ "$(heard)" -gt "$before" ] && break; sleep 0.05; done
    if [ "$(heard)" -le "$before" ]; then
        echo "readings-memory: reading $n made no sound; the log's end:" >&2
        tail -20 "$log" >&2
        exit 1
    fi
    if ((n % step == 0)); then
        echo "$n $(resident)" | tee -a "$work/sizes"
    fi
done

# Whether it levels off: the growth per reading after the first STEP readings (the warm-up: caches,
# the voice, the fonts), in the first and in the second half of what follows. A bound holds when
# the second half grows by well under a kilobyte per reading.
awk -v step="$step" '
    { n[NR] = $1; rss[NR] = $2; anon[NR] = $3 }
    END {
        first = 0; for (i = 1; i <= NR; ++i) if (n[i] >= step) { first = i; break }
        if (first == 0 || NR - first < 2) { print "too few readings to tell whether it levels off"; exit }
        mid = first + int((NR - first) / 2)
        printf "warm-up: %d kB resident over the first %d readings\n", rss[first] - rss[1], n[first]
        printf "then, per reading: %.2f kB resident (%.2f kB anonymous) from %d to %d, %.2f kB (%.2f kB) from %d to %d\n",
            (rss[mid] - rss[first]) / (n[mid] - n[first]), (anon[mid] - anon[first]) / (n[mid] - n[first]), n[first], n[mid],
            (rss[NR] - rss[mid]) / (n[NR] - n[mid]), (anon[NR] - anon[mid]) / (n[NR] - n[mid]), n[mid], n[NR]
    }' "$work/sizes"
