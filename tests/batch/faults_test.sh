#!/usr/bin/env bash
# avi2orv-batch under faults, many times over: a frames folder on a full file
# system, SIGTERM, SIGHUP, SIGINT and SIGKILL at random moments of a run, two
# Ctrl-Cs in a row, and two runs at once into one folder. After each run every
# file in the folder must decode with djpeg and equal the reference file of its
# name, and the files must be the run's first ones without a hole; a signal that
# stops a run must be named with the number of files written, and leave no
# temporary file; what a SIGKILL left, the next run must remove at once.
# usage: faults_test.sh AVI2ORV_BATCH MAKE_SAMPLE [KIND...]
#   KIND: full term hup int twice kill two (default: all); RUNS=N runs of each (default 3)
set -euo pipefail
batch=$(realpath "$1")
make_sample=$(realpath "$2")
shift 2
kinds=${*:-full term hup int twice kill two}
runs=${RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/real_window.sh"
source "$here/../support/whole_files.sh"
require_tools djpeg md5sum
make_work

frames=1000
"$make_sample" "$work/clip.avi" $frames >/dev/null
mkdir -p "$work/ref70" "$work/ref90"
"$batch" --quiet "$work/clip.avi" "$work/ref70"
"$batch" --quiet --quality 90 "$work/clip.avi" "$work/ref90"
check_references "$work/ref70" "$work/ref90"
# How long a whole run takes here, so that the signals land all over it.
start=$(date +%s%N)
mkdir -p "$work/timing" && "$batch" --quiet "$work/clip.avi" "$work/timing"
span_us=$(( ($(date +%s%N) - start) / 1000 ))
rm -rf "$work/timing"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
random_jobs() { echo $((RANDOM % 16 + 1)); }
random_delay() { local us=$(( (RANDOM * 32768 + RANDOM) % (span_us + 1) )); printf '%d.%06d' $((us / 1000000)) $((us % 1000000)); }

# The message of a stopped run names the signal and the files there are. A
# second signal of the kind (the name twice) follows the first by a millisecond.
# A background job of a script starts with SIGINT ignored, which the program
# keeps: here it starts as from a terminal.
signal_run() {
  local name=$1 number=$2 second=${3:-} out=$work/out err=$work/err status=0
  rm -rf "$out"; mkdir "$out"
  env --default-signal=INT "$batch" --jobs "$(random_jobs)" "$work/clip.avi" "$out" 2>"$err" &
  local pid=$!
  sleep "$(random_delay)"
  kill -s "$name" "$pid" 2>/dev/null || true
  if [[ -n $second ]]; then sleep 0.001; kill -s "$name" "$pid" 2>/dev/null || true; fi
  { wait "$pid"; } 2>/dev/null || status=$?
  check_frames "$out" "$work/ref70" || fail "$name: $files files, $empty empty, $broken broken, $blended blended, hole $holes"
  if [[ $name == KILL ]]; then
    "$batch" --quiet --out 1 "$work/clip.avi" "$out" || fail "KILL: the next run failed"
    [[ -z $(find "$out" -mindepth 1 -maxdepth 1 -name '.*') ]] || fail "KILL: the next run left $(ls -A "$out" | grep '^\.' | head -n 3)"
  elif ((hidden)); then
    fail "$name: $hidden temporary files left"
  fi
  local count
  count=$(find "$out" -maxdepth 1 -name '*.jpg' | wc -l)
  if [[ $status == 0 ]]; then
    (( count == frames )) || fail "$name: exit 0 with $count of $frames files"
    finished=$((finished + 1))
  elif [[ $name == KILL ]]; then
    (( status == 137 )) || fail "KILL: exit $status"
  elif (( status == 128 + number && count == 0 )) && [[ ! -s $err ]]; then
    early=$((early + 1))  # the signal came before the program had set up its handlers
  else
    (( status == 128 + number )) || fail "$name: exit $status, not $((128 + number))"
    grep -qx "avi2orv-batch: interrupted by SIG$name after $count of $frames files" "$err" ||
      fail "$name: $(head -n 1 "$err") ($count files)"
  fi
}

full_runs() {
  local mount_needs
  if (( EUID == 0 )); then mount_needs=(unshare -m); else mount_needs=(unshare -rm); fi
  if ! "${mount_needs[@]}" true 2>/dev/null; then
    # Left out, the full-disk runs would pass unseen.
    echo "FAIL: full: cannot mount a small file system here (no root and no user namespaces)"
    return 1
  fi
  # Inside a mount namespace of its own: each run gets a fresh tmpfs of a
  # random size, which the namespace takes with it.
  RUNS=$runs "${mount_needs[@]}" bash "$here/faults_full_disk.sh" "$batch" "$work" $frames
}

for kind in $kinds; do
  files_total=0 empty_total=0 broken_total=0 blended_total=0 holes_total=0 hidden_total=0 finished=0 early=0
  case $kind in
    full) full_runs || failures=$((failures + 1)); continue ;;
    term) for _ in $(seq "$runs"); do signal_run TERM 15; done ;;
    hup) for _ in $(seq "$runs"); do signal_run HUP 1; done ;;
    int) for _ in $(seq "$runs"); do signal_run INT 2; done ;;
    twice) for _ in $(seq "$runs"); do signal_run INT 2 twice; done ;;
    kill) for _ in $(seq "$runs"); do signal_run KILL 9; done ;;
    two)
      for _ in $(seq "$runs"); do
        rm -rf "$work/out"; mkdir "$work/out"
        "$batch" --quiet --jobs "$(random_jobs)" "$work/clip.avi" "$work/out" & a=$!
        "$batch" --quiet --jobs "$(random_jobs)" --quality 90 "$work/clip.avi" "$work/out" & b=$!
        wait "$a" || fail "two: the first run failed"
        wait "$b" || fail "two: the second run failed"
        check_frames "$work/out" "$work/ref70" "$work/ref90" || fail "two: $blended blended, $broken broken"
        (( files == frames )) || fail "two: $files of $frames files"
      done ;;
    *) echo "unknown kind $kind"; exit 2 ;;
  esac
  echo "$kind: $runs runs ($finished ran out before the signal, $early were ended before they began); $(frames_summary)"
done

echo "$failures failures"
(( failures == 0 ))
