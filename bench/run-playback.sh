#!/bin/sh
# Builds and runs the playback benchmark: Velmora's media control against mpv (--vo=x11), both
# drawing to one Xvfb started here, SDL's dummy sound driver for Velmora.
# Usage: bench/run-playback.sh [--seconds S] [--rates 1,2,4] [--size 3840x2160]
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Reports only; never fails on its figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_playback -j2

display=:$((50 + $$ % 200))
Xvfb "$display" -screen 0 3840x2400x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
trap 'kill "$xserver" 2>/dev/null' EXIT INT TERM
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  VELMORA_BENCH_XSERVER_PID=$xserver \
  "$build/bench/playback/velmora_bench_playback" "$@" || true
