#!/bin/sh
# Builds and runs the playback benchmark: Velmora's media control against mpv (--vo=x11), both
# drawing to one Xvfb of its own (tests/support/on_display.sh, no window manager), SDL's dummy
# sound driver for Velmora.
# Usage: bench/run-playback.sh [--seconds S] [--rates 1,2,4] [--size 3840x2160]
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Reports only; never fails on its figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_playback -j2

# The screen holds a 4K picture with the control's panel below it.
QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  "$root/tests/support/on_display.sh" --bare --size 3840x2400 -- \
  "$build/bench/playback/velmora_bench_playback" "$@" || true
