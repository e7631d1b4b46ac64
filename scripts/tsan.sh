#!/usr/bin/env bash
# Builds the engine and its headless tests (reader, pictures, player) with ThreadSanitizer in
# build-tsan/ ($VELMORA_TSAN_BUILD_DIR) and runs them. Not part of scripts/test.sh: on a 2-core
# machine it adds more than the CI's time allows. FFmpeg's own code is not instrumented: its
# atomics are invisible to ThreadSanitizer, so the engine reads nothing of an FFmpeg-made frame
# outside the thread that received it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=packages.sh
. "$root/scripts/packages.sh"
velmora_install_packages "${VELMORA_BUILD_PACKAGES[@]}" "${VELMORA_TEST_PACKAGES[@]}" || exit 1

dir="${VELMORA_TSAN_BUILD_DIR:-$root/build-tsan}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TSAN=ON -DVELMORA_BENCH=OFF
cmake --build "$dir" -j "$(velmora_jobs)" --target velmora_media_tests velmora_picture_tests velmora_player_tests
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=0 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp}"
status=0
for test in tests/media/velmora_media_tests tests/media/velmora_picture_tests tests/media/player/velmora_player_tests; do
  echo "=== ThreadSanitizer: $test"
  (cd "$dir" && VELMORA_FIXTURES="$dir/fixtures" "./$test") || status=1
done
exit $status
