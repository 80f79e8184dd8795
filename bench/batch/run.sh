#!/usr/bin/env bash
# Batch conversion benchmark: avi2orv-batch against the ffmpeg command line
# writing the same 1000 frames as JPEG files, with every core and single-threaded,
# on a 640x480 MJPEG clip and an H.264 clip (GOP 250, B-frames).
#   bench/batch/run.sh            RUNS=10 for more repetitions, BUILD_DIR to use another build
#   CORES=2-5 bench/batch/run.sh  the cores every command is pinned to (default: all); the
#                                 single-threaded rows run on the first of them
#   BASELINE=/path/to/avi2orv-batch bench/batch/run.sh   also times an earlier build, same rows,
#                                 the two taking turns run by run, the median of the pairs' ratios
# Goals: 1.2x ffmpeg's frames per second with every core, 0.8x single-threaded,
# peak memory under 150 MiB; writing every file whole (temporary name, rename,
# the flush at the end) costs under 3 % against a build without it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
BUILD_DIR=$build scripts/build.sh >/dev/null
batch=$build/bin/avi2orv-batch
clips=$build/bench-clips
mkdir -p "$clips"
for codec in mjpeg h264; do
  [[ -f $clips/$codec.avi ]] || "$build/bin/make_bench_clip" "$clips/$codec.avi" "$codec" 1000 640 480 250 2
done
frames=1000
runs=${RUNS:-5}
cores=${CORES:-0-$(($(nproc) - 1))}
jobs=$(taskset -c "$cores" nproc)
pin="taskset -c $cores"
pin1="taskset -c ${cores%%[-,]*}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"

# Median seconds of a command over the runs, the output folder emptied before each.
median() {
  # Its warnings (outliers on a busy machine) would break up the table.
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -f $work/out/*" \
    --export-csv "$work/t.csv" "$1" >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
  awk -F, 'NR == 2 { print $4 }' "$work/t.csv"
}

peak_mib() {
  rm -f "$work"/out/*
  /usr/bin/time -v $1 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
}

row() {  # label ours theirs
  local ours theirs
  ours=$(median "$2")
  theirs=$(median "$3")
  awk -v l="$1" -v n=$frames -v a="$ours" -v b="$theirs" -v ma="$(peak_mib "$2")" -v mb="$(peak_mib "$3")" 'BEGIN {
    printf "  %-16s avi2orv-batch %7.1f frames/s (%s MiB)   ffmpeg %7.1f frames/s (%s MiB)   ratio %.2f\n",
           l, n / a, ma, n / b, mb, b / a }'
}

# One run of a command in nanoseconds, the output folder emptied before and
# the disk's writes of earlier runs done, so that no run pays for another's.
nanoseconds() {
  rm -rf "$work/out" && mkdir "$work/out" && sync
  local start
  start=$(date +%s%N)
  $1 >/dev/null
  echo $(($(date +%s%N) - start))
}

# label ours baseline: the two take turns (which goes first alternates), so
# that a machine whose speed drifts slows both alike; the ratio is the median of
# the pairs' ratios, the time ours takes for each second of the baseline's.
base_row() {
  local i a b
  nanoseconds "$2" >/dev/null && nanoseconds "$3" >/dev/null  # warm-up
  for ((i = 0; i < runs; i++)); do
    if ((i % 2)); then b=$(nanoseconds "$3"); a=$(nanoseconds "$2"); else a=$(nanoseconds "$2"); b=$(nanoseconds "$3"); fi
    echo "$a $b"
  done | awk -v l="$1" '
    { a[NR] = $1; b[NR] = $2; r[NR] = $1 / $2 }
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
      ma = median(a, NR); mb = median(b, NR); mr = median(r, NR)  # r is sorted now
      printf "  %-16s against the baseline build: %.3f s vs %.3f s, time ratio %.3f (pairs from %.3f to %.3f)\n",
             l, ma / 1e9, mb / 1e9, mr, r[1], r[NR] }'
}

echo "avi2orv-batch against ffmpeg, $frames frames 640x480, median of $runs runs, on cores $cores ($jobs jobs)"
for codec in mjpeg h264; do
  clip=$clips/$codec.avi
  echo "$codec:"
  row "every core" "$pin $batch --quiet --jobs $jobs $clip $work/out" \
    "$pin ffmpeg -v error -y -i $clip -q:v 3 $work/out/out%05d.jpg"
  row "single thread" "$pin1 $batch --quiet --jobs 1 $clip $work/out" \
    "$pin1 ffmpeg -v error -y -threads 1 -i $clip -threads 1 -q:v 3 $work/out/out%05d.jpg"
  if [[ -n ${BASELINE:-} ]]; then
    base_row "every core" "$pin $batch --quiet --jobs $jobs $clip $work/out" \
      "$pin $BASELINE --quiet --jobs $jobs $clip $work/out"
    base_row "single thread" "$pin1 $batch --quiet --jobs 1 $clip $work/out" \
      "$pin1 $BASELINE --quiet --jobs 1 $clip $work/out"
  fi
done
