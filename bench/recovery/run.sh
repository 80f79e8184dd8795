#!/usr/bin/env bash
# Recovery benchmark: opening recordings of a recorder that reserved its space
# and was cut off (200 MJPEG frames of 320x240, then zeros), with
# `avi2orv-batch --info` against ffprobe counting the packets of the same file,
# both pinned to one core.
#   zero tail:    256 MiB of zeros written out after the frames, the RIFF size 0xFFFFFFFF
#   sparse tail:  the same over a hole, the file 11.8 GB
#   sparse index: the finished file, its idx1 claiming 0xFFFF0000 bytes, the file 11.8 GB
#   bench/recovery/run.sh        RUNS=10 for more repetitions, PEER_LIMIT=60 to wait longer for ffprobe
# Goals: the zero tail opened in well under 1 s when cached, memory bounded by the
# frames that exist (not by what the sizes claim).
# Then finished hour-long recordings with an index (90,000 MJPEG frames, PCM sound
# between them), whose every index entry is checked against its chunk when the
# file opens: chunks far apart (32 KiB pictures) and close together (4 KiB).
# Goal: about as fast as before the check, compared with ffprobe reading the same
# index (BASE_BUILD=other/build adds another build's converter as a row).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
BUILD_DIR=$build scripts/build.sh >/dev/null
batch=$build/bin/avi2orv-batch
runs=${RUNS:-5}
limit=${PEER_LIMIT:-30}
core=${CORE:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bin/make_damaged_recording" "$work/zero-tail.avi" zero-tail 200 256
"$build/bin/make_damaged_recording" "$work/sparse-tail.avi" sparse-tail 200 12083
"$build/bin/make_damaged_recording" "$work/sparse-index.avi" sparse-index 200 12083
cat "$work/zero-tail.avi" >/dev/null  # cached, as the goal says

# Median seconds of a command over the runs; empty when one run outlasts the limit.
median() {
  timeout "$limit" $1 >/dev/null 2>&1 || return 0
  hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/t.csv" "timeout $limit $1" \
    >/dev/null 2>"$work/hyperfine.log" || return 0
  awk -F, 'NR == 2 { print $4 }' "$work/t.csv"
}

peak_mib() {
  /usr/bin/time -v timeout "$limit" $1 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
}

echo "opening cut-off recordings: avi2orv-batch --info against ffprobe -count_packets, median of $runs runs, core $core"
for kind in zero-tail sparse-tail sparse-index; do
  file=$work/$kind.avi
  ours="taskset -c $core $batch --info $file"
  theirs="taskset -c $core ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 $file"
  frames=$($batch --info "$file" | awk '/^frames:/ { print $2 }')
  a=$(median "$ours")
  b=$(median "$theirs")
  awk -v k="$kind" -v f="$frames" -v a="$a" -v b="$b" -v ma="$(peak_mib "$ours")" -v mb="$(peak_mib "$theirs")" \
      -v lim="$limit" 'BEGIN {
    theirs = b == "" ? sprintf("> %d s", lim) : sprintf("%.3f s", b)
    ratio = b == "" ? sprintf("> %.0f", lim / a) : sprintf("%.1f", b / a)
    printf "  %-13s %s frames  avi2orv-batch %.3f s (%s MiB)   ffprobe %s (%s MiB)   ratio %s\n",
           k, f, a, ma, theirs, mb, ratio }'
done

echo "opening finished recordings of 90000 frames with sound: the same, median of $runs runs, core $core"
for layout in far:32768 near:4096; do
  file=$work/${layout%%:*}.avi
  "$build/bin/make_long_recording" "$file" 90000 "${layout##*:}"
  cat "$file" >/dev/null
  [[ $($batch --info "$file" | awk '/^frames:/ { print $2 }') == 90000 ]] || { echo "FAIL: $file: not 90000 frames" >&2; exit 1; }
  a=$(median "taskset -c $core $batch --info $file")
  b=$(median "taskset -c $core ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 $file")
  c=""
  [[ -n ${BASE_BUILD:-} ]] && c=$(median "taskset -c $core $BASE_BUILD/bin/avi2orv-batch --info $file")
  awk -v k="${layout%%:*}" -v a="$a" -v b="$b" -v c="$c" 'BEGIN {
    printf "  %-5s avi2orv-batch %.3f s   ffprobe %.3f s   ratio %.2f", k, a, b, b / a
    if (c != "") printf "   other build %.3f s   ratio %.2f", c, c / a
    printf "\n" }'
done
