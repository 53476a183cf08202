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
#     and the reading key's press and release commands on the key left of 1, each as the setup
#     guide shows it: the sayloft-send beside SAYLOFT, else SAYLOFT itself)
#     and a pointer device (the tests' virtual_pointer, built beside SAYLOFT),
#     or a headless GNOME Shell (on a private system bus) with xdg-desktop-portal-gnome and the
#     media-keys service running the custom shortcut "Set up the key" makes (Shift+Super+R, the read
#     command), its pointer and keys moved through scripts/gnome-desktop.py;
#   - or KWin (kwin_wayland --virtual) with xdg-desktop-portal-kde, its pointer and keys moved through
#     scripts/kde-input.c (built by the walk; needs libwayland-dev and plasma-wayland-protocols) and
#     its screen seen through scripts/kde-desktop.py; the document is then shown in KWrite;
#   - the accessibility bus, switched on, and GNOME Text Editor showing a long text;
#   - Sayloft with read text let into its log (each line dated), and a bus monitor of the desktop
#     portal's calls.
# It points at a word and presses the read key (on KDE the first time runs the read command), once
# to answer the desktop's question, SAYLOFT_WALK_READS (5) more times for the median time from the
# key to the first sound at the sink, and once more after Sayloft started again (to see whether the
# desktop's consent is restored); it records what was heard, and lists every picture file that
# appeared in the home, Pictures or /tmp meanwhile. On sway and KDE it then holds, double taps and
# taps the reading key, and presses the read shortcut twice (the second press stops), recording each;
# on GNOME it presses the read shortcut twice. The summary gives the sound heard in each half second,
# how soon the first came after the key went down and the last after the key that should stop it,
# when the command reached the program and when it marked its first speech. Results: summary.txt in
# the folder. SAYLOFT_WALK_WINDOWS=1 also keeps pictures of the setup guide and the settings as they
# open, the whole settings and home pages drawn off screen, and the self test's lines.
# On sway, SAYLOFT_WALK_BESIDE=foot also shows the document in foot (a terminal without accessibility
# text) beside the editor (SAYLOFT_WALK_X=900 points at it), and SAYLOFT_WALK_SCALES="2 1" reads once
# more at each of those monitor scales, switched while the same Sayloft runs.
# SAYLOFT_WALK_BUSY=8 runs 8 busy processes beside the readings (the summary gives the load).
# SAYLOFT_WALK_ANSWER=no leaves the desktop's sharing dialog (GNOME, KDE) unanswered, as a user who
# ignores it: the summary's count of SelectSources calls says how often the desktop was asked.
# sway refuses to run as root, so under root everything runs as "nobody".
set -eu
desktop=${1:?usage: wayland-walk.sh sway|gnome|kde [SAYLOFT]}
here=$(cd "$(dirname "$0")" && pwd)
sayloft=${2:-$here/../build/src/app/sayloft}
sayloft=$(cd "$(dirname "$sayloft")" && pwd)/$(basename "$sayloft")
# The command a desktop's key binding runs, as Settings and the setup guide show it: the small
# sender installed beside the program, else the program itself.
sender=$(dirname "$sayloft")/sayloft-send
[ -x "$sender" ] || sender=$sayloft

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
        'set $mod Mod4' "bindsym \$mod+r exec $sender --read" \
        "bindsym --no-repeat grave exec $sender --read-press" "bindsym --release grave exec $sender --read-release" \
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
    # The read key as "Set up the key" in the guide and Settings gives it to GNOME 43: a custom
    # shortcut running the read command, which the desktop's media-keys service runs on each press.
    shortcut=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/sayloft/
    gsettings set org.gnome.settings-daemon.plugins.media-keys custom-keybindings "['$shortcut']"
    entry=org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$shortcut
    gsettings set "$entry" name "'Sayloft: read'"
    gsettings set "$entry" command "'$sender --read'"
    gsettings set "$entry" binding "'<Shift><Super>r'"
    /usr/libexec/gsd-media-keys > "$walk/media-keys.log" 2>&1 &
    started $!
    pointer=""
    point() {
        [ -z "$pointer" ] || kill "$pointer" 2> /dev/null || true
        python3 "$here/gnome-desktop.py" move "$1" "$2" &
        pointer=$!
        started $pointer
        sleep 2
    }
    click() { python3 "$here/gnome-desktop.py" click; }
    # The read key pressed; prints when it went down.
    press_read_key() { python3 "$here/gnome-desktop.py" keys Shift_L Super_L r; }
    trigger() { sent=$(press_read_key); }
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
    # Beside busy processes the dialog takes longer to show and to take a click: every wait is a
    # second longer for each of them.
    slow=${SAYLOFT_WALK_BUSY:-0}
    SAYLOFT_WALK_LISTEN=${SAYLOFT_WALK_LISTEN:-$((16 + slow))}
    click() { "$walk/bin/kde-input" click; }
    # Sayloft's default read shortcut, Shift+Super+R, as evdev key codes; the key left of 1 is 41.
    kde_read_keys="125 42 19"
    kde_reads=0
    # The first reading by the read command, the next by the shortcut the portal bound.
    trigger() {
        kde_reads=$((kde_reads + 1))
        if [ $kde_reads -eq 1 ]; then
            "$sender" --read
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
        sleep "${SAYLOFT_WALK_DIALOG_WAIT:-$((4 + slow))}"
        shot "$walk/shots/asked-$1.png" || true
        if [ "$1" = 1 ] && [ "${SAYLOFT_WALK_ANSWER:-yes}" != yes ]; then
            # Left up, as a user who ignores it: they click back into the document beside it
            # (KWrite's text left of the dialog) and go on working there.
            "$walk/bin/kde-input" move 300 250 && "$walk/bin/kde-input" click
            "$walk/bin/kde-input" move "$px" "$py"
            echo "reading $1: the desktop's sharing dialog was left up; the document was clicked into" >> "$walk/summary.txt"
        fi
        [ "$1" = 1 ] && [ "${SAYLOFT_WALK_ANSWER:-yes}" = yes ] || return 0
        "$walk/bin/kde-input" move 767 370 && "$walk/bin/kde-input" click
        sleep $((1 + slow / 4))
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
        python3 "$here/gnome-desktop.py" keys Super_L Up > /dev/null
    done
    log "the editor's window: $(python3 "$here/gnome-desktop.py" size gnome-text-editor 2>&1)"
fi
log "screen-cast cursor modes: $(gdbus call --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Properties.Get \
    org.freedesktop.portal.ScreenCast AvailableCursorModes 2>&1)"

# ---- Sayloft
# Each line of the program's log is dated as it arrives (seconds since the epoch, as the key events
# and the recordings are), so that a reading's own steps can be set beside the times heard at the sink.
stamp() {
    python3 -u -c 'import sys, time
for line in sys.stdin:
    sys.stdout.write("%.3f %s" % (time.time(), line))'
}
# Sayloft started with its log into $walk/sayloft-$1.log, and any further arguments.
start_sayloft() {
    name=$1
    shift
    rm -f "$walk/sayloft-$name.pipe"
    mkfifo "$walk/sayloft-$name.pipe"
    stamp < "$walk/sayloft-$name.pipe" > "$walk/sayloft-$name.log" &
    started $!
    # SAYLOFT_WALK_PIPEWIRE_DEBUG: PipeWire's own log level for the program (PIPEWIRE_DEBUG).
    PIPEWIRE_DEBUG=${SAYLOFT_WALK_PIPEWIRE_DEBUG:-} "$sayloft" --verbose "$@" > "$walk/sayloft-$name.pipe" 2>&1 &
    sayloft_pid=$!
    sayloft_log="$walk/sayloft-$name.log"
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

# The sink is recorded through each reading or gesture. The recorder may take a while to start on a
# busy machine, so a recording is dated from its end: the time it was stopped, less its length.
record() {
    parecord -d walk.monitor --latency-msec=20 --file-format=wav "$1" &
    recorder=$!
}
stop_recording() {
    stopped=$(date +%s.%N)
    kill $recorder 2>/dev/null || true
    wait $recorder 2>/dev/null || true
}
# What the recording $1 (stopped at $2) holds from the key event or command at $3 on: the first
# sound's time after it, with `halves` the share of each half second with sound, with a time $4
# (seconds after $3) the last sound's time after that one. The first sound's time also goes to
# $walk/firsts-$5 when $5 is given.
heard() {
    python3 - "$@" << 'EOF2'
import sys, wave, array
w = wave.open(sys.argv[1])
rate, channels = w.getframerate(), max(1, w.getnchannels())
samples = array.array("h", w.readframes(w.getnframes()))
frames = len(samples) // channels
begun = float(sys.argv[2]) - frames / rate
start = max(0, int((float(sys.argv[3]) - begun) * rate))
loud = [i // channels for i in range(start * channels, len(samples)) if abs(samples[i]) > 500]
parts = ["%.1f s recorded, %.1f s with sound" % (frames / rate, len(loud) / rate / channels)]
if len(sys.argv) > 4 and sys.argv[4] == "halves":
    half = rate // 2
    parts.append("sound per half second: " + " ".join(
        "%.1f" % (sum(1 for s in samples[f * channels:(f + half) * channels] if abs(s) > 500) / max(1, half * channels))
        for f in range(start, frames, half)))
if loud:
    first = (loud[0] - start) / rate
    parts.append("the first sound %.2f s after it" % first)
    if len(sys.argv) > 5 and sys.argv[5]:
        with open(sys.argv[5], "a") as out:
            out.write("%.3f\n" % first)
    if len(sys.argv) > 6 and sys.argv[6]:
        parts.append("the last %.2f s after the %s" % ((loud[-1] - start) / rate - float(sys.argv[6]), sys.argv[7]))
else:
    parts.append("no sound")
print(", ".join(parts))
EOF2
}
# Where the time went, from the program's dated log $2: when the first command after the key event
# at $1 arrived, and when the program marked its first speech (both in seconds after the key event).
steps() {
    awk -v sent="$1" '$1 >= sent && /command: / && !/command: stop/ && !arrived { arrived = $1 }
        arrived && /first-speech/ && !spoke { spoke = $1 }
        END { if (arrived) printf "the command arrived %.2f s after it", arrived - sent;
              else printf "no command (the desktop'"'"'s own shortcut)";
              if (spoke) printf ", the program'"'"'s first-speech mark %.2f s", spoke - sent }' "$2"
}
median() {
    [ -s "$1" ] || { echo "none"; return; }
    sort -n "$1" | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
        printf "%.2f s (%d readings, from %.2f to %.2f s)", m, NR, v[1], v[NR] }'
}

# One reading by the read key or command ($1 names it), listened to for $2 seconds (default
# SAYLOFT_WALK_LISTEN); the first sound is timed from the key event (`trigger` may move `sent` to
# the moment its key went down), and counted in the medians unless $3 is "alone".
read_once() {
    record "$walk/heard-$1.wav"
    sleep 0.5
    sent=$(date +%s.%N)
    trigger || log "reading $1: the read command failed with $?"
    answering=""
    if [ "$desktop" = gnome ] && [ "${3:-}" = alone ] && [ "${SAYLOFT_WALK_ANSWER:-yes}" = yes ]; then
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
    [ "$desktop" != kde ] || [ "${3:-}" != alone ] || { kde_answer_share "$1" & answering=$!; }
    sleep "${2:-${SAYLOFT_WALK_LISTEN:-12}}"
    [ -z "$answering" ] || kill "$answering" 2> /dev/null || true
    stop_recording
    "$sayloft" --stop || true
    firsts=""
    [ "${3:-}" = alone ] || firsts="$walk/firsts-read"
    log "reading $1: heard: $(heard "$walk/heard-$1.wav" "$stopped" "$sent" - "$firsts"); $(steps "$sent" \
        "$sayloft_log") (load $(cut -d ' ' -f 1 /proc/loadavg))"
}
read_once 1 "" alone
# SAYLOFT_WALK_READS more readings by the same key on the same word, each heard for 5 s, for the
# median time from the key to the first sound.
for n in $(seq "${SAYLOFT_WALK_READS:-5}"); do
    read_once "again-$n" 5
done
shot "$walk/shots/after-1.png" || true
if [ "$desktop" = sway ]; then
    for scale in ${SAYLOFT_WALK_SCALES:-}; do
        swaymsg output '*' scale "$scale" > /dev/null
        sleep 1
        point "$(echo "$px / $scale" | bc)" "$(echo "$py / $scale" | bc)"
        shot "$walk/shots/scale-$scale.png" || true
        read_once "scale-$scale" "" alone
        log "at scale $scale: $(grep -h 'now shows\|reading the focused text\|recognising\|names the window' "$walk/sayloft-1.log" | tail -n 3 | tr '\n' '|')"
    done
fi
# The reading key's gestures through sway's press and release bindings or KDE's shortcuts portal
# (one keyboard presses and lets go, as a person's does), and the read shortcut pressed twice, each
# recorded at the sink from the first key event on: the share of each half second with sound tells
# when reading went on and when it stopped, and the first sound's time how long the key took to be
# heard (the recorder's own start, a few hundredths of a second after it was started, taken as the
# recording's start).
# A gesture ($1 names it) made by the command after it; `stop_after` (seconds after the first key
# event, where the gesture should stop the reading) and `firsts` (the medians' file for its first
# sound) are set before.
gesture() {
    name=$1
    shift
    record "$walk/gesture-$name.wav"
    sleep 0.5
    sent=$(date +%s.%N)
    "$@"
    sleep "${SAYLOFT_WALK_AFTER:-4}"
    stop_recording
    "$sayloft" --stop || true
    sleep 1
    log "gesture $name: from the first key event: $(heard "$walk/gesture-$name.wav" "$stopped" "$sent" halves \
        "${firsts:-}" "${stop_after:-}" "${stop_event:-stopping key}"); $(steps "$sent" "$sayloft_log")" \
        "(load $(cut -d ' ' -f 1 /proc/loadavg))"
    firsts="" stop_after="" stop_event=""
}
if [ "$desktop" = sway ]; then
    point "$px" "$py"
    # Held 3 s: read while held, silent after the release.
    firsts="$walk/firsts-press" stop_after=3 stop_event=release
    gesture hold wtype -P grave -s 3000 -p grave
    # Tapped twice: reads on after the second release, until stopped.
    gesture double-tap wtype -P grave -s 60 -p grave -s 120 -P grave -s 60 -p grave
    # Once, quickly: nothing read.
    stop_after=0.06 stop_event=release
    gesture tap wtype -P grave -s 60 -p grave
    # A press whose release command never ran, then a tap 3 s later: the tap stops the reading.
    stop_after=3 stop_event=tap
    gesture lost-release sh -c "$sender --read-press && sleep 3 && wtype -P grave -s 60 -p grave"
    # The read shortcut, pressed again 3 s later: the second press stops the reading.
    firsts="$walk/firsts-read" stop_after=3 stop_event="second press"
    gesture toggle wtype -M logo -k r -m logo -s 3000 -M logo -k r -m logo
    log "gesture commands: $(grep -hE 'command: ' "$walk/sayloft-1.log" | tail -n 12 | tr '\n' '|')"
elif [ "$desktop" = kde ]; then
    point "$px" "$py"
    # The reading key (the key left of 1, evdev 41) as KDE's shortcuts portal reports it: Activated
    # at the press (and again at each of the keyboard's repeats while held), Deactivated at the release.
    kde_key() { "$walk/bin/kde-input" hold "$1" 41; }
    firsts="$walk/firsts-press" stop_after=3 stop_event=release
    gesture hold kde_key 3000
    gesture double-tap sh -c "'$walk/bin/kde-input' hold 60 41 && sleep 0.1 && '$walk/bin/kde-input' hold 60 41"
    # Once, quickly: reading starts at the press (the focused text is found within a few
    # hundredths of a second), pauses at the release and ends when no second tap follows.
    stop_after=0.06 stop_event=release
    gesture tap kde_key 60
    # Tapped twice, then once more 2.5 s later: the last tap stops the reading the double tap kept.
    stop_after=2.78 stop_event="last tap"
    gesture latched-tap sh -c "'$walk/bin/kde-input' hold 60 41 && sleep 0.1 && '$walk/bin/kde-input' hold 60 41 &&
        sleep 2.5 && '$walk/bin/kde-input' hold 60 41"
    # The read shortcut, pressed again 3 s later: the second press stops the reading.
    # shellcheck disable=SC2086 # the codes split on purpose
    firsts="$walk/firsts-read" stop_after=3 stop_event="second press"
    gesture toggle sh -c "'$walk/bin/kde-input' keys $kde_read_keys && sleep 3 && '$walk/bin/kde-input' keys $kde_read_keys"
    log "shortcut signals: $(grep -c 'member=Activated' "$walk/shortcut-calls.log" || true) Activated," \
        "$(grep -c 'member=Deactivated' "$walk/shortcut-calls.log" || true) Deactivated"
elif [ "$desktop" = gnome ]; then
    # GNOME 43's custom shortcut runs the read command on press alone: pressed again, it stops.
    # Each press timed when its key went down (the script that presses it takes a while to start).
    gnome_toggle() {
        sent=$(press_read_key)
        sleep 3
        second=$(press_read_key)
        stop_after=$(echo "$second - $sent" | bc)
    }
    firsts="$walk/firsts-read" stop_event="second press"
    gesture toggle gnome_toggle
fi
kill $sayloft_pid 2>/dev/null || true
wait $sayloft_pid 2>/dev/null || true
start_sayloft 2
point "$px" "$py"
read_once 2 "" alone

log "median from the read key to the first sound: $(median "$walk/firsts-read")"
[ ! -s "$walk/firsts-press" ] || log "median from the reading key's press to the first sound: $(median "$walk/firsts-press")"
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
    start_sayloft guide --setup
    sleep 3
    shot "$walk/shots/guide.png" || log "no picture of the guide"
    # The settings alone on the screen: a program without the guide asked for them.
    kill $sayloft_pid 2>/dev/null || true
    wait $sayloft_pid 2>/dev/null || true
    start_sayloft settings
    "$sayloft" --settings || log "the settings did not open"
    sleep 3
    shot "$walk/shots/settings.png" || log "no picture of the settings"
    # The whole of the settings and home pages, and the guide, as the program draws them here (where
    # the desktop gives shortcuts, these show a program that asked for none).
    for page in Settings Home; do
        "$sayloft" --snapshot-dashboard "$walk/shots/page-$page.png" --page "$page" ||
            log "no picture of the $page page"
    done
    "$sayloft" --snapshot-dashboard "$walk/shots/page-guide.png" --setup || log "no picture of the guide's page"
    log "self test: $("$sayloft" --selftest 2>&1 | tr '\n' '|')"
fi
