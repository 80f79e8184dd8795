#!/usr/bin/env bash
# Real-time play of 640x480 MJPEG and H.264 (GOP 250, 2 B-frames) and 1920x1080
# MJPEG at 25 frames/s, the whole process pinned to two cores, in a real X
# window under Xvfb when it is there (offscreen otherwise); then the 1080p MJPEG
# clip again with an MP3 sound track, played to a PulseAudio null sink of the
# bench's own when pulseaudio is installed. SECONDS_PER_CLIP limits each play;
# unset, a clip plays to its end.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/build.sh >/dev/null
dir=build/bench-clips
mkdir -p "$dir"
[[ -f $dir/play-mjpeg.avi ]] || build/bin/make_bench_clip "$dir/play-mjpeg.avi" mjpeg 250 640 480
[[ -f $dir/play-h264.avi ]] || build/bin/make_bench_clip "$dir/play-h264.avi" h264 250 640 480 250 2
[[ -f $dir/play-mjpeg-1080.avi ]] || build/bin/make_bench_clip "$dir/play-mjpeg-1080.avi" mjpeg 250 1920 1080
[[ -f $dir/play-mjpeg-1080-mp3.avi ]] || build/bin/make_bench_clip "$dir/play-mjpeg-1080-mp3.avi" mjpeg 250 1920 1080 250 2 mp3
cores=${CORES:-0,1}
run() {
  if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" taskset -c "$cores" "$@"
  else
    QT_QPA_PLATFORM=offscreen taskset -c "$cores" "$@"
  fi
}
for clip in mjpeg h264 mjpeg-1080; do run build/bin/bench_player "$dir/play-$clip.avi" "${SECONDS_PER_CLIP:-0}"; done

if command -v pulseaudio >/dev/null && command -v pacat >/dev/null; then
  pulse=$(mktemp -d)
  chmod 700 "$pulse"
  HOME=$pulse XDG_RUNTIME_DIR=$pulse pulseaudio --daemonize=no --exit-idle-time=-1 -n -L module-null-sink \
    -L "module-native-protocol-unix socket=$pulse/native" --log-target=file:"$pulse/log" &
  server=$!
  sleep 1
  # Left idle, a null sink renders in blocks of seconds and holds the first
  # sound of a stream that long; a quiet stream of low latency keeps it
  # rendering in short blocks, as a device does.
  PULSE_SERVER=unix:$pulse/native pacat --latency-msec=10 /dev/zero &
  quiet=$!
  trap 'kill "$quiet" "$server" 2>/dev/null; wait "$quiet" "$server" 2>/dev/null; rm -rf "$pulse"' EXIT
  sleep 1
  PULSE_SERVER=unix:$pulse/native run build/bin/bench_player "$dir/play-mjpeg-1080-mp3.avi" "${SECONDS_PER_CLIP:-0}"
fi
