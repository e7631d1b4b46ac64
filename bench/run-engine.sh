#!/bin/sh
# Builds and runs the engine benchmark (Velmora's reader against mpv, side by side).
# Usage: bench/run-engine.sh [format filter, e.g. mp4-h264]
#        bench/run-engine.sh --long     opening 30-minute clips (about 1 GB, made on first use)
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Clips are made on first use and kept in the
# build dir's fixtures folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
target=velmora_bench_engine
if [ "${1:-}" = --long ]; then
  target=velmora_bench_long
  shift
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target "$target" -j2
exec "$build/bench/engine/$target" "$@"
