#!/bin/sh
# Runs a program on a private session bus that ends with it; every suite's bus comes from here.
#   run-in-session.sh [--runtime DIR] [--services DIR] PROGRAM [ARGS...]
# The bus uses the tests' own configuration (tests/support/session-bus): it starts the
# accessibility bus (and dconf, its settings store) and the services of the --services DIR on demand, and nothing installed on
# the machine, so no desktop portal or document portal ever comes up in a test's place.
# The bus, and the services it starts, get a runtime folder of their own (XDG_RUNTIME_DIR): the
# accessibility bus puts its socket there, and suites running side by side must never reach each
# other's bus through a shared socket path. By default a fresh temporary folder, removed
# afterwards; with --runtime, DIR, which stays. Either way no mount is left inside it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
config="$here/../../support/session-bus/session.conf"

runtime=
services=
while :; do
    case "${1-}" in
    --runtime) runtime=$2; shift 2 ;;
    --services) services=$(cd "$2" && pwd); shift 2 ;;
    *) break ;;
    esac
done

keep=1
if [ -z "$runtime" ]; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-session-XXXXXX")
    keep=0
fi
mkdir -p "$runtime"
chmod 700 "$runtime"
runtime=$(cd "$runtime" && pwd)
export XDG_RUNTIME_DIR="$runtime"

# A suite's own services: a configuration that takes in the shared one and adds their folder.
if [ -n "$services" ]; then
    xml() { printf %s "$1" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g'; }
    printf '%s\n' '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"' \
        ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">' '<busconfig>' \
        "  <include>$(xml "$config")</include>" "  <servicedir>$(xml "$services")</servicedir>" \
        '</busconfig>' > "$runtime/session-bus.conf"
    config="$runtime/session-bus.conf"
fi

# Unmounts every mount inside a folder, the deepest first: a FUSE file system that a program of
# the run mounted there (and whose owner may still be ending) would make the folder impossible to
# remove. A busy mount is detached lazily.
unmount_inside() {
    inside="$1/" awk '{
            folder = ENVIRON["inside"]
            point = $5
            gsub(/\\040/, " ", point); gsub(/\\011/, "\t", point); gsub(/\\012/, "\n", point)
            gsub(/\\134/, "\\", point)
            if (substr(point, 1, length(folder)) == folder) print point
        }' /proc/self/mountinfo | sort -r | while IFS= read -r point; do
        fusermount3 -u "$point" 2>/dev/null || fusermount3 -u -z "$point" 2>/dev/null ||
            fusermount -u "$point" 2>/dev/null || fusermount -u -z "$point" 2>/dev/null ||
            umount -l "$point" 2>/dev/null ||
            echo "run-in-session: cannot unmount $point" >&2
    done
}

status=0
dbus-run-session --config-file="$config" -- "$@" || status=$?
unmount_inside "$runtime"
if [ "$keep" = 0 ]; then
    rm -rf "$runtime"
fi
exit $status
