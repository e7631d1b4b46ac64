#!/bin/sh
# Runs a command on an X server of its own (Xvfb), with the openbox window manager or without
# any, at a chosen screen size and font resolution:
#   on_display.sh [--wm | --bare] [--size WxH] [--dpi N] [--] command [args...]
# Without --wm or --bare, $VELMORA_TEST_DISPLAY decides ("wm" or "bare"; "bare" when unset). A
# command that only lists gtest cases runs as it is, without a server. The server picks a free
# display number itself (-displayfd), so runs side by side never collide. The command finds the
# server's process id in VELMORA_XSERVER_PID (the benchmarks count the server's processor time).
set -eu
wm=${VELMORA_TEST_DISPLAY:-bare}
size=1280x1024
dpi=
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=wm; shift ;;
    --bare) wm=bare; shift ;;
    --size) size=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
for argument in "$@"; do
  [ "$argument" = "--gtest_list_tests" ] && exec "$@"
done

work=$(mktemp -d)
server=
manager=
finish() {
  [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  [ -z "$server" ] || wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

# -displayfd writes the display number once the server accepts clients.
mkfifo "$work/ready"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/ready" 2>"$work/xvfb.log" &
server=$!
read -r number <"$work/ready" || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
export VELMORA_XSERVER_PID="$server"
unset XAUTHORITY
# No session bus here, and none of the user's. Without an address, libdbus starts one for the
# first process that asks (SDL when a clip's sound starts, Qt) by forking that process, threads
# and all; under the sanitizers the child can block for good on an allocator lock another thread
# held at the fork, and the test hangs with it. An address of no known kind fails at once instead.
export DBUS_SESSION_BUS_ADDRESS="disabled:"
[ -z "$dpi" ] || echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
# Frame indexes the player keeps go to a cache folder of this run's own: never the user's, and
# every run starts without any, as on a fresh machine.
export XDG_CACHE_HOME="$work/cache"
# And what it remembers of clips (their capture rates), likewise.
export XDG_DATA_HOME="$work/data"

if [ "$wm" = wm ]; then
  # openbox runs the --startup command once it manages the screen.
  mkfifo "$work/managing"
  openbox --sm-disable --startup "sh -c 'echo >$work/managing'" >"$work/openbox.log" 2>&1 &
  manager=$!
  timeout 60 head -n 1 "$work/managing" >/dev/null || { echo "openbox did not start:" >&2; cat "$work/openbox.log" >&2; exit 1; }
fi

# Qt's libraries keep no frame pointers, so the sanitizer's fast unwinder ends an allocation's
# stack inside Qt and the leak suppressions could not tell the bytes Qt keeps from a leak of ours:
# unwind in full where Qt runs.
[ -z "${ASAN_OPTIONS+set}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"

rc=0
"$@" || rc=$?
exit $rc
