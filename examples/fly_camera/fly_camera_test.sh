#!/usr/bin/env bash
# End to end: runs fly_camera on its own Xvfb display with Mesa's software
# OpenGL, drives it with xdotool, and checks the --trace lines it prints and
# the screenshots it writes. Each check reads only what came after its action.
# Usage: fly_camera_test.sh <fly_camera> <fly_camera_png_check> <fly_camera_keymap>
set -euo pipefail
source "$(dirname "$0")/end_to_end.sh"
exe=$1
png_check=$2
keymap=$3

# Starts fly_camera printing to $1, writing its last frame to $2 and taking
# the flags that follow, and waits for its window and its first line. The
# command in the array `launcher`, if any, runs it.
launcher=()
start() {
  watch "$1"
  "${launcher[@]}" "$exe" --trace --size 640x480 --screenshot "$2" "${@:3}" >"$out" 2>"$out.err" &
  app=$!
  focus_window
  expect_line 'pos='
}

# Moves the pointer with no button held and waits until fly_camera has seen
# it, so that the movement does not land in the frame of the next press.
move_to() {
  mark
  xdotool mousemove --window "$wid" "$1" "$2"
  expect_line "mouse=\\($1,$2\\)"
}

start_xvfb
"$keymap" eacute || fail "cannot put é on a key"

start "$work/main.out" "$work/lit.png"
start_pose='x == 0 && y == 1.5 && z == 9 && yaw == 0 && pitch == 0 && speed == 1'
move_to 200 150
expect_line 'mouse=\(200,150\) d=\(0,0\)'

# Idle, it sleeps: a move of the pointer without a button shows nothing new,
# so its frame is not drawn, and between two such lines only the frames the
# window system's events woke ran, each with the one after it where its
# events have ended (drawing every frame, it ran one per sixtieth of a
# second).
counts() {
  find_line "$1" && [[ $line =~ ^frame=([0-9]+)\ drawn=([0-9]+)\  ]] || fail "no counts on the line matching $1"
  frame=${BASH_REMATCH[1]}
  drawn=${BASH_REMATCH[2]}
}
counts 'mouse=\(200,150\)'
before=("$frame" "$drawn")
move_to 210 160
counts 'mouse=\(210,160\)'
[ "$drawn" -eq "${before[1]}" ] || fail "idle, a move of the pointer drew the view again (drawn=${before[1]}, then $drawn)"
[ "$frame" -le $((before[0] + 5)) ] || fail "idle, frames ran: frame=${before[0]}, then $frame"

# W held: the camera flies along -Z, straight ahead at the start.
mark
xdotool keydown w
expect_pose 'held=\[w\] .*intents=\[forward\] dir=\(0,0,1\)' 'x == 0 && y == 1.5 && z < 8.9 && yaw == 0 && pitch == 0'
mark
xdotool keyup w
expect_line 'held=\[\] .*intents=\[\] dir=\(0,0,0\)'

# W and D held together: forward and right, the diagonal direction.
mark
xdotool keydown w keydown d
expect_line 'held=\[d w\] .*intents=\[forward right\] dir=\(0\.707107,0,0\.707107\)'
mark
xdotool keyup w keyup d
expect_line 'held=\[\] .*intents=\[\] dir=\(0,0,0\)'

# A tap of R: press and release with no delay is still seen, and does not
# reset the camera: that takes R held for a second.
mark
xdotool key --delay 0 r
expect_line 'pressed=\[r\] released=\[r\]|pressed=\[r\] released=\[\]'
expect_line 'released=\[r\]'
! has_line 'intents=\[reset\]|fired=\[[^]]*reset_hold' || fail "a tap of R reset the camera"
has_pose 'released=\[r\]' 'z < 8.9' || fail "a tap of R moved the camera back"

# A tap of H shows the help, in the title too; another hides it. The title whole: the speed too.
titled() { [[ $(xdotool getwindowname "$wid") == "$1" ]]; }
mark
xdotool key --delay 0 h
expect_line 'fired=\[toggle_help\] .*help=on$'
poll 60 titled 'fly_camera - speed 5.00/s - W/S/A/D move, hold R reset, Z/X zoom, H help' ||
  fail "the title shows no help: $(xdotool getwindowname "$wid")"
mark
xdotool key --delay 0 h
expect_line 'fired=\[toggle_help\] .*help=off$'
poll 60 titled 'fly_camera - speed 5.00/s' || fail "the title still shows the help: $(xdotool getwindowname "$wid")"

# Shift with a letter: the modifier and the upper-case character.
mark
xdotool keydown shift
expect_line 'held=\[left_shift\]'
mark
xdotool keydown x
expect_line 'held=\[x left_shift\] pressed=\[x\] .*mods=\[shift\] .*chars=\[U\+0058\]'
mark
xdotool keyup x keyup shift
expect_line 'held=\[\] '

# A character outside ASCII, on a key of its own (fly_camera_keymap).
mark
xdotool type 'é'
expect_line 'chars=\[U\+00E9\]'

# A click of the left button, and a notch of the wheel speeds the camera up.
mark
xdotool click 1
expect_line 'events=\[mouse_press mouse_release\]|events=\[mouse_press\]'
mark
xdotool click 4
expect_pose 'scroll=\(0,1\)' 'speed == 1.25'
poll 60 titled 'fly_camera - speed 6.25/s' || fail "the title shows another speed: $(xdotool getwindowname "$wid")"

# A key GLFW reports as unknown (-1) is refused, press and release, queues
# nothing, and input goes on working.
before=$(tail -n 1 "$out" | sed -E 's/.*refused=([0-9]+).*/\1/')
mark
xdotool key XF86AudioPlay
expect_line "events=\[\] refused=$((before + 2)) "
mark
xdotool keydown s
expect_line "held=\[s\] .*intents=\[back\] dir=\(0,0,-1\) .*refused=$((before + 2)) "
mark
xdotool keyup s
expect_line 'held=\[\] .*intents=\[\]'

# Right-button drag: right turns right, up looks up.
move_to 100 400
mark
xdotool mousedown 3
expect_line 'buttons=\[right\] .*intents=\[orbit\]'
poll 60 titled 'fly_camera - speed 6.25/s - looking' || fail "the title does not say looking: $(xdotool getwindowname "$wid")"
mark
xdotool mousemove --window "$wid" 500 20
expect_pose 'intents=\[orbit\]' 'yaw > 0.99 && yaw < 1.01 && pitch > 0.94 && pitch < 0.96'
mark
xdotool mouseup 3
expect_line 'buttons=\[\] .*intents=\[\]'
# Without the button the mouse moves and the camera does not turn.
move_to 500 460
expect_pose 'mouse=\(500,460\)' 'yaw > 0.99 && yaw < 1.01 && pitch > 0.94 && pitch < 0.96'

# Two more drags up, far past the vertical: the pitch stops at 89 degrees.
limit=1.5533430342749535
for x in 510 520; do
  move_to "$x" 460
  mark
  xdotool mousedown 3
  expect_line 'intents=\[orbit\]'
  mark
  xdotool mousemove --window "$wid" "$x" 20
  expect_pose "mouse=\\($x,20\\).*intents=\\[orbit\\]" "pitch == $limit"
  mark
  xdotool mouseup 3
  expect_line 'buttons=\[\] .*intents=\[\]'
done
if grep -q -E 'pitch=(1\.5[6-9]|1\.[6-9]|[2-9])' "$out"; then fail "the pitch went past the limit"; fi

# Z held widens the view up to 90 degrees, X narrows it down to 30.
mark
xdotool keydown z
expect_line 'held=\[z\] .*zoom=-1 '
expect_line 'zoom=-1 fov=90 '
mark
xdotool keyup z keydown x
expect_line 'held=\[x\] .*zoom=1 '
expect_line 'zoom=1 fov=30 '
mark
xdotool keyup x
expect_line 'held=\[\] .*zoom=0 fov=30 '
if grep -q -E 'fov=(-|[0-2]?[0-9](\.| )|90\.|9[1-9]|[1-9][0-9]{2})' "$out"; then fail "the field of view left 30..90"; fi

# R held for a second: back at the start, speed factor and zoom included,
# on the frame the hold is reached and not before.
mark
xdotool keydown r
expect_line 'held=\[r\] .*actions=\[reset_hold\] fired=\[\]'
expect_pose 'actions=\[reset_hold\] fired=\[reset_hold\] .*fov=60 ' "$start_pose"
has_line 'fired=\[reset_hold\].*intents=\[reset\]|intents=\[reset\].*fired=\[reset_hold\]' ||
  fail "reset_hold fired without the reset"
mark
xdotool keyup r
expect_line 'released=\[r\] .*actions=\[\] fired=\[\]'

close_with_escape
# Lit, from the start: sky above, the first box filling the centre, shaded.
share "$work/lit.png" "${sky[@]}" 0 0 1 0.1 '>' 0.99 || fail "the top of the view is not the sky"
share "$work/lit.png" "${sky[@]}" "${centre[@]}" '<' 0.05 || fail "the first box does not fill the centre"
share "$work/lit.png" 204 89 64 "${centre[@]}" '<' 0.05 || fail "the lit pipeline drew the first box flat"
[ "$(stat -c %a "$work/lit.png")" = "$(printf %o $((0666 & ~$(umask))))" ] ||
  fail "the screenshot's mode is $(stat -c %a "$work/lit.png"), not that of a new file"

# F1: wireframe, so the sky shows through most of the first box.
start "$work/wireframe.out" "$work/wireframe.png"
mark
xdotool key F1
expect_line 'pressed=\[f1\].*intents=\[wireframe\]'
poll 60 titled 'fly_camera - speed 5.00/s - wireframe' || fail "the title does not say wireframe: $(xdotool getwindowname "$wid")"
close_with_escape
share "$work/wireframe.png" "${sky[@]}" "${centre[@]}" '>' 0.5 || fail "F1 did not draw the first box as wireframe"

# F2: the flat pipeline draws the box in its own colour, unshaded.
start "$work/flat.out" "$work/flat.png"
mark
xdotool key F2
expect_line 'pressed=\[f2\].*intents=\[pipeline\]'
poll 60 titled 'fly_camera - speed 5.00/s - flat' || fail "the title does not say flat: $(xdotool getwindowname "$wid")"
close_with_escape
share "$work/flat.png" 204 89 64 "${centre[@]}" '>' 0.95 || fail "F2 did not draw the first box flat"

# --capture: the mouse looks without a button. Capturing moves the cursor,
# and that jump does not turn the camera: the first movement is at most the
# one made.
start "$work/capture.out" "$work/capture.png" --capture
mark
xdotool mousemove_relative -- 40 0
expect_line 'events=\[mouse_move\]'
has_pose 'events=\[mouse_move\]' 'yaw <= 0.1 && pitch == 0' || fail "capturing the cursor turned the camera"
mark
xdotool mousemove_relative -- 40 0
expect_pose 'buttons=\[\] .*events=\[mouse_move\]' 'yaw > 0.09 && yaw < 0.21 && pitch == 0'
mark
xdotool mousemove_relative -- 0 -40
expect_pose 'buttons=\[\] .*events=\[mouse_move\]' 'pitch > 0.09 && pitch < 0.11'
poll 60 titled 'fly_camera - speed 5.00/s - looking' || fail "captured, the title does not say looking: $(xdotool getwindowname "$wid")"
close_with_escape

# --bindings: a bad file stops the program with FILE:LINE:COLUMN and status 1
# before any window opens (there is no display to open one on).
printf '[bindings]\nreset_camera = ["ctrl+kk"]\n' >"$work/bad.toml"
status=0
env -u DISPLAY "$exe" --bindings "$work/bad.toml" >"$work/bad.out" 2>"$work/bad.err" || status=$?
out=$work/bad.err
[ "$status" -eq 1 ] || fail "a bad bindings file gave status $status, not 1"
grep -qxF "fly_camera: $work/bad.toml:2:23: unknown key or mouse button \"kk\" in \"ctrl+kk\"" "$work/bad.err" ||
  fail "a bad bindings file is not reported with its line and column"
[ ! -s "$work/bad.out" ] || fail "a bad bindings file still printed output"

# --show-bindings lists each intent and action, with this layout's key labels and the triggers, and exits
# 0 by itself: no window, no session (no trace line), nothing on stderr. Each list is compared whole.
printf '[bindings]\nreset_camera = ["ctrl+r"]\ntoggle_wireframe = []\ntoggle_help = ["f3"]\n' >"$work/good.toml"
# Labels with modifiers and a digit, keys without a label, a key by its code, pad buttons.
cat >"$work/labels.toml" <<'EOF'
[bindings]
reset_camera = ["ctrl+r", "shift+alt+super+1", "shift+f5", "pad_south"]
toggle_help = { inputs = ["h", "#300", "pad_west"], trigger = "double_tap", seconds = 0.25 }
zoom = { negative = ["z", "minus"], positive = ["x", "a"], wheel_y = 0.5 }
EOF
labelled='camera_move_forward: w [W]
camera_move_back: s [S]
camera_move_left: a [A]
camera_move_right: d [D]
camera_move_up: space, e [E]
camera_move_down: q [Q], left_ctrl
camera_orbit: mouse_right
should_close: escape, pad_start
toggle_wireframe: f1
toggle_pipeline: f2
reset_camera: ctrl+r [Ctrl+R]
toggle_help: f3 (tap 0.3s)
reset_hold: r [R] (hold 1s)
zoom: negative z [Z], positive x [X]'
show_bindings() {
  local file
  for file in good labels; do
    watch "$work/show_$1_$file.out"
    status=0
    timeout 60 "$exe" --window "$1" --trace --bindings "$work/$file.toml" --show-bindings >"$out" 2>"$out.err" ||
      status=$?
    [ "$status" -eq 0 ] || fail "$1: --show-bindings exited with status $status"
    [ ! -s "$out.err" ] || fail "$1: --show-bindings wrote to stderr"
    if [ "$file" = good ]; then
      want=$(sed -e 's/^toggle_wireframe: .*/toggle_wireframe:/' -e 's/^toggle_help: .*/toggle_help: f3 (tap 0.3s)/' \
        <<<"$labelled")
    else
      want=$(sed -e 's/^reset_camera: .*/reset_camera: shift+alt+super+1 [Shift+Alt+Super+1], ctrl+r [Ctrl+R], shift+f5, pad_south/' \
        -e 's/^toggle_help: .*/toggle_help: h [H], f11, pad_west (double_tap 0.25s)/' \
        -e 's/^zoom: .*/zoom: negative minus [-], negative z [Z], positive a [A], positive x [X], wheel_y 0.5/' <<<"$labelled")
    fi
    diff -u <(echo "$want") "$out" || fail "$1: --show-bindings printed other lines for $file.toml (above)"
  done
}
show_bindings glfw
# The SDL window layer gives the same labels, where the example has it.
if "$exe" --help | grep -- '--window' | grep -- sdl2 >/dev/null; then show_bindings sdl2; fi

# A good file rebinds: reset with Ctrl+R, no wireframe key, help on F3 with its tap kept.
start "$work/bindings.out" "$work/bindings.png" --bindings "$work/good.toml"
mark
xdotool key r
expect_line 'pressed=\[r\] .*intents=\[\] '
mark
xdotool key ctrl+r
expect_line 'pressed=\[r( left_ctrl)?\] .*intents=\[(down )?reset\] '
mark
xdotool key F1
expect_line 'pressed=\[f1\] .*intents=\[\] '
mark
xdotool key --delay 0 h
expect_line 'pressed=\[h\] .*help=off$'
mark
xdotool key --delay 0 F3
expect_line 'fired=\[toggle_help\] .*help=on$'
close_with_escape

# Escape after a screenshot that cannot be written to $1: status 1 and a
# message naming it and the system's reason, $2.
close_failing_to_write() {
  escape_and_wait
  [ "$status" -eq 1 ] || fail "fly_camera exited with status $status after failing to write $1"
  grep -qxF "fly_camera: cannot write the screenshot to $1: $2" "$out.err" || fail "no message names $1 and $2"
}

# A device that takes no bytes.
start "$work/full.out" /dev/full
close_failing_to_write /dev/full "No space left on device"

# A write cut short, here by a file size limit below the PNG's size (about
# 13 KiB), leaves the old file as it was and nothing beside it.
mkdir "$work/shots"
echo old >"$work/shots/kept.png"
launcher=(bash -c 'trap "" XFSZ; ulimit -f 8; exec "$@"' limit)
start "$work/limited.out" "$work/shots/kept.png"
launcher=()
close_failing_to_write "$work/shots/kept.png" "File too large"
[ "$(ls -A "$work/shots")" = kept.png ] || fail "a failed screenshot left files: $(ls -A "$work/shots")"
[ "$(cat "$work/shots/kept.png")" = old ] || fail "a failed screenshot changed the file it was to replace"

echo "fly_camera end to end: passed"
