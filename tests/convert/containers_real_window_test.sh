#!/usr/bin/env bash
# Files other than AVI as a user meets them, in the real program in a real X
# server (Xvfb): a Matroska file with a variable frame rate and a phone's MP4
# (portrait, stored turned with a display matrix, B-frames, AAC sound) beside a
# text file. The list shows the two videos and not the text; a.mkv converts
# whole; in b.mp4 the arrow keys move to position 11, Mark In, on to 31, Mark
# Out, and Convert writes those 21 frames. Every file is byte for byte what
# avi2orv-batch writes for the same frames.
# usage: containers_real_window_test.sh AVI2ORV AVI2ORV_BATCH
set -euo pipefail
program=$(realpath "$1")
batch=$(realpath "$2")

support=$(realpath "$(dirname "$0")/../support/real_window.sh")
source "$support"
require_tools Xvfb xdotool ffmpeg file import

make_work
mkdir -p "$work/avis" "$work/frames" "$work/batch"
make_settings "$work/avis" "$work/frames"
source=(-f lavfi -i "testsrc2=size=320x240:rate=25:duration=2.4")
ffmpeg -v error -nostdin -y "${source[@]}" -vf "setpts='(N*0.04+0.013*mod(N,3))/TB'" -fps_mode passthrough \
  -c:v libx264 -bf 2 "$work/avis/a.mkv"
ffmpeg -v error -nostdin -y "${source[@]}" -f lavfi -i "sine=frequency=440:duration=3" -c:v libx264 -bf 3 \
  -c:a aac -shortest "$work/phone.mp4"
ffmpeg -v error -nostdin -y -i "$work/phone.mp4" -c copy -metadata:s:v:0 rotate=90 "$work/avis/b.mp4"
echo "not a video" > "$work/avis/notes.txt"

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2
source "$3"
cd "$work"
start_program "$program" XDG_CACHE_HOME="$work/cache"
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; sleep 0.3; }
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
wait_files() {  # stem count
  for _ in $(seq 150); do
    (( $(find "$work/frames" -name "$1*.jpg" | wc -l) >= $2 )) && break
    sleep 0.2
  done
  sleep 0.5
}
boxes() { xdotool search --onlyvisible --name "^(Information|Error)$" 2>/dev/null | wc -l || true; }

main=$(find_window "NEMBRA AVI Interface")
sleep 1
xdotool windowfocus --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
menu=$((HEIGHT - 402))
click 430 $((menu + 65))                # a.mkv, the first entry
click 433 $((menu + 367))               # Convert
wait_files a 60
click 430 $((menu + 65))
keys Down                               # b.mp4
sleep 0.5
click 200 $((menu + 330))               # into the track bar
keys Home
for _ in $(seq 5); do xdotool key Right; sleep 0.05; done     # two frames a press
keys alt+i
for _ in $(seq 10); do xdotool key Right; sleep 0.05; done
keys alt+o
[[ -n ${SCREENSHOT:-} ]] && import -window root "$SCREENSHOT"
click 433 $((menu + 367))               # Convert
wait_files b 21
boxes > "$work/boxes"
exit_by_alt_x
INSIDE

export XDG_CACHE_HOME=$work/cache
in_xvfb bash "$work/inside.sh" "$program" "$work" "$support" || session=failed
"$batch" --quiet "$work/avis/a.mkv" "$work/batch"
"$batch" --quiet --in 11 --out 31 "$work/avis/b.mp4" "$work/batch"

yes_if() { "$@" && echo 1 || echo 0; }
names() { (cd "$1" && ls) || true; }
check "a00000.jpg to a00059.jpg and b00000.jpg to b00020.jpg (got $(names "$work/frames" | wc -l) files)" \
  "$(yes_if test "$(names "$work/frames")" == "$(names "$work/batch")" -a "$(names "$work/batch" | wc -l)" == 81)"
check "the bytes avi2orv-batch writes for them" "$(yes_if diff -r "$work/frames" "$work/batch")"
check "b.mp4's stills stand upright (240 wide, 320 high)" \
  "$(yes_if test "$(file -b "$work/frames/b00010.jpg" | grep -o '240x320')" == 240x320)"
check "no message box on the way" "$(yes_if test "$(cat "$work/boxes" 2>/dev/null || echo x)" == 0)"
check "the session in the X server ran to its end" "$([[ ${session:-ok} == ok ]] && echo 1 || echo 0)"
report
