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

# The Windows icon (the program's resource and the installer's): the same PNGs in one .ico, which
# holds PNG images as they are (a header, then one 16-byte entry per image: width and height, 0
# for 256, 1 plane, 32 bits, the image's size and offset).
python3 - <<'PY'
import struct
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [open(f"png/{s}x{s}/com.korvix.OrmelDoorOpener.png", "rb").read() for s in sizes]
offset = 6 + 16 * len(sizes)
entries, body = b"", b""
for size, image in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(body))
    body += image
with open("com.korvix.OrmelDoorOpener.ico", "wb") as out:
    out.write(struct.pack("<HHH", 0, 1, len(sizes)) + entries + body)
PY
