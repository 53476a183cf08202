#!/bin/sh
# Walks readings as a user of a plain X11 desktop starts them, and keeps what it saw for a person to
# look at:
#   scripts/x11-walk.sh [SAYLOFT]
# SAYLOFT is the program (default build/src/app/sayloft). The walk makes a folder of its own
# (printed at the start; kept afterwards) holding a fresh home and runtime folder, then starts, on a
# private session bus (the tests' own, tests/platform/atspi/run-in-session.sh):
#   - Xvfb, openbox, and tint2 as the panel with its system tray, started before Sayloft, or after it
#     with SAYLOFT_WALK_PANEL=after (none with SAYLOFT_WALK_PANEL=none);
#   - PulseAudio whose default sink is a null sink that the walk records;
#   - the accessibility bus, switched on, and mousepad showing a long text;
#   - Sayloft with read text let into its log.
# For each keyboard layout of SAYLOFT_WALK_LAYOUTS (default "us fr ru", switched with setxkbmap while
# Sayloft runs) it opens the tray menu and takes a picture of it, then points at a word, holds the
# reading key (the key left of 1) for 3 s and lets it go, records what was heard, and checks that
# mousepad still takes a click and a typed word afterwards (the word, in that layout's letters, is
# saved and looked for in the file). Results: summary.txt in the folder, with the sound heard in each
# half second from the key's press, the pictures in shots/ and every log in logs/.
# SAYLOFT_WALK_SCALE=2 runs the desktop at 192 dpi (Xft.dpi) and mousepad at GDK_SCALE=2.
# SAYLOFT_WALK_BUSY=N runs N busy processes beside the readings (the summary gives the load).
# Besides what ./dev installs, it needs xwd (x11-apps) for its pictures and xrdb (x11-xserver-utils).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
sayloft=${1:-$here/../build/src/app/sayloft}
sayloft=$(cd "$(dirname "$sayloft")" && pwd)/$(basename "$sayloft")

if [ -z "${SAYLOFT_WALK_DIR:-}" ]; then
    walk=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-x11-walk-XXXXXX")
    echo "walk: $walk"
    mkdir -p "$walk/home/.config/sayloft" "$walk/run" "$walk/logs" "$walk/shots"
    # The set-up user of a first run, with read text let into the log for the walk.
    printf '{"setupDone": true, "startAtLoginChosen": true, "devLogExcerpts": true}\n' \
        > "$walk/home/.config/sayloft/com.sayloft.app.json"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM -u NO_AT_BRIDGE \
        SAYLOFT_WALK_DIR="$walk" HOME="$walk/home" XDG_CONFIG_HOME="$walk/home/.config" \
        XDG_DATA_HOME="$walk/home/.local/share" XDG_CACHE_HOME="$walk/home/.cache" LANG=C.UTF-8 \
        "$here/../tests/platform/atspi/run-in-session.sh" --runtime "$walk/run" "$0" "$sayloft" \
        > "$walk/walk.log" 2>&1 || status=$?
    cat "$walk/summary.txt" 2>/dev/null || tail -n 40 "$walk/walk.log"
    exit $status
fi
walk=$SAYLOFT_WALK_DIR
export XDG_SESSION_TYPE=x11 GDK_BACKEND=x11 QT_QPA_PLATFORM=xcb

# shellcheck source=scripts/walk-common.sh
. "$here/walk-common.sh"
: > "$walk/summary.txt"

# ---- the X server, sound, the accessibility bus and the window manager
scale=${SAYLOFT_WALK_SCALE:-1}
Xvfb -displayfd 3 -screen 0 "$((1600 * scale))x$((1000 * scale))x24" -noreset -nolisten tcp \
    3> "$walk/display" > "$walk/logs/xvfb.log" 2>&1 &
started $!
until_ok 100 test -s "$walk/display"
DISPLAY=:$(cat "$walk/display")
export DISPLAY
[ "$scale" = 1 ] || echo "Xft.dpi: $((96 * scale))" | xrdb -merge
pulseaudio -n --daemonize=no --exit-idle-time=-1 --load="module-null-sink sink_name=walk" \
    --load=module-native-protocol-unix > "$walk/logs/pulseaudio.log" 2>&1 &
started $!
until_ok 100 pactl info
pactl set-default-sink walk
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.freedesktop.DBus.Properties.Set \
    org.a11y.Status IsEnabled "<true>" > /dev/null
openbox > "$walk/logs/openbox.log" 2>&1 &
started $!
until_ok 100 xdotool get_num_desktops
panel() {
    tint2 > "$walk/logs/tint2.log" 2>&1 &
    started $!
    sleep 2
}
[ "${SAYLOFT_WALK_PANEL:-before}" != before ] || panel

# A picture of the whole screen (xwd's dump made a PNG, without other tools).
shot() {
    xwd -root -silent > "$walk/shots/$1.xwd" && python3 - "$walk/shots/$1.xwd" "$walk/shots/$1.png" << 'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
width, height, lsb, bpp, bpl = h[4], h[5], h[7] == 0, h[11] // 8, h[12]
start = h[0] + h[19] * 12
rows = []
for y in range(height):
    line = data[start + y * bpl: start + y * bpl + width * bpp]
    r, g, b = (line[2::bpp], line[1::bpp], line[0::bpp]) if lsb else (line[bpp - 3::bpp], line[bpp - 2::bpp], line[bpp - 1::bpp])
    pixels = bytearray(width * 3)
    pixels[0::3], pixels[1::3], pixels[2::3] = r, g, b
    rows.append(b"\0" + bytes(pixels))
chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
open(sys.argv[2], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))
EOF
    rm -f "$walk/shots/$1.xwd"
}

# ---- the document in mousepad
python3 - "$walk/document.txt" << 'EOF'
import sys
places = ["harbour", "orchard", "station", "library", "market", "bridge", "meadow", "chapel"]
paragraphs = ["Paragraph %d. The %s was quiet that morning, and the %s keeper counted %d boats." % (n + 1, p, p, n + 2)
              for n, p in enumerate(places * 4)]
open(sys.argv[1], "w").write("\n\n".join(paragraphs) + "\n")
EOF
GDK_SCALE=$scale mousepad --disable-server "$walk/document.txt" > "$walk/logs/mousepad.log" 2>&1 &
started $!
until_ok 300 xdotool search --onlyvisible --class mousepad
editor=$(xdotool search --onlyvisible --class mousepad | head -n 1)
xdotool windowsize "$editor" $((1000 * scale)) $((700 * scale)) windowmove "$editor" 40 40 windowactivate "$editor"
sleep 2

# ---- Sayloft
"$sayloft" --verbose > "$walk/logs/sayloft.log" 2>&1 &
started $!
until_ok 150 "$sayloft" --stop || log "Sayloft did not answer its command"
[ "${SAYLOFT_WALK_PANEL:-before}" != after ] || panel
for _ in $(seq "${SAYLOFT_WALK_BUSY:-0}"); do
    sh -c 'while :; do :; done' &
    started $!
done
sleep 2
log "panel ${SAYLOFT_WALK_PANEL:-before} Sayloft; its tray lines: $(grep -h 'tray:' "$walk/logs/sayloft.log" | tr '\n' '|')"

# The tray icon's place, from the tree of windows under tint2's.
tray_icon() {
    xwininfo -root -tree | awk '/"Sayloft": \("sayloft" "Sayloft"\)/ {
        split($(NF - 1), size, /[x+]/); split($NF, place, "+")
        if (size[1] >= 8 && size[1] <= 128) { print place[2] + int(size[1] / 2), place[3] + int(size[2] / 2); exit } }'
}
# A word each layout types, and the place of a word of the editor's text, where the walk points.
word_for() {
    case $1 in
    fr) echo "déjà" ;;
    ru) echo "мир" ;;
    *) echo "walked" ;;
    esac
}
px=$((330 * scale)) py=$((195 * scale))
shot desktop
log "pointing at $px,$py (see shots/desktop.png)"
for layout in ${SAYLOFT_WALK_LAYOUTS:-us fr ru}; do
    setxkbmap "$layout"
    sleep 1
    icon=$(tray_icon)
    if [ -n "$icon" ]; then
        # shellcheck disable=SC2086 # x and y split on purpose
        xdotool mousemove $icon click 1
        sleep 1
        shot "menu-$layout"
        xdotool key Escape
    else
        log "$layout: no tray icon to open"
    fi
    xdotool windowactivate "$editor"
    xdotool mousemove "$px" "$py"
    sleep 0.5
    recording=$(date +%s.%N)
    parecord -d walk.monitor --file-format=wav "$walk/held-$layout.wav" &
    recorder=$!
    sleep 0.5
    pressed=$(date +%s.%N)
    xdotool keydown 49
    sleep 3
    xdotool keyup 49
    sleep 1.5
    kill $recorder 2> /dev/null || true
    wait $recorder 2> /dev/null || true
    heard=$(python3 - "$walk/held-$layout.wav" "$recording" "$pressed" << 'EOF'
import sys, wave, array
w = wave.open(sys.argv[1])
rate, channels = w.getframerate(), max(1, w.getnchannels())
samples = array.array("h", w.readframes(w.getnframes()))
half = rate // 2
start = max(0, int((float(sys.argv[3]) - float(sys.argv[2])) * rate))
frames = len(samples) // channels
line = " ".join("%.1f" % (sum(1 for s in samples[f * channels:(f + half) * channels] if abs(s) > 500)
                          / max(1, half * channels)) for f in range(start, frames, half))
loud = [i for i in range(start * channels, len(samples)) if abs(samples[i]) > 500]
if loud:
    line += "; the first sound %.2f s after the press" % ((loud[0] // channels - start) / rate)
print(line)
EOF
    )
    log "$layout: held 3 s: sound per half second from the press: $heard (load $(cut -d ' ' -f 1 /proc/loadavg))"
    log "$layout: read from $(grep -h 'excerpt: ' "$walk/logs/sayloft.log" | tail -n 1 | sed 's/.* first=//' | cut -c 1-60)," \
        "timings $(grep -h 'read · ' "$walk/logs/sayloft.log" | tail -n 1 | sed 's/.*chars · //')"
    # The editor still takes a click and a typed word, in this layout's letters.
    word=$(word_for "$layout")
    xdotool mousemove "$px" $((py + 60 * scale)) click 1 key End Return
    xdotool type --delay 40 "$word"
    xdotool key ctrl+s
    sleep 1
    if grep -q "$word" "$walk/document.txt"; then
        log "$layout: typed and saved \"$word\" after the reading"
    else
        log "$layout: \"$word\" typed after the reading is not in the saved file"
    fi
done
setxkbmap us
