#!/bin/sh
# Builds the reader's fuzz target with clang and libFuzzer and runs it briefly on small clips from
# the clip maker. Usage: fuzz/run.sh [seconds]   (default 60; build in $VELMORA_FUZZ_BUILD or
# <repo>/build-fuzz). Exits non-zero when the fuzzer finds a crash, a leak or a hang.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2

seeds=$build/seeds
mkdir -p "$seeds" "$build/corpus"
for format in avi-mjpeg avi-mpeg4 mpg-mpeg2 wmv-wmv2 mp4-h264 mkv-h264 mov-mpeg4; do
  out=$seeds/seed-$format
  [ -s "$out" ] || "$build/velmora_fuzz_seeds" --format "$format" --size 96x64 --frames 8 \
    --key-interval 4 --out "$out" >/dev/null
done

# fuzz/regressions holds the inputs earlier runs found faults with; every run reads them again.
cd "$build"
exec ./velmora_reader_fuzzer -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
  -max_len=65536 -print_final_stats=1 corpus "$seeds" "$root/fuzz/regressions"
