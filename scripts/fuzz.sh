#!/usr/bin/env bash
# Builds the libFuzzer target of the AVI reader with clang and runs it for N seconds
# on a seed corpus of our own fixtures and of the inputs that found faults before
# (fuzz/regressions). Fails when the fuzzer finds a crash, a leak, a hang or
# runaway memory; the input that did it is kept in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVI2ORV_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_avi make_fuzz_corpus >/dev/null
corpus=build-fuzz/fuzz-corpus
rm -rf "$corpus" && mkdir -p "$corpus"
build-fuzz/bin/make_fuzz_corpus "$corpus"
# Inputs that once found a fault run first, every time.
cp fuzz/regressions/* "$corpus"/
log=build-fuzz/fuzz.log
if build-fuzz/bin/fuzz_avi -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=262144 \
    -artifact_prefix=build-fuzz/ -print_final_stats=1 "$corpus" >"$log" 2>&1; then
  echo "fuzz: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log"), no failure"
else
  tail -n 60 "$log"
  echo "fuzz: FAILED (artifacts in build-fuzz/)"
  exit 1
fi
