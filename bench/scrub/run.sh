#!/usr/bin/env bash
# Scrubbing benchmark: the track bar moved by the user over 1000-frame 640x480
# MJPEG and H.264 (GOP 250, 2 B-frames) clips, against ffmpeg decoding one GOP.
#   BUILD_DIR=build STEPS=400 JUMPS=200 SEED=20260115 bench/scrub/run.sh
# The Left key is held from position 790 of the H.264 clip.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake --build "$build" --target bench_scrub make_bench_clip avifil32 >/dev/null
dir=$build/bench-clips
mkdir -p "$dir"
[[ -f $dir/mjpeg.avi ]] || "$build/bin/make_bench_clip" "$dir/mjpeg.avi" mjpeg 1000 640 480
[[ -f $dir/h264.avi ]] || "$build/bin/make_bench_clip" "$dir/h264.avi" h264 1000 640 480 250 2
for clip in mjpeg h264; do
  held=0; [[ $clip == h264 ]] && held=790
  "$build/bin/bench_scrub" "$dir/$clip.avi" "${STEPS:-400}" "${JUMPS:-200}" "${SEED:-20260115}" "$held"
  # One GOP front to back on one thread, the fastest of three runs: about what a
  # jump to the last frame of a GOP has to decode.
  best=
  for _ in 1 2 3; do
    rtime=$(ffmpeg -hide_banner -nostdin -benchmark -threads 1 -i "$dir/$clip.avi" -frames:v 250 -f null - 2>&1 |
            sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
    best=$(awk -v a="$rtime" -v b="${best:-$rtime}" 'BEGIN { print (a < b ? a : b) }')
  done
  awk -v t="$best" 'BEGIN { printf "  ffmpeg -threads 1, first 250 frames decoded in %.1f ms\n", t * 1000 }'
done
