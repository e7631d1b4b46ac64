#!/bin/sh
# The real program, run twice on one display with openbox: dragged by its caption strip and
# closed with its own close button, it writes velmora.INI (named after the program file) into the
# configuration folder, and the second run opens where the first one was left.
#   program_run.sh <path of the velmora program>   (run under with_display.sh --wm)
set -eu
program=$1
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
export XDG_CONFIG_HOME="$config"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the program; sets wid to its main window once that is on the screen.
start() {
  "$program" -- >/dev/null 2>&1 &
  pid=$!
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Velmora$' 2>/dev/null | head -1 || true)
  [ -n "$wid" ] || fail "no main window"
}

place() { eval "$(xdotool getwindowgeometry --shell "$wid")"; }

# Waits until the main window stands at X,Y (the window manager's answers and the program's
# placement come in their own time); fails naming where it stands after 10 s.
wait_place() {
  for _ in $(seq 100); do
    place
    [ "$X,$Y" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2 left the window at $X,$Y, not $1"
}

close_and_wait() {
  place
  xdotool mousemove $((X + WIDTH - 11)) $((Y + 10)) click 1 # sbClose, 19 pixels from the right edge
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  fail "the program did not end on its close button"
}

start
wait_place 775,232 "the first run"
# The program hands the drag to openbox, which takes the pointer once it has the request; until
# then the motion goes to the program and moves nothing. So the pointer is moved on, a pixel to
# and fro, until the window follows, and then put where the drag ends.
xdotool mousemove $((X + 200)) $((Y + 11)) mousedown 1
to_x=$((X + 100)) to_y=$((Y + 61))
for i in $(seq 100); do
  xdotool mousemove $((to_x + i % 2)) "$to_y"
  sleep 0.1
  place
  [ "$X,$Y" = 775,232 ] || break
done
[ "$X,$Y" != 775,232 ] || fail "the window did not follow the pointer on its caption strip"
xdotool mousemove "$to_x" "$to_y"
wait_place 675,282 "dragging the caption strip"
xdotool mouseup 1
wait_place 675,282 "letting go of the caption strip"
close_and_wait

ini="$config/$(basename "$program").INI"
[ -f "$ini" ] || fail "no $(basename "$program").INI in the configuration folder"
grep -q "^NormPos=675,282,$((675 + WIDTH)),$((282 + HEIGHT))" "$ini" || fail "NormPos: $(cat "$ini")"

start
wait_place 675,282 "the second run"
close_and_wait
echo "program runs: OK"
