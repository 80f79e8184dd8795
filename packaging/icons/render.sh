#!/usr/bin/env bash
# Renders the icon's PNG sizes from avi2orv.svg (rsvg-convert, package
# librsvg2-bin). The PNGs are kept in the tree, so building needs no renderer;
# run this after changing the SVG. The packaging test checks they agree.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" avi2orv.svg -o "avi2orv-$size.png"
done
