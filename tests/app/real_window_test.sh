#!/usr/bin/env bash
# Starts the real program in a real X server (Xvfb) in a folder with two AVIs and
# a settings folder of its own; checks that the main window appears with its
# title, that its file list shows entries, and that Alt+X ends the program.
# Started where no working folder can be made, it says so in an error box
# before any window, and ends once the box is closed.
# usage: real_window_test.sh AVI2ORV MAKE_SAMPLE
set -euo pipefail
program=$(realpath "$1")
make_sample=$(realpath "$2")

source "$(dirname "$0")/../support/real_window.sh"
require_tools Xvfb xdotool import convert

make_work
mkdir -p "$work/avis" "$work/config/run" "$work/empty"
chmod 700 "$work/config/run"
"$make_sample" "$work/avis/clip.avi" 5
"$make_sample" "$work/avis/Another.avi" 3

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; folder=$2; config=$3; shot=$4
title="NEMBRA AVI Interface V1.01 [for Orvanta]"
cd "$folder"
# The settings file points the list at this folder, as a user's earlier run would.
printf '[Default]\nAVIDir=%s\n' "$folder" > "$config/avi2orv.ini"
XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config/run QT_QPA_PLATFORM=xcb "$program" &
pid=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --name "NEMBRA AVI Interface" 2>/dev/null | head -n 1 || true)
  [[ -n $win ]] && break
  sleep 0.1
done
[[ -n $win ]] || { echo "FAIL: no main window"; kill "$pid"; exit 1; }
[[ $(xdotool getwindowname "$win") == "$title" ]] || { echo "FAIL: title $(xdotool getwindowname "$win")"; exit 1; }
sleep 1
import -window "$win" "$shot"
xdotool windowfocus --sync "$win"
xdotool key alt+x
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "FAIL: Alt+X did not end the program"; kill "$pid"; exit 1; fi
wait "$pid"
INSIDE

# The share of dark pixels where the file list shows its first rows.
dark_in_list() {
  convert "$1" -crop 170x40+410+75 -colorspace Gray -threshold 50% -negate -format '%[fx:mean]' info:
}

in_xvfb bash "$work/inside.sh" "$program" "$work/avis" "$work/config" "$work/avis.png"
in_xvfb bash "$work/inside.sh" "$program" "$work/empty" "$work/config" "$work/empty.png"

cat > "$work/nowhere.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2
source "$3"
# Neither folder can be made: each would lie inside a file.
touch "$work/file"
start_program "$program" XDG_RUNTIME_DIR="$work/file/run" TMPDIR="$work/file/tmp"
box=$(find_window "^Error$")
xdotool search --onlyvisible --name "NEMBRA AVI Interface" > "$work/nowhere.main" 2>/dev/null || true
xdotool windowfocus --sync "$box"
xdotool key Return
status=0
wait "$pid" || status=$?
echo "$status" > "$work/nowhere.status"
INSIDE
in_xvfb bash "$work/nowhere.sh" "$program" "$work" "$(realpath "$(dirname "$0")/../support/real_window.sh")"
[[ ! -s $work/nowhere.main ]] || { echo "FAIL: the main window appeared without a working folder"; exit 1; }
[[ $(cat "$work/nowhere.status") == 1 ]] || { echo "FAIL: exit status $(cat "$work/nowhere.status") without a working folder"; exit 1; }

with=$(dark_in_list "$work/avis.png")
without=$(dark_in_list "$work/empty.png")
echo "dark share of the list: $with with two AVIs, $without without"
awk -v a="$with" -v b="$without" 'BEGIN { exit !(a > 0.01 && b < 0.001) }' || { echo "FAIL: the file list shows no entries"; exit 1; }
echo "2 passed, 0 failed"
