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
icon=$prefix/share/icons/hicolor/64x64/apps/dizerivuz.png
[ -f "$entry" ] || { echo "missing desktop entry"; fail=1; }
for f in share/man/man1/dizerivuz.1.gz share/man/man1/dizerivuz-snapshot.1.gz \
  share/metainfo/io.github.dizerivuz.Dizerivuz.metainfo.xml; do
  [ -f "$prefix/$f" ] || { echo "missing: $f"; fail=1; }
done
[ -f "$icon" ] || { echo "missing icon"; fail=1; }
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail=1
  # Started by the name it was installed under, with the one file a file manager opens with it.
  grep -qx 'Exec=dizerivuz %f' "$entry" || { echo "Exec line is not 'dizerivuz %f'"; fail=1; }
  grep -qx 'MimeType=image/bmp;image/x-bmp;' "$entry" || { echo "MimeType line is not for bitmaps"; fail=1; }
  grep -qx 'Icon=dizerivuz' "$entry" || { echo "Icon line is not 'dizerivuz'"; fail=1; }
fi
if [ -f "$icon" ]; then
  file -b "$icon" | grep -q '64 x 64' || { echo "icon is not 64x64: $(file -b "$icon")"; fail=1; }
fi
"$prefix/bin/dizerivuz-snapshot" --help >/dev/null || { echo "installed snapshot does not run"; fail=1; }
[ $fail -eq 0 ] && echo "install into a temporary prefix: complete"
exit $fail
