#!/usr/bin/env bash
# The speed goals in one run, printed as a table of ratios against their peers.
# Whatever is timed is pinned with taskset: the "all cores" rows to $CORES on
# both sides, the single-thread rows to the one core $ONE_CORE on both sides.
# Times are medians of $RUNS runs; in the batch rows the two sides take turns
# run by run. Every run's files are compared with those of a single-threaded
# avi2orv-batch run of the same clip; a difference ends the bench with a failure.
#   CORES=0-5 ONE_CORE=0 RUNS=5 BUILD_DIR=build bench/goals/run.sh
#   ONLY=batch bench/goals/run.sh   the batch converter's rows alone (ONLY=window:
#   the window's Convert, ONLY=scrub: the scrubbing rows, ONLY=shards: the batch
#   in shards against one run)
set -euo pipefail
cd "$(dirname "$0")/../.."
# in_xvfb: an X server of its own for the real-window rows.
source tests/support/real_window.sh
build=${BUILD_DIR:-build}
cores=${CORES:-0-5}
one=${ONE_CORE:-0}
runs=${RUNS:-5}
only=${ONLY:-}
wants() { [[ -z $only || $only == "$1" ]]; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel 8 --target avi2orv-batch avifil32 bench_convert_window bench_scrub make_bench_clip >/dev/null
bin=$(realpath "$build/bin")
clips=$(realpath -m "$build/bench-clips")
mkdir -p "$clips"
ncores=$(taskset -c "$cores" nproc)

clip() {  # name codec frames width height
  [[ -f $clips/$1.avi ]] || "$bin/make_bench_clip" "$clips/$1.avi" "$2" "$3" "$4" "$5" 250 2
}
clip mjpeg mjpeg 1000 640 480
clip h264 h264 1000 640 480
clip mpeg4 mpeg4 1000 640 480
clip mjpeg1080 mjpeg 300 1920 1080
clip h264-1080 h264 300 1920 1080
# One 250-frame GOP per core, for the batch against its ceiling.
clip mjpeg-long mjpeg $((250 * ncores)) 640 480
clip h264-long h264 $((250 * ncores)) 640 480

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
mkdir -p "$out"

# The files of a single-threaded run on one core: what every other run must write.
reference() {
  local dir=$work/ref/$1
  if [[ ! -d $dir ]]; then
    mkdir -p "$dir"
    taskset -c "$one" "$bin/avi2orv-batch" --quiet --jobs 1 "$clips/$1.avi" "$dir"
  fi
  echo "$dir"
}
same_files() {  # dir reference
  diff -rq "$1" "$2" >/dev/null || { echo "FAIL: $3 wrote other files than the single-threaded run" >&2; exit 1; }
}

# Median seconds of a command over the runs, the output folder emptied before each.
median() {
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -rf $out; mkdir -p $out" \
    --export-csv "$work/t.csv" "$1" >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
  awk -F, 'NR == 2 { print $4 }' "$work/t.csv"
}

# The same for two commands that take turns run by run (which goes first
# alternates), after a warm-up of each, so that a machine whose speed drifts
# slows both alike: "seconds-of-the-first seconds-of-the-second".
nanoseconds() {  # command
  rm -rf "$out" && mkdir -p "$out"
  local start
  start=$(date +%s%N)
  bash -c "$1" >/dev/null
  echo $(($(date +%s%N) - start))
}
paired_medians() {  # first second
  local i a b
  nanoseconds "$1" >/dev/null && nanoseconds "$2" >/dev/null
  for ((i = 0; i < runs; i++)); do
    if ((i % 2)); then b=$(nanoseconds "$2") && a=$(nanoseconds "$1"); else a=$(nanoseconds "$1") && b=$(nanoseconds "$2"); fi
    echo "$a $b"
  done | awk '
    { a[NR] = $1; b[NR] = $2 }
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END { printf "%.4f %.4f\n", median(a, NR) / 1e9, median(b, NR) / 1e9 }'
}

rows=()
row() {  # figure goal value
  rows+=("$(printf '| %-74s | %-8s | %6s |' "$1" "$2" "$3")")
  printf '%-76s %8s  %s\n' "$1" "$3" "(goal $2)" >&2
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ffmpeg_all="ffmpeg -v error -nostdin -y"
ffmpeg_one="ffmpeg -v error -nostdin -y -threads 1 -filter_threads 1"
ffmpeg_to_jpeg() {  # clip, then ffmpeg's own options
  local name=$1
  shift
  echo "$* -i $clips/$name.avi -threads ${threads:-0} -q:v 3 $out/out%05d.jpg"
}

# The window's Convert: one process doing every run of a clip, so its median
# comes out of the program itself.
window() {  # clip taskset-cores [--click]
  local ref seconds
  ref=$(reference "$1")
  if [[ ${3:-} == --click ]]; then
    seconds=$(in_xvfb taskset -c "$2" "$bin/bench_convert_window" "$clips/$1.avi" "$runs" "$ref" --click \
      2>"$work/window.log" | awk '/^seconds/ { print $2 }') || true
  else
    seconds=$(taskset -c "$2" "$bin/bench_convert_window" "$clips/$1.avi" "$runs" "$ref" 2>"$work/window.log" |
      awk '/^seconds/ { print $2 }') || true
  fi
  [[ -n $seconds ]] || { grep -v 'QStandardPaths\|propagateSizeHints' "$work/window.log" >&2; exit 1; }
  echo "$seconds"
}

echo "cores $cores ($ncores), one core $one, median of $runs runs" >&2

if wants window; then
for c in mjpeg h264; do
  w=$(window "$c" "$cores" --click)
  threads=0 f=$(median "taskset -c $cores $(ffmpeg_to_jpeg "$c" "$ffmpeg_all")")
  row "window Convert, real X window (Xvfb), $ncores cores, vs ffmpeg default threads, 640x480 $c" "≥ 1.0" "$(ratio "$f" "$w")"
done
for c in mjpeg h264; do
  w=$(window "$c" "$one")
  threads=1 f=$(median "taskset -c $one $(ffmpeg_to_jpeg "$c" "$ffmpeg_one")")
  row "window Convert offscreen, one core, vs ffmpeg -threads 1 -filter_threads 1, 640x480 $c" "≥ 0.9" "$(ratio "$f" "$w")"
done
fi

# The ceiling: the clip split at its GOPs into one single-thread process per core.
ceiling_command() {  # clip
  local cmd="" i first list
  mapfile -t list < <(taskset -c "$cores" bash -c 'taskset -pc $$' | sed 's/.*: //' | tr , '\n' |
    awk -F- '{ if (NF == 2) for (i = $1; i <= $2; i++) print i; else print $1 }')
  for ((i = 0; i < ncores; i++)); do
    first=$((250 * i + 1))
    cmd+="mkdir -p $out/$i && taskset -c ${list[$i]} $bin/avi2orv-batch --quiet --jobs 1 --in $first --out $((first + 249)) $clips/$1.avi $out/$i & "
  done
  echo "bash -c '${cmd}wait'"
}
if wants batch; then
for c in mjpeg-long h264-long; do
  ref=$(reference "$c")
  rm -rf "$out" && mkdir -p "$out"
  taskset -c "$cores" "$bin/avi2orv-batch" --quiet "$clips/$c.avi" "$out"
  same_files "$out" "$ref" "avi2orv-batch on $ncores cores"
  read -r b split < <(paired_medians "taskset -c $cores $bin/avi2orv-batch --quiet $clips/$c.avi $out" \
    "$(ceiling_command "$c")")
  row "batch, $ncores cores, vs the clip split into one single-thread process per core, $c" "≥ 0.9" "$(ratio "$split" "$b")"
done

fi

# The same clips as shards: one process a core, each on one thread and on all
# the cores, against one run on as many threads on the same cores.
if wants shards; then
shards_command() {  # clip
  local cmd="" i
  for ((i = 0; i < ncores; i++)); do
    cmd+="taskset -c $cores $bin/avi2orv-batch --quiet --jobs 1 --shard $i/$ncores $clips/$1.avi $out & "
  done
  echo "bash -c '${cmd}wait'"
}
for c in mjpeg-long h264-long; do
  rm -rf "$out" && mkdir -p "$out"
  bash -c "$(shards_command "$c")"
  same_files "$out" "$(reference "$c")" "avi2orv-batch in $ncores shards"
  read -r whole parts < <(paired_medians "taskset -c $cores $bin/avi2orv-batch --quiet --jobs $ncores $clips/$c.avi $out" \
    "$(shards_command "$c")")
  row "batch, $ncores shards as $ncores processes vs one run with --jobs $ncores, the same cores, $c" "≥ 0.9" \
    "$(ratio "$whole" "$parts")"
  echo "  (medians: one run $whole s, the shards $parts s)" >&2
done
fi

if wants batch; then
for c in mjpeg h264 mpeg4 mjpeg1080 h264-1080; do
  rm -rf "$out" && mkdir -p "$out"
  taskset -c "$one" "$bin/avi2orv-batch" --quiet --jobs 1 "$clips/$c.avi" "$out"
  same_files "$out" "$(reference "$c")" "avi2orv-batch --jobs 1"
  read -r b f < <(threads=1 paired_medians "taskset -c $one $bin/avi2orv-batch --quiet --jobs 1 $clips/$c.avi $out" \
    "taskset -c $one $(threads=1 ffmpeg_to_jpeg "$c" "$ffmpeg_one")")
  row "batch --jobs 1 vs ffmpeg -threads 1, both on one core, $c" "≥ 1.1" "$(ratio "$f" "$b")"
done

rm -rf "$out" && mkdir -p "$out"
peak=$( { taskset -c "$cores" /usr/bin/time -v "$bin/avi2orv-batch" --quiet "$clips/mjpeg1080.avi" "$out" >/dev/null; } 2>&1 |
  awk -F: '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }')
same_files "$out" "$(reference mjpeg1080)" "avi2orv-batch at 1080p"
row "batch peak memory (MiB), default jobs on $ncores cores, 1080p MJPEG" "< 150" "$peak"
fi

# Scrubbing, in the real window code offscreen, on the cores of the window rows.
gop_ms() {  # clip: one GOP decoded front to back by ffmpeg on one thread, the best of three
  local best="" t
  for _ in 1 2 3; do
    t=$(taskset -c "$one" ffmpeg -hide_banner -nostdin -benchmark -threads 1 -i "$clips/$1.avi" -frames:v 250 -f null - 2>&1 |
      sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
    best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN { print (a < b ? a : b) }')
  done
  awk -v t="$best" 'BEGIN { print t * 1000 }'
}
scrub() {  # clip held-from
  taskset -c "$cores" "$bin/bench_scrub" "$clips/$1.avi" 50 200 20260115 "$2" 2>"$work/scrub.log" ||
    { grep -v 'QStandardPaths\|propagateSizeHints' "$work/scrub.log" >&2; exit 1; }
}
p95() { awk -v what="$1" 'index($0, what) { for (i = 1; i <= NF; i++) if ($i == "p95") print $(i + 1) }'; }
med() { awk -v what="$1" 'index($0, what) { for (i = 1; i <= NF; i++) if ($i == "median") print $(i + 1) }'; }

if wants scrub; then
h264=$(scrub h264 790)
held=$(med "Left held" <<<"$h264")
row "held Left (50 steps at 20 ms) backward on H.264 GOP 250: settled after release (s)" "≤ 0.3" \
  "$(awk -v m="$held" 'BEGIN { printf "%.3f", m / 1000 }')"
row "random jump p95 / one single-thread GOP decode, H.264 GOP 250" "≤ 0.5" \
  "$(ratio "$(p95 "random jumps" <<<"$h264")" "$(gop_ms h264)")"
mpeg4=$(scrub mpeg4 0)
row "random jump p95 / one single-thread GOP decode, MPEG-4 GOP 250" "≤ 1.0" \
  "$(ratio "$(p95 "random jumps" <<<"$mpeg4")" "$(gop_ms mpeg4)")"
fi

echo
echo "| figure | goal | measured |"
echo "|---|---|---|"
printf '%s\n' "${rows[@]}"
