#!/bin/sh
# Builds and runs the tracking benchmark: a point followed over 300 frames of 1080p, beside the
# same frames read alone and mpv stepping through them.
# Usage: bench/run-tracking.sh [--every K] [--runs N]
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Reports only; never fails on its figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_tracking -j2
"$build/bench/tracking/velmora_bench_tracking" "$@" || true
