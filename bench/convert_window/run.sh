#!/usr/bin/env bash
# The window's Convert over the 1000-frame 640x480 MJPEG clip, offscreen and in
# a real X window (Xvfb), each checked against a single-threaded avi2orv-batch
# run. Its ratios against ffmpeg are rows of bench/goals/run.sh.
# BUILD_DIR chooses the build folder (build unless told), RUNS the runs (3),
# CORES the cores it is pinned to (0-5).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel 8 --target bench_convert_window make_bench_clip avi2orv-batch avifil32 >/dev/null
dir=$build/bench-clips
mkdir -p "$dir"
[[ -f $dir/mjpeg.avi ]] || "$build/bin/make_bench_clip" "$dir/mjpeg.avi" mjpeg 1000 640 480
ref=$(mktemp -d)
trap 'rm -rf "$ref"' EXIT
"$build/bin/avi2orv-batch" --quiet --jobs 1 "$dir/mjpeg.avi" "$ref"
fps() { awk '/^seconds/ { printf "%.1f frames/s\n", 1000 / $2 }'; }
echo -n "offscreen:          " && taskset -c "${CORES:-0-5}" "$build/bin/bench_convert_window" "$dir/mjpeg.avi" "${RUNS:-3}" "$ref" 2>/dev/null | fps
echo -n "real X window:      " && xvfb-run -a -s "-screen 0 1024x768x24" taskset -c "${CORES:-0-5}" \
  "$build/bin/bench_convert_window" "$dir/mjpeg.avi" "${RUNS:-3}" "$ref" --click 2>/dev/null | fps
