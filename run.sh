#!/usr/bin/env bash
# Sets up (once), builds the programs (the game, Plotwright, the rooms server) and starts the game
# from build/run.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target Zembrook Plotwright ZembrookRooms assets
cd build/run
exec ./Zembrook "$@"
