#!/usr/bin/env bash
# Draws the program icon (from its SVG, with rsvg-convert) and the three menu glyphs (with
# ImageMagick); run it again after changing.
set -euo pipefail
cd "$(dirname "$0")"
im=/usr/bin/convert

# Program icon: every size of the desktop's icon theme from the one drawing, for sharp icons in
# menus, app grids and on HiDPI screens. The PNGs are committed, so that building needs no SVG
# renderer; tests/install/check-icons.sh tells when they no longer match the drawing.
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" hicolor/scalable/apps/dizerivuz.svg \
    -o "hicolor/${size}x${size}/apps/dizerivuz.png"
done

# Load: an open folder.
"$im" -size 16x16 xc:none -fill '#d9a520' -stroke '#7a5a10' \
  -draw 'polygon 1,4 6,4 7,6 14,6 14,14 1,14' \
  -fill '#f5d46a' -draw 'polygon 3,8 15,8 13,14 1,14' PNG32:open.png

# About: a white "i" on a blue disc.
"$im" -size 16x16 xc:none -fill '#2a62c9' -stroke '#173b80' -draw 'circle 7.5,7.5 7.5,0.5' \
  -stroke none -fill white -draw 'rectangle 6.5,6.5 8.5,12' -draw 'rectangle 6.5,3 8.5,4.8' \
  PNG32:about.png

# Exit: a door with a red arrow leading out.
"$im" -size 16x16 xc:none -fill '#8a5a2b' -stroke '#4a2e12' -draw 'rectangle 2,1 10,14' \
  -stroke '#c02020' -strokewidth 2 -draw 'line 7,8 14,8' -draw 'line 11,5 14,8' \
  -draw 'line 11,11 14,8' PNG32:exit.png
