#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that what a desktop needs is there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
for f in bin/dizerivuz bin/dizerivuz-snapshot; do
  [ -x "$prefix/$f" ] || { echo "missing executable: $f"; fail=1; }
done
entry=$prefix/share/applications/dizerivuz.desktop
icons=$prefix/share/icons/hicolor
[ -f "$entry" ] || { echo "missing desktop entry"; fail=1; }
for f in share/man/man1/dizerivuz.1.gz share/man/man1/dizerivuz-snapshot.1.gz \
  share/metainfo/io.github.dizerivuz.Dizerivuz.metainfo.xml; do
  [ -f "$prefix/$f" ] || { echo "missing: $f"; fail=1; }
done
[ -f "$icons/scalable/apps/dizerivuz.svg" ] || { echo "missing the scalable icon"; fail=1; }
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$icons/${size}x${size}/apps/dizerivuz.png
  if [ ! -f "$icon" ]; then
    echo "missing the ${size}x${size} icon"; fail=1
  elif ! file -b "$icon" | grep -q "^PNG image data, $size x $size,"; then
    echo "the ${size}x${size} icon is not that size: $(file -b "$icon")"; fail=1
  fi
done
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail=1
  # Started by the name it was installed under, with the one file a file manager opens with it.
  grep -qx 'Exec=dizerivuz %f' "$entry" || { echo "Exec line is not 'dizerivuz %f'"; fail=1; }
  grep -qx 'MimeType=image/bmp;image/x-bmp;image/png;image/jpeg;image/tiff;image/webp;image/x-portable-bitmap;image/x-portable-graymap;image/x-portable-pixmap;image/x-portable-anymap;' "$entry" ||
    { echo "MimeType line is not for the pictures the viewer reads"; fail=1; }
  grep -qx 'Icon=dizerivuz' "$entry" || { echo "Icon line is not 'dizerivuz'"; fail=1; }
fi
"$prefix/bin/dizerivuz-snapshot" --help >/dev/null || { echo "installed snapshot does not run"; fail=1; }
[ $fail -eq 0 ] && echo "install into a temporary prefix: complete"
exit $fail
