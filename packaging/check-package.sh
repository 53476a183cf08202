#!/bin/sh
# Makes the Debian package of the built tree into a folder of its own and checks it as a user's
# system and Debian's checkers would take it: its files and their times, its control data, the
# desktop entry, the AppStream description, the icons' sizes, the manual page, the stripped and
# hardened program itself, its debug symbols in a package of their own, and lintian (no error, and
# none of the tags about hardening, stripping and dates even at its most pedantic).
#   check-package.sh CPACK_CONFIG VERSION
set -eu
config=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# The package's files are no later than the date of the sources (./dev gives the last commit's).
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH

# Made under the tightest umask a builder may have: the package must not depend on it.
if ! (umask 077 && cpack -G DEB --config "$config" -B "$work/out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    exit 1
fi
deb="$work/out/sayloft_${version}_amd64.deb"
[ -f "$deb" ] || { ls -l "$work/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# The files.
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/bin/sayloft /usr/bin/sayloft-send /usr/share/applications/com.sayloft.app.desktop \
    /usr/share/icons/hicolor/scalable/apps/com.sayloft.app.svg /usr/share/man/man1/sayloft.1.gz \
    /usr/share/man/man1/sayloft-send.1.gz \
    /usr/share/metainfo/com.sayloft.app.metainfo.xml /usr/share/doc/sayloft/copyright \
    /usr/share/doc/sayloft/changelog.gz; do
    grep -qx "$file" "$work/contents" || fail "$file is not in the package"
done
for size in 16 22 24 32 48 64 128 256; do
    grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/com.sayloft.app.png" "$work/contents" \
        || fail "no ${size}x${size} icon"
done
if grep -v '^/usr/' "$work/contents" | grep -qv '^/$'; then
    fail "files outside /usr: $(grep -v '^/usr/' "$work/contents" | tr '\n' ' ')"
fi

# Every user can read every file and enter every folder: folders and programs 0755, the rest 0644,
# whatever the umask the package was built under.
dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--|lrwxrwxrwx)$/ { print $1, $NF }' >"$work/modes"
[ -s "$work/modes" ] && fail "files with other modes: $(tr '\n' ' ' <"$work/modes")"
dpkg-deb -c "$deb" | awk '$NF ~ /\.desktop$/ && $1 != "-rw-r--r--" { print $1, $NF }' | grep . \
    && fail "the desktop entry is not 0644"

# The control data: the package's name, version and architecture, the libraries' packages and the
# data the program reads.
dpkg-deb -f "$deb" Package Version Architecture Depends >"$work/control"
grep -qx "Package: sayloft" "$work/control" || fail "package name"
grep -qx "Version: $version" "$work/control" || fail "version"
grep -qx "Architecture: amd64" "$work/control" || fail "architecture"
for dependency in tesseract-ocr-eng at-spi2-core libqt6core6 libtesseract5 libespeak-ng1; do
    sed -n 's/^Depends: //p' "$work/control" | tr ',' '\n' | grep -q "^ *$dependency\b" \
        || fail "Depends lacks $dependency: $(cat "$work/control")"
done
# libespeak-ng1 brings its data itself.
sed -n 's/^Depends: //p' "$work/control" | grep -q 'espeak-ng-data' && fail "Depends names espeak-ng-data"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = "ca-certificates, gnome-keyring | keepassxc" ] || fail "Recommends: '$recommends'"
# The speech service is a choice, never required.
[ "$(dpkg-deb -f "$deb" Suggests)" = "speech-dispatcher" ] || fail "Suggests: '$(dpkg-deb -f "$deb" Suggests)'"
sed -n 's/^Depends: //p' "$work/control" | grep -q 'speech-dispatcher\b' && fail "Depends names speech-dispatcher"

# No file, and no member of the package, is dated after the sources.
dpkg-deb --fsys-tarfile "$deb" | tar -t --full-time -v -f - | awk '{ print $4 "T" $5 " " $6 }' >"$work/times"
late=$(while read -r when name; do
    [ "$(date -d "$when" +%s)" -le "$SOURCE_DATE_EPOCH" ] || echo "$name"
done <"$work/times")
[ -z "$late" ] && [ -s "$work/times" ] || fail "files dated after SOURCE_DATE_EPOCH ($SOURCE_DATE_EPOCH): $late"

dpkg-deb -x "$deb" "$work/root"
root=$work/root

# The desktop entry runs the installed program, and its actions the same.
desktop=$root/usr/share/applications/com.sayloft.app.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec="/usr/bin/sayloft"' "$desktop" || fail "the desktop entry does not run /usr/bin/sayloft"
grep -qx 'StartupWMClass=Sayloft' "$desktop" || fail "the desktop entry has no StartupWMClass"
grep '^Exec=' "$desktop" | grep -v '^Exec="/usr/bin/sayloft"' && fail "an action runs another program"

appstreamcli validate --no-net "$root/usr/share/metainfo/com.sayloft.app.metainfo.xml" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }

# Each picture has its folder's size.
for size in 16 22 24 32 48 64 128 256; do
    shown=$(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", data[16:24]) if data[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")' \
        "$root/usr/share/icons/hicolor/${size}x${size}/apps/com.sayloft.app.png")
    [ "$shown" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $shown"
done

# The manual page names every option of the help.
manual=$(zcat "$root/usr/share/man/man1/sayloft.1.gz" | sed 's/\\-/-/g')
for option in $("$root/usr/bin/sayloft" --help | sed -n 's/^  \(-., \)\{0,1\}--\([a-z-]*\).*/\2/p'); do
    printf '%s' "$manual" | grep -q -- "-\{1,2\}$option" || fail "the manual page lacks --$option"
done

# The packaged program runs and knows its version.
[ "$("$root/usr/bin/sayloft" --version)" = "sayloft $version" ] || fail "the packaged program's --version"

# It is stripped, without the compiler's .comment, and hardened as far as hardening-check can tell.
program=$root/usr/bin/sayloft
file "$program" | grep -q ', stripped' || fail "the program is not stripped: $(file "$program")"
readelf -S -W "$program" | grep -q ' \.comment ' && fail "the program has a .comment section"
# Control-flow protection is marked in a program only when every object linked into it carries the
# mark; the C library's start files of Debian 12 (Scrt1.o) carry none, so no program built here can
# show it, whatever its own objects were compiled with.
without_cf=""
readelf -n "$(gcc -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'IBT' || without_cf=--nocfprotection
# shellcheck disable=SC2086 # empty, or one option
if ! hardening-check $without_cf "$program" >"$work/hardening.log" 2>&1; then
    cat "$work/hardening.log" >&2
    fail "hardening-check"
fi

# Its debug symbols are in sayloft-dbgsym, found by the program's build-id.
ddeb="$work/out/sayloft-dbgsym_${version}_amd64.ddeb"
build_id=$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')
if [ ! -f "$ddeb" ]; then
    fail "no $(basename "$ddeb")"
elif [ -z "$build_id" ]; then
    fail "the program has no build-id"
else
    dpkg-deb -c "$ddeb" | grep -q "/usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug\$" \
        || fail "the debug package has no symbols for build-id $build_id"
    [ "$(dpkg-deb -f "$ddeb" Package)" = "sayloft-dbgsym" ] || fail "the debug package's name"
    # dpkg checks an installed package by its md5sums, which name files as installed.
    dpkg-deb -R "$ddeb" "$work/ddeb"
    (cd "$work/ddeb" && md5sum --check --quiet DEBIAN/md5sums) || fail "the debug package's md5sums"
    if ! lintian --fail-on error,warning --pedantic --info "$ddeb" >"$work/lintian-ddeb.log" 2>&1; then
        cat "$work/lintian-ddeb.log" >&2
        fail "lintian reports on the debug package"
    fi
fi

# No error and no warning (lintian's notice that it runs as root, which the test suite may well do,
# is no tag and fails nothing).
if ! lintian --fail-on error,warning --pedantic --info "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    fail "lintian reports errors or warnings"
fi
cat "$work/lintian.log"
if grep -E ': (hardening-[a-z-]+|binary-has-unneeded-section|unstripped-binary-or-object|package-contains-timestamped-gzip|timestamped-gzip|debian-changelog-file-is-a-symlink|package-contains-ancient-file|file-in-usr-lib-debug|missing-depends-line)( |$)' \
    "$work/lintian.log"; then
    fail "lintian names hardening, stripping or dates"
fi
[ $status -eq 0 ] && echo "package: $(basename "$deb") checked"
exit $status
