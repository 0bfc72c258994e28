#!/usr/bin/env bash
# Builds the optimised programs in a folder of their own (build-bench/ in the
# repository, always Release, optimised and unsanitized, whatever its CMake
# cache or another command configured), runs each benchmark with its
# defaults, then compares them over a sweep of node counts, with what each
# edge operation costs by itself.  The results go to build-bench/results/
# unless --out says otherwise; arguments go to the runner (see
# compare/compare.py --help), which checks them before anything is built.
# Paths in them are taken against the folder this is run from.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build-bench
"$repo/scripts/deps.sh" build bench
# Checked with the folders the sweep is given, so that --out is judged as the sweep will take it.
python3 "$repo/compare/compare.py" --check-options --bin-dir "$build/bin" --out "$build/results" "$@"

# Every flag the measured build relies on, so that a stale cache entry (an
# -O0 left in CMAKE_CXX_FLAGS_RELEASE) cannot get an unoptimised build measured.
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS= "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS= -DCMAKE_EXE_LINKER_FLAGS_RELEASE= -DGRAPH_BENCH_SANITIZE=OFF -DGRAPH_BENCH_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
for program in $(python3 "$repo/compare/compare.py" --bin-dir "$build/bin" --list-programs); do
  echo "== $program"
  "$build/bin/$program"
done

echo "== comparison"
python3 "$repo/compare/compare.py" --bin-dir "$build/bin" --out "$build/results" "$@"
