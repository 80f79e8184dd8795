#!/usr/bin/env bash
# Colour conversion benchmark: avi2orv-batch --jobs 1 against ffmpeg -threads 1
# writing the same frames as JPEG files with the same colours told explicitly
# (the oracles of tests/platform/decoder/colour_test.cpp), both pinned to one
# core, on SD and 1080p clips: 8-bit BT.601 and untagged HD through swscale,
# 10-bit through zimg, PQ and HLG tone-mapped.
#   bench/colour/run.sh              RUNS=7 for more repetitions, ONE_CORE=3 for another core
#   BASELINE=/path/to/avi2orv-batch bench/colour/run.sh   also times an earlier build on the
#                                    same clips, the two taking turns run by run
# Goals: the 8-bit rows no slower than the baseline (time ratio at most 1.0);
# the HDR rows against the 10-bit SDR HEVC row say what tone-mapping costs a frame,
# on the Vulkan device (Mesa's software one, its threads pinned with the rest) and without.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
BUILD_DIR=$build scripts/build.sh >/dev/null
batch=$build/bin/avi2orv-batch
clips=$build/bench-clips/colour
mkdir -p "$clips"
frames=100
runs=${RUNS:-5}
pin="taskset -c ${ONE_CORE:-0}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hevc() { echo "-c:v libx265 -pix_fmt yuv420p10le -tag:v HEVC -x265-params log-level=none:colorprim=bt2020:colormatrix=bt2020nc:transfer=$1"; }
mastering="hdr10=1:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400"
as_player="hwupload,libplacebo=colorspace=gbr:color_primaries=bt709:color_trc=bt470m:range=pc:format=bgra:tonemapping=bt.2390:tonemapping_mode=max:gamut_mode=desaturate:peak_detect=0:dithering=none,hwdownload,format=bgra"
# FFmpeg's filters without the Vulkan device, what the program falls back to
to_sdr() {
  echo "zscale=min=2020_ncl:rin=limited:cin=left:pin=2020:tin=$1:t=linear:npl=203,format=gbrpf32le,zscale=p=709,tonemap=tonemap=mobius:desat=0.5:peak=$2,zscale=pin=709:tin=linear:t=bt470m:r=full,format=gbrp"
}
# name | size | encoder | the oracle's filters
rows=(
  "h264-sd|720x576|-c:v libx264 -pix_fmt yuv420p|scale=in_color_matrix=bt601:in_range=tv"
  "h264-1080|1920x1080|-c:v libx264 -pix_fmt yuv420p|scale=in_color_matrix=bt709:in_range=tv"
  "mjpeg-1080|1920x1080|-c:v mjpeg -pix_fmt yuvj420p|scale=in_color_matrix=bt601:in_range=pc"
  "h264-10bit-1080|1920x1080|-c:v libx264 -pix_fmt yuv420p10le|zscale=min=709:rin=limited:cin=left,format=gbrp"
  "hevc-10bit-sdr-1080|1920x1080|$(hevc bt2020-10)|zscale=min=2020_ncl:rin=limited:cin=left:pin=2020:tin=2020_10:p=709:t=709,format=gbrp"
  "hevc-pq-1080|1920x1080|$(hevc smpte2084):$mastering|$as_player"
  "hevc-hlg-1080|1920x1080|$(hevc arib-std-b67)|$as_player"
  "hevc-pq-1080-no-vulkan|1920x1080|$(hevc smpte2084):$mastering|$(to_sdr smpte2084 4.926108)"
)

# One run of a command in nanoseconds, the output folder emptied before.
nanoseconds() {
  rm -rf "$work/out" && mkdir "$work/out"
  local start
  start=$(date +%s%N)
  $1 >/dev/null
  echo $(($(date +%s%N) - start))
}

# label ours theirs: the two take turns (which goes first alternates), so that
# a machine whose speed drifts slows both alike; medians of the times and of
# the pairs' ratios (above 1: ours is faster).
paired() {
  local i a b
  nanoseconds "$2" >/dev/null && nanoseconds "$3" >/dev/null  # warm-up
  for ((i = 0; i < runs; i++)); do
    if ((i % 2)); then b=$(nanoseconds "$3"); a=$(nanoseconds "$2"); else a=$(nanoseconds "$2"); b=$(nanoseconds "$3"); fi
    echo "$a $b"
  done | awk -v l="$1" -v n=$frames -v peer="$4" '
    { a[NR] = $1; b[NR] = $2; r[NR] = $2 / $1 }
    function median(v, k,   i, j, t) {
      for (i = 2; i <= k; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    END { printf "  %-20s %6.1f ms a frame   %-8s %6.1f ms a frame   ratio %.2f\n",
                 l, median(a, NR) / 1e6 / n, peer, median(b, NR) / 1e6 / n, median(r, NR) }'
}

echo "avi2orv-batch --jobs 1 against ffmpeg -threads 1 (and the baseline build), $frames frames, median of $runs runs, on core ${ONE_CORE:-0}"
for row in "${rows[@]}"; do
  IFS='|' read -r name size encoder oracle <<<"$row"
  clip=$clips/${name%-no-vulkan}.avi
  device=() ours=()
  [[ $oracle == hwupload* ]] && device=(-init_hw_device vulkan:llvmpipe)
  [[ $name == *-no-vulkan ]] && ours=(env VK_ICD_FILENAMES=/nonexistent)
  [[ -f $clip ]] || ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=$size:r=25,trim=end_frame=$frames,format=rgb24" \
    $encoder "$clip"
  paired "$name" "${ours[*]} $pin $batch --quiet --jobs 1 $clip $work/out" \
    "$pin ffmpeg -v error -y -threads 1 -filter_threads 1 ${device[*]} -i $clip -vf $oracle -threads 1 -q:v 3 $work/out/out%05d.jpg" ffmpeg
  if [[ -n ${BASELINE:-} ]]; then
    paired "" "${ours[*]} $pin $batch --quiet --jobs 1 $clip $work/out" "${ours[*]} $pin $BASELINE --quiet --jobs 1 $clip $work/out" baseline
  fi
done
