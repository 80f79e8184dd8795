#!/usr/bin/env bash
# Conversion benchmark: the window's Convert over the 1000-frame 640x480 MJPEG
# clip, beside avi2orv-batch --jobs 1 and ffmpeg -threads 1 writing JPEG files.
# BUILD_DIR chooses the build folder (build unless told), RUNS the runs (3).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_convert_window make_bench_clip >/dev/null
dir=$build/bench-clips
mkdir -p "$dir"
[[ -f $dir/mjpeg.avi ]] || "$build/bin/make_bench_clip" "$dir/mjpeg.avi" mjpeg 1000 640 480
"$build/bin/bench_convert_window" "$dir/mjpeg.avi" "${RUNS:-3}"
