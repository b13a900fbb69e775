#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher. Extra arguments go to the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --build-only
# Ninja when the build folder is new; a folder configured before keeps its generator.
if [ -f build/CMakeCache.txt ]; then cmake -S . -B build; else cmake -S . -B build -G Ninja; fi
cmake --build build --target brasken-launcher
exec ./build/brasken-launcher "$@"
