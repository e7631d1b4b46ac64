#!/bin/sh
# Builds and runs the window benchmark: Velmora's program and mpv, each in its own window on one
# Xvfb of its own (tests/support/on_display.sh, no window manager), stepped by synthetic clicks and
# keys through XTest.
# Usage: bench/run-window.sh [--trials N] [--look | --drawings | --ghosts | --compare]
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Reports only; never fails on its figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_window -j2

# The two players' windows side by side; with --look, a screen that holds a 4K picture with the
# control's panel below the control panel; with --compare, one that holds two 1080p pictures side by
# side below it.
size=2600x1100
for argument in "$@"; do
  [ "$argument" = "--look" ] && size=3840x2500
  [ "$argument" = "--compare" ] && size=2600x1400
done
QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  "$root/tests/support/on_display.sh" --bare --size "$size" -- \
  "$build/bench/window/velmora_bench_window" "$@" || true
