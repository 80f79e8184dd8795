#!/usr/bin/env bash
# The full-disk part of faults_test.sh, run inside a mount namespace of its own:
# each run converts into a fresh tmpfs of a random size. The run must fail with
# "Cannot create file <a frame's file> (No space left on device)", leave the
# first files of the run whole and say how many there are.
# usage: faults_full_disk.sh AVI2ORV_BATCH WORK FRAMES   (RUNS=N)
set -euo pipefail
batch=$1 work=$2 frames=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/whole_files.sh"
load_references "$work/ref70"

failures=0 filled=0
fail() { echo "FAIL: full: $*"; failures=$((failures + 1)); }
mkdir -p "$work/full"
for _ in $(seq "${RUNS:-3}"); do
  size=$(( (RANDOM % 4000 + 100) * 1024 ))
  mount -t tmpfs -o size=$size avi2orv-full "$work/full"
  status=0
  "$batch" --jobs $((RANDOM % 16 + 1)) "$work/clip.avi" "$work/full" 2>"$work/err" || status=$?
  check_frames "$work/full" "$work/ref70" || fail "$files files, $empty empty, $broken broken, $blended blended, hole $holes"
  count=$(find "$work/full" -maxdepth 1 -name '*.jpg' | wc -l)
  if (( status == 0 )); then
    (( count == frames )) || fail "exit 0 with $count of $frames files"
  else
    filled=$((filled + 1))
    (( status == 1 )) || fail "exit $status"
    grep -qE "^avi2orv-batch: Cannot create file $work/full/clip[0-9]{5}\.jpg \(No space left on device\)$" "$work/err" ||
      fail "message: $(head -n 1 "$work/err")"
    grep -q "^avi2orv-batch: $count of $frames files written in " "$work/err" || fail "summary: $(tail -n 1 "$work/err")"
  fi
  umount "$work/full"
done
echo "full: ${RUNS:-3} runs ($filled filled the disk); $(frames_summary)"
(( failures == 0 ))
