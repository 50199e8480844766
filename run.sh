#!/usr/bin/env bash
# Sets up (once), builds and starts the game from build/run.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target Zembrook Plotwright assets
cd build/run
exec ./Zembrook "$@"
