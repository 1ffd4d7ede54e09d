#!/usr/bin/env bash
# A pad flies the example's camera, through either window layer: a replayed
# script of pad events (no device needed) goes through the same frame as live
# pads do, into the actions and the camera. The left stick held forward
# flies along -Z, one inside its deadzone moves nothing, the right stick
# turns right, the right trigger rises, south resets and start closes.
# Usage: gamepad_test.sh <fly_camera>
set -euo pipefail
source "$(dirname "$0")/end_to_end.sh"
exe=$1

start_xvfb
cat >"$work/pad.txt" <<'SCRIPT'
tovra_input_recording 2
pad_connected 0 xbox "Test Pad"
frame 0.1
pad_axis 0 left_stick_y -1
frame 0.1
frame 0.1
pad_axis 0 left_stick_y 0
pad_axis 0 left_stick_x 0.05
frame 0.1
frame 0.1
pad_axis 0 left_stick_x 0
pad_axis 0 right_stick_x 1
frame 0.1
pad_axis 0 right_stick_x 0
pad_axis 0 right_trigger 1
frame 0.1
pad_axis 0 right_trigger 0
pad_down 0 pad_south
frame 0.1
pad_up 0 pad_south
frame 0.1
pad_down 0 pad_start
frame 0.1
frame 0.1
SCRIPT

# Each frame's pose, one a line: "x y z yaw pitch intents".
poses() {
  sed -n -E 's/.*(intents=\[[^]]*\]).* pos=\(([^,]+),([^,]+),([^)]+)\) yaw=([^ ]+) pitch=([^ ]+) .*/\2 \3 \4 \5 \6 \1/p' "$1"
}

for layer in glfw sdl2; do
  "$exe" --help | grep -- '--window.*sdl2' >/dev/null || [ "$layer" = glfw ] || continue
  out=$work/$layer.out
  status=0
  timeout 60 "$exe" --trace --window "$layer" --size 320x240 --replay "$work/pad.txt" >"$out" 2>"$out.err" || status=$?
  [ "$status" -eq 0 ] || fail "$layer: status $status"
  poses "$out" >"$work/$layer.poses"
  # A frame of 0.1 s at 5 units a second: half a unit a frame; a frame that
  # changes nothing prints no line (the deadzone's), and 2.5 rad/s of turn.
  want='0 1.5 9 0 0 intents=[]
0 1.5 8.5 0 0 intents=[]
0 1.5 8 0 0 intents=[]
0 1.5 8 0.25 0 intents=[]
0 2 8 0.25 0 intents=[]
0 1.5 9 0 0 intents=[reset]
0 1.5 9 0 0 intents=[]
0 1.5 9 0 0 intents=[close]'
  diff -u <(echo "$want") <(uniq "$work/$layer.poses") || fail "$layer: the pad did not fly the camera as it should (above)"
  [ "$(tail -n 1 "$out")" = closed ] || fail "$layer: start did not close the window"
done
echo "gamepad end to end: passed"
