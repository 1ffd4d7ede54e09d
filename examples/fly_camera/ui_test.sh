#!/usr/bin/env bash
# End to end with the --ui panel, once per window layer, on one Xvfb display:
# typing into the panel's text field moves nothing and reaches the field; a
# right-button drag from the view keeps turning across the panel, one from
# the panel never turns; W held in the view stays held with the pointer over
# the panel and its release reaches the application; a conflicting rebind
# changes nothing until swapped; forward rebound to Up and saved loads back:
# Up moves forward and W does not; F10 hides the panel, and while a capture
# waits cancels it, bound to nothing; a speed typed past the slider's end is
# held to it; with --capture the panel never takes the mouse, which looks
# wherever the hidden cursor is; a row of many bindings wraps on the panel. The panel's widgets
# are found by the `ui ...` line --trace prints of their places.
# Usage: ui_test.sh <fly_camera>
set -Eeuo pipefail
source "$(dirname "$0")/end_to_end.sh"
exe=$1
trap 'fail "${layer:-}: this failed: $BASH_COMMAND"' ERR

declare -A at  # widget name -> "x y", from the last `ui ...` line

# Reads the places of the panel's widgets from the last `ui` line so far.
read_widgets() {
  local i item
  read_output
  for ((i = ${#lines[@]} - 1; i >= 0; --i)); do
    [[ ${lines[i]} == "ui "* || ${lines[i]} == ui ]] || continue
    at=()
    for item in ${lines[i]#ui}; do
      [[ $item =~ ^([a-z_.0-9+]+)=\(([0-9]+),([0-9]+)(,[0-9]+,[0-9]+)?\)$ ]] || fail "$layer: bad widget: $item"
      at[${BASH_REMATCH[1]}]="${BASH_REMATCH[2]} ${BASH_REMATCH[3]}"
    done
    return 0
  done
  fail "$layer: no ui line"
}

# Starts fly_camera with the panel through $layer, printing to $1, with the
# flags that follow, and waits for its window and the panel's widgets.
start_ui() {
  watch "$1"
  pointer=""
  "$exe" --trace --window "$layer" --size 800x600 "${@:2}" >"$out" 2>"$out.err" &
  app=$!
  focus_window
  expect_line 'pos='
}

# Moves the pointer to x y and waits until fly_camera has seen it there
# (where it is already, no event comes: nothing to wait for).
pointer=""
move_to() {
  mark
  [ "$pointer" != "$1 $2" ] || return 0
  xdotool mousemove --window "$wid" "$1" "$2"
  expect_line "mouse=\\($1,$2\\)"
  pointer="$1 $2"
}

# Clicks the widget named $1, the pointer seen on it first.
click() {
  read_widgets
  [ -n "${at[$1]:-}" ] || fail "$layer: no widget $1 in the panel"
  # shellcheck disable=SC2086 # "x y"
  move_to ${at[$1]}
  mark
  xdotool click 1
}

# True when the window's title matches $1.
title_has() { xdotool getwindowname "$wid" | grep -E -- "$1" >/dev/null; }

# Every line after the mark that has a pose has the start pose and no intent.
still_at_start() {
  ! since_mark | grep -E 'pos=' | grep -v -E 'intents=\[\] .*pos=\(0,1\.5,9\) yaw=0 pitch=0 ' >/dev/null ||
    fail "$layer: $1 moved the camera or reached an intent"
}

# The yaw of the last line after the mark matching $1.
yaw_of() {
  since_mark | grep -E -- "$1" | tail -n 1 | sed -E 's/.* yaw=([^ ]+) .*/\1/'
}

drive() {
  start_ui "$work/$layer.out" --ui --save-bindings "$work/$layer.toml"
  expect_line '^ui panel='

  # Typing wasd (and more) into the text field: the field takes it, the camera never moves.
  click name
  expect_line 'claims=\[mouse keyboard text\]'
  mark
  # A quote and a backslash typed are escaped in the trace: no field is forged.
  xdotool type --delay 20 "wasd\" note=\"x\\"
  expect_line 'name="wasd\\" note=\\"x\\\\" capture=idle note=""$'
  still_at_start "typing wasd into the field"
  ! since_mark | grep -E 'held=\[[^]]' >/dev/null || fail "$layer: a key typed into the field reached the application"
  # A click in the view ends the typing; then W moves as ever (the check above can fail).
  move_to 600 300
  mark
  xdotool click 1
  expect_line 'claims=\[\]'
  mark
  xdotool keydown w
  expect_pose 'held=\[w\] .*intents=\[forward\]' 'z < 9'
  mark
  xdotool keyup w
  expect_line 'released=\[w\] .*intents=\[\]'

  # A speed typed past the slider's end (Ctrl+click) is held to it: 50/s.
  read_widgets
  # shellcheck disable=SC2086 # "x y"
  move_to ${at[speed]}
  mark
  xdotool keydown ctrl
  xdotool click 1
  xdotool keyup ctrl
  expect_line 'claims=\[[^]]*text\]'
  xdotool key ctrl+a BackSpace
  xdotool type --delay 30 -- 1e30
  # A click in the view ends the typing.
  move_to 600 300
  mark
  xdotool click 1
  expect_line 'claims=\[\]'
  poll 60 title_has 'speed 50\.00/s' || fail "$layer: a speed past the slider's end was taken: $(xdotool getwindowname "$wid")"

  # A right drag from the view across the panel turns all the way.
  move_to 600 300
  mark
  xdotool mousedown 3
  expect_line 'buttons=\[right\] .*intents=\[orbit\]'
  yaw0=$(yaw_of 'buttons=\[right\]')
  move_to 300 300
  expect_pose 'mouse=\(300,300\)' "yaw < $yaw0 - 0.7"
  move_to 100 320
  expect_pose 'mouse=\(100,320\)' "yaw < $yaw0 - 1.2"
  mark
  xdotool mouseup 3
  expect_line 'buttons=\[\] .*intents=\[\]'

  # One from the panel never turns, even out over the view.
  move_to 200 560
  from=$mark
  yaw0=$(yaw_of 'mouse=\(200,560\)')
  mark
  xdotool mousedown 3
  expect_line 'ui_mouse=\[right\]'
  move_to 600 500
  move_to 700 400
  mark
  xdotool mouseup 3
  expect_line 'ui_mouse=\[\]'
  move_to 650 420
  mark=$from
  ! since_mark | grep -v -E " yaw=$yaw0 " | grep -E 'pos=' >/dev/null ||
    fail "$layer: a right drag from the panel turned the camera"
  ! since_mark | grep -E 'buttons=\[right\]|intents=\[orbit\]' >/dev/null ||
    fail "$layer: the press on the panel reached the application"

  # The left and middle buttons pressed on the panel are the UI's too, each by name.
  move_to 200 560
  for button in 1:left 2:middle; do
    mark
    xdotool mousedown "${button%%:*}"
    expect_line "buttons=\\[\\] .*ui_mouse=\\[${button#*:}\\]"
    mark
    xdotool mouseup "${button%%:*}"
    expect_line 'ui_mouse=\[\]'
  done

  # W held in the view, then the pointer over the panel: held until released there.
  move_to 600 300
  mark
  xdotool keydown w
  expect_line 'held=\[w\] .*intents=\[forward\]'
  move_to 200 300
  expect_line 'held=\[w\] .*mouse=\(200,300\).*intents=\[forward\].*claims=\[mouse\]'
  # The first line there (awk reads the pipe whole: see end_to_end.sh).
  z0=$(since_mark | awk '/mouse=\(200,300\)/ && !n++' | sed -E 's/.*pos=\([^,]+,[^,]+,([^)]+)\).*/\1/')
  expect_pose 'held=\[w\] .*intents=\[forward\]' "z < $z0 - 0.5"
  mark
  xdotool keyup w
  expect_line 'released=\[w\] .*intents=\[\].*claims=\[mouse\]'

  # A conflicting rebind: forward's W to S, which back has. Nothing changes
  # until the choice: W still moves forward, S back.
  click rebind.camera_move_forward.w
  expect_line 'capture=waiting\(camera_move_forward\)'
  mark
  xdotool key s
  expect_line 'capture=conflict\(s:camera_move_back\)'
  ! since_mark | grep -E 'held=\[[^]]|intents=\[[^]]' >/dev/null || fail "$layer: the key captured reached the application"
  move_to 600 300
  for key in w s; do
    want=$([ "$key" = w ] && echo forward || echo back)
    mark
    xdotool keydown "$key"
    expect_line "held=\\[$key\\] .*intents=\\[$want\\].*capture=conflict"
    mark
    xdotool keyup "$key"
    expect_line "released=\\[$key\\]"
  done
  # Swapped: S moves forward and W back.
  click swap
  expect_line 'capture=idle note="camera_move_forward: s"'
  for key in s w; do
    want=$([ "$key" = s ] && echo forward || echo back)
    move_to 600 300
    mark
    xdotool keydown "$key"
    expect_line "held=\\[$key\\] .*intents=\\[$want\\]"
    mark
    xdotool keyup "$key"
    expect_line "released=\\[$key\\]"
  done

  # Forward to Up, through the panel; the Up that is captured moves nothing.
  click rebind.camera_move_forward.s
  expect_line 'capture=waiting\(camera_move_forward\)'
  mark
  xdotool key Up
  expect_line 'capture=idle note="camera_move_forward: up"'
  ! since_mark | grep -E 'intents=\[[^]]' >/dev/null || fail "$layer: the captured Up reached an intent"
  click save
  expect_line 'note="saved"'
  grep -q -x -F 'camera_move_forward = ["up"]' "$work/$layer.toml" ||
    fail "$layer: the saved file does not bind forward to up: $(cat "$work/$layer.toml")"

  # F10 while a capture waits is passed over: it hides the panel and cancels
  # the rebinding, binding nothing.
  click rebind.camera_move_back.w
  expect_line 'capture=waiting\(camera_move_back\)'
  mark
  xdotool key F10
  expect_line 'panel=off .*capture=idle note="rebinding cancelled"'
  ! since_mark | grep -E 'note="camera_move_back: ' >/dev/null || fail "$layer: F10 was bound to back"
  mark
  xdotool key F10
  expect_line 'panel=on'
  read_widgets
  if [ -z "${at[rebind.camera_move_back.w]:-}" ] || [ -n "${at[rebind.camera_move_back.f10]:-}" ]; then
    fail "$layer: back's bindings changed: ${!at[*]}"
  fi

  # F10 hides the panel: a press where it was is the application's.
  mark
  xdotool key F10
  expect_line 'panel=off'
  move_to 200 300
  mark
  xdotool mousedown 3
  expect_line 'buttons=\[right\] .*intents=\[orbit\]'
  mark
  xdotool mouseup 3
  expect_line 'buttons=\[\]'
  mark
  xdotool key F10
  expect_line 'panel=on'
  close_with_escape

  # Started again with the saved file: Up moves forward and W does not.
  start_ui "$work/$layer.again.out" --bindings "$work/$layer.toml"
  mark
  xdotool keydown Up
  expect_pose 'held=\[up\] .*intents=\[forward\]' 'z < 9'
  mark
  xdotool keyup Up
  expect_line 'released=\[up\] .*intents=\[\]'
  mark
  xdotool keydown w
  expect_line 'held=\[w\] .*intents=\[back\]'
  mark
  xdotool keyup w
  expect_line 'released=\[w\] .*intents=\[\]'
  close_with_escape

  # With --capture the mouse always looks, the hidden cursor over the panel
  # or not (SDL2 holds its position at the window's edge, on the panel).
  # Seven bindings on forward: every one of its buttons stays on the panel.
  printf '[bindings]\ncamera_move_forward = ["w", "b", "c", "f", "g", "i", "j", "shift+ctrl+f5"]\n' >"$work/many.toml"
  start_ui "$work/$layer.capture.out" --ui --capture --bindings "$work/many.toml"
  expect_line '^ui panel='
  read_widgets
  for name in "${!at[@]}"; do
    # shellcheck disable=SC2086 # "x y"
    set -- ${at[$name]}
    [ "$name" = panel ] || [ "$1" -lt 410 ] || fail "$layer: $name at x=$1 is off the panel"
  done
  [ -n "${at[rebind.camera_move_forward.shift+ctrl+f5]:-}" ] || fail "$layer: no widget for shift+ctrl+f5: ${!at[*]}"
  # GLFW's first motion after the capture only places the cursor: from there.
  mark
  xdotool mousemove_relative -- -10 0
  expect_line 'events=\[mouse_move\]'
  yaw0=$(yaw_of 'pos=')
  for step in 1 2 3 4 5 6; do
    mark
    xdotool mousemove_relative -- -90 0
    expect_pose 'claims=\[\] ' "yaw < $yaw0 - 0.225 * $step + 0.05"
  done
  ! grep -E 'claims=\[mouse' "$out" >/dev/null || fail "$layer: the panel claimed the captured mouse"
  close_with_escape
}

# No auto-repeat: a held key's repeats would only add lines.
start_xvfb -r
for layer in glfw sdl2; do
  "$exe" --help | grep -- '--window.*sdl2' >/dev/null || [ "$layer" = glfw ] || continue
  drive
done
echo "ui end to end: passed"
