#!/usr/bin/env bash
# Typing into "AVI Files Dir" in the real program, in a real X server (Xvfb):
#  1. a path typed letter by letter raises no box on its way, and the list
#     shows the folder's AVIs once it is typed;
#  2. a typed text that names no folder is reported when Enter commits it, once:
#     the focus leaving the field afterwards raises no second box;
#  3. "~/" stands for the home folder;
#  4. a pasted text that names no folder is reported at once, as before, and
#     only then.
# usage: folders_real_window_test.sh AVI2ORV MAKE_SAMPLE
set -euo pipefail
program=$(realpath "$1")
make_sample=$(realpath "$2")

support=$(realpath "$(dirname "$0")/../support/real_window.sh")
source "$support"
require_tools Xvfb xdotool import convert

make_work
mkdir -p "$work/typed" "$work/home/avis" "$work/empty"
"$make_sample" "$work/typed/clip.avi" 3
for name in a b c d; do "$make_sample" "$work/home/avis/$name.avi" 3; done
make_settings "$work/empty" "$work/empty"

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2
source "$3"
cd /
start_program "$program" HOME="$work/home"

main=$(find_window "NEMBRA AVI Interface")
sleep 1
xdotool windowfocus --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
top=$((HEIGHT - 402))

click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.2; }
boxes() { xdotool search --onlyvisible --name '^Information$' 2>/dev/null | wc -l || true; }
# The number of boxes on screen once a moment has passed.
boxes_after_a_moment() { sleep 1; boxes; }
wait_for_box() {
  for _ in $(seq 30); do (( $(boxes) > 0 )) && break; sleep 0.1; done
  boxes
}
shot() { import -window "$main" "$work/$1.png"; }
# OK on the box; without a window manager the input focus is then given back
# to the main window by hand, which gives it to the field it was in.
dismiss_box() {
  xdotool key Return
  sleep 0.5
  xdotool windowfocus --sync "$main"
  sleep 0.3
}
avi_dir() { click 480 $((top + 28)); xdotool key ctrl+a; }

shot empty
# 1. Letter by letter, through "/t", "/tm" and so on.
avi_dir
xdotool type --delay 40 "$work/typed"
boxes_after_a_moment > "$work/typing.boxes"
shot typed

# 2. On to a folder that does not exist, committed with Enter.
xdotool type --delay 40 "/nowhere"
boxes_after_a_moment > "$work/nowhere.boxes"
xdotool key Return
wait_for_box > "$work/enter.boxes"
dismiss_box
xdotool key Tab                         # the focus leaves the field
boxes_after_a_moment > "$work/left.boxes"

# 3. The home folder.
avi_dir
xdotool type --delay 40 "~/avis"
boxes_after_a_moment > "$work/home.boxes"
shot home

# 4. A paste, by way of the Frame(s) Dir field and the clipboard.
click 480 $((top + 229))
xdotool key ctrl+a
xdotool type --delay 0 "$work/pasted/nowhere"
xdotool key ctrl+a ctrl+c
avi_dir
xdotool key ctrl+v
wait_for_box > "$work/paste.boxes"
dismiss_box
xdotool key Tab
boxes_after_a_moment > "$work/paste-left.boxes"

exit_by_alt_x
INSIDE

in_xvfb bash "$work/inside.sh" "$program" "$work" "$support" || session=failed

session=${session:-ok}
boxes() { cat "$work/$1.boxes"; }
# The share of dark pixels where the file list shows its rows.
dark() { convert "$work/$1.png" -crop 170x80+410+75 -colorspace Gray -threshold 50% -negate -format '%[fx:mean]' info:; }
more() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b + 0.002) ? 1 : 0 }'; }
empty=$(dark empty) typed=$(dark typed) home=$(dark home)
echo "dark share of the list: $empty empty, $typed with the typed folder's clip, $home with home's four"

check "no box while the path was typed" "$([[ $(boxes typing) == 0 ]] && echo 1 || echo 0)"
check "the list shows the typed folder's clip" "$(more "$typed" "$empty")"
check "no box while a missing folder was typed" "$([[ $(boxes nowhere) == 0 ]] && echo 1 || echo 0)"
check "one box at Enter" "$([[ $(boxes enter) == 1 ]] && echo 1 || echo 0)"
check "no second box when the focus leaves" "$([[ $(boxes left) == 0 ]] && echo 1 || echo 0)"
check "no box on the way to ~/avis" "$([[ $(boxes home) == 0 ]] && echo 1 || echo 0)"
check "~/avis lists the home folder's four clips" "$(more "$home" "$typed")"
check "one box at once for a pasted missing folder" "$([[ $(boxes paste) == 1 ]] && echo 1 || echo 0)"
check "no second box for it when the focus leaves" "$([[ $(boxes paste-left) == 0 ]] && echo 1 || echo 0)"

check "the session in the X server ran to its end" "$([[ $session == ok ]] && echo 1 || echo 0)"
report
