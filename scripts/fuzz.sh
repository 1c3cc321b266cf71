#!/usr/bin/env bash
# Builds the fuzz build (clang, AddressSanitizer and UndefinedBehaviorSanitizer, every reader built
# with coverage instrumentation) into build/fuzz/ and runs one fuzz target with the given libFuzzer
# arguments, for example:
#   scripts/fuzz.sh tga -max_total_time=60 fuzz/corpus/tga
# Without a target name it builds every target and runs the fuzz build's checks.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/fuzz -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DTESS_SANITIZE=ON -DTESS_FUZZ=ON -DTESS_BENCH=OFF
if [ $# -eq 0 ]; then
  cmake --build build/fuzz -j "$(nproc)"
  cd build/fuzz
  exec ctest --output-on-failure -L fuzz
fi
name=$1
shift
cmake --build build/fuzz -j "$(nproc)" --target "fuzz_$name"
exec build/fuzz/fuzz/fuzz_"$name" "$@"
