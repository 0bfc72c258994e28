#!/usr/bin/env bash
# Builds the Release programs (build/bin/), runs each benchmark with its
# defaults, then compares the three over a sweep of node counts (table on
# standard output; CSV and plot in results/) and measures what each edge
# operation costs by itself.  Arguments go to the sweep (see
# compare/compare.py --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build bench

cmake -S . -B build -DGRAPH_BENCH_TESTS=OFF
cmake --build build -j "$(nproc)"
for program in test_graph_char_array test_graph_hash test_graph_bitmatrix; do
  echo "== $program"
  "build/bin/$program"
done

echo "== comparison"
python3 compare/compare.py --bin-dir build/bin --out results "$@"

echo "== per-operation costs"
build/bin/flip_costs --benchmark_min_time=0.05
