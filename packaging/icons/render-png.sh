#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from its SVG (needs rsvg-convert, Debian's
# librsvg2-bin). The PNGs are kept in the repository so that a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "png/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" com.korvix.OrmelDoorOpener.svg \
    -o "png/${size}x${size}/com.korvix.OrmelDoorOpener.png"
done
