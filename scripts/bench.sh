#!/usr/bin/env bash
# Builds the optimised programs in a folder of their own (build-bench/, always
# Release and unsanitized, whatever another command configured elsewhere),
# runs each benchmark with its defaults, then compares them over a sweep of
# node counts, with what each edge operation costs by itself.  The results go
# to build-bench/results/ unless --out says otherwise; arguments go to the
# runner (see compare/compare.py --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build bench

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRAPH_BENCH_SANITIZE=OFF -DGRAPH_BENCH_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
for program in $(python3 compare/compare.py --bin-dir "$build/bin" --list-programs); do
  echo "== $program"
  "$build/bin/$program"
done

echo "== comparison"
python3 compare/compare.py --bin-dir "$build/bin" --out "$build/results" "$@"
