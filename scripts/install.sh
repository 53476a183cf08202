#!/usr/bin/env bash
# Builds a release copy and installs it under PREFIX (default ~/.local): bin/sayloft, its desktop
# entry, its icons, its manual page and its AppStream description. Only the copy in PREFIX/bin counts as installed, so only it may start at login.
#   scripts/install.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."

PREFIX=${1:-$HOME/.local}
BUILD_DIR=${SAYLOFT_INSTALL_BUILD_DIR:-build-install}

# The packages ./dev lists; `./dev build` would also build every test, which the copy does not need.
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX"
else
    cmake "$BUILD_DIR" -DCMAKE_INSTALL_PREFIX="$PREFIX" >/dev/null
fi
cmake --build "$BUILD_DIR" --target sayloft installed_files --parallel "$(nproc)"
cmake --install "$BUILD_DIR"
echo "install: sayloft is in $PREFIX/bin; start it from the applications menu or with $PREFIX/bin/sayloft"
