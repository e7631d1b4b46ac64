#!/bin/sh
# Builds and runs the motion-picture benchmark: the stroboscopic composite and the sequence sheet
# of 300 frames at 1080p through the control's export path, beside reading the frames alone.
# Usage: bench/run-motion.sh [--frames N] [--width W --height H]
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Reports only; never fails on its figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_motion -j2
exec "$build/bench/motion/velmora_bench_motion" "$@"
