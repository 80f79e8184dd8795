#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side for N
# seconds: fuzz_avi, the AVI reader, on a seed corpus of our own fixtures and of
# the inputs that found faults before (fuzz/regressions); fuzz_format, the
# reader of the other containers, on the same fixtures remuxed by ffmpeg.
# Fails when a fuzzer finds a crash, a leak, a hang or runaway memory; the
# input that did it is kept in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAVI2ORV_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_avi fuzz_format make_fuzz_corpus >/dev/null
corpus=build-fuzz/fuzz-corpus
rm -rf "$corpus" "$corpus-format" && mkdir -p "$corpus"
build-fuzz/bin/make_fuzz_corpus "$corpus"
fuzz/make_format_corpus.sh "$corpus" "$corpus-format"
# Inputs that once found a fault run first, every time.
cp fuzz/regressions/* "$corpus"/

# Threads planned for one core, the same run on every machine (see
# drive_library.h), and no index cache: nothing of a run is kept.
fuzz() {  # target corpus
  env -u HOME -u XDG_CACHE_HOME AVI2ORV_CORES=1 build-fuzz/bin/"$1" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -max_len=262144 -artifact_prefix=build-fuzz/"$1"- -print_final_stats=1 "$2" >build-fuzz/"$1".log 2>&1
}
status=0
fuzz fuzz_avi "$corpus" & avi=$!
fuzz fuzz_format "$corpus-format" & format=$!
for run in fuzz_avi:$avi fuzz_format:$format; do
  target=${run%%:*} log=build-fuzz/${run%%:*}.log
  if wait "${run#*:}"; then
    echo "$target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log"), no failure"
  else
    tail -n 60 "$log"
    echo "$target: FAILED (artifacts in build-fuzz/)"
    status=1
  fi
done
exit $status
