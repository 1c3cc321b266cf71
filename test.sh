#!/usr/bin/env bash
# Installs what is missing, checks the layers and the formatting, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the sample data and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
python3 scripts/check-layers.py
./scripts/check-format.sh
jobs=$(nproc)
cmake -S . -B build/asan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DTESS_SANITIZE=ON -DTESS_WERROR=ON -DTESS_TEST_SHARDS=ON -DTESS_TEST_UNITY=ON -DTESS_UNITY=ON
cmake --build build/asan -j "$jobs"
cd build/asan
# A test that keeps a processor busy takes one of the "cpus" slots, one a core; the tests that
# mostly wait take none, and up to as many again run beside them.
printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}]}]}\n' "$jobs" >cpus.json
ctest --output-on-failure -j "$((jobs * 2))" --resource-spec-file cpus.json "$@"
