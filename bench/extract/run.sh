#!/usr/bin/env bash
# Extraction benchmark: 1000-frame 640x480 MJPEG and H.264 (GOP 250, B-frames).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build.sh >/dev/null
dir=build/bench-clips
mkdir -p "$dir"
[[ -f $dir/mjpeg.avi ]] || build/bin/make_bench_clip "$dir/mjpeg.avi" mjpeg 1000 640 480
[[ -f $dir/h264.avi ]] || build/bin/make_bench_clip "$dir/h264.avi" h264 1000 640 480 250 2
for clip in mjpeg h264; do build/bin/bench_extract "$dir/$clip.avi" "${RUNS:-3}"; done
