#!/usr/bin/env bash
# A first start of the real program in a real X server (Xvfb), with no settings
# file, a home folder of its own, and the mouse and the keys:
#  1. Convert with the frames folder as a first start has it: an error box says
#     the folder does not exist (the home folder's Orvanta-Link/frames/, never
#     the file system's root); once made, Convert writes there;
#  2. Alt+P then Alt+S, and Alt+P to the end of the file: each time the preview
#     shows the frame the track bar stopped on, and Mark In, Mark Out and
#     Convert write that frame. The preview's pixels are FFmpeg's decode of the
#     frame the file's name gives.
# usage: playback_real_window_test.sh AVI2ORV MAKE_SAMPLE
set -euo pipefail
program=$(realpath "$1")
make_sample=$(realpath "$2")

support=$(realpath "$(dirname "$0")/../support/real_window.sh")
source "$support"
require_tools Xvfb xdotool import convert compare identify ffmpeg

make_work
mkdir -p "$work/avis" "$work/home" "$work/config/run"
chmod 700 "$work/config/run"
frames=100
"$make_sample" "$work/avis/clip.avi" "$frames"
stills=$work/home/Orvanta-Link/frames

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2
source "$3"
stills=$work/home/Orvanta-Link/frames
cd "$work"
start_program "$program" HOME="$work/home"

click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
focus_main() { xdotool windowfocus --sync "$main"; }
# Mark In and Mark Out where the bar stands, Convert, and the still it writes.
convert_here() {
  local before
  before=$(ls "$stills" | wc -l)
  focus_main
  xdotool key alt+i alt+o
  click 433 $((menu + 367))
  for _ in $(seq 100); do
    (( $(ls "$stills" | wc -l) > before )) && break
    sleep 0.1
  done
  sleep 0.3
}
shot() { focus_main; sleep 0.3; import -window "$main" "$work/$1.png"; }

main=$(find_window "NEMBRA AVI Interface")
sleep 1
focus_main
eval "$(xdotool getwindowgeometry --shell "$main")"
menu=$((HEIGHT - 402))  # the client area below the menu bar is 602 x 402
# Typed into "AVI Files Dir": the text is applied to the list as it names folders on the way.
click 480 $((menu + 28)); xdotool key ctrl+a
xdotool type --delay 5 "$work/avis"
xdotool key Return
sleep 0.5
click 430 $((menu + 65))                # clip.avi, the first entry of the list
sleep 0.5

# 1. The frames folder of a first start, missing until it is made.
click 433 $((menu + 367))
box=$(find_window "^Error$")
echo 1 > "$work/missing.box"
xdotool windowfocus --sync "$box"
xdotool key Return
sleep 0.3
mkdir -p "$stills"
click 422 $((menu + 274))               # Zero Numbering off: a still is named by its position

# 2. A play stopped by Alt+S, and one that runs to the end of the file.
focus_main
xdotool key alt+p
sleep 1.5
focus_main
xdotool key alt+s
shot stopped
convert_here
focus_main
xdotool key alt+p
sleep 6
shot ended
convert_here

focus_main
exit_by_alt_x
INSIDE

in_xvfb bash "$work/inside.sh" "$program" "$work" "$support" || session=failed
session=${session:-ok}
yes_if() { "$@" && echo 1 || echo 0; }

# The preview's picture in a shot: a 320 x 240 frame is drawn at its own size,
# at 31,23 of the preview, which lies at 9,27 of the client area below the menu.
preview_of() {
  local menu
  menu=$(( $(identify -format '%h' "$work/$1.png") - 402 ))
  convert "$work/$1.png" -crop "320x240+40+$((menu + 50))" +repage "$work/$1-preview.png"
}
# FFmpeg's decode of frame $1 (from 0) of the clip.
reference() {
  ffmpeg -v error -y -i "$work/avis/clip.avi" -vf "select=eq(n\\,$1)" -frames:v 1 -pix_fmt rgb24 "$work/ref$1.png"
  echo "$work/ref$1.png"
}
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

check "Convert said the first start's frames folder does not exist" "$(yes_if test -s "$work/missing.box")"
check "nothing was written into the file system's root" "$(yes_if test -z "$(ls / | grep -i '\.jpg$')")"
names=$(ls "$stills" 2>/dev/null | tr '\n' ' ')
echo "stills in the home folder's frames folder: $names"
read -r first second _ <<<"$names" || true
check "two stills, the second of the last position" \
  "$(yes_if test "${second:-}" == "clip$(printf '%05d' "$frames").jpg")"
for case in stopped:"${first:-}" ended:"${second:-}"; do
  shot=${case%%:*} name=${case#*:}
  if [[ ! $name =~ ^clip[0-9]{5}\.jpg$ || ! -f $work/$shot.png ]]; then
    check "$shot: a shot and a still" 0
    continue
  fi
  p=$((10#${name:4:5}))
  preview_of "$shot"
  d=$(differing "$work/$shot-preview.png" "$(reference $((p - 1)))")
  d0=$(differing "$work/$shot-preview.png" "$(reference 0)")
  check "$shot at position $p: the preview is frame $((p - 1)) ($d pixels differ; $d0 from frame 0)" \
    "$(yes_if test "$d" == 0 -a "$d0" != 0 -a "$p" -gt 1)"
done
check "the first close writes the frames folder as it was shown" \
  "$(yes_if grep -qxF 'NMBDir=~/Orvanta-Link/frames/' "$work/config/avi2orv.ini")"
check "the session in the X server ran to its end" "$([[ $session == ok ]] && echo 1 || echo 0)"
report
