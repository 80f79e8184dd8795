#!/usr/bin/env bash
# How close our stills are to a player's picture: mpv's default output
# (--vo=gpu on Mesa's software renderer, under Xvfb) of the last frame of
# short HDR and SDR clips, saved as its window shows it, against
# avi2orv-batch's still of that frame at quality 100, as RGB PSNR in dB
# (higher is closer). A measuring tool: it needs mpv and Xvfb, which neither
# the program nor its tests do.
#   bench/colour/player_psnr.sh
#   MPV_OPTS=--hdr-compute-peak=no bench/colour/player_psnr.sh     mpv told more
#   CANDIDATE='<filters>' bench/colour/player_psnr.sh   also FFmpeg's command line with
#       those filters from the decoded picture to gbrp (saved losslessly)
#   ROWS='pq-dim hlg-bars' bench/colour/player_psnr.sh  only those clips
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$PWD/bench/colour
build=${BUILD_DIR:-build}
BUILD_DIR=$build scripts/build.sh >/dev/null
batch=$build/bin/avi2orv-batch
clips=$build/bench-clips/player
mkdir -p "$clips"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keep=${KEEP:-}  # a folder: the pictures compared are kept there
frames=25

x265() {
  echo "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=none:colorprim=bt2020:colormatrix=bt2020nc:transfer=$1"
}
hdr10="hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400"
# name | source | encoder. The pictures' code values are taken as they are,
# scaled: by 0.75 their brightest colours reach about 1000 cd/m² in PQ (the
# clips' MaxCLL), by 0.55 they lie around SDR white; unscaled, PQ's saturated
# colours go to 10000 cd/m², beyond what the metadata say.
scaled() { echo "lutrgb=r=val*$1:g=val*$1:b=val*$1"; }
rows=(
  "pq-bright|testsrc2=s=640x360,$(scaled 0.75)|$(x265 smpte2084):$hdr10"
  "pq-bright-bars|smptehdbars=s=640x360,$(scaled 0.75)|$(x265 smpte2084):$hdr10"
  "pq-bright-mandelbrot|mandelbrot=s=640x360:end_scale=0.01,$(scaled 0.75)|$(x265 smpte2084):$hdr10"
  "pq-dim|testsrc2=s=640x360,$(scaled 0.55)|$(x265 smpte2084):$hdr10"
  "pq-beyond-metadata|testsrc2=s=640x360|$(x265 smpte2084):$hdr10"
  "hlg-bright|testsrc2=s=640x360|$(x265 arib-std-b67)"
  "hlg-bars|smptehdbars=s=640x360|$(x265 arib-std-b67)"
  "untagged-1080|testsrc2=s=1920x1080|-c:v libx264 -pix_fmt yuv420p"
)

# The window's picture of the clip's last frame, as mpv shows it by default.
player_shot() {
  # shellcheck disable=SC2086
  xvfb-run -a -s "-screen 0 2048x1200x24" mpv --no-config --vo=gpu --gpu-sw --keep-open=yes --no-audio \
    --osc=no --osd-level=0 --no-border --geometry=0:0 --really-quiet ${MPV_OPTS:-} \
    --script="$here/screenshot.lua" --script-opts=shot="$2" "$1" >/dev/null 2>&1 || true
  [[ -s $2 ]] || { echo "mpv saved no picture of $1" >&2; exit 1; }
}

psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi "[0]format=gbrp[a];[1]format=gbrp[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR r:\([0-9.inf]*\) g:\([0-9.inf]*\) b:\([0-9.inf]*\) average:\([0-9.inf]*\).*/\4 (r \1 g \2 b \3)/p'
}

echo "RGB PSNR in dB of the last of $frames frames against mpv --vo=gpu ${MPV_OPTS:-(defaults)}"
for row in "${rows[@]}"; do
  IFS='|' read -r name graph encoder <<<"$row"
  [[ -z ${ROWS:-} || " $ROWS " == *" $name "* ]] || continue
  clip=$clips/$name-$(md5sum <<<"$row" | cut -c1-8).mkv
  # shellcheck disable=SC2086
  [[ -f $clip ]] || ffmpeg -nostdin -v error -y -f lavfi -i "$graph:r=25,trim=end_frame=$frames,format=rgb24" \
    $encoder "$clip"
  # mpv's picture of a clip is kept beside it, for each set of its options
  shot=${clip%.mkv}-mpv-$(md5sum <<<"${MPV_OPTS:-}" | cut -c1-8).png
  [[ -f $shot ]] || player_shot "$clip" "$shot"
  cp "$shot" "$work/player.png"
  rm -rf "$work/out" && mkdir "$work/out"
  "$batch" --quiet --quality 100 --in $frames --out $frames "$clip" "$work/out"
  printf '  %-22s ours %s\n' "$name" "$(psnr "$work"/out/*.jpg "$work/player.png")"
  [[ -z $keep ]] || { mkdir -p "$keep" && cp "$work/player.png" "$keep/$name-player.png" && cp "$work"/out/*.jpg "$keep/$name-ours.jpg"; }
  if [[ -n ${CANDIDATE:-} ]]; then
    ffmpeg -nostdin -v error -y ${CANDIDATE_INPUT:-} -i "$clip" -vf "$CANDIDATE,select=eq(n\,$((frames - 1)))" \
      -frames:v 1 "$work/candidate.png"
    printf '  %-22s candidate %s\n' "" "$(psnr "$work/candidate.png" "$work/player.png")"
    [[ -z $keep ]] || cp "$work/candidate.png" "$keep/$name-candidate.png"
  fi
done
