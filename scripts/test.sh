#!/usr/bin/env bash
# Builds and runs every test, first in the Release build (build/), then with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/).
# Exits non-zero if anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build bench test

jobs=$(nproc)
for build in build build-sanitize; do
  sanitize=OFF
  [ "$build" = build-sanitize ] && sanitize=ON
  cmake -S . -B "$build" -DGRAPH_BENCH_TESTS=ON -DGRAPH_BENCH_SANITIZE=$sanitize
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" -j "$jobs" --output-on-failure
done
