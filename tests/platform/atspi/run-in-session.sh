#!/bin/sh
# Runs a test program on a private session bus that ends with it. The bus, and the services it
# starts, get a runtime folder of their own: the accessibility bus puts its socket there, and
# suites running side by side must never reach each other's bus through a shared socket path.
set -eu
runtime=$(mktemp -d "${TMPDIR:-/tmp}/sayloft-session-XXXXXX")
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
status=0
dbus-run-session -- "$@" || status=$?
rm -rf "$runtime"
exit $status
