#!/usr/bin/env bash
# Writes the seed corpus of fuzz_format into OUT: the AVI seeds of
# make_fuzz_corpus (in AVI_SEEDS) remuxed by the ffmpeg command line into MP4,
# MOV, Matroska, MPEG-TS and MPEG-PS, and a WebM of FFmpeg's VP8 encoder.
# usage: make_format_corpus.sh AVI_SEEDS OUT
set -euo pipefail
seeds=$1 out=$2
mkdir -p "$out"
remux() {  # seed extension [ffmpeg output options]
  local seed=$1 extension=$2
  shift 2
  ffmpeg -nostdin -v error -fflags +genpts -i "$seeds/$seed.avi" -map 0 -c:v copy -c:a aac "$@" -y \
    "$out/$seed.$extension"
}
for seed in mpeg4 mpeg4open h264 h264open mjpeg; do
  for extension in mp4 mov mkv ts; do remux "$seed" "$extension"; done
done
remux mpeg2 ts
remux mpeg2 mpg -f vob
ffmpeg -nostdin -v error -f lavfi -i testsrc=size=16x16:rate=25 -frames:v 6 -c:v libvpx -g 3 -y "$out/vp8.webm"
