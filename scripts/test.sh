#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test (GUI tests start their
# own Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# Ninja when the build folder is new; a folder configured before keeps its generator.
if [ -f build/CMakeCache.txt ]; then cmake -S . -B build; else cmake -S . -B build -G Ninja; fi
cmake --build build
cd build
ctest --output-on-failure -j2 --timeout 600
