#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher. Extra arguments go to the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --build-only
cmake -S . -B build -G Ninja
cmake --build build --target brasken-launcher
exec ./build/brasken-launcher "$@"
