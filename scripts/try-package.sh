#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root, as a user's `apt-get install` would, and
# runs the installed program's self test there. By hand, as root (it builds the root with
# mmdebstrap and enters it with chroot); not part of ./dev test.
#   scripts/try-package.sh [PACKAGE]   (default: the newest build/sayloft_*_amd64.deb of ./dev package)
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-$(ls -t build/sayloft_*_amd64.deb 2>/dev/null | head -n 1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "try-package: no package; run ./dev package first or name one" >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "try-package: run as root (chroot needs it)" >&2
    exit 1
fi
if ! command -v mmdebstrap >/dev/null; then
    env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends mmdebstrap
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-debian12-XXXXXX")
trap 'rm -rf "$root"' EXIT
started=$(date +%s)
package=/tmp/$(basename "$deb")
# The smallest root that has apt, from the same mirrors as this system; then the package with what
# it depends on, and the self test, as the user of a fresh system would run them. The hooks run
# with /proc, /sys and /dev mounted in the root and unmounted afterwards.
status=0
mmdebstrap --variant=apt --mode=root bookworm "$root" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main" \
    --customize-hook="copy-in '$deb' /tmp" \
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q '$package'" \
    --customize-hook="chroot \"\$1\" sh -c 'command -v sayloft; sayloft --version'" \
    --customize-hook="chroot \"\$1\" sh -c 'mkdir -p -m 700 /tmp/run && HOME=/root XDG_RUNTIME_DIR=/tmp/run sayloft --selftest'" \
    || status=$?
echo "try-package: status $status after $(($(date +%s) - started)) s"
exit $status
