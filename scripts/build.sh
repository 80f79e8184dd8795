#!/usr/bin/env bash
# Configures and builds avi2orv (Release unless BUILD_TYPE says otherwise).
#   scripts/build.sh              everything, tests and benchmarks too, into build/
#   scripts/build.sh --program    only the program, its tools and the AVI library, into build/
# BUILD_DIR names another folder; further arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
options=(-DBUILD_TESTING=ON)
case "${1:-}" in
  --program) options=(-DBUILD_TESTING=OFF); shift ;;
esac
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "${options[@]}" "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
