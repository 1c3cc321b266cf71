#!/usr/bin/env bash
# Installs what is missing, builds a release build with the sample data and runs the game in it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_TESTS=OFF -DTESS_BENCH=OFF
cmake --build build/release -j "$(nproc)"
mkdir -p build/release/data
cd build/release/data
exec ../tessarine "$@"
