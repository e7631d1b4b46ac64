#!/bin/sh
# Installs the build into a scratch prefix and checks what a desktop needs from it.
#   check_install.sh <build dir> <scratch dir>
set -eu
build=$1
prefix=$2/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
for file in bin/velmora share/velmora/help.htm share/velmora/help-compare.png share/applications/velmora.desktop \
            share/icons/hicolor/32x32/apps/velmora.png share/icons/hicolor/scalable/apps/velmora.svg; do
  [ -s "$prefix/$file" ] || { echo "missing: $file"; fail=1; }
done
ls "$prefix"/share/velmora/demo.* >/dev/null 2>&1 || { echo "missing: the demo clip"; fail=1; }
version=$(env -u DISPLAY "$prefix/bin/velmora" --version)
[ "$version" = "Velmora 1.0.0.0" ] || { echo "version says: $version"; fail=1; }
desktop=$prefix/share/applications/velmora.desktop
grep -qx 'Exec=velmora %F' "$desktop" || { echo "desktop entry: no Exec=velmora %F"; fail=1; }
grep -qx 'Icon=velmora' "$desktop" || { echo "desktop entry: no Icon=velmora"; fail=1; }
for type in video/x-msvideo video/mpeg video/x-ms-wmv video/x-ms-asf video/mp4 video/quicktime \
            video/x-matroska video/webm video/mp2t; do
  grep -q "^MimeType=.*$type;" "$desktop" || { echo "desktop entry: no $type"; fail=1; }
done
if command -v identify >/dev/null; then
  size=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/32x32/apps/velmora.png")
  [ "$size" = 32x32 ] || { echo "icon is $size"; fail=1; }
fi
exit $fail
