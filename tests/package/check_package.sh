#!/bin/sh
# Builds the Debian package with cpack, unpacks it into an empty root and checks what a user's
# machine gets from it: the files, the dependencies, valid metadata, and a program that starts.
#   check_package.sh <build dir> <version> <scratch dir>
set -eu
build=$1
version=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; exit 1; }
deb=$scratch/velmora_${version}_amd64.deb
[ -s "$deb" ] || { echo "no $deb"; ls "$scratch"; exit 1; }

fail=0
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = velmora ] || { echo "Package: $(field Package)"; fail=1; }
[ "$(field Version)" = "$version" ] || { echo "Version: $(field Version)"; fail=1; }
[ "$(field Architecture)" = amd64 ] || { echo "Architecture: $(field Architecture)"; fail=1; }
depends=$(field Depends)
for library in libavformat libavcodec libswscale libswresample libavfilter libavutil libsdl2 \
               libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
  echo "$depends" | grep -q "$library" || { echo "Depends lacks $library: $depends"; fail=1; }
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/velmora usr/share/velmora/help.htm usr/share/velmora/help-compare.png usr/share/applications/velmora.desktop \
            usr/share/icons/hicolor/32x32/apps/velmora.png usr/share/icons/hicolor/scalable/apps/velmora.svg \
            usr/share/metainfo/org.velmora.Velmora.metainfo.xml usr/share/man/man1/velmora.1.gz \
            usr/share/doc/velmora/copyright; do
  [ -s "$root/$file" ] || { echo "missing: /$file"; fail=1; }
done
ls "$root"/usr/share/velmora/demo.* >/dev/null 2>&1 || { echo "missing: the demo clip"; fail=1; }
# Nothing of the build machine comes along: no build paths, nothing outside /usr.
[ "$(ls "$root")" = usr ] || { echo "outside /usr: $(ls "$root")"; fail=1; }

gzip -t "$root/usr/share/man/man1/velmora.1.gz" || { echo "manual page: not gzip"; fail=1; }
# The package's copyright note and the metainfo name one licence.
licence=$(sed -n 's/^License: //p' "$root/usr/share/doc/velmora/copyright" | head -n 1)
project=$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' \
  "$root/usr/share/metainfo/org.velmora.Velmora.metainfo.xml")
[ -n "$licence" ] && [ "$licence" = "$project" ] \
  || { echo "licence: copyright says \"$licence\", metainfo \"$project\""; fail=1; }
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.velmora.Velmora.metainfo.xml" \
    || { echo "metainfo does not validate"; fail=1; }
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/velmora.desktop" || { echo "desktop entry does not validate"; fail=1; }
fi
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || { echo "lintian finds errors"; fail=1; }
fi

# The unpacked program starts and knows its version (no display needed for that).
said=$(env -u DISPLAY "$root/usr/bin/velmora" --version) || { echo "velmora --version failed"; fail=1; }
[ "$said" = "Velmora $version" ] || { echo "velmora --version says: $said"; fail=1; }
exit $fail
