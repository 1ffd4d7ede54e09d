#!/usr/bin/env bash
# End to end, once per window layer: drives `fly_camera --window glfw` and
# `--window sdl2` on one Xvfb display with the same xdotool steps, then checks
# that what does not depend on timing is identical between the two runs: the
# states between steps (held keys, intents, direction; repeats merged), the
# one-shot intents fired, the typed text, and the summed movement and wheel.
# Usage: window_layers_test.sh <fly_camera> <fly_camera_keymap>
set -Eeuo pipefail
source "$(dirname "$0")/end_to_end.sh"
exe=$1
keymap=$2
trap 'fail "${layer:-}: this failed: $BASH_COMMAND"' ERR

# A frame between steps: no key went down or up in it.
settled='pressed=\[\] released=\[\]'
# What a step notes of the state it ends in.
state_pattern='(held=\[[^]]*\]).*(intents=\[[^]]*\]).*(dir=\([^)]*\))'

# Runs xdotool with the arguments as one step: waits for a line matching
# $expect, then for a settled line from that one on matching $then (any, when
# empty), and notes that line's held keys, intents and direction as the
# state the step ends in. How a step's own events fall into frames depends
# on timing; the state between steps does not.
step() {
  mark
  xdotool "$@"
  expect_line "$expect"
  find_line "$expect"
  mark=$((line_number - 1))
  poll 60 find_line "$settled" "${then:-.}" || fail "$layer: no settled line after '$expect' matches: $then"
  [[ $line =~ $state_pattern ]]
  echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]}" >>"$out.states"
}

# The refusal count on the line the last step settled on.
refused_so_far() { sed -E 's/.* refused=([0-9]+) .*/\1/' <<<"$line"; }

# Drives one window layer; its lines go to $work/$1.out.
drive() {
  layer=$1
  watch "$work/$layer.out"
  : >"$out.states"
  "$exe" --trace --window "$layer" --size 640x480 >"$out" 2>"$out.err" &
  app=$!
  focus_window
  expect_line 'pos='
  # The pointer in place before the sums start: GLFW's glue counts no movement
  # for the first position after a focus change, SDL does.
  expect='mouse=\(200,150\)' then='' step mousemove --window "$wid" 200 150
  wc -l <"$out" >"$out.start"

  # W, D, then S held: forward, the diagonal, then right alone as S cancels W.
  expect='pressed=\[w\]' then='held=\[w\] .*intents=\[forward\] dir=\(0,0,1\)' step keydown w
  expect='pressed=\[d\]' then='held=\[d w\] .*intents=\[forward right\] dir=\(0\.707107,0,0\.707107\)' step keydown d
  expect='pressed=\[s\]' then='held=\[d s w\] .*intents=\[forward back right\] dir=\(1,0,0\)' step keydown s
  expect='released=\[w\]' then='held=\[d s\] .*intents=\[back right\]' step keyup w
  expect='released=\[s\]' then='held=\[d\] .*intents=\[right\] dir=\(1,0,0\)' step keyup s
  expect='released=\[d\]' then='held=\[\] .*intents=\[\] dir=\(0,0,0\)' step keyup d

  # A tap within a frame: pressed and released with no delay, still seen;
  # too short for R's hold to reset.
  expect='pressed=\[r\].*intents=\[\]' then='held=\[\] .*intents=\[\]' step key --delay 0 r

  # Shift held with a letter: the upper-case character.
  expect='pressed=\[left_shift\]' then='held=\[left_shift\]' step keydown shift
  expect='chars=\[U\+0058\]' then='held=\[left_shift\]' step key --delay 0 x
  expect='released=\[left_shift\]' then='held=\[\]' step keyup shift

  # The right button held with a drag: orbit, and the camera turns.
  expect='buttons=\[right\]' then='buttons=\[right\] .*intents=\[orbit\]' step mousedown 3
  expect='mouse=\(260,190\)' then='' step mousemove --window "$wid" 260 190
  expect='mouse=\(300,230\)' then='' step mousemove --window "$wid" 300 230
  expect='buttons=\[\]' then='intents=\[\]' step mouseup 3

  # The wheel: two notches up, one down, two left, one right.
  for button in 4 4 5 6 6 7; do
    expect='events=\[[^]]*mouse_scroll' then='scroll=\(0,0\)' step click "$button"
  done

  # Typed text: ASCII first.
  expect='chars=\[U\+0068\]' then='held=\[\]' step key --delay 0 h
  # A media key neither library gives a GLFW key: refused going down and up,
  # and nothing else changes.
  # (Before the non-ASCII text: GLFW refuses the keys xdotool types those with.)
  before=$(refused_so_far)
  expect="refused=$((before + 2)) " then='held=\[\] .*intents=\[\]' step key --delay 0 XF86AudioPlay

  # Two characters outside ASCII: two and three bytes of UTF-8, each on a key
  # of its own (fly_camera_keymap) that neither library has a key code for.
  expect='chars=\[U\+00E9\]' then='' step type 'é'
  expect='chars=\[U\+20AC\]' then='' step type '€'

  # The focus to another window and back, with W and the right button held
  # and let go while away. Losing the focus releases both; the releases that
  # follow are dropped as stale, which is no refusal. Shift, pressed back in
  # focus, shows that the application has read them. The count is taken
  # once W is down: the refusals of the keys that typed € may land a frame
  # after its character, but never after W's press.
  expect='pressed=\[w\]' then='held=\[w\]' step keydown w
  before=$(refused_so_far)
  expect='buttons=\[right\]' then='intents=\[forward orbit\]' step mousedown 3
  expect='held=\[\] .*buttons=\[\]' then='intents=\[\]' step windowfocus --sync "$other_wid"
  xdotool keyup w mouseup 3
  timeout 60 xdotool windowfocus --sync "$wid" || fail "$layer: the window did not take the focus back"
  expect='pressed=\[left_shift\]' then="held=\[left_shift\] .* refused=$before " step keydown shift
  expect='released=\[left_shift\]' then='held=\[\]' step keyup shift

  close_with_escape
}

# What a run shows that does not depend on timing, one item a line.
states() {  # the state each step ended in; repeats merged
  uniq "$1.states"
}
one_shots() {  # one-shot intents and application actions fired, in order
  grep -o -E 'intents=\[[^]]*\]|fired=\[[^]]*\]' "$1" |
    grep -o -E '\b(close|wireframe|pipeline|reset|toggle_help|reset_hold)\b' || true
}
text() { grep -o -E 'chars=\[[^]]+\]' "$1" | tr -d '\n'; echo; }
sums() {  # movement after the pointer was placed, and all the wheel
  tail -n "+$(($(cat "$1.start") + 1))" "$1" |
    sed -n -E 's/.* d=\(([^,]+),([^)]+)\) scroll=\(([^,]+),([^)]+)\).*/\1 \2 \3 \4/p' |
    awk '{ dx += $1; dy += $2 } END { printf "moved %g %g\n", dx, dy }'
  sed -n -E 's/.* scroll=\(([^,]+),([^)]+)\).*/\1 \2/p' "$1" |
    awk '{ sx += $1; sy += $2 } END { printf "wheel %g %g\n", sx, sy }'
}
summary() {
  echo "== states"
  states "$1"
  echo "== one-shots"
  one_shots "$1"
  echo "== text"
  text "$1"
  echo "== sums"
  sums "$1"
}

# No auto-repeat: how many repeats (and repeated characters) a held key gives
# depends on timing.
start_xvfb -r
"$keymap" eacute U20AC || fail "cannot put é and € on keys"
open_other_window

for layer in glfw sdl2; do drive "$layer"; done

summary "$work/glfw.out" >"$work/glfw.summary"
summary "$work/sdl2.out" >"$work/sdl2.summary"
if ! diff -u "$work/glfw.summary" "$work/sdl2.summary"; then fail "the two window layers differ (above)"; fi

# And what both show is what was done.
shows() { grep -q -x -F -- "$1" "$work/glfw.summary" || fail "$2; both layers show:$(printf '\n')$(cat "$work/glfw.summary")"; }
shows 'moved 100 80' "the summed movement is not (100, 80)"
shows 'wheel 1 1' "the summed wheel is not (1, 1), left and up positive as GLFW has it"
shows 'chars=[U+0077]chars=[U+0064]chars=[U+0073]chars=[U+0072]chars=[U+0058]chars=[U+0068]chars=[U+00E9]chars=[U+20AC]chars=[U+0077]' "the typed text is not w d s r X h é € w"
shows 'toggle_help' "the tap of H did not toggle the help"
! grep -q -x -E 'reset|reset_hold' "$work/glfw.summary" || fail "the tap of R reset the camera"
shows 'held=[d s w] intents=[forward back right] dir=(1,0,0)' "W, S and D held did not give right"
cat "$work/sdl2.summary"
echo "window layers end to end: passed"
