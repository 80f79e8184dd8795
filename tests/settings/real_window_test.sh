#!/usr/bin/env bash
# Shows the "Output Settings" dialog in a real X server (Xvfb): checks its title,
# size and centred place, takes a picture of it and checks the colours of the
# edits and of the preview group and that the preview shows the compressed
# frame, then that Esc closes it.
# usage: real_window_test.sh SHOW_DIALOG
set -euo pipefail
program=$(realpath "$1")

source "$(dirname "$0")/../support/real_window.sh"
require_tools Xvfb xdotool import convert

make_work
mkdir -p "$work/run"
chmod 700 "$work/run"

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; work=$2
XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb "$program" "$work" &
pid=$!
win=
for _ in $(seq 100); do
  win=$(xdotool search --name "^Output Settings$" 2>/dev/null | head -n 1 || true)
  [[ -n $win ]] && break
  sleep 0.1
done
[[ -n $win ]] || { echo "FAIL: no dialog"; kill "$pid"; exit 1; }
sleep 1
xdotool getwindowgeometry --shell "$win" > "$work/geometry"
import -window "$win" "$work/dialog.png"
xdotool windowfocus --sync "$win"
xdotool key Escape
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then echo "FAIL: Esc did not close the dialog"; kill "$pid"; exit 1; fi
wait "$pid"
INSIDE

in_xvfb bash "$work/inside.sh" "$program" "$work"

failures=0
check() {
  if [[ $2 == 1 ]]; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
fx() { convert "$work/dialog.png" -format "%[fx:$1]" info:; }

source "$work/geometry"
check "client area 606 x 297 (got ${WIDTH}x${HEIGHT})" "$(( WIDTH == 606 && HEIGHT == 297 ))"
check "centred on the 1024 x 768 screen (at $X,$Y)" "$(( X >= 208 && X <= 210 && Y >= 235 && Y <= 236 ))"
check "the sample swap.jpg written" "$([[ -s $work/swap.jpg ]] && echo 1 || echo 0)"
# The frame's second bar is yellow; the preview group is black around it.
check "preview shows the yellow bar" "$(fx 'p{338,100}.r > 0.8 && p{338,100}.g > 0.8 && p{338,100}.b < 0.3')"
check "preview group black below the frame" "$(fx 'p{440,285}.r < 0.1 && p{440,285}.g < 0.1 && p{440,285}.b < 0.1')"
check "preview caption yellow" "$(convert "$work/dialog.png" -crop 60x12+276+4 -fx 'r > 0.7 && g > 0.7 && b < 0.3' -format '%[fx:maxima]' info:)"
# The digits edit: black behind lime text.
check "digits edit black" "$(fx 'p{54,83}.r < 0.1 && p{54,83}.g < 0.1 && p{54,83}.b < 0.1')"
check "digits edit lime text" "$(convert "$work/dialog.png" -crop 16x15+54+83 -fx 'g > 0.7 && r < 0.3 && b < 0.3' -format '%[fx:maxima]' info:)"

cp "$work/dialog.png" "${SETTINGS_SHOT:-/dev/null}" 2>/dev/null || true
echo "$(( 8 - failures )) passed, $failures failed"
(( failures == 0 ))
