#!/usr/bin/env bash
# End to end: records a session of fly_camera that xdotool drives on its own
# Xvfb display, replays the recording in a second run, and requires the two
# runs to print the same --trace lines (frame numbers included; the count of
# frames drawn aside), down to the final pose and the count
# of refused inputs (focus losses among the input: GLFW's releases after
# them are no refusals). Then: a window that cannot open leaves an earlier
# recording alone, a recording that cannot be written or created is
# reported, and a killed session leaves a sound or cut-short recording.
# Usage: record_replay_test.sh <fly_camera> <tovra_input_replay>
set -euo pipefail
source "$(dirname "$0")/end_to_end.sh"
exe=$1
replay_tool=$2

# No display: the window cannot open, and the file named to record to keeps
# what it held.
out=$work/no_display.out
printf 'an earlier recording' >"$work/earlier.tir"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --record "$work/earlier.tir" >"$out" 2>"$out.err" || status=$?
[ "$status" -eq 1 ] || fail "without a display fly_camera exited with status $status, not 1"
[ "$(cat "$work/earlier.tir")" = 'an earlier recording' ] || fail "a window that did not open emptied the recording"

start_xvfb
open_other_window

# The live run, recorded.
watch "$work/live.out"
"$exe" --trace --size 640x480 --record "$work/session.tir" >"$out" 2>"$out.err" &
app=$!
focus_window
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
# A tap of H, Z held to the widest view, and R held until it resets: the
# replay's identical lines show the triggers firing on the same frames.
step 'fired=\[toggle_help\] .*help=on$' key --delay 0 h
step 'held=\[z\] .*zoom=-1 ' keydown z
expect_line 'fov=90 '
step 'held=\[\] .*zoom=0 ' keyup z
step 'actions=\[reset_hold\] fired=\[\]' keydown r
expect_line 'fired=\[reset_hold\] .*fov=60 '
step 'released=\[r\] ' keyup r
# A media key GLFW has no code for: refused going down and up. The recording
# keeps the count, so the replay prints the same refused=.
refused=$(tail -n 1 "$out" | sed -E 's/.* refused=([0-9]+) .*/\1/')
step "refused=$((refused + 2)) " key --delay 0 XF86AudioPlay
# Ten times the focus to another window and back, W and the right button
# held: each loss releases both, and X's auto-repeat holds W again back in
# focus. Then both let go while away; GLFW passes the button's release on.
step 'held=\[w\] .*buttons=\[right\] .*intents=\[forward orbit\]' keydown w mousedown 3
for _ in 1 2 3 4 5 6 7 8 9 10; do
  step 'held=\[\] .*buttons=\[\] .*intents=\[\] ' windowfocus --sync "$other_wid"
  step 'held=\[w\] ' windowfocus --sync "$wid"
done
step 'held=\[\] .*buttons=\[\] .*intents=\[\] ' windowfocus --sync "$other_wid"
xdotool keyup w mouseup 3
timeout 60 xdotool windowfocus --sync "$wid" || fail "the window did not take the focus back"
# GLFW's releases after the focus losses were dropped as stale, not refused.
step "held=\[d\] .*intents=\[right\] .* refused=$((refused + 2)) " keydown d
step 'held=\[\] ' keyup d
close_with_escape

"$replay_tool" verify "$work/session.tir" >"$work/verify.out" 2>&1 || fail "the recording does not verify: $(cat "$work/verify.out")"

# The replay: the same window, driven by the recording alone; it ends with the recorded Escape.
watch "$work/replay.out"
"$exe" --trace --size 640x480 --replay "$work/session.tir" >"$out" 2>"$out.err" &
app=$!
poll 120 app_gone || fail "the replay did not end"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "the replay exited with status $status"
# Draws follow the window system's exposes too, which a replay does not repeat.
undrawn() { sed -E 's/^(frame=[0-9]+) drawn=[0-9]+ /\1 /' "$1"; }
diff <(undrawn "$work/live.out") <(undrawn "$out") || fail "the replay printed other lines than the live run"
echo "record and replay: $(wc -l <"$out") identical lines, the last pose: $(tail -n 2 "$out" | head -n 1 | grep -o 'pos=.*')"

# A recording that cannot be written (here files may not pass 2 KiB, the
# signal for it ignored, so a write fails as on a full disk): one line on
# stderr naming the file (escaped: its name holds an escape and a newline),
# the session goes on, and the exit status is 1. The file keeps the whole
# frames before the failure, and nothing after.
watch "$work/limited.out"
limited=$work/$(printf 'limited\033[2J\n.tir')
(
  trap '' XFSZ
  ulimit -f 2
  MESA_SHADER_CACHE_DISABLE=true exec "$exe" --size 640x480 --record "$limited"
) >"$out" 2>"$out.err" &
app=$!
stopped() { grep -q 'cannot write the recording' "$out.err" 2>/dev/null; }
poll 60 stopped || fail "no line on stderr says the recording stopped"
focus_window
escape_and_wait
[ "$status" -eq 1 ] || fail "a recording that failed ended with status $status, not 1"
[ "$(wc -l <"$out.err")" -eq 1 ] || fail "stderr is not the one line"
grep -q -E "^fly_camera: cannot write the recording \"$work/limited\\\\x1B\\[2J\\\\x0A\\.tir\" \(File too large\): it stops after frame [0-9]+$" \
  "$out.err" || fail "the line does not name the file, escaped, and the fault"
"$replay_tool" verify "$limited" >"$work/verify.out" 2>&1 ||
  fail "the recording that stopped is not its whole frames: $(cat "$work/verify.out")"
kept=$(grep -o -E '[0-9]+ frames' "$work/verify.out")
grep -q -E "it stops after frame ${kept% frames}$" "$out.err" || fail "the file holds $kept, not what stderr said"
echo "a recording that cannot be written: $(cat "$out.err"), status 1, the file sound"

# A recording that cannot be created: once the window is open, one line
# naming it, escaped, and status 1.
out=$work/uncreated.out
status=0
timeout 60 "$exe" --size 640x480 --record "$work/$(printf 'no\033[2J\ndir')/x.tir" >"$out" 2>"$out.err" || status=$?
[ "$status" -eq 1 ] || fail "a recording that cannot be created gave status $status, not 1"
grep -qxF "fly_camera: \"$work/no\\x1B[2J\\x0Adir/x.tir\": cannot create: No such file or directory" "$out.err" ||
  fail "the line does not name the file, escaped, and the fault"

# Killed (SIGKILL: nothing runs on the way out), a session leaves its
# recording, written in place as it went, whole up to its last frame: it
# verifies, or reads as cut short after whole frames, which play.
watch "$work/killed.out"
"$exe" --trace --size 640x480 --record "$work/killed.tir" >"$out" 2>"$out.err" &
app=$!
focus_window
expect_line 'pos='
step 'mouse=\(210,160\)' mousemove --window "$wid" 210 160
step 'held=\[w\] ' keydown w
kill -KILL "$app"
wait "$app" 2>/dev/null || true
app=""
xdotool keyup w
status=0
"$replay_tool" verify "$work/killed.tir" >"$work/killed.verify" 2>&1 || status=$?
[ "$status" -eq 0 ] || grep -q 'runs past the end of the file' "$work/killed.verify" ||
  fail "a killed session's recording is neither sound nor cut short: $(cat "$work/killed.verify")"
"$replay_tool" play --allow-truncated "$work/killed.tir" >"$work/killed.play" 2>/dev/null ||
  fail "a killed session's recording does not play: $(cat "$work/killed.play")"
grep -q '^frames=[1-9]' "$work/killed.play" || fail "a killed session's recording holds no frame"
echo "a killed session: $(cat "$work/killed.verify")"
