#!/usr/bin/env bash
# Draws the program icon and the three menu glyphs with ImageMagick; run it again after changing.
set -euo pipefail
cd "$(dirname "$0")"
im=/usr/bin/convert

# Program icon: green hills with a snowy peak over blue, crossed by two contour lines.
"$im" -size 64x64 xc:none -fill '#1d4f91' -draw 'roundrectangle 2,2 61,61 8,8' \
  -fill '#2f8f3a' -draw 'polygon 4,52 18,30 28,40 40,16 60,50 60,58 4,58' \
  -fill '#ffffff' -draw 'polygon 35,24 40,16 45,25 41,23' \
  -stroke '#c9e6ff' -strokewidth 1 -fill none -draw 'line 6,46 58,46' -draw 'line 6,38 58,38' \
  PNG32:dizerivuz.png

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
