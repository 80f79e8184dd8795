#!/usr/bin/env bash
# Playback with sound in the real program: a sound server of the test's own
# (PulseAudio on a null sink, in a folder of its own), the program in a real X
# server (Xvfb) over a clip whose picture turns white and whose 1 kHz tone
# starts at the same frame. A probe records the null sink's monitor and watches
# the playback window on one clock:
#  1. the tone is heard within 80 ms of the moment the white picture is shown;
#  2. Stop (Alt+S) in the middle of the tone silences it at once, and nothing
#     is heard after it, through Alt+X and the end of the program.
# With a fourth argument "ts" the clip is an MPEG-TS (H.264 and AC-3, as
# ffmpeg's command line writes it), whose time line begins at 1.4 s.
# usage: sound_real_window_test.sh AVI2ORV MAKE_PLAY_CLIP AV_SYNC_PROBE [ts]
set -euo pipefail
program=$(realpath "$1")
make_clip=$(realpath "$2")
probe=$(realpath "$3")
kind=${4:-avi}

support=$(realpath "$(dirname "$0")/../../support/real_window.sh")
source "$support"
require_tools Xvfb xdotool pulseaudio pactl
[[ $kind == avi ]] || require_tools ffmpeg

make_work
mkdir -p "$work/avis" "$work/pulse"
chmod 700 "$work/pulse"
"$make_clip" "$work/avis/tone.avi" tone 150 75   # white and loud from 3.0 s on
clip=tone.avi
if [[ $kind == ts ]]; then
  ffmpeg -nostdin -v error -i "$work/avis/tone.avi" -c:v libx264 -g 25 -c:a ac3 "$work/avis/tone.ts"
  rm "$work/avis/tone.avi"
  clip=tone.ts
fi

# The sound server: no configuration but a null sink and a socket in the work
# folder. As root (as CI runs) it warns and runs all the same.
export PULSE_SERVER=unix:$work/pulse/native
HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse XDG_CONFIG_HOME=$work/pulse \
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --disallow-module-loading=false \
  -L module-null-sink -L "module-native-protocol-unix socket=$work/pulse/native" \
  --log-target=file:"$work/pulse.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "FAIL: the sound server did not start"; cat "$work/pulse.log"; exit 1; }

cat > "$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1; probe=$2; work=$3; support=$4; clip=$5
source "$support"
make_settings "$work/avis"
start_program "$program"
main=$(find_window "NEMBRA AVI Interface")
sleep 1
xdotool windowfocus --sync "$main"
xdotool key Down   # the list has the focus: the clip opens
sleep 1
"$probe" "$clip" null.monitor 9 > "$work/probe.txt" &
watcher=$!
sleep 0.5
xdotool key alt+p
sleep 4.5          # into the tone, which began at 3.0 s
date +%s.%N > "$work/stopped.txt"
xdotool key alt+s
sleep 1.5
exit_by_alt_x
wait "$watcher"
INSIDE

in_xvfb bash "$work/inside.sh" "$program" "$probe" "$work" "$support" "$clip"
cat "$work/probe.txt"
read -r _ picture < <(grep '^picture' "$work/probe.txt")
read -r _ onset < <(grep '^onset' "$work/probe.txt")
read -r _ last < <(grep '^last' "$work/probe.txt")
stopped=$(cat "$work/stopped.txt")
# An awk condition on a (picture), b (onset), c (last sound), d (the Stop key): 1 or 0.
holds() {
  awk -v a="$picture" -v b="$onset" -v c="$last" -v d="$stopped" "BEGIN { print ($1) ? 1 : 0 }"
}
check "the white picture was shown" "$(holds 'a > 0')"
check "the tone was heard" "$(holds 'b > 0')"
awk -v a="$picture" -v b="$onset" 'BEGIN { printf "tone heard %+.1f ms from the picture\n", (b - a) * 1000 }'
check "the tone within 80 ms of its picture" "$(holds 'a > 0 && b > 0 && (b - a) < 0.08 && (a - b) < 0.08')"
awk -v c="$last" -v d="$stopped" 'BEGIN { printf "last sound %+.1f ms from the Stop key\n", (c - d) * 1000 }'
check "silence right after Stop" "$(holds 'c > 0 && c < d + 0.15')"
report
