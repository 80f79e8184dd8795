#!/usr/bin/env bash
# The containers other than AVI: opening a long MP4 (its frame index made by
# demuxing, then taken from the index cache) against `ffprobe -count_packets`
# on the same file, both on one core; and random jumps in the window over an
# H.264 MP4 against the same stream copied into an AVI.
#   ONE_CORE=0 RUNS=5 HOURS=2 BUILD_DIR=build bench/containers/run.sh
# The long file is a 10-second 1080p H.264 clip at 4 Mbit/s copied end to end
# ($HOURS hours; 3.6 GB for 2), kept in $BUILD_DIR/bench-clips.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
one=${ONE_CORE:-0}
runs=${RUNS:-5}
hours=${HOURS:-2}
cmake --build "$build" --target avi2orv-batch avifil32 bench_scrub >/dev/null
bin=$(realpath "$build/bin")
clips=$(realpath -m "$build/bench-clips")
mkdir -p "$clips"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

long=$clips/h264-1080-${hours}h.mp4
if [[ ! -f $long ]]; then
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 -c:v libx264 -preset ultrafast \
    -b:v 4M -maxrate 4M -bufsize 4M -g 50 -bf 2 "$work/ten.mp4"
  for _ in $(seq $((hours * 360))); do echo "file '$work/ten.mp4'"; done >"$work/list.txt"
  ffmpeg -v error -nostdin -y -f concat -safe 0 -i "$work/list.txt" -c copy "$long"
fi

# Median seconds of a command over the runs; `before` runs ahead of each run, untimed.
median() {  # before command...
  local before=$1
  shift
  for _ in $(seq "$runs"); do
    eval "$before"
    local start end
    start=$(date +%s.%N)
    taskset -c "$one" "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

export XDG_CACHE_HOME=$work/cache
frames=$("$bin/avi2orv-batch" --info "$long" | sed -n 's/^frames: //p')
first=$(median "rm -rf $XDG_CACHE_HOME" "$bin/avi2orv-batch" --info "$long")
again=$(median ":" "$bin/avi2orv-batch" --info "$long")
probe=$(median ":" ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets "$long")
printf "%s: %s frames, %s\n" "$(basename "$long")" "$frames" "$(du -h "$long" | cut -f1)"
printf "  opening, index made:        %6.2f s   ffprobe -count_packets %6.2f s   ratio %s\n" "$first" "$probe" \
  "$(ratio "$probe" "$first")"
printf "  opening, index from cache:  %6.2f s\n" "$again"

# Random jumps: the same H.264 stream (640x480, GOP 250, 2 B-frames) in an MP4
# and in an AVI, through the window.
mp4=$clips/h264-gop250.mp4
avi=$clips/h264-gop250.avi
if [[ ! -f $mp4 ]]; then
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 3000 -c:v libx264 -g 250 \
    -keyint_min 250 -bf 2 -sc_threshold 0 "$mp4"
  # Without the rate told, the copy doubles it with empty chunks between.
  ffmpeg -v error -nostdin -y -i "$mp4" -c copy -r 25 "$avi"
fi
p95() { sed -n 's/.*random jumps.*p95 *\([0-9.]*\) ms.*/\1/p'; }
jumps() { taskset -c "$one" "$bin/bench_scrub" "$1" 0 200 20260115 0 2>/dev/null; }
mp4_p95=$(jumps "$mp4" | p95)
avi_p95=$(jumps "$avi" | p95)
printf "  random jump p95 (200 jumps, one core): MP4 %s ms, AVI %s ms, ratio MP4/AVI %s\n" "$mp4_p95" "$avi_p95" \
  "$(ratio "$mp4_p95" "$avi_p95")"
