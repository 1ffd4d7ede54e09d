#!/usr/bin/env bash
# End to end: records a session of fly_camera that xdotool drives on its own
# Xvfb display, replays the recording in a second run, and requires the two
# runs to print the same --trace lines, down to the final pose.
# Usage: record_replay_test.sh <fly_camera> <tovra_input_replay>
set -euo pipefail
source "$(dirname "$0")/end_to_end.sh"
exe=$1
replay_tool=$2

start_xvfb

# The live run, recorded.
out=$work/live.out
"$exe" --trace --size 640x480 --record "$work/session.tir" >"$out" 2>"$out.err" &
app=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^fly_camera' | head -n 1) || fail "no window"
timeout 30 xdotool windowfocus --sync "$wid" || fail "the window did not take the focus"
expect_line 'pos='

# Each step waits for its line, so that every action lands in the recording.
step() {
  local expect=$1
  shift
  mark
  xdotool "$@"
  expect_line "$expect"
}
step 'mouse=\(200,150\)' mousemove --window "$wid" 200 150
step 'held=\[w\] .*intents=\[forward\]' keydown w
step 'held=\[\] ' keyup w
step 'intents=\[orbit\]' mousedown 3
step 'mouse=\(260,170\)' mousemove --window "$wid" 260 170
step 'intents=\[\] ' mouseup 3
step 'scroll=\(0,1\)' click 4
step 'held=\[d\] .*intents=\[right\]' keydown d
step 'held=\[\] ' keyup d
close_with_escape

"$replay_tool" verify "$work/session.tir" >"$work/verify.out" 2>&1 || fail "the recording does not verify: $(cat "$work/verify.out")"

# The replay: the same window, driven by the recording alone; it ends with the recorded Escape.
out=$work/replay.out
"$exe" --trace --size 640x480 --replay "$work/session.tir" >"$out" 2>"$out.err" &
app=$!
poll 300 app_gone || fail "the replay did not end"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the replay exited with status $status"
diff "$work/live.out" "$out" || fail "the replay printed other lines than the live run"
echo "record and replay: $(wc -l <"$out") identical lines, the last pose: $(tail -n 2 "$out" | head -n 1 | grep -o 'pos=.*')"
