#!/usr/bin/env bash
# Builds the libFuzzer target of the AVI reader with clang and runs it for N seconds
# on a seed corpus of our own fixtures.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVI2ORV_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_avi make_fuzz_corpus
corpus=build-fuzz/fuzz-corpus
rm -rf "$corpus" && mkdir -p "$corpus"
build-fuzz/bin/make_fuzz_corpus "$corpus"
build-fuzz/bin/fuzz_avi -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -max_len=262144 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
