#!/usr/bin/env bash
# The real program in a real X server (Xvfb), ended by a signal in the middle of
# a conversion, many times over. SIGTERM, SIGHUP and SIGINT end it as Exit does
# (exit code 128 + the signal, the settings saved); a crash (SIGSEGV, SIGABRT)
# leaves no swap bitmap, no working folder and no temporary still; SIGKILL cannot be caught. After
# every run each file in the frames folder must be whole (see whole_files.sh)
# and the files the run's first ones.
# usage: shutdown_real_window_test.sh AVI2ORV AVI2ORV_BATCH MAKE_SAMPLE [SIGNAL...]
#   SIGNAL: TERM HUP INT SEGV ABRT KILL (default: all); RUNS=N runs of each (default 2)
set -euo pipefail
program=$(realpath "$1")
batch=$(realpath "$2")
make_sample=$(realpath "$3")
shift 3
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../support/real_window.sh"
require_tools Xvfb xdotool djpeg md5sum
make_work

mkdir -p "$work/avis" "$work/ref"
"$make_sample" "$work/avis/clip.avi" 400 >/dev/null
"$batch" --quiet "$work/avis/clip.avi" "$work/ref"

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2; here=$3; runs=$4; shift 4
source "$here/../support/real_window.sh"
source "$here/../support/whole_files.sh"
load_references "$work/ref"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

# One run: open clip.avi, press Convert, wait a random moment, send the signal.
# Sets status, swaps (swap bitmaps left in the folder the program started in or
# in the runtime folder) and workdirs (working folders left in the runtime folder).
faulted_run() {
  local name=$1
  rm -rf "$work/frames" "$work/start" "$work/config"
  mkdir -p "$work/frames" "$work/start"
  make_settings "$work/avis" "$work/frames"
  cd "$work/start"
  start_program "$program" 2>/dev/null
  cd "$work"
  local main
  main=$(find_window "NEMBRA AVI Interface") || { fail "$name: no main window"; kill -9 "$pid"; return; }
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  local menu=$((HEIGHT - 402))
  click "$main" 430 $((menu + 65)); sleep 0.3   # clip.avi
  click "$main" 433 $((menu + 367))             # Convert
  sleep "$(printf '0.%03d' $((RANDOM % 1000)))"
  kill -s "$name" "$pid" 2>/dev/null || true
  status=0
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { fail "$name: still running"; kill -9 "$pid"; }
  { wait "$pid"; } 2>/dev/null || status=$?
  swaps=$(find "$work/start" "$work/config/run" -name 'swap_*.bmp' | wc -l)
  workdirs=$(find "$work/config/run" -mindepth 1 -maxdepth 1 -name 'avi2orv-*' | wc -l)
}

for name in "$@"; do
  files_total=0 empty_total=0 broken_total=0 blended_total=0 holes_total=0 hidden_total=0
  swaps_left=0 workdirs_left=0 unsaved=0
  number=$(kill -l "$name")
  for _ in $(seq "$runs"); do
    faulted_run "$name"
    check_frames "$work/frames" "$work/ref" ||
      fail "$name: $files files, $empty empty, $broken broken, $blended blended, hole $holes"
    swaps_left=$((swaps_left + swaps)) workdirs_left=$((workdirs_left + workdirs))
    case $name in
      KILL) ;;
      SEGV|ABRT)
        (( status == 128 + number )) || fail "$name: exit $status"
        (( swaps == 0 && hidden == 0 && workdirs == 0 )) ||
          fail "$name: $swaps swap bitmaps, $workdirs working folders, $hidden temporary stills left:" \
            "$(find "$work/frames" -name '.*' -printf '%f %s bytes, ') after $(ls "$work/frames" | tail -n 1)" ;;
      *)
        (( status == 128 + number )) || fail "$name: exit $status, not $((128 + number))"
        (( swaps == 0 && hidden == 0 && workdirs == 0 )) ||
          fail "$name: $swaps swap bitmaps, $workdirs working folders, $hidden temporary stills left"
        grep -q '^Compression=' "$work/config/avi2orv.ini" || { unsaved=$((unsaved + 1)); fail "$name: settings not saved"; } ;;
    esac
  done
  echo "$name: $runs runs; $(frames_summary); $swaps_left swap bitmaps and $workdirs_left working folders left; settings unsaved $unsaved times"
done
echo "$failures failures"
(( failures == 0 ))
INSIDE

signals=${*:-TERM HUP INT SEGV ABRT KILL}
in_xvfb bash "$work/inside.sh" "$program" "$work" "$here" "${RUNS:-2}" $signals
