#!/usr/bin/env bash
# Builds and runs every test, first in the Release build (build/), then with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), both
# configured as Release whatever their CMake caches held.
# Exits non-zero if anything fails.
set -euo pipefail
if [ $# -ne 0 ]; then
  echo "usage: scripts/test.sh (it takes no arguments; to run some tests, see docs/contributing.md)" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
scripts/deps.sh build bench test

jobs=$(nproc)
for build in build build-sanitize; do
  sanitize=OFF
  [ "$build" = build-sanitize ] && sanitize=ON
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRAPH_BENCH_TESTS=ON -DGRAPH_BENCH_SANITIZE=$sanitize
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" -j "$jobs" --output-on-failure
done
