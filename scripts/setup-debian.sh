#!/usr/bin/env bash
# Installs the Debian 12 packages that avi2orv needs, and nothing else:
#   scripts/setup-debian.sh           building and running the program and its tools
#   scripts/setup-debian.sh --test    also the tests (GoogleTest, Xvfb, the ffmpeg command line and the tools the tests drive, clang for fuzzing)
#   scripts/setup-debian.sh --bench   also the benchmarks' timers
# Only missing packages are installed; apt-get runs through sudo when we are not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  # colours: zimg for deep and wide-gamut pictures, FFmpeg's filters (loaded at run time) for HDR,
  # on a Vulkan device where there is one (Mesa's software driver, lavapipe, at least)
  libzimg-dev libavfilter-dev mesa-vulkan-drivers
  qt6-multimedia-dev
  libjpeg62-turbo-dev
  fonts-liberation2
)
test_packages=(libgtest-dev libgmock-dev xvfb xdotool imagemagick libjpeg-turbo-progs ffmpeg clang libclang-rt-14-dev
  # GNU parallel: the README's commands for many files and many machines (tests/batch)
  parallel
  # the Debian package and its tests (tests/packaging)
  dpkg-dev file man-db desktop-file-utils appstream lintian librsvg2-bin
  # sound: a PulseAudio server of the tests' own, and the player's timing probe
  pulseaudio pulseaudio-utils libpulse-dev libx11-dev)
bench_packages=(hyperfine time xauth)
case "${1:-}" in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  --bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "usage: $0 [--test | --bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
