#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher. Extra arguments go to the launcher.
. "$(dirname "$0")/lib.sh"
bash scripts/deps.sh --build-only
configure build
cmake --build build --target brasken-launcher
exec ./build/brasken-launcher "$@"
