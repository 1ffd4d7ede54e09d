#!/usr/bin/env bash
# fly_camera's command line: every usage error is one line on stderr and exit
# 2, and a file that cannot be read (a recording to replay, bindings) or
# written (a screenshot) one line and exit 1, before any window opens or any
# file is written; --help and --version exit 0. Needs no display: with none
# set, a run that got as far as a window would fail differently.
# Usage: usage_test.sh FLY_CAMERA VERSION
set -euo pipefail
app=$1
version=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
unset DISPLAY WAYLAND_DISPLAY
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# refused STATUS NAME PATTERN ARGS...: exit STATUS, stdout empty, stderr one
# line matching PATTERN (an extended regex) with no control character, and no
# file left but those kept/ holds.
refused() {
  local want=$1 name=$2 pattern=$3
  shift 3
  local got=0
  timeout 20 "$app" "$@" >out.txt 2>err.txt || got=$?
  if [[ $got -ne $want ]]; then
    fail "$name: exit $got, wanted $want; stderr: $(cat err.txt)"
  elif [[ -s out.txt ]]; then
    fail "$name: wrote to stdout: $(cat out.txt)"
  elif [[ $(wc -l <err.txt) -ne 1 ]] || ! grep -Eq -- "^fly_camera: $pattern" err.txt; then
    fail "$name: stderr is not one line matching '$pattern': $(cat err.txt)"
  elif LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <err.txt); then
    fail "$name: a control character on stderr: $(cat -v err.txt)"
  fi
  rm -f out.txt err.txt
  if [[ -n $(ls -A | grep -vx kept) ]]; then
    fail "$name: left files behind: $(ls -A)"
    find . -mindepth 1 -maxdepth 1 ! -name kept -exec rm -rf {} +
  fi
}
usage() { refused 2 "$@"; }

# Each line whole: "fly_camera: ", the reason, " (see --help)".
see=' \(see --help\)$'
size_refused="--size: expected WxH, each from 1 to 16384 pixels, not"
usage "unknown option" "The following argument was not expected: --bogus$see" --bogus --record rec.tir
usage "a stray argument" "The following argument was not expected: extra$see" --trace extra
usage "size out of range" "$size_refused '0x0'$see" --size 0x0 --screenshot shot.png
usage "size without a height" "$size_refused '100'$see" --size 100
usage "size without its value" "--size: 1 required WxH missing$see" --size
usage "unknown window layer" "--window: foo not in \{glfw(,sdl2)?\}$see" --window foo --record rec.tir
usage "record and replay" "--(record excludes --replay|replay excludes --record)$see" --record rec.tir --replay in.tir
usage "a control character typed" "\"$size_refused '\\\\x1B\[2J'\"$see" --size "$(printf '\033[2J')"
usage "record to an empty name" "--record: the file name is empty$see" --record ""
usage "replay an empty name" "--replay: the file name is empty$see" --replay ""
usage "bindings from an empty name" "--bindings: the file name is empty$see" --bindings ""
usage "screenshot to an empty name" "--screenshot: the file name is empty$see" --screenshot ""
usage "screenshot in a format it does not write" \
  "--screenshot: the extension names no format it writes: \.png, \.jpg or \.jpeg$see" --screenshot shot.bmp
if "$app" --help | grep -- '--window.*sdl2' >/dev/null; then
  usage "record through a layer that cannot" '--record needs --window glfw$' --record rec.tir --window sdl2
else
  usage "record through a layer that cannot" "--window: sdl2 not in \{glfw\}$see" --record rec.tir --window sdl2
fi
# The panel reads the live pointer: no recording, no replay; its save needs it.
if "$app" --help | grep -- '--ui' >/dev/null; then
  usage "the panel with a replay" "--(replay excludes --ui|ui excludes --replay)$see" --ui --replay in.tir
  usage "the panel while recording" "--(record excludes --ui|ui excludes --record)$see" --ui --record rec.tir
  usage "a save without the panel" "--save-bindings requires --ui$see" --save-bindings saved.toml
  usage "a save to an empty name" "--save-bindings: the file name is empty$see" --ui --save-bindings ""
fi

# The extension, in any case, names the format: none is PNG; another is refused.
for name in shot shot.PNG shot.Jpg shot.jpeg .png; do
  refused 1 "screenshot $name taken" 'cannot start GLFW \(is there a display\?\): ' --screenshot "$name" --trace
done
for name in shot.png.bmp shot.jp shot.pngx shot.; do
  usage "screenshot $name refused" \
    "--screenshot: the extension names no format it writes: \.png, \.jpg or \.jpeg$see" --screenshot "$name"
done

# --size: each side from 1 to 16384, digits only, one x between. A size
# taken gets as far as the display, which there is none of.
for size in 0x0 0x10 10x0 16385x1 1x16385 100 x100 100x 1x1x1 -1x5 +5x5 5X5 ' 5x5' '5x5 ' 99999999999x1 0x16384; do
  usage "size $size" "$size_refused '$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$size")'$see" --size="$size"
done
for size in 1x1 16384x16384 1x16384 16384x1 0001x0002; do
  refused 1 "size $size taken" 'cannot start GLFW \(is there a display\?\): ' --size "$size" --trace
done

# A recording that cannot be replayed: one line naming it, exit 1, no window.
mkdir -p kept/folder.tir
printf 'tovra_input_recording 1\nmouse_move inf 0 0 0\nframe 0.5\n' >kept/bad.txt
refused 1 "replay a directory" 'kept/folder\.tir: cannot read: Is a directory$' --replay kept/folder.tir
refused 1 "replay a missing file" 'kept/none\.tir: cannot read: No such file or directory$' --replay kept/none.tir
refused 1 "replay a device" '/dev/zero: cannot read: not a regular file$' --replay /dev/zero
refused 1 "replay a bad script" 'kept/bad\.txt:2:12: frame 1: mouse position x is not finite: "inf"$' \
  --replay kept/bad.txt
refused 1 "bindings from a missing file" 'kept/none\.toml: cannot be read: No such file or directory$' \
  --bindings kept/none.toml

# A screenshot that cannot be written is said before the session, not after
# it; checking it leaves nothing behind.
mkdir kept/folder.png
refused 1 "screenshot to a directory" 'cannot write the screenshot to kept/folder\.png: Is a directory$' \
  --screenshot kept/folder.png
refused 1 "screenshot into a missing directory" \
  'cannot write the screenshot to kept/none/shot\.jpg: No such file or directory$' --screenshot kept/none/shot.jpg
refused 1 "screenshot under a name with an escape" \
  'cannot write the screenshot to "kept/a\\x1B\[2J\\x0Ab/shot\.png": No such file or directory$' \
  --screenshot "kept/$(printf 'a\033[2J\nb')/shot.png"
ln -s none/shot.png kept/dangling.png
refused 1 "screenshot through a link into a missing directory" \
  'cannot write the screenshot to kept/dangling\.png: No such file or directory$' --screenshot kept/dangling.png
# What the window system says is escaped too: here the display's name.
DISPLAY=$(printf ':9\033[2Jx') refused 1 "a display name with an escape" 'cannot start GLFW.*\\x1B\[2Jx' --trace
rm -rf kept

# No display: either window layer stops with one line and status 1. (SDL
# would fall back to a video driver that shows nothing and run unseen.)
layers=(glfw)
if "$app" --help | grep -- '--window' | grep -- sdl2 >/dev/null; then layers+=(sdl2); fi
refused 1 "no display (glfw)" 'cannot start GLFW \(is there a display\?\): ' --window glfw --trace
if [[ ${#layers[@]} -eq 2 ]]; then
  refused 1 "no display (sdl2)" 'cannot start SDL \(is there a display\?\): ' --window sdl2 --trace
  for driver in offscreen dummy evdev; do
    SDL_VIDEODRIVER=$driver refused 1 "SDL's $driver driver" \
      "no display to show the window on \\(SDL_VIDEODRIVER is $driver\\)\$" --window sdl2 --trace
  done
fi

# --show-bindings prints a line for each intent and action and exits 0,
# doing nothing else (here: no recording). Without a display, no key labels,
# and one line on stderr saying why.
defaults='camera_move_forward: w
camera_move_back: s
camera_move_left: a
camera_move_right: d
camera_move_up: space, e
camera_move_down: q, left_ctrl
camera_orbit: mouse_right
should_close: escape, pad_start
toggle_wireframe: f1
toggle_pipeline: f2
reset_camera: pad_south
toggle_help: h (tap 0.3s)
reset_hold: r (hold 1s)
zoom: negative z, positive x'
# shown NAME WANT ARGS...: --show-bindings with ARGS prints WANT whole, exits
# 0, leaves no file, and says on stderr why there are no labels.
shown() {
  local name=$1 want=$2
  shift 2
  local got=0
  timeout 20 "$app" --show-bindings "$@" >out.txt 2>err.txt || got=$?
  if [[ $got -ne 0 ]]; then
    fail "--show-bindings ($name): exit $got; stderr: $(cat err.txt)"
  elif [[ $(cat out.txt) != "$want" ]]; then
    fail "--show-bindings ($name) printed other lines: $(diff <(echo "$want") out.txt)"
  elif [[ $(wc -l <err.txt) -ne 1 ]] ||
    ! grep -Eq '^fly_camera: the key labels are left out: cannot start (GLFW|SDL) \(is there a display\?\): ' err.txt; then
    fail "--show-bindings ($name): stderr is not one line saying why there are no labels: $(cat err.txt)"
  fi
  rm -f out.txt err.txt
  [[ -z $(ls -A | grep -vx kept) ]] || fail "--show-bindings ($name) left files behind: $(ls -A)"
}
for layer in "${layers[@]}"; do
  extra=()
  [[ $layer == glfw ]] && extra=(--record rec.tir)
  shown "$layer" "$defaults" --window "$layer" --trace "${extra[@]}"
done
# Every form a line takes: an emptied list, modifiers, pad buttons after the
# chords, a key by its code, each trigger kind's name and seconds (none for
# press), an axis's keys by direction, then its sources with their scales.
mkdir kept
cat >kept/rich.toml <<'EOF'
[bindings]
reset_camera = ["ctrl+r", "shift+alt+super+f5", "pad_south", "pad_north"]
toggle_wireframe = []
camera_orbit = ["mouse_right", "mouse_middle"]
toggle_help = { inputs = ["h", "#300", "pad_west"], trigger = "double_tap", seconds = 0.25 }
reset_hold = { inputs = ["r"], trigger = "press" }
zoom = { negative = ["z", "minus"], positive = ["x"], wheel_y = [0.5, -2], mouse_x = 0.001, left_stick_x = 1, right_trigger = 0.75, wheel_x = 1e-07 }
EOF
shown "every form" "$(sed -e 's/^camera_orbit: .*/camera_orbit: mouse_right, mouse_middle/' \
  -e 's/^toggle_wireframe: .*/toggle_wireframe:/' \
  -e 's/^reset_camera: .*/reset_camera: ctrl+r, shift+alt+super+f5, pad_south, pad_north/' \
  -e 's/^toggle_help: .*/toggle_help: h, f11, pad_west (double_tap 0.25s)/' -e 's/^reset_hold: .*/reset_hold: r/' \
  -e 's/^zoom: .*/zoom: negative minus, negative z, positive x, mouse_x 0.001, wheel_x 1e-07, wheel_y 0.5, wheel_y -2, left_stick_x 1, right_trigger 0.75/' \
  <<<"$defaults")" --bindings kept/rich.toml
printf '[bindings]\nreset_hold = { inputs = ["r"], trigger = "release", seconds = 2.5 }\ntoggle_help = { inputs = [], trigger = "hold" }\n' \
  >kept/triggers.toml
shown "release and hold" "$(sed -e 's/^toggle_help: .*/toggle_help: (hold 0.3s)/' \
  -e 's/^reset_hold: .*/reset_hold: r (release 2.5s)/' <<<"$defaults")" --bindings kept/triggers.toml
rm -rf kept

# Bindings that cannot be written out: status 1 and why, after the labels' line.
got=0
timeout 20 "$app" --show-bindings >/dev/full 2>err.txt || got=$?
[[ $got -eq 1 ]] || fail "--show-bindings to a full disk: exit $got"
[[ $(sed -n 2p err.txt) == "fly_camera: cannot write the bindings to stdout: No space left on device" &&
  $(wc -l <err.txt) -eq 2 ]] || fail "--show-bindings to a full disk said: $(cat err.txt)"
rm -f err.txt

got=0
timeout 20 "$app" --help >out.txt 2>err.txt || got=$?
[[ $got -eq 0 ]] || fail "--help: exit $got"
[[ ! -s err.txt ]] || fail "--help wrote to stderr: $(cat err.txt)"
grep -q -- "--record" out.txt || fail "--help lists no --record: $(cat out.txt)"

got=0
timeout 20 "$app" --version >out.txt 2>err.txt || got=$?
[[ $got -eq 0 ]] || fail "--version: exit $got"
[[ ! -s err.txt ]] || fail "--version wrote to stderr: $(cat err.txt)"
[[ $(cat out.txt) == "fly_camera $version" ]] || fail "--version printed $(cat out.txt), not fly_camera $version"

if [[ $failures -ne 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "fly_camera usage: all checks passed"
