#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds Velmora in build/ and starts it with the
# files given, or with the demo clip when none is given.
#   scripts/run.sh [options] [file...]      (options as for velmora, e.g. --maximized)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=packages.sh
. "$root/scripts/packages.sh"

velmora_install_packages "${VELMORA_BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" --target velmora -j "$(velmora_jobs)"
exec "$root/build/src/app/velmora" "$@"
