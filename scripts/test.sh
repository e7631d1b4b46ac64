#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine and runs the whole test suite:
#   1. installs the missing packages (apt-get; sudo when not root);
#   2. builds in build/ ($VELMORA_BUILD_DIR) and runs every test with CTest;
#   3. builds again in build-sanitize/ ($VELMORA_SANITIZE_BUILD_DIR) with AddressSanitizer and UndefinedBehaviorSanitizer and runs
#      every test again;
#   4. runs the fuzzers' short pass (fuzz/run.sh) when there is one.
# Window tests need an X server: the script runs the suite on an Xvfb of its own (1280 × 1024, 24
# bits) with the openbox window manager, whatever DISPLAY says. Tests run one at a time
# (VELMORA_TEST_JOBS to change that), since windows of two tests on one screen would take each
# other's focus.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=packages.sh
. "$root/scripts/packages.sh"

build_dir="${VELMORA_BUILD_DIR:-$root/build}"
sanitize_dir="${VELMORA_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="$(velmora_jobs)"
test_jobs="${VELMORA_TEST_JOBS:-1}"
started=$SECONDS
summary=()
status=0

velmora_install_packages "${VELMORA_BUILD_PACKAGES[@]}" "${VELMORA_TEST_PACKAGES[@]}" || exit 1

workdir="$(mktemp -d)"
trap 'rm -rf "$workdir"' EXIT
# Every run of CTest gets an X server of its own with openbox (the window tests start further
# servers of their own for each case).
on_display="$root/tests/support/on_display.sh"
export QT_QPA_PLATFORM=xcb
# Xvfb has no sound device: SDL plays into its dummy driver.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

# build_and_test <build dir> <label> [cmake options...]
build_and_test() {
  local dir="$1" label="$2"
  shift 2
  echo "=== $label: build in $dir"
  local t0=$SECONDS
  if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ||
     ! cmake --build "$dir" -j "$jobs"; then
    summary+=("$label: BUILD FAILED")
    status=1
    return
  fi
  echo "=== $label: tests (built in $((SECONDS - t0)) s)"
  local log="$workdir/ctest-$label.log" t1=$SECONDS
  "$on_display" --wm -- ctest --test-dir "$dir" --output-on-failure -j "$test_jobs" --timeout 600 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  [ "$rc" -eq 0 ] || status=1
  summary+=("$label: $(grep -E 'tests passed|No tests were found' "$log" | tail -n1) (tests $((SECONDS - t1)) s, total $((SECONDS - t0)) s)")
  if [ "$rc" -ne 0 ]; then
    summary+=("$(sed -n '/The following tests FAILED/,$p' "$log")")
  fi
}

build_and_test "$build_dir" plain

# Leaks inside the system's libraries (fonts, X, GL, sound) are theirs, not ours.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
build_and_test "$sanitize_dir" sanitize -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

if [ -x "$root/fuzz/run.sh" ] || [ -f "$root/fuzz/run.sh" ]; then
  echo "=== fuzz: fuzz/run.sh"
  t0=$SECONDS
  if bash "$root/fuzz/run.sh"; then
    summary+=("fuzz: passed ($((SECONDS - t0)) s)")
  else
    summary+=("fuzz: FAILED ($((SECONDS - t0)) s)")
    status=1
  fi
fi

echo
echo "=== Summary ($((SECONDS - started)) s in all)"
printf '%s\n' "${summary[@]}"
exit $status
