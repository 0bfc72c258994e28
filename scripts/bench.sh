#!/usr/bin/env bash
# Builds the Release programs (build/bin/) and runs each benchmark with its
# defaults, printing its report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build

cmake -S . -B build -DGRAPH_BENCH_TESTS=OFF
cmake --build build -j "$(nproc)"
for program in test_graph_char_array test_graph_hash test_graph_bitmatrix; do
  echo "== $program"
  "build/bin/$program"
done
