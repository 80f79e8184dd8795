#!/usr/bin/env bash
# Damaged recordings as a user meets them, in the real program in a real X server
# (Xvfb): bad.avi has a garbled eleventh frame, rec.avi is a recording cut off in
# its twentieth frame with its sizes and its length never written and no index.
# Converting bad.avi ends with an error box (not the exception report, which is an
# information box) and the ten frames before it; converting rec.avi writes its 19
# complete frames with no box at all, byte for byte what avi2orv-batch writes.
# usage: recovery_real_window_test.sh AVI2ORV AVI2ORV_BATCH MAKE_SAMPLE
set -euo pipefail
program=$(realpath "$1")
batch=$(realpath "$2")
make_sample=$(realpath "$3")

support=$(realpath "$(dirname "$0")/../support/real_window.sh")
source "$support"
require_tools Xvfb xdotool

make_work
mkdir -p "$work/avis" "$work/frames" "$work/batch"
make_settings "$work/avis" "$work/frames"
"$make_sample" "$work/sample.avi" 30

# Where the n-th (1-based) occurrence of a four-character code begins.
offset_of() { grep -obUa "$2" "$1" | sed -n "${3}p" | cut -d: -f1; }
zero32() { printf '\0\0\0\0' | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

cp "$work/sample.avi" "$work/avis/bad.avi"
head -c 200 /dev/urandom | dd of="$work/avis/bad.avi" bs=1 seek=$(( $(offset_of "$work/sample.avi" 00dc 11) + 8 )) \
  conv=notrunc status=none

head -c $(( $(offset_of "$work/sample.avi" 00dc 20) + 100 )) "$work/sample.avi" > "$work/avis/rec.avi"
zero32 "$work/avis/rec.avi" 4                                                   # RIFF size
zero32 "$work/avis/rec.avi" $(( $(offset_of "$work/sample.avi" movi 1) - 4 ))    # movi size
zero32 "$work/avis/rec.avi" $(( $(offset_of "$work/sample.avi" avih 1) + 24 ))   # total frames
zero32 "$work/avis/rec.avi" $(( $(offset_of "$work/sample.avi" strh 1) + 40 ))   # length

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2
source "$3"
cd "$work"
start_program "$program"
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
keys() { xdotool key --delay 60 "$@"; sleep 0.3; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
# Notes the boxes on show after waiting a moment for one.
note_boxes() {
  for _ in $(seq 30); do
    [[ -n $(visible "^Error$")$(visible "^Information$") ]] && break
    sleep 0.1
  done
  [[ -n $(visible "^Error$") ]] && echo "error box" >> "$work/report"
  [[ -n $(visible "^Information$") ]] && echo "information box" >> "$work/report"
  return 0
}
# Waits until the frames folder has n files with the stem, or a while has passed.
wait_files() {
  for _ in $(seq 100); do
    (( $(find "$work/frames" -name "$1*.jpg" | wc -l) >= $2 )) && break
    sleep 0.2
  done
  sleep 0.5
}

main=$(find_window "NEMBRA AVI Interface")
sleep 1
xdotool windowfocus --sync "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
menu=$((HEIGHT - 402))

click "$main" 430 $((menu + 65))        # the first entry of the file list: bad.avi
click "$main" 433 $((menu + 367))       # Convert
note_boxes
error=$(visible "^Error$")
[[ -n $error ]] && { xdotool windowfocus --sync "$error"; keys Return; }
wait_files bad 10

xdotool windowfocus --sync "$main"
click "$main" 430 $((menu + 65))        # the list again, then down to rec.avi
keys Down
click "$main" 433 $((menu + 367))       # Convert
wait_files rec 19
note_boxes
xdotool windowfocus --sync "$main"
exit_by_alt_x
INSIDE

touch "$work/report"
in_xvfb bash "$work/inside.sh" "$program" "$work" "$support" ||
  echo "the program did not end by Alt+X" >> "$work/report"

check "one error box, and no other box (got: $(tr '\n' ',' < "$work/report"))" \
  "$([[ $(cat "$work/report") == "error box" ]] && echo 1 || echo 0)"
"$batch" --quiet --out 10 "$work/avis/bad.avi" "$work/batch"
"$batch" --quiet "$work/avis/rec.avi" "$work/batch"
check "bad00000.jpg to bad00009.jpg and rec00000.jpg to rec00018.jpg (got $(ls "$work/frames" | wc -l) files)" \
  "$([[ $(ls "$work/frames" | wc -l) == 29 && $(ls "$work/batch" | wc -l) == 29 ]] && echo 1 || echo 0)"
check "the bytes avi2orv-batch writes for them" \
  "$(diff -r "$work/frames" "$work/batch" >/dev/null && echo 1 || echo 0)"
report
