#!/usr/bin/env bash
# The settings file in the real program, in a real X server (Xvfb), with a
# settings folder of its own:
#  1. a first run: every setting is changed with the mouse and the keyboard, and
#     Alt+X closes; the file holds the changed values;
#  2. a second run changes nothing: its close writes the same file again, so
#     every value came back into its control; its list shows the stored folder;
#  3. a settings file written by hand with odd values: the close writes back
#     what the controls made of them and leaves everything else as it was.
# usage: settings_real_window_test.sh AVI2ORV MAKE_SAMPLE
set -euo pipefail
program=$(realpath "$1")
make_sample=$(realpath "$2")

source "$(dirname "$0")/../support/real_window.sh"
require_tools Xvfb xdotool import convert

make_work
mkdir -p "$work/start" "$work/c" "$work/frames" "$work/config/run"
chmod 700 "$work/config/run"
"$make_sample" "$work/c/clip.avi" 3
ini=$work/config/avi2orv.ini

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2; mode=$3
cd "$work/start"
XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/config/run QT_QPA_PLATFORM=xcb "$program" &
pid=$!

window() {
  local w=
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [[ -n $w ]] && break
    sleep 0.1
  done
  [[ -n $w ]] || { echo "FAIL: no window $1" >&2; kill "$pid"; exit 1; }
  echo "$w"
}
# A click at a point of a window's client area.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# Replaces the text of the edit at that point by typing.
retype() { click "$1" "$2" "$3"; xdotool key ctrl+a; xdotool type --delay 5 "$4"; }

main=$(window "NEMBRA AVI Interface")
sleep 1
xdotool windowfocus --sync "$main"
# No window manager: the window is its client area, the menu bar above the controls.
eval "$(xdotool getwindowgeometry --shell "$main")"
top=$((HEIGHT - 402))

if [[ $mode == change ]]; then
  # The AVI folder in one change, as a paste: typed letter by letter it would
  # apply every unfinished folder on the way.
  retype "$main" 480 $((top + 229)) "$work/c"
  xdotool key ctrl+a ctrl+c
  click "$main" 480 $((top + 28)); xdotool key ctrl+a ctrl+v
  retype "$main" 480 $((top + 229)) "$work/frames/"
  click "$main" 422 $((top + 274))   # Zero Numbering off
  click "$main" 423 $((top + 291))   # Inverse Selection on

  xdotool key alt+c
  dialog=$(window "^Output Settings$")
  sleep 0.5
  xdotool windowfocus --sync "$dialog"
  click "$dialog" 26 58              # Stretch on, which enables the size edits
  retype "$dialog" 80 33 "640"
  retype "$dialog" 188 33 "480"
  retype "$dialog" 62 90 "3"         # digits
  click "$dialog" 137 150; xdotool key Home; xdotool key --repeat 44 --delay 5 Right   # 45
  click "$dialog" 40 206             # "  8 Bit"
  click "$dialog" 173 187            # "Best Qlty."
  click "$dialog" 30 236             # GrayScale on
  click "$dialog" 163 236            # Smothing off
  xdotool key Escape
  sleep 0.3
  xdotool windowfocus --sync "$main"
fi

sleep 0.5
import -window "$main" "$work/$mode.png"
xdotool key alt+x
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "FAIL: Alt+X did not end the program"; kill "$pid"; exit 1; fi
wait "$pid"
INSIDE

passes=0 failures=0
check() {
  if [[ $2 == 1 ]]; then echo "ok: $1"; passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
# The entries of a settings file as lines section/key=value, in file order,
# blanks around names and values removed as a reading removes them.
entries() {
  awk '{ sub(/\r$/, "") } /^\[/ { s = substr($0, 2, index($0, "]") - 2); next }
       /=/ { k = substr($0, 1, index($0, "=") - 1); v = substr($0, index($0, "=") + 1)
             gsub(/^[ \t]+|[ \t]+$/, "", k); gsub(/^[ \t]+|[ \t]+$/, "", v); print s "/" k "=" v }' "$1"
}
has() { entries "$ini" | grep -qxF -- "$1" && echo 1 || echo 0; }
run() { in_xvfb bash "$work/inside.sh" "$program" "$work" "$1"; }

# 1. A first run that changes every setting.
run change
expected="Default/NMBDir=$work/frames/
Default/AVIDir=$work/c
Default/Compression=45
Default/PixelFormat=1
Default/Performance=0
Default/GrayScale=1
Default/Smoth=0
Default/StretchX=640
Default/StretchY=480
Default/IsStretch=1
Numbering/Digits=3
Numbering/ZeroNum=0
Numbering/InverseSel=1"
got=$(entries "$ini" | grep -v '^Copyright/')
check "the first close writes every changed setting" "$([[ $got == "$expected" ]] && echo 1 || echo 0)"
[[ $got == "$expected" ]] || diff <(echo "$expected") <(echo "$got") || true
check "the first close writes the two Copyright entries" \
  "$([[ $(entries "$ini" | grep -c '^Copyright/\(Author\|Trademarks1\)=.') == 2 ]] && echo 1 || echo 0)"
cp "$ini" "$work/first.ini"

# 2. A second run that changes nothing.
run same
check "the second close writes the same file" "$(cmp -s "$ini" "$work/first.ini" && echo 1 || echo 0)"
# The list's first rows: dark text where the stored folder's clip is listed.
dark=$(convert "$work/same.png" -crop 170x40+410+75 -colorspace Gray -threshold 50% -negate -format '%[fx:mean]' info:)
check "the second run lists the stored folder's clip (dark share $dark)" \
  "$(awk -v a="$dark" 'BEGIN { print (a > 0.003) ? 1 : 0 }')"

# 3. A file written by hand: CRLF line ends, a comment, names in other cases,
# quotes, blanks, hexadecimal, an unknown key and section, a duplicate key.
printf '%s\r\n' \
  '; written by hand' \
  '[default]' \
  '  nmbdir =  " /frames with blanks/ "  ' \
  "AVIDir='$work/c'" \
  'Compression= $1E' \
  'PixelFormat=0X1' \
  'Performance=+0' \
  'GrayScale=  -0' \
  'Smoth=0x' \
  'StretchX="12"34' \
  'StretchY=   ' \
  'IsStretch=1 ; ticked' \
  'Unknown=kept' \
  '# another comment' \
  'Compression=99' \
  '' \
  '[NUMBERING]' \
  'DIGITS=7' \
  'ZeroNum=0' \
  'InverseSel=4294967296' \
  '[Extra]' \
  'Key=Value' > "$ini"
cp "$ini" "$work/odd.ini"
run same
cp "$ini" "${SETTINGS_ODD_RESULT:-/dev/null}" 2>/dev/null || true
check "CRLF line ends kept" "$([[ $(grep -c $'\r$' "$ini") == $(wc -l < "$ini") ]] && echo 1 || echo 0)"
check "comments, unknown keys and sections kept" \
  "$(grep -q '^; written by hand' "$ini" && grep -q '^# another comment' "$ini" && grep -q '^Unknown=kept' "$ini" &&
     grep -q '^\[Extra\]' "$ini" && grep -q '^Key=Value' "$ini" && echo 1 || echo 0)"
# What the controls made of each value, as the next run reads it back.
while IFS='|' read -r entry what; do
  check "$what" "$(has "$entry")"
done <<EXPECTED
default/nmbdir=/frames with blanks/|quoted text: blanks around and the quotes removed
default/AVIDir=$work/c|single quotes removed
default/Compression=30|\$1E read as 30, the second Compression ignored
default/Compression=99|the second Compression left as it was
default/PixelFormat=1|0X1 read as 1
default/Performance=0|+0 read as 0
default/GrayScale=0|-0 read as false
default/Smoth=1|0x alone is no number: the default true
default/StretchX=1234|"12"34 is not quoted: filtered to 1234
default/StretchY=320|a blank height becomes 320
default/IsStretch=0|1 followed by a comment is no number: the default false
NUMBERING/DIGITS=7|section and key names in other cases match
NUMBERING/ZeroNum=0|zero numbering off
NUMBERING/InverseSel=0|a number beyond 32 bits gives the default
EXPECTED
check "the Copyright section added at the end" \
  "$([[ $(entries "$ini" | tail -n 2 | grep -c '^Copyright/') == 2 ]] && echo 1 || echo 0)"

echo "$passes passed, $failures failed"
(( failures == 0 ))
