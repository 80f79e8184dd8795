#!/usr/bin/env bash
# Opening benchmark: `avi2orv-batch --info` on an hour-long recording with an
# index (MJPEG and PCM sound interleaved, 90,000 frames), against ffprobe
# reading the same file's index, both pinned to one core. Two layouts: chunks
# far apart (32 KiB pictures: every entry's chunk header is a read of its own)
# and close together (4 KiB pictures: many headers a read). Every entry is
# checked against its chunk's header when the file opens; this is its price.
#   bench/open/run.sh          RUNS=10 for more repetitions, CORE=3 another core
#   BASE_BUILD=other/build bench/open/run.sh   also another build's batch converter, as a row of its own
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
BUILD_DIR=$build scripts/build.sh >/dev/null
batch=$build/bin/avi2orv-batch
runs=${RUNS:-5}
core=${CORE:-2}
frames=${FRAMES:-90000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() {
  hyperfine --style none --warmup 2 --runs "$runs" --export-csv "$work/t.csv" "$1" >/dev/null 2>"$work/hyperfine.log" ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
  awk -F, 'NR == 2 { print $4 }' "$work/t.csv"
}

echo "opening $frames frames with sound: avi2orv-batch --info against ffprobe -show_entries stream=nb_frames, median of $runs runs, core $core"
for layout in far:32768 near:4096; do
  name=${layout%%:*}
  file=$work/$name.avi
  "$build/bin/make_long_recording" "$file" "$frames" "${layout##*:}"
  cat "$file" >/dev/null
  [[ $($batch --info "$file" | awk '/^frames:/ { print $2 }') == "$frames" ]] || { echo "FAIL: $name: not $frames frames" >&2; exit 1; }
  ours=$(median "taskset -c $core $batch --info $file")
  theirs=$(median "taskset -c $core ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 $file")
  base=""
  [[ -n ${BASE_BUILD:-} ]] && base=$(median "taskset -c $core $BASE_BUILD/bin/avi2orv-batch --info $file")
  awk -v n="$name" -v a="$ours" -v b="$theirs" -v c="$base" 'BEGIN {
    printf "  %-5s avi2orv-batch %.3f s   ffprobe %.3f s   ratio %.2f", n, a, b, b / a
    if (c != "") printf "   other build %.3f s   ratio %.2f", c, c / a
    printf "\n" }'
done
