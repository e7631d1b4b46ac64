#!/bin/sh
# Builds and runs the window benchmark: Velmora's program and mpv, each in its own window on one
# Xvfb started here (no window manager), stepped by synthetic clicks and keys through XTest.
# Usage: bench/run-window.sh [--trials N]   Display: $VELMORA_BENCH_DISPLAY or a free-ish number.
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Reports only; never fails on its figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_window -j2

display=${VELMORA_BENCH_DISPLAY:-:$((50 + $$ % 200))}
Xvfb "$display" -screen 0 2600x1100x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
trap 'kill "$xserver" 2>/dev/null' EXIT INT TERM
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  "$build/bench/window/velmora_bench_window" "$@" || true
