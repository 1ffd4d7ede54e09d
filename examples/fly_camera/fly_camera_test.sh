#!/usr/bin/env bash
# End to end: runs fly_camera on its own Xvfb display, drives it with xdotool
# and checks the lines it prints. Usage: fly_camera_test.sh <fly_camera>
set -euo pipefail
# The whole run is bounded: re-run under timeout once.
if [ -z "${FLY_CAMERA_TEST_BOUNDED:-}" ]; then
  FLY_CAMERA_TEST_BOUNDED=1 exec timeout 90 "$0" "$@"
fi
exe=$1
work=$(mktemp -d)
app=""
xvfb=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: out of time"; exit 1' TERM INT

fail() {
  echo "FAIL: $*"
  echo "--- fly_camera printed:"
  cat "$work/out" 2>/dev/null || true
  echo "--- fly_camera stderr:"
  cat "$work/err" 2>/dev/null || true
  exit 1
}

# Waits until a printed line matches the extended regular expression $1.
expect_line() {
  for _ in $(seq 100); do
    grep -q -E -- "$1" "$work/out" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no line matches: $1"
}

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

"$exe" >"$work/out" 2>"$work/err" &
app=$!
wid=$(timeout 20 xdotool search --sync --name '^fly_camera$' | head -n 1) || fail "no window"
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
xdotool mousemove --window "$wid" --sync 200 150
expect_line 'mouse=\(200,150\) d=\(0,0\)'

# W and D held together: forward and right, the diagonal direction.
xdotool keydown w keydown d
expect_line 'held=\[D W\] .*intents=\[forward right\] dir=\(0\.707107,0,0\.707107\)'
xdotool keyup w keyup d
expect_line 'held=\[\] .*intents=\[\] dir=\(0,0,0\)'

# A tap: press and release with no delay is still seen as pressed.
xdotool key --delay 0 r
expect_line 'pressed=\[R\] released=\[R\]|pressed=\[R\] released=\[\].*intents=\[reset\]'

# Shift with a letter: the modifier and the upper-case character.
xdotool key shift+x
expect_line 'pressed=\[X( LeftShift)?\].*mods=\[shift\]'
expect_line 'chars=\[U\+0058\]'

# A character outside ASCII.
xdotool type 'é'
expect_line 'chars=\[U\+00E9\]'

# A click of the left button and a turn of the wheel.
xdotool click 1
expect_line 'events=\[mouse_press mouse_release\]|events=\[mouse_press\]'
xdotool click 4
expect_line 'scroll=\(0,1\)'

# A key GLFW reports as unknown (-1) is refused, press and release, queues
# nothing, and input goes on working.
sleep 0.3
before=$(tail -n 1 "$work/out" | sed -E 's/.*refused=([0-9]+).*/\1/')
xdotool key XF86AudioPlay
expect_line "events=\[\] refused=$((before + 2)) "
xdotool keydown s
expect_line "held=\[S\] .*intents=\[back\] dir=\(0,0,-1\) .*refused=$((before + 2)) "
xdotool keyup s

# Escape closes it cleanly.
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Escape did not close the window"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "fly_camera exited with status $status"
grep -q -E 'intents=\[close\]' "$work/out" || fail "no line shows the close intent"
tail -n 1 "$work/out" | grep -qx closed || fail "the last line is not 'closed'"
if grep -q -E 'dir=\([^)]*nan' "$work/out"; then fail "a direction was NaN"; fi
echo "fly_camera end to end: passed"
