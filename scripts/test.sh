#!/usr/bin/env bash
# Builds and runs every test, first in the Release build (build/), then with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), both
# configured as Release whatever their CMake caches held; then, where clang
# is, the readers' fuzz target with libFuzzer (build-fuzz/) for a short run.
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

# libFuzzer is clang's; the sanitizer build's mutation loop runs the same
# cases where clang is not.
if command -v clang++ > /dev/null; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DGRAPH_BENCH_TESTS=OFF -DGRAPH_BENCH_FUZZ=ON
  cmake --build build-fuzz -j "$jobs" --target read_fuzzer
  ctest --test-dir build-fuzz --output-on-failure
fi
