#!/bin/sh
# Runs a command on a private Xvfb screen (1280 × 1024), with the openbox window manager when
# asked:   on_display.sh [--wm] -- command [args...]
set -eu
wm=0
if [ "${1:-}" = "--wm" ]; then wm=1; shift; fi
[ "${1:-}" = "--" ] && shift
export APP_TEST_WM=$wm
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" sh -c '
  wm_pid=
  if [ "$APP_TEST_WM" = 1 ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    n=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
      n=$((n + 1)); [ $n -lt 200 ] || { echo "openbox did not start" >&2; exit 1; }
      sleep 0.05
    done
  fi
  rc=0
  "$@" || rc=$?
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  exit $rc
' on_display "$@"
