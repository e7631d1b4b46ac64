#!/bin/sh
# Builds and runs the long-clip opening benchmark (Velmora against mpv and the packet-reading
# floor). The two 30-minute clips (about 1 GB) are made on first use in the build dir's fixtures
# folder. Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" --target velmora_bench_long -j2
exec "$build/bench/engine/velmora_bench_long" "$@"
