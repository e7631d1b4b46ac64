#!/bin/sh
# Builds and runs the reverse-play benchmark: backward and forward play of 1080p H.264, Velmora's
# engine against mpv (libmpv, headless), side by side.
# Usage: bench/run-reverse.sh [--seconds S] [--groups 30,250] [--fps 25,30] [--runs N]
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Reports only; never fails on its figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_reverse -j2
exec "$build/bench/reverse/velmora_bench_reverse" "$@"
