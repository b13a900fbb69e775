#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test (GUI tests start their
# own Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja
cmake --build build
cd build
ctest --output-on-failure -j2 --timeout 600
