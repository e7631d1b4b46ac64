#!/bin/sh
# Runs a command on a private Xvfb display, optionally with openbox as its window manager and with
# a chosen screen size and font resolution.
#   with_display.sh [--wm] [--size WxH] [--dpi N] -- command [args...]
set -eu
wm=0
size=1280x1024
dpi=
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=1; shift ;;
    --size) size=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
export CAPTION_TEST_WM=$wm CAPTION_TEST_DPI="$dpi"
exec xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp -noreset" sh -c '
  if [ -n "$CAPTION_TEST_DPI" ]; then echo "Xft.dpi: $CAPTION_TEST_DPI" | xrdb -nocpp -merge; fi
  wm_pid=
  if [ "$CAPTION_TEST_WM" = 1 ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    # Ready once it has announced itself on the root window.
    i=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
      i=$((i + 1)); [ $i -lt 100 ] || { echo "openbox did not start" >&2; exit 1; }
      sleep 0.05
    done
  fi
  rc=0
  "$@" || rc=$?
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  exit $rc
' with_display "$@"
