#!/usr/bin/env bash
# Checks that a commit's package is reproducible: clones the commit into two folders of different
# names and lengths, builds the package in each from nothing (the program and what the package
# holds, not the tests; without ccache, so that neither build reuses the other's objects) under a
# different umask, time zone and locale, and compares the two packages and their debug symbols byte
# for byte. When they differ it shows how (with diffoscope when it is installed). Takes two builds'
# time, so it is not part of ./dev test.
#   scripts/check-reproducible.sh [-j JOBS] [COMMIT]   (default: every core, HEAD)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
while [ $# -gt 0 ]; do
    case $1 in
        -j) jobs=${2:?-j needs a number}; shift 2 ;;
        -j*) jobs=${1#-j}; shift ;;
        --jobs=*) jobs=${1#--jobs=}; shift ;;
        -*) echo "check-reproducible: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
case $jobs in
    '' | *[!0-9]* | 0) echo "check-reproducible: the job count must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac

commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
work=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-reproducible-XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

# Both builds date what they write as ./dev does: with the commit's time.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH QT_RCC_SOURCE_DATE_OVERRIDE=$SOURCE_DATE_EPOCH
export CCACHE_DISABLE=1

# What differs between the two builds besides the folder: the umask, the time zone (a day apart
# across the date line) and the locale (the C locale's ASCII against UTF-8).
trees=(one "a-second-tree-with-a-longer-name")
umasks=(022 077)
zones=(UTC Pacific/Kiritimati)
locales=(C.UTF-8 C)
for index in "${!trees[@]}"; do
    tree=${trees[$index]}
    echo "check-reproducible: building $commit in $work/$tree (umask ${umasks[$index]}, TZ ${zones[$index]}, LC_ALL ${locales[$index]}, $jobs jobs)"
    git clone -q --shared --no-checkout . "$work/$tree"
    git -C "$work/$tree" checkout -q --detach "$commit"
    (
        cd "$work/$tree"
        umask "${umasks[$index]}"
        export TZ=${zones[$index]} LC_ALL=${locales[$index]} LANG=${locales[$index]}
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.log 2>&1
        cmake --build build --target sayloft installed_files --parallel "$jobs" >>build.log 2>&1
        cpack -G DEB --config build/CPackConfig.cmake -B build/package >>build.log 2>&1
    ) || { tail -n 40 "$work/$tree/build.log" >&2; echo "check-reproducible: the build in $tree failed" >&2; exit 1; }
done

status=0
for pattern in 'sayloft_*_amd64.deb' 'sayloft-dbgsym_*_amd64.ddeb'; do
    first=$(find "$work/${trees[0]}/build/package" -maxdepth 1 -name "$pattern" -print -quit)
    second=$(find "$work/${trees[1]}/build/package" -maxdepth 1 -name "$pattern" -print -quit)
    if [ -z "$first" ] || [ -z "$second" ]; then
        echo "check-reproducible: no $pattern" >&2
        status=1
        continue
    fi
    if cmp -s "$first" "$second"; then
        echo "check-reproducible: $(basename "$first") is the same in both ($(sha256sum <"$first" | cut -c1-16))"
        continue
    fi
    status=1
    echo "check-reproducible: $(basename "$first") differs" >&2
    if command -v diffoscope >/dev/null; then
        diffoscope "$first" "$second" >&2 || true
    else
        for side in first second; do
            mkdir -p "$work/$side"
            dpkg-deb -R "${!side}" "$work/$side/root"
            { ar tv "${!side}"; dpkg-deb -c "${!side}"; } >"$work/$side/members"
        done
        diff "$work/first/members" "$work/second/members" >&2 || true
        diff -r "$work/first/root" "$work/second/root" >&2 || true
    fi
done
echo "check-reproducible: status $status after $(($(date +%s) - started)) s"
exit $status
