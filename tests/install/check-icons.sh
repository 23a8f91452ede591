#!/usr/bin/env bash
# The committed PNGs of the program icon are renderings of its one drawing: each one matches a
# fresh rendering of the SVG at its size (re-run app/icons/draw-icons.sh after changing it).
set -euo pipefail
icons=$1/hicolor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
count=0
for png in "$icons"/*x*/apps/dizerivuz.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  side=${size%x*}
  rsvg-convert -w "$side" -h "$side" "$icons/scalable/apps/dizerivuz.svg" -o "$work/fresh.png"
  # A renderer of another version may round a few edge pixels differently.
  differing=$(/usr/bin/compare -metric AE -fuzz 4% "$png" "$work/fresh.png" null: 2>&1) || true
  if ! [ "$differing" -le $((side * side / 100)) ] 2>/dev/null; then
    echo "the $size icon is not the drawing's rendering ($differing pixels differ)"; fail=1
  fi
  count=$((count + 1))
done
[ "$count" -eq 9 ] || { echo "expected 9 sizes of the icon, found $count"; fail=1; }
[ $fail -eq 0 ] && echo "icons: $count sizes match the drawing"
exit $fail
