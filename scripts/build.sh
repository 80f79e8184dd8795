#!/usr/bin/env bash
# Configures and builds avi2orv (Release, with --sanitize RelWithDebInfo, unless
# BUILD_TYPE says otherwise).
#   scripts/build.sh              everything, tests and benchmarks too, into build/
#   scripts/build.sh --program    only the program, its tools and the AVI library, into build/
#   scripts/build.sh --sanitize   everything under AddressSanitizer and UBSan, into build-asan/
# BUILD_DIR names another folder; further arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
build_type=${BUILD_TYPE:-Release}
options=(-DBUILD_TESTING=ON -DAVI2ORV_SANITIZE=OFF)
case "${1:-}" in
  --program) options=(-DBUILD_TESTING=OFF -DAVI2ORV_SANITIZE=OFF); shift ;;
  --sanitize) options=(-DBUILD_TESTING=ON -DAVI2ORV_SANITIZE=ON); build_dir=${BUILD_DIR:-build-asan}
    build_type=${BUILD_TYPE:-RelWithDebInfo}; shift ;;
esac
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${options[@]}" "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
