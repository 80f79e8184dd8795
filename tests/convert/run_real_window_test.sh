#!/usr/bin/env bash
# What the user does during a conversion, in the real program in a real X
# server (Xvfb). To act at a known moment of a run, the program is stopped
# (SIGSTOP) once its first files are there; the mouse and the keys then queue
# up in the X server, and the run meets them in its message pump when it goes
# on (SIGCONT).
#  1. Frame(s) Dir retyped, Mark In and Zero Numbering clicked during a run:
#     the run writes every frame under the names it started with, into the
#     folder it started with, and nothing anywhere else.
#  2. Stop pressed while Frame(s) Dir names no folder: the run stops, with no
#     error box.
#  3. Another AVI opened from the list during a run: the run ends there, and
#     every file it wrote holds the first AVI's frame of its name.
# Each file is compared with what avi2orv-batch writes for the same clip.
# usage: run_real_window_test.sh AVI2ORV AVI2ORV_BATCH MAKE_SAMPLE
set -euo pipefail
program=$(realpath "$1")
batch=$(realpath "$2")
make_sample=$(realpath "$3")

support=$(realpath "$(dirname "$0")/../support/real_window.sh")
source "$support"
require_tools Xvfb xdotool

make_work
mkdir -p "$work/avis" "$work/run1" "$work/run2" "$work/run3" "$work/batch"
frames=3000
"$make_sample" "$work/avis/clip.avi" "$frames"
"$make_sample" "$work/avis/other.avi" 40
make_settings "$work/avis" "$work/run1"

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2
source "$3"
cd /
start_program "$program"

click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
count() { find "$1" -name '*.jpg' | wc -l; }
# Presses Convert and stops the program once the run has written a file.
start_run_and_stop() {
  click 433 $((menu + 367))
  for _ in $(seq 400); do
    (( $(count "$1") > 0 )) && break
    sleep 0.01
  done
  kill -STOP "$pid"
  count "$1" > "$1.at-stop"
}
# Lets the program go on, then waits until no more files come for a while.
go_on_until_still() {
  kill -CONT "$pid"
  local last=-1 now still=0
  for _ in $(seq 300); do
    sleep 0.3
    now=$(count "$1")
    if (( now == last )); then still=$((still + 1)); else still=0; fi
    (( still == 5 )) && break
    last=$now
  done
}
retype_frames_dir() {
  click 480 $((menu + 229))
  xdotool key ctrl+a
  xdotool type --delay 0 "$1"
}
boxes() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l || true; }

main=$(find_window "NEMBRA AVI Interface")
sleep 1
xdotool windowfocus --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
menu=$((HEIGHT - 402))  # the client area below the menu bar is 602 x 402
click 430 $((menu + 65))                # clip.avi, the first entry of the list
sleep 0.5

# 1. The plan holds whatever changes during the run.
start_run_and_stop "$work/run1"
retype_frames_dir "$work/elsewhere"
click 200 $((menu + 330))               # into the track bar
xdotool key alt+i                       # Mark In where the run stands
click 422 $((menu + 274))               # Zero Numbering off
go_on_until_still "$work/run1"
# The whole file marked and numbered from 0 again, for the runs that follow.
click 200 $((menu + 330))
xdotool key Home alt+i
click 422 $((menu + 274))

# 2. Stop while Frame(s) Dir names no folder.
retype_frames_dir "$work/run2/"
sleep 0.3
start_run_and_stop "$work/run2"
retype_frames_dir "$work/gone"
click 433 $((menu + 367))               # Stop
go_on_until_still "$work/run2"
sleep 0.5
boxes "^Error$" > "$work/run2.error-boxes"

# 3. Another AVI opened during the run.
retype_frames_dir "$work/run3/"
sleep 0.3
start_run_and_stop "$work/run3"
click 430 $((menu + 81))                # other.avi, the second entry
go_on_until_still "$work/run3"
boxes "^Information$" > "$work/run3.boxes"

exit_by_alt_x
INSIDE

in_xvfb bash "$work/inside.sh" "$program" "$work" "$support" || session=failed
"$batch" --quiet "$work/avis/clip.avi" "$work/batch"

session=${session:-ok}
yes_if() { "$@" && echo 1 || echo 0; }
names() { (cd "$1" && ls) || true; }
# Each file of the folder is the batch's file of the same name.
same_as_batch() {
  local f
  for f in "$1"/*.jpg; do cmp -s "$f" "$work/batch/$(basename "$f")" || return 1; done
}
stray=$(find "$work" -name '*.jpg' -not -path "$work/run[123]/*" -not -path "$work/batch/*" | head -n 3 || true)
# What the session noted, or "?" where it never got that far.
noted() { cat "$work/$1" 2>/dev/null || echo "?"; }

echo "run 1 stopped at $(noted run1.at-stop) files, run 2 at $(noted run2.at-stop), run 3 at $(noted run3.at-stop)"
check "run 1 was caught under way" "$(yes_if test "$(noted run1.at-stop)" -lt "$frames" 2>/dev/null)"
check "run 1 wrote all $frames frames under the names it started with" \
  "$(yes_if test "$(names "$work/run1")" == "$(names "$work/batch")")"
check "run 1's files hold the frames of their names" "$(yes_if same_as_batch "$work/run1")"
check "no file outside the frames folders (${stray:-none})" "$(yes_if test -z "$stray")"
n2=$(names "$work/run2" | wc -l)
check "Stop ended run 2 ($n2 files)" "$(yes_if test "$n2" -lt "$frames")"
check "no error box at the Stop" "$(yes_if test "$(noted run2.error-boxes)" == 0)"
check "run 2's files are the first frames, whole" \
  "$(yes_if test "$(names "$work/run2")" == "$(names "$work/batch" | head -n "$n2")")"
n3=$(names "$work/run3" | wc -l)
check "opening other.avi ended run 3 ($n3 files)" "$(yes_if test "$n3" -lt "$frames")"
check "run 3 wrote nothing under the other AVI's name" "$(yes_if test -z "$(names "$work/run3" | grep -v '^clip')")"
check "run 3's files hold clip.avi's frames of their names" "$(yes_if same_as_batch "$work/run3")"
check "no message box after the opening" "$(yes_if test "$(noted run3.boxes)" == 0)"

check "the session in the X server ran to its end" "$([[ $session == ok ]] && echo 1 || echo 0)"
report
