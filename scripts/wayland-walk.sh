#!/bin/sh
# Walks a reading at the pointer in a headless Wayland desktop, as a user of that desktop would
# start one, and keeps what it saw for a person to look at:
#   scripts/wayland-walk.sh sway|gnome|kde [SAYLOFT]
# SAYLOFT is the program (default build/src/app/sayloft). The walk makes a folder of its own
# (printed at the start; kept afterwards) holding a fresh home, runtime folder and session bus,
# then, inside it:
#   - PipeWire with its session manager and its PulseAudio server, whose default sink is a null
#     sink that the walk records (heard.wav);
#   - the desktop: headless sway with xdg-desktop-portal-wlr (whose bindsym runs the read command,
#     and the reading key's press and release commands on the key left of 1)
#     and a pointer device (the tests' virtual_pointer, built beside SAYLOFT),
#     or a headless GNOME Shell (on a private system bus) with xdg-desktop-portal-gnome, its pointer
#     and keys moved through scripts/gnome-desktop.py;
#   - or KWin (kwin_wayland --virtual) with xdg-desktop-portal-kde, its pointer and keys moved through
#     scripts/kde-input.c (built by the walk; needs libwayland-dev and plasma-wayland-protocols) and
#     its screen seen through scripts/kde-desktop.py; the document is then shown in KWrite;
#   - the accessibility bus, switched on, and GNOME Text Editor showing a long text;
#   - Sayloft with read text let into its log, and a bus monitor of the desktop portal's calls.
# It points at a word, runs `sayloft --read` twice (the second after Sayloft started again, to see
# whether the desktop's consent is restored), records what was heard, and lists every picture file
# that appeared in the home, Pictures or /tmp meanwhile. On sway and KDE it then holds, double taps and
# taps the reading key, and presses the read shortcut twice (the second press stops), recording each;
# the summary gives the sound heard in each half second and how soon the first came. Results:
# summary.txt in the folder.
# On sway, SAYLOFT_WALK_BESIDE=foot also shows the document in foot (a terminal without accessibility
# text) beside the editor (SAYLOFT_WALK_X=900 points at it), and SAYLOFT_WALK_SCALES="2 1" reads once
# more at each of those monitor scales, switched while the same Sayloft runs.
# SAYLOFT_WALK_BUSY=8 runs 8 busy processes beside the readings (the summary gives the load).
# sway refuses to run as root, so under root everything runs as "nobody".
set -eu
desktop=${1:?usage: wayland-walk.sh sway|gnome|kde [SAYLOFT]}
here=$(cd "$(dirname "$0")" && pwd)
sayloft=${2:-$here/../build/src/app/sayloft}
sayloft=$(cd "$(dirname "$sayloft")" && pwd)/$(basename "$sayloft")

if [ -z "${SAYLOFT_WALK_DIR:-}" ]; then
    walk=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-walk-XXXXXX")
    chmod 755 "$walk"
    echo "walk: $walk"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody:nogroup "$walk"
        exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- env SAYLOFT_WALK_DIR="$walk" "$0" "$@"
    fi
    exec env SAYLOFT_WALK_DIR="$walk" "$0" "$@"
fi
walk=$SAYLOFT_WALK_DIR

if [ -z "${SAYLOFT_WALK_BUS:-}" ]; then
    export HOME="$walk/home" XDG_RUNTIME_DIR="$walk/run" XDG_CONFIG_HOME="$walk/home/.config"
    export XDG_DATA_HOME="$walk/home/.local/share" XDG_CACHE_HOME="$walk/home/.cache"
    mkdir -p "$HOME/Pictures" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/sayloft" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SWAYSOCK QT_QPA_PLATFORM
    # The set-up user of a first run, with read text let into the log for the walk.
    printf '{"setupDone": true, "startAtLoginChosen": true, "devLogExcerpts": true}\n' \
        > "$XDG_CONFIG_HOME/sayloft/com.sayloft.app.json"
    status=0
    SAYLOFT_WALK_BUS=1 dbus-run-session -- "$0" "$@" > "$walk/walk.log" 2>&1 || status=$?
    cat "$walk/summary.txt" 2>/dev/null || tail -n 40 "$walk/walk.log"
    exit $status
fi

# shellcheck source=scripts/walk-common.sh
. "$here/walk-common.sh"
: > "$walk/summary.txt"
log "desktop: $desktop"

# ---- sound: PipeWire, its session manager and PulseAudio server, a null sink recorded
pipewire > "$walk/pipewire.log" 2>&1 &
started $!
until_ok 50 test -S "$XDG_RUNTIME_DIR/pipewire-0"
wireplumber > "$walk/wireplumber.log" 2>&1 &
started $!
pipewire-pulse > "$walk/pipewire-pulse.log" 2>&1 &
started $!
until_ok 50 pactl info
# The server may refuse modules until its session manager has set it up.
until_ok 100 sh -c 'pactl list short sinks | grep -q "^[0-9]*\swalk\s" ||
    pactl load-module module-null-sink sink_name=walk'
# Right after the sink appears, its session manager may still refuse to make it the default.
until_ok 100 pactl set-default-sink walk

# ---- the desktop
# Only the desktop's own portal backends (and GTK's for what they leave out): another desktop's
# backend, started for an interface this desktop lacks, waits for a display of its own kind.
mkdir -p "$walk/portals"
case $desktop in
sway) cp /usr/share/xdg-desktop-portal/portals/wlr.portal "$walk/portals/" ;;
gnome) cp /usr/share/xdg-desktop-portal/portals/gnome.portal "$walk/portals/" ;;
kde) cp /usr/share/xdg-desktop-portal/portals/kde.portal "$walk/portals/" ;;
esac
[ "$desktop" = kde ] || cp /usr/share/xdg-desktop-portal/portals/gtk.portal "$walk/portals/"
export XDG_DESKTOP_PORTAL_DIR="$walk/portals"
dbus-update-activation-environment XDG_DESKTOP_PORTAL_DIR

case $desktop in
sway)
    printf '%s\n' 'xwayland enable' "exec echo \"\$DISPLAY\" > $XDG_RUNTIME_DIR/display" \
        'set $mod Mod4' "bindsym \$mod+r exec $sayloft --read" \
        "bindsym --no-repeat grave exec $sayloft --read-press" "bindsym --release grave exec $sayloft --read-release" \
        > "$walk/sway.conf"
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$walk/sway.conf" > "$walk/sway.log" 2>&1 &
    started $!
    until_ok 200 test -s "$XDG_RUNTIME_DIR/display"
    WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n 1)
    SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n 1)
    DISPLAY=$(cat "$XDG_RUNTIME_DIR/display")
    export WAYLAND_DISPLAY SWAYSOCK DISPLAY XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
    # A headless seat has no keyboard, and without one no window ever has the keyboard.
    wtype -s 86400000 &
    started $!
    mkdir -p "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr"
    printf '[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n' \
        > "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY SWAYSOCK XDG_SESSION_TYPE XDG_CURRENT_DESKTOP \
        XDG_CONFIG_HOME
    /usr/libexec/xdg-desktop-portal-wlr -l DEBUG > "$walk/portal-backend.log" 2>&1 &
    started $!
    # A headless seat has no pointer either: a pointer device (built beside the program as the
    # tests' virtual_pointer), held for the walk, which sway's seat commands then move.
    "$(dirname "$sayloft")/../../tests/wayland/virtual_pointer" > "$walk/pointer.log" 2>&1 &
    started $!
    until_ok 50 grep -q ready "$walk/pointer.log" || log "no pointer device: $(cat "$walk/pointer.log")"
    point() { swaymsg seat - cursor set "$1" "$2" > /dev/null; }
    click() { swaymsg seat - cursor press button1 > /dev/null && swaymsg seat - cursor release button1 > /dev/null; }
    shown() { swaymsg -t get_tree | grep -q '"app_id": "org.gnome.TextEditor"'; }
    # The key the sway configuration binds to the read command, pressed.
    trigger() { wtype -M logo -k r -m logo; }
    shot() { grim "$1"; }
    ;;
gnome)
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
    # The system bus the shell and the portals ask: a private one, so nothing of the machine's is
    # touched (with nobody on it, the shell carries on without logind, accounts and policy kit).
    mkdir -p "$walk/system"
    sed -e "s|<listen>.*</listen>|<listen>unix:path=$walk/system/bus</listen>|" \
        -e 's|<user>.*</user>||' -e 's|<pidfile>.*</pidfile>||' -e '/<servicedir>/d' \
        -e '/<includedir>/d' -e '/<standard_system_servicedirs/d' \
        /usr/share/dbus-1/system.conf > "$walk/system/system.conf"
    dbus-daemon --config-file="$walk/system/system.conf" --nofork > "$walk/system/bus.log" 2>&1 &
    started $!
    until_ok 50 test -S "$walk/system/bus"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$walk/system/bus"
    dbus-update-activation-environment XDG_SESSION_TYPE XDG_CURRENT_DESKTOP DBUS_SYSTEM_BUS_ADDRESS XDG_CONFIG_HOME
    # The pointer is moved by relative steps from a corner of the monitor (scripts/gnome-desktop.py),
    # which can brush the hot corner and open the overview: the walk's user has it off.
    gsettings set org.gnome.desktop.interface enable-hot-corners false
    gnome-shell --headless --wayland --virtual-monitor 1280x800 > "$walk/gnome-shell.log" 2>&1 &
    shell=$!
    started $shell
    until_ok 600 grep -q "GNOME Shell started" "$walk/gnome-shell.log" || log "the shell did not say it started"
    export WAYLAND_DISPLAY=wayland-0
    # Sayloft's own windows go to the shell's Xwayland, as in a user's session.
    DISPLAY=$(tr '\0' '\n' < "/proc/$(pgrep -P $shell Xwayland | head -n 1)/cmdline" | grep '^:' | head -n 1)
    XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2> /dev/null | head -n 1)
    export DISPLAY XAUTHORITY
    log "shell's Xwayland: ${DISPLAY:-none}"
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY
    pointer=""
    point() {
        [ -z "$pointer" ] || kill "$pointer" 2> /dev/null || true
        python3 "$here/gnome-desktop.py" move "$1" "$2" &
        pointer=$!
        started $pointer
        sleep 2
    }
    click() { python3 "$here/gnome-desktop.py" click; }
    trigger() { "$sayloft" --read; }
    # The shell tells no other client of its windows: the walk waits SAYLOFT_WALK_SETTLE seconds.
    shown() { return 0; }
    shot() { python3 "$here/gnome-desktop.py" shot "$1"; }
    # The shell starts in the overview, and goes back to it when its start animation ends: once the
    # editor shows, the overview is left through the shell's own switch (a key pressed while the
    # shell animates goes unheard), asked until the shell says it is left.
    overview_left() {
        gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
            --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "<false>" &&
            gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
                --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive | grep -q false
    }
    ;;
kde)
    export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    # The portal's own debug lines, KWin's global shortcuts and its screen casts (the state of each
    # stream, its buffers) go to their logs.
    export QT_LOGGING_RULES="xdp-kde-*=true;kf.globalaccel.*=true;kwin_screencast*=true"
    dbus-update-activation-environment XDG_SESSION_TYPE XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION \
        XDG_CONFIG_HOME XDG_DATA_HOME QT_LOGGING_RULES
    # The pointer and the keys go in through KWin's fake input, from a small client built here.
    mkdir -p "$walk/bin"
    for protocol in fake-input; do
        wayland-scanner client-header "/usr/share/plasma-wayland-protocols/$protocol.xml" \
            "$walk/bin/$protocol-client-protocol.h"
        wayland-scanner private-code "/usr/share/plasma-wayland-protocols/$protocol.xml" "$walk/bin/$protocol.c"
    done
    cc -O1 -I"$walk/bin" -o "$walk/bin/kde-input" "$here/kde-input.c" "$walk/bin/fake-input.c" -lwayland-client
    # A copy: the installed binary carries a file capability, which a container may not grant.
    cp "$(command -v kwin_wayland)" "$walk/bin/kwin_wayland"
    # KWin 5.27 sends a screen cast of a virtual output no picture, only the pointer's moves: its
    # virtual outputs never say that they drew (only those on a graphics card's render node do, which
    # a headless machine lacks, and a nested KWin without one draws without OpenGL and says it no
    # more). Readings there take the focused text, from its text cursor: the walk clicks into the
    # pointed word first (see SAYLOFT_WALK_CLICK below).
    # No permission checks: the walk's own clients are no desktop programs that KWin knows.
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
        "$walk/bin/kwin_wayland" --virtual --xwayland --socket wayland-walk --width 1280 --height 800 \
        > "$walk/kwin.log" 2>&1 &
    kwin=$!
    started $kwin
    until_ok 200 test -S "$XDG_RUNTIME_DIR/wayland-walk"
    export WAYLAND_DISPLAY=wayland-walk
    # Sayloft's own windows go to KWin's Xwayland, as in a user's session.
    until_ok 200 pgrep -P $kwin Xwayland
    DISPLAY=$(tr '\0' '\n' < "/proc/$(pgrep -P $kwin Xwayland | head -n 1)/cmdline" | grep '^:' | head -n 1)
    XAUTHORITY=$(tr '\0' '\n' < "/proc/$(pgrep -P $kwin Xwayland | head -n 1)/cmdline" | grep -A1 '^-auth$' | tail -n 1)
    export DISPLAY XAUTHORITY
    log "KWin's Xwayland: ${DISPLAY:-none}"
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY
    /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde > "$walk/portal-backend.log" 2>&1 &
    started $!
    # Which shortcut the desktop says was pressed, beside the portal's other calls.
    dbus-monitor --session "interface='org.freedesktop.portal.GlobalShortcuts'" > "$walk/shortcut-calls.log" 2>&1 &
    started $!
    point() { "$walk/bin/kde-input" move "$1" "$2"; }
    # The first reading waits for the sharing dialog (answered about 6 s in), then for the stream's
    # first picture (3 s, in vain here): it is listened to for longer.
    SAYLOFT_WALK_LISTEN=${SAYLOFT_WALK_LISTEN:-16}
    click() { "$walk/bin/kde-input" click; }
    # Sayloft's default read shortcut, Shift+Super+R, as evdev key codes; the key left of 1 is 41.
    kde_read_keys="125 42 19"
    kde_reads=0
    # The first reading by the read command, the next by the shortcut the portal bound.
    trigger() {
        kde_reads=$((kde_reads + 1))
        if [ $kde_reads -eq 1 ]; then
            "$sayloft" --read
        else
            # shellcheck disable=SC2086 # the codes split on purpose
            "$walk/bin/kde-input" keys $kde_read_keys
        fi
    }
    # KWin tells no other client of its windows: KWrite is given a few seconds to show its text.
    shown() { sleep 6; }
    shot() { "$here/kde-desktop.py" shot "$1"; }
    # The portal's "Screen Sharing" dialog, seen in pictures and answered as a person would: the
    # screen chosen (the second card; the first offers a new virtual output), then Share (where the
    # dialog puts them on a 1280x800 screen), and the pointer back on the word. Only the first reading's is answered: the consent is to be kept, and
    # the second reading's picture shows whether it was asked again.
    kde_answer_share() {
        sleep "${SAYLOFT_WALK_DIALOG_WAIT:-4}"
        shot "$walk/shots/asked-$1.png" || true
        [ "$1" = 1 ] || return 0
        "$walk/bin/kde-input" move 767 370 && "$walk/bin/kde-input" click
        sleep 1
        shot "$walk/shots/chosen-$1.png" || true
        "$walk/bin/kde-input" move 780 643 && "$walk/bin/kde-input" click
        sleep 1
        "$walk/bin/kde-input" move "$px" "$py"
        echo "reading $1: the desktop's sharing dialog was answered where it shows" >> "$walk/summary.txt"
    }
    ;;
*)
    echo "walk: unknown desktop $desktop" >&2
    exit 2
    ;;
esac

# ---- the accessibility bus, switched on
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.freedesktop.DBus.Properties.Set \
    org.a11y.Status IsEnabled "<true>" > /dev/null

# ---- the portal's calls, as the bus carries them
dbus-monitor --session "interface='org.freedesktop.portal.ScreenCast'" \
    "interface='org.freedesktop.portal.Screenshot'" "interface='org.freedesktop.portal.Request'" \
    > "$walk/portal-calls.log" 2>&1 &
started $!

# ---- the document: a long text in GNOME Text Editor
python3 - "$walk/document.txt" << 'EOF'
import sys
places = ["harbour", "orchard", "station", "library", "market", "bridge", "meadow", "chapel"]
paragraphs = []
for n in range(40):
    place = places[n % len(places)]
    paragraphs.append("Paragraph %d. The %s was quiet that morning, and the %s keeper counted %d boats, "
                      "%d baskets and %d lanterns before the rain came in from the sea. Nobody in the %s "
                      "remembered a morning like it." % (n + 1, place, place, n + 2, n + 3, n + 4, place))
open(sys.argv[1], "w").write("\n\n".join(paragraphs) + "\n")
EOF
if [ "$desktop" = kde ]; then
    QT_QPA_PLATFORM=wayland kwrite "$walk/document.txt" > "$walk/editor.log" 2>&1 &
else
    GDK_BACKEND=wayland gnome-text-editor --standalone "$walk/document.txt" > "$walk/editor.log" 2>&1 &
fi
started $!
until_ok 1200 shown || log "the editor's window did not show"
if [ "$desktop" = sway ] && [ "${SAYLOFT_WALK_BESIDE:-}" = foot ]; then
    foot less "$walk/document.txt" > "$walk/foot.log" 2>&1 &
    started $!
    until_ok 200 sh -c 'swaymsg -t get_tree | grep -q "\"app_id\": \"foot\""' || log "foot did not show"
fi
sleep "${SAYLOFT_WALK_SETTLE:-3}"
if [ "$desktop" = gnome ]; then
    until_ok 100 overview_left || log "the shell stayed in its overview"
    # Keys pressed while the overview closes go unheard, and the shell may still be busy after: the
    # editor is maximised (its window as wide as the monitor) before the pointer is placed on it.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        sleep 1
        python3 "$here/gnome-desktop.py" size gnome-text-editor 2> /dev/null | grep -q '^1280x' && break
        python3 "$here/gnome-desktop.py" keys Super_L Up
    done
    log "the editor's window: $(python3 "$here/gnome-desktop.py" size gnome-text-editor 2>&1)"
fi
log "screen-cast cursor modes: $(gdbus call --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Properties.Get \
    org.freedesktop.portal.ScreenCast AvailableCursorModes 2>&1)"

# ---- Sayloft
start_sayloft() {
    # SAYLOFT_WALK_PIPEWIRE_DEBUG: PipeWire's own log level for the program (PIPEWIRE_DEBUG).
    PIPEWIRE_DEBUG=${SAYLOFT_WALK_PIPEWIRE_DEBUG:-} "$sayloft" --verbose > "$walk/sayloft-$1.log" 2>&1 &
    sayloft_pid=$!
    started $sayloft_pid
    until_ok 150 "$sayloft" --stop
}
start_sayloft 1
# SAYLOFT_WALK_BUSY=N: N busy processes (one per core, for the busy figures) beside every reading,
# ended with the walk.
for _ in $(seq "${SAYLOFT_WALK_BUSY:-0}"); do
    sh -c 'while :; do :; done' &
    started $!
done
# The picture files in the home and /tmp, but for the walk's own pictures and other walks' folders
# (walks of other desktops may run beside this one, as the same user).
pictures() {
    find "$HOME" /tmp -xdev -user "$(id -u)" \( -name '*.png' -o -name '*.jpg' \) 2>/dev/null |
        awk -v walk="$walk/" -v shots="$walk/shots/" 'index($0, shots) != 1 &&
            (index($0, "/tmp/sayloft-walk-") != 1 || index($0, walk) == 1)' | sort -u
}
pictures > "$walk/pictures-before"

mkdir -p "$walk/shots"
shot "$walk/shots/desktop.png" || log "no picture of the desktop"
# On a word of the editor's text: "quiet" of paragraph 1 in GNOME's maximised editor, whose
# document goes on far below the window; a line of sway's tiled one; "quiet" of paragraph 2 in
# KWrite's window, which KWin places in the middle of the screen.
case $desktop in
gnome) px=${SAYLOFT_WALK_X:-300} py=${SAYLOFT_WALK_Y:-101} ;;
kde) px=${SAYLOFT_WALK_X:-535} py=${SAYLOFT_WALK_Y:-302} ;;
*) px=${SAYLOFT_WALK_X:-300} py=${SAYLOFT_WALK_Y:-200} ;;
esac
point "$px" "$py"
# Where the session reads from the text cursor, the user clicks into the word first, or moves the
# text cursor with keys (SAYLOFT_WALK_KEYS: wtype's arguments, such as "-k Down -k Down").
# KWin's virtual session shows no picture to read at the pointer (see above): there the user clicks
# into the word unless told otherwise (SAYLOFT_WALK_CLICK=).
[ "$desktop" != kde ] || SAYLOFT_WALK_CLICK=${SAYLOFT_WALK_CLICK-1}
[ -z "${SAYLOFT_WALK_CLICK:-}" ] || click
# shellcheck disable=SC2086 # the arguments split on purpose
[ -z "${SAYLOFT_WALK_KEYS:-}" ] || wtype ${SAYLOFT_WALK_KEYS}

read_once() {
    recording=$(date +%s.%N)
    parecord -d walk.monitor --file-format=wav "$walk/heard-$1.wav" &
    recorder=$!
    sent=$(date +%s.%N)
    trigger || log "reading $1: the read command failed with $?"
    answering=""
    if [ "$desktop" = gnome ]; then
        # The desktop may ask whether to share the screen: seen in a picture, then answered once.
        sleep "${SAYLOFT_WALK_DIALOG_WAIT:-8}"
        shot "$walk/shots/asked-$1.png" || true
        (
            for _ in $(seq 60); do
                if python3 "$here/gnome-desktop.py" share 2> /dev/null; then
                    echo "reading $1: the desktop's sharing dialog was up and was answered" >> "$walk/summary.txt"
                    exit 0
                fi
                sleep 1
            done
        ) &
        answering=$!
    fi
    [ "$desktop" != kde ] || { kde_answer_share "$1" & answering=$!; }
    sleep "${SAYLOFT_WALK_LISTEN:-12}"
    [ -z "$answering" ] || kill "$answering" 2> /dev/null || true
    kill $recorder 2>/dev/null || true
    wait $recorder 2>/dev/null || true
    "$sayloft" --stop || true
    # The first sound is timed from the read command, the recorder's own start (a few hundredths of
    # a second after it was started) taken as the recording's start.
    heard=$(python3 - "$walk/heard-$1.wav" "$recording" "$sent" << 'EOF'
import sys, wave, array
w = wave.open(sys.argv[1])
samples = array.array("h", w.readframes(w.getnframes()))
channels = max(1, w.getnchannels())
loud = [i for i, s in enumerate(samples) if abs(s) > 500]
line = "%.1f s recorded, %.1f s with sound" % (w.getnframes() / w.getframerate(),
                                                len(loud) / w.getframerate() / channels)
if loud:
    first = loud[0] / channels / w.getframerate() - (float(sys.argv[3]) - float(sys.argv[2]))
    line += ", the first %.2f s after the read command" % first
print(line)
EOF
)
    log "reading $1: heard: $heard (load $(cut -d ' ' -f 1 /proc/loadavg))"
}
read_once 1
shot "$walk/shots/after-1.png" || true
if [ "$desktop" = sway ]; then
    for scale in ${SAYLOFT_WALK_SCALES:-}; do
        swaymsg output '*' scale "$scale" > /dev/null
        sleep 1
        point "$(echo "$px / $scale" | bc)" "$(echo "$py / $scale" | bc)"
        shot "$walk/shots/scale-$scale.png" || true
        read_once "scale-$scale"
        log "at scale $scale: $(grep -h 'now shows\|reading the focused text\|recognising\|names the window' "$walk/sayloft-1.log" | tail -n 3 | tr '\n' '|')"
    done
fi
# The reading key's gestures through sway's press and release bindings or KDE's shortcuts portal
# (one keyboard presses and lets go, as a person's does), and the read shortcut pressed twice, each
# recorded at the sink from the first key event on: the share of each half second with sound tells
# when reading went on and when it stopped, and the first sound's time how long the key took to be
# heard (the recorder's own start, a few hundredths of a second after it was started, taken as the
# recording's start).
gesture() {
    name=$1
    shift
    recording=$(date +%s.%N)
    parecord -d walk.monitor --file-format=wav "$walk/gesture-$name.wav" &
    recorder=$!
    sleep 0.5
    sent=$(date +%s.%N)
    "$@"
    sleep "${SAYLOFT_WALK_AFTER:-4}"
    kill $recorder 2>/dev/null || true
    wait $recorder 2>/dev/null || true
    "$sayloft" --stop || true
    sleep 1
    heard=$(python3 - "$walk/gesture-$name.wav" "$recording" "$sent" << 'EOF'
import sys, wave, array
w = wave.open(sys.argv[1])
rate, channels = w.getframerate(), max(1, w.getnchannels())
samples = array.array("h", w.readframes(w.getnframes()))
frames = len(samples) // channels
half = rate // 2
start = max(0, int((float(sys.argv[3]) - float(sys.argv[2])) * rate))
line = " ".join("%.1f" % (sum(1 for s in samples[f * channels:(f + half) * channels] if abs(s) > 500)
                          / max(1, half * channels)) for f in range(start, frames, half))
loud = [i for i in range(start * channels, len(samples)) if abs(samples[i]) > 500]
if loud:
    line += "; the first sound %.2f s after it" % ((loud[0] // channels - start) / rate)
print(line)
EOF
)
    log "gesture $name: sound per half second from the first key event: $heard (load $(cut -d ' ' -f 1 /proc/loadavg))"
}
if [ "$desktop" = sway ]; then
    point "$px" "$py"
    # Held 3 s: read while held, silent after the release.
    gesture hold wtype -P grave -s 3000 -p grave
    # Tapped twice: reads on after the second release, until stopped.
    gesture double-tap wtype -P grave -s 60 -p grave -s 120 -P grave -s 60 -p grave
    # Once, quickly: nothing read.
    gesture tap wtype -P grave -s 60 -p grave
    # A press whose release command never ran, then a tap 3 s later: the tap stops the reading.
    gesture lost-release sh -c "$sayloft --read-press && sleep 3 && wtype -P grave -s 60 -p grave"
    # The read shortcut, pressed again 3 s later: the second press stops the reading.
    gesture toggle wtype -M logo -k r -m logo -s 3000 -M logo -k r -m logo
    log "gesture commands: $(grep -hE 'command: ' "$walk/sayloft-1.log" | tail -n 12 | tr '\n' '|')"
elif [ "$desktop" = kde ]; then
    point "$px" "$py"
    # The reading key (the key left of 1, evdev 41) as KDE's shortcuts portal reports it: Activated
    # at the press (and again at each of the keyboard's repeats while held), Deactivated at the release.
    kde_key() { "$walk/bin/kde-input" hold "$1" 41; }
    gesture hold kde_key 3000
    gesture double-tap sh -c "'$walk/bin/kde-input' hold 60 41 && sleep 0.1 && '$walk/bin/kde-input' hold 60 41"
    # Once, quickly: reading starts at the press (the focused text is found within a few
    # hundredths of a second), pauses at the release and ends when no second tap follows.
    gesture tap kde_key 60
    # Tapped twice, then once more 2.5 s later: the last tap stops the reading the double tap kept.
    gesture latched-tap sh -c "'$walk/bin/kde-input' hold 60 41 && sleep 0.1 && '$walk/bin/kde-input' hold 60 41 &&
        sleep 2.5 && '$walk/bin/kde-input' hold 60 41"
    # The read shortcut, pressed again 3 s later: the second press stops the reading.
    # shellcheck disable=SC2086 # the codes split on purpose
    gesture toggle sh -c "'$walk/bin/kde-input' keys $kde_read_keys && sleep 3 && '$walk/bin/kde-input' keys $kde_read_keys"
    log "shortcut signals: $(grep -c 'member=Activated' "$walk/shortcut-calls.log" || true) Activated," \
        "$(grep -c 'member=Deactivated' "$walk/shortcut-calls.log" || true) Deactivated"
elif [ "$desktop" = gnome ]; then
    # GNOME 43's custom shortcut runs the read command on press alone: pressed again, it stops.
    gesture toggle sh -c "$sayloft --read && sleep 3 && $sayloft --read"
fi
kill $sayloft_pid 2>/dev/null || true
wait $sayloft_pid 2>/dev/null || true
start_sayloft 2
point "$px" "$py"
read_once 2

pictures > "$walk/pictures-after"
log "picture files that appeared: $(comm -13 "$walk/pictures-before" "$walk/pictures-after" | tr '\n' ' ')"
log "route: $(grep -h 'reading route' "$walk"/sayloft-*.log | head -n 1)"
log "token kept: $(grep -c screenCastRestoreToken "$XDG_CONFIG_HOME/sayloft/com.sayloft.app.json" || true)"
log "ScreenCast calls: $(grep -c 'member=SelectSources' "$walk/portal-calls.log" || true) SelectSources," \
    "$(grep -c 'restore_token' "$walk/portal-calls.log" || true) restore_token mentions," \
    "$(grep -c 'member=Screenshot' "$walk/portal-calls.log" || true) Screenshot"
for n in 1 2; do
    log "reading $n log: $(grep -hE 'excerpt|spoken|failed|reading' "$walk/sayloft-$n.log" | tail -n 6 | tr '\n' '|')"
done

# SAYLOFT_WALK_WINDOWS=1: what the user reads about this desktop, for a person to check against
# what happened above: the setup guide and the settings as they open here, and the self test.
if [ -n "${SAYLOFT_WALK_WINDOWS:-}" ]; then
    kill $sayloft_pid 2>/dev/null || true
    wait $sayloft_pid 2>/dev/null || true
    "$sayloft" --verbose --setup > "$walk/sayloft-guide.log" 2>&1 &
    sayloft_pid=$!
    started $sayloft_pid
    until_ok 150 "$sayloft" --stop
    sleep 3
    shot "$walk/shots/guide.png" || log "no picture of the guide"
    "$sayloft" --settings || log "the settings did not open"
    sleep 3
    shot "$walk/shots/settings.png" || log "no picture of the settings"
    log "self test: $("$sayloft" --selftest 2>&1 | tr '\n' '|')"
fi
