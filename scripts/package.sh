#!/bin/sh
# Builds Velmora in build/ and makes the Debian package velmora_<version>_amd64.deb there.
#   scripts/package.sh            then: sudo apt install ./build/velmora_*_amd64.deb
set -eu
cd "$(dirname "$0")/.."
build=${VELMORA_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BENCH=OFF
cmake --build "$build" --target velmora velmora_manual
(cd "$build" && cpack -G DEB)
ls "$build"/velmora_*_amd64.deb
