#!/usr/bin/env bash
# Runs a libFuzzer program briefly on a copy of its seed corpus and checks the run.
#   check_fuzzer.sh PROGRAM SEEDS relative|absolute MIN_EDGES [RUNS]
# relative: the corpus folder is named relative to the starting folder. The run must end well and
# reach at least MIN_EDGES coverage edges.
set -euo pipefail
program=$1 seeds=$2 mode=$3 min_edges=$4 runs=${5:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/start"
cp -r "$seeds" "$work/start/corpus"
cd "$work/start"
corpus=corpus
[ "$mode" = absolute ] && corpus="$work/start/corpus"
status=0
"$program" -runs="$runs" -seed=1 "$corpus" >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -q "INITED" "$work/log"; then
  cat "$work/log"
  echo "the fuzzer failed (status $status)"
  exit 1
fi
edges=$(grep -o "cov: [0-9]*" "$work/log" | tail -1 | grep -o "[0-9]*")
echo "edges: $edges"
if [ "${edges:-0}" -lt "$min_edges" ]; then
  tail -5 "$work/log"
  echo "fewer than $min_edges edges"
  exit 1
fi
