#!/usr/bin/env bash
# Makes sure the Debian packages for the given purposes are installed:
#   scripts/deps.sh build [bench] [test]
# As root it installs what is missing (refreshing the package lists first);
# as any other user it prints the command to run and fails.
set -euo pipefail

declare -A packages=(
  [build]="g++ cmake make pkg-config libglib2.0-dev libabsl-dev zlib1g-dev libbz2-dev liblzma-dev libxml2-dev libigraph-dev pybind11-dev python3-dev python3-numpy"
  [bench]="python3 time gnuplot-nox libbenchmark-dev valgrind python3-networkx python3-graph-tool python3-scipy"
  [test]="libgtest-dev libgmock-dev graphviz clang libclang-rt-dev python3-pytest python3-distributed python3-igraph python3-pandas python3-venv python3-setuptools python3-wheel"
)

for purpose in "$@"; do
  if [ -z "${packages[$purpose]+known}" ]; then
    echo "deps.sh: unknown purpose '$purpose' (known: ${!packages[*]})" >&2
    exit 2
  fi
done

missing=()
for purpose in "$@"; do
  for pkg in ${packages[$purpose]}; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}" >&2
  echo "run: sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
