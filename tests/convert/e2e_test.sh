#!/usr/bin/env bash
# The conversion as a user makes it, in the real program in a real X server
# (Xvfb): open an AVI from the list, mark positions 5 to 14 on the track bar,
# choose 3 digits and quality 50 in "Output Settings", press Convert; then the
# frames folder must hold clip000.jpg to clip009.jpg, JPEGs of the frame's own
# size, byte for byte what avi2orv-batch writes with the same options. The
# program is started in "/", a folder it cannot write: its swap files go into
# a private folder of its own under $XDG_RUNTIME_DIR, gone once it has ended.
# usage: e2e_test.sh AVI2ORV AVI2ORV_BATCH MAKE_SAMPLE
set -euo pipefail
program=$(realpath "$1")
batch=$(realpath "$2")
make_sample=$(realpath "$3")

support=$(realpath "$(dirname "$0")/../support/real_window.sh")
source "$support"
require_tools Xvfb xdotool djpeg

make_work
mkdir -p "$work/avis" "$work/frames" "$work/batch"
"$make_sample" "$work/avis/clip.avi" 30
# The settings file points the folders at ours, as a user's earlier run would.
make_settings "$work/avis" "$work/frames"

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2
source "$3"
cd /
start_program "$program"
# A click at client coordinates of a window.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
# Keys go to the window that has the input focus.
keys() { xdotool key --delay 60 "$@"; sleep 0.3; }

main=$(find_window "NEMBRA AVI Interface")
sleep 1
find "$work/config/run" -mindepth 1 -maxdepth 1 -name 'avi2orv-*' -type d -perm 700 > "$work/private"
xdotool windowfocus --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
menu=$((HEIGHT - 402))  # the client area below the menu bar is 602 x 402

click "$main" 430 $((menu + 65))        # the first entry of the file list: clip.avi
click "$main" 200 $((menu + 330))       # into the track bar, to give it the keys
keys Home Right Right                   # position 1, then 5 in steps of 2
keys alt+i                              # Mark In
keys Next Next Next                     # position 14 in steps of 3
keys alt+o                              # Mark Out

keys alt+c                              # Config
dialog=$(find_window "^Output Settings$")
sleep 0.5
xdotool windowfocus --sync "$dialog"
click "$dialog" 62 90                   # the Digits edit
keys ctrl+a 3
click "$dialog" 30 141                  # into the quality slider
keys End $(printf 'Prior %.0s' $(seq 25))  # 100, then 50 in steps of 2
click "$dialog" 89 274                  # Apply
keys Escape                             # Close

xdotool windowfocus --sync "$main"
click "$main" 433 $((menu + 367))       # Convert
# Ten frames are marked; a moment more shows whether the run writes others.
for _ in $(seq 100); do
  (( $(find "$work/frames" -name '*.jpg' | wc -l) >= 10 )) && break
  sleep 0.2
done
sleep 0.5
exit_by_alt_x
INSIDE

in_xvfb bash "$work/inside.sh" "$program" "$work" "$support"

names=$(cd "$work/frames" && ls)
expected=$(for n in $(seq 0 9); do printf 'clip%03d.jpg\n' "$n"; done)
check "files clip000.jpg to clip009.jpg (got: $(echo $names))" "$([[ $names == "$expected" ]] && echo 1 || echo 0)"

decoded=1
for f in "$work"/frames/*.jpg; do
  [[ -s $f ]] || { decoded=0; echo "empty: $f"; continue; }
  djpeg -pnm -outfile "$work/frame.ppm" "$f" || { decoded=0; continue; }
  header=$(head -c 15 "$work/frame.ppm" | tr '\n' ' ')
  [[ $header == "P6 320 240 255 "* ]] || { decoded=0; echo "$(basename "$f"): $header"; }
done
check "each a decodable 320 x 240 JPEG" "$decoded"

check "a private working folder while it ran ($(cat "$work/private"))" "$([[ $(wc -l < "$work/private") == 1 ]] && echo 1 || echo 0)"
check "no working folder left after it ended" "$([[ -z $(ls -A "$work/config/run") ]] && echo 1 || echo 0)"

"$batch" --quiet --in 5 --out 14 --digits 3 --quality 50 "$work/avis/clip.avi" "$work/batch"
check "the bytes avi2orv-batch writes for positions 5 to 14 at quality 50" \
  "$(diff -r "$work/frames" "$work/batch" >/dev/null && echo 1 || echo 0)"

report
