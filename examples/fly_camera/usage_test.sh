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

usage "unknown option" '.*--bogus.* \(see --help\)$' --bogus --record rec.tir
usage "a stray argument" '.*extra' --trace extra
usage "size out of range" '--size: expected WxH, each from 1 to 16384 pixels' --size 0x0 --screenshot shot.png
usage "size without a height" '--size: expected WxH' --size 100
usage "size without its value" '--size' --size
usage "unknown window layer" '--window' --window foo --record rec.tir
usage "record and replay" '--record excludes --replay|--replay excludes --record' --record rec.tir --replay in.tir
usage "a control character typed" '"--size: .*\\x1B' --size "$(printf '\033[2J')"
usage "record to an empty name" '--record: the file name is empty' --record ""
usage "replay an empty name" '--replay: the file name is empty' --replay ""
usage "bindings from an empty name" '--bindings: the file name is empty' --bindings ""
usage "screenshot to an empty name" '--screenshot: the file name is empty' --screenshot ""
usage "screenshot in a format it does not write" '--screenshot: the extension names no format it writes: \.png, \.jpg or \.jpeg' \
  --screenshot shot.bmp
usage "record through a layer that cannot" '--(record needs --window glfw|window)' --record rec.tir --window sdl2
# The panel reads the live pointer: no recording, no replay; its save needs it.
if "$app" --help | grep -- '--ui' >/dev/null; then
  usage "the panel with a replay" '--(replay excludes --ui|ui excludes --replay)' --ui --replay in.tir
  usage "the panel while recording" '--(record excludes --ui|ui excludes --record)' --ui --record rec.tir
  usage "a save without the panel" '--save-bindings requires --ui' --save-bindings saved.toml
  usage "a save to an empty name" '--save-bindings: the file name is empty' --ui --save-bindings ""
fi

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
  SDL_VIDEODRIVER=offscreen refused 1 "SDL's offscreen driver" \
    'no display to show the window on \(SDL_VIDEODRIVER is offscreen\)$' --window sdl2 --trace
fi

# --show-bindings prints a line for each intent and exits 0, doing nothing
# else (here: no recording). Without a display, no key labels, and one line
# on stderr saying why.
for layer in "${layers[@]}"; do
  extra=()
  [[ $layer == glfw ]] && extra=(--record rec.tir)
  got=0
  timeout 20 "$app" --show-bindings --window "$layer" --trace "${extra[@]}" >out.txt 2>err.txt || got=$?
  if [[ $got -ne 0 ]]; then
    fail "--show-bindings ($layer): exit $got; stderr: $(cat err.txt)"
  elif [[ $(grep -c -v -E '^[a-z_]+:( ([a-z]+ )?[a-z0-9_+]+(, ([a-z]+ )?[a-z0-9_+]+)*)?( \([a-z_]+ [0-9.]+s\))?$' out.txt) -ne 0 ]] ||
    ! grep -qx 'camera_move_forward: w' out.txt || ! grep -qx 'reset_camera: pad_south' out.txt ||
    ! grep -qx 'reset_hold: r (hold 1s)' out.txt || ! grep -qx 'zoom: negative z, positive x' out.txt; then
    fail "--show-bindings ($layer) printed other lines: $(cat out.txt)"
  elif [[ $(wc -l <err.txt) -ne 1 ]] || ! grep -q '^fly_camera: the key labels are left out: ' err.txt; then
    fail "--show-bindings ($layer): stderr is not one line saying why there are no labels: $(cat err.txt)"
  fi
  rm -f out.txt err.txt
  [[ -z $(ls -A) ]] || fail "--show-bindings ($layer) left files behind: $(ls -A)"
done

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
