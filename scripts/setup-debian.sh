#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing avi2orv need.
# Only missing packages are installed; apt-get runs through sudo when we are not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libswresample-dev
  qt6-multimedia-dev
  libjpeg62-turbo-dev
  libgtest-dev
  fonts-liberation2
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth x11-apps ffmpeg libjpeg-turbo-progs hyperfine clang libclang-rt-14-dev x11-utils xdotool time imagemagick
    pulseaudio pulseaudio-utils libpulse-dev libx11-dev)
fi
# The Debian package and its checks: tests/packaging, scripts/package-check.sh.
if [[ "${1:-}" == "--test" ]]; then
  packages+=(dpkg-dev file man-db desktop-file-utils appstream lintian librsvg2-bin debootstrap)
fi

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
