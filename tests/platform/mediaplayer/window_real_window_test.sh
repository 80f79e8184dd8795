#!/usr/bin/env bash
# The playback window in the real program, in a real X server (Xvfb) of
# 1024 x 768, over a 1920 x 1080 clip whose frames are greys 8 levels apart:
#  1. the playback window fits on the screen, with the clip's shape;
#  2. after a move of the track bar the playback window and the preview show
#     the same frame;
#  3. after Play and Stop, Mark In, Mark Out and Convert write the frame the
#     playback window showed when it stopped.
# usage: window_real_window_test.sh AVI2ORV MAKE_PLAY_CLIP
set -euo pipefail
program=$(realpath "$1")
make_clip=$(realpath "$2")

support=$(realpath "$(dirname "$0")/../../support/real_window.sh")
source "$support"
require_tools Xvfb xdotool import convert

make_work
mkdir -p "$work/avis" "$work/frames"
"$make_clip" "$work/avis/steps.avi" steps 120 1920 1080
make_settings "$work/avis" "$work/frames"

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2; support=$3
source "$support"
start_program "$program"
# The grey of the middle of a window's area, 0..255.
grey() {
  import -window "$1" -crop 1x1+"$2"+"$3" "$work/pixel.png"
  convert "$work/pixel.png" -format '%[fx:int(255*r+0.5)]' info:
}

main=$(find_window "NEMBRA AVI Interface")
sleep 1
xdotool windowfocus --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
top=$((HEIGHT - 402))   # no window manager: the menu bar sits above the controls
xdotool key Down        # the list has the focus: the clip opens
sleep 1
xdotool key alt+p
video=$(find_window "^steps.avi$")
sleep 0.5
xdotool key alt+s
eval "$(xdotool getwindowgeometry --shell "$video")"
echo "window $X $Y $WIDTH $HEIGHT" > "$work/result"
# Out of the way of the main window, as a user would move it.
xdotool windowsize "$video" 192 108 windowmove "$video" 0 0
sleep 0.3
mid() { echo 96 54; }

# A click on the track bar moves it; preview and playback window follow.
xdotool mousemove --window "$main" 150 $((top + 330)) click 1
sleep 0.5
echo "seek $(grey "$main" 200 $((top + 170))) $(grey "$video" $(mid))" >> "$work/result"

xdotool windowfocus --sync "$main"
xdotool key alt+p
sleep 1.3
xdotool key alt+s
sleep 0.2
echo "stopped $(grey "$video" $(mid))" >> "$work/result"
xdotool key alt+i alt+o
xdotool mousemove --window "$main" 433 $((top + 367)) click 1
for _ in $(seq 100); do
  ls "$work/frames"/*.jpg >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 0.5
exit_by_alt_x
INSIDE

in_xvfb bash "$work/inside.sh" "$program" "$work" "$support"
cat "$work/result"
read -r _ x y w h < <(grep '^window' "$work/result")
read -r _ preview seen < <(grep '^seek' "$work/result")
read -r _ stopped < <(grep '^stopped' "$work/result")
jpegs=("$work/frames"/*.jpg)
written=$(convert "${jpegs[0]}" -format '%[fx:int(255*mean.r+0.5)]' info: 2>/dev/null || echo none)
echo "written $written (${#jpegs[@]} file(s))"

near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; print (d < 4 && d > -4) ? 1 : 0 }'; }
check "the window fits on the 1024 x 768 screen (${w}x${h} at $x,$y)" \
  "$(( x >= 0 && y >= 0 && x + w <= 1024 && y + h <= 768 ))"
check "the window has the clip's shape" "$(awk -v w="$w" -v h="$h" 'BEGIN { r = w / h - 16 / 9; print (r < 0.02 && r > -0.02) ? 1 : 0 }')"
check "the preview and the playback window show one frame (greys $preview and $seen)" "$(near "$preview" "$seen")"
check "one frame written" "$(( ${#jpegs[@]} == 1 ))"
check "the frame written is the one on show at Stop (greys $written and $stopped)" "$(near "$written" "$stopped")"
report
