#!/usr/bin/env bash
# Real-time play of 640x480 MJPEG and H.264 (GOP 250, 2 B-frames) at 25 frames/s,
# the whole process pinned to two cores, in a real X window under Xvfb when it is
# there (offscreen otherwise). SECONDS_PER_CLIP limits each play; unset, a clip plays to its end.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build.sh >/dev/null
dir=build/bench-clips
mkdir -p "$dir"
[[ -f $dir/play-mjpeg.avi ]] || build/bin/make_bench_clip "$dir/play-mjpeg.avi" mjpeg 250 640 480
[[ -f $dir/play-h264.avi ]] || build/bin/make_bench_clip "$dir/play-h264.avi" h264 250 640 480 250 2
cores=${CORES:-0,1}
run() {
  if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" taskset -c "$cores" "$@"
  else
    QT_QPA_PLATFORM=offscreen taskset -c "$cores" "$@"
  fi
}
for clip in mjpeg h264; do run build/bin/bench_player "$dir/play-$clip.avi" "${SECONDS_PER_CLIP:-0}"; done
