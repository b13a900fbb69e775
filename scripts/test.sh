#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test (GUI tests start their
# own Xvfb).
. "$(dirname "$0")/lib.sh"
bash scripts/deps.sh
configure build
cmake --build build
cd build
ctest --output-on-failure -j2 --timeout 600
