#!/bin/sh
# Builds and runs the engine benchmark (Velmora's reader against mpv, side by side).
# Usage: bench/run-engine.sh [format filter, e.g. mp4-h264]
#        bench/run-engine.sh --pairs [--moves N] [--cycles N]
#            two clips in step: 10,000 random joint and single-side moves and 10 play/stop cycles for
#            each of four pairs of rates, every pair shown held to the shared time line
#        bench/run-engine.sh --long [--rounds N]
#            opening 45-minute clips (about 1.7 GB, made on first use): in the engine (first
#            picture, ready, second open with the kept index, warm and cold, beside libmpv), then
#            through the windows, from the launch of the velmora program and of the mpv program to
#            a picture on the screen (an X server of its own, tests/support/on_display.sh).
# Build dir: $VELMORA_BENCH_BUILD or <repo>/build-bench. Clips are made on first use and kept in the
# build dir's fixtures folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BENCH_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON >/dev/null
if [ "${1:-}" = --pairs ]; then
  shift
  cmake --build "$build" --target velmora_bench_pairs -j2
  exec "$build/bench/engine/velmora_bench_pairs" "$@"
fi
if [ "${1:-}" != --long ]; then
  cmake --build "$build" --target velmora_bench_engine -j2
  exec "$build/bench/engine/velmora_bench_engine" "$@"
fi
shift
cmake --build "$build" --target velmora_bench_long velmora_bench_launch -j2
"$build/bench/engine/velmora_bench_long"
# The same clips, each program alone on a screen that holds a 720p picture with the panel below.
clips=$("$build/bench/engine/velmora_bench_long" --paths 2>/dev/null)
# shellcheck disable=SC2086 # one path per word: the fixture folder's names hold no blanks
"$root/tests/support/on_display.sh" --bare --size 1600x1000 -- \
  "$build/bench/window/velmora_bench_launch" "$@" $clips || true
