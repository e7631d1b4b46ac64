#!/bin/sh
# Builds and runs the picture-series benchmark: opening one of 10,000 numbered pictures, Velmora's
# reader against mpv's mf:// (libmpv, headless), side by side.
# Usage: bench/run-series.sh [--pictures N] [--runs R]
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Reports only; never fails on its figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_series -j2
exec "$build/bench/series/velmora_bench_series" "$@"
