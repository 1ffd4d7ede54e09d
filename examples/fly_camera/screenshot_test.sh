#!/usr/bin/env bash
# --screenshot writes the format its name's extension names, in any case:
# a replayed session (no input device needed) ends, and its last frame is
# written as PNG or JPEG, read back to the sky above and the first box in
# the centre, the right way up. A name through a dangling symlink creates
# the file it names and keeps the link.
# Usage: screenshot_test.sh <fly_camera> <fly_camera_png_check>
set -euo pipefail
source "$(dirname "$0")/end_to_end.sh"
exe=$1
png_check=$2

# The checker itself, on a 4x2 image of known pixels: in the top row the
# sky's colour, +6 in each channel, +7 in red, -6 in each; below, -7 in
# blue, black, white, the sky's colour. Within 6 in each channel matches;
# the region's left and top edges are in it, its right and bottom are not.
base64 -d >"$work/known.png" <<'PNG'
iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAIklEQVR4nGPo2Xxz0s77kzffbFt7maFn8yUGBob///8DRQHMcA+O6hRtfQAAAABJRU5ErkJggg==
PNG
while read -r want args; do
  # shellcheck disable=SC2086 # the arguments are words
  got=$("$png_check" "$work/known.png" $args) || fail "png_check $args: status $?"
  [ "$got" = "$want" ] || fail "png_check $args: $got, not $want"
done <<'CASES'
0.5000 140 179 217 0 0 1 1
0.7500 140 179 217 0 0 1 0.5
0.2500 140 179 217 0.25 0 0.75 1
1.0000 140 179 217 0.75 0.5 1 1
0.0000 140 179 217 0 0.5 0.25 1
0.0000 140 179 217 0 0 0.1 0.1
0.1250 0 0 0 0 0 1 1
0.1250 255 255 255 0 0 1 1
CASES
usage_line='usage: fly_camera_png_check FILE R G B LEFT TOP RIGHT BOTTOM (colour 0-255, edges 0-1)'
while read -r args; do
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  "$png_check" "$work/known.png" $args >"$work/check.out" 2>"$work/check.err" || status=$?
  [ "$status" -eq 2 ] && [ ! -s "$work/check.out" ] && [ "$(cat "$work/check.err")" = "$usage_line" ] ||
    fail "png_check $args: status $status, $(cat "$work/check.out" "$work/check.err")"
done <<'CASES'
1 2 3
1 2 3 0 0 1 1 1
255.5 0 0 0 0 1 1
0 -1 0 0 0 1 1
0 0 256 0 0 1 1
0 0 0 0 0 1.01 1
0 0 0 0 0 1 1x
0 0 0 0.5 0 0.5 1
0 0 0 0 0.5 1 0.5
0 0 0 0.6 0 0.5 1
CASES
status=0
"$png_check" "$work/none.png" 1 2 3 0 0 1 1 >"$work/check.out" 2>"$work/check.err" || status=$?
[ "$status" -eq 2 ] && [ "$(cat "$work/check.err")" = "fly_camera_png_check: cannot read $work/none.png: can't fopen" ] ||
  fail "png_check of a missing file: status $status, $(cat "$work/check.err")"

start_xvfb
printf 'tovra_input_recording 1\nframe 0.016\nframe 0.016\nframe 0.016\n' >"$work/script.txt"
ln -s shots/linked.jpeg "$work/link.jpeg"
mkdir "$work/shots"
for name in shot.png shot.jpg shot.JPEG link.jpeg; do
  out=$work/$name.out
  status=0
  timeout 60 "$exe" --size 320x240 --replay "$work/script.txt" --screenshot "$work/$name" >"$out" 2>"$out.err" ||
    status=$?
  [ "$status" -eq 0 ] || fail "--screenshot $name: status $status"
  file=$work/$name
  [ "$name" = link.jpeg ] && file=$work/shots/linked.jpeg
  magic=$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')
  case $name in
    *.png) want=89504e47 ;;  # \x89PNG
    *) want=ffd8ffe0 ;;      # a JPEG's start of image, then its JFIF segment
  esac
  [ "$magic" = "$want" ] || fail "$name begins with $magic, not $want"
  share "$file" "${sky[@]}" 0 0 1 0.1 '>' 0.95 || fail "$name: the top of the view is not the sky"
  share "$file" "${sky[@]}" 0 0.9 1 1 '<' 0.05 || fail "$name: the bottom of the view is sky: upside down"
  share "$file" "${sky[@]}" "${centre[@]}" '<' 0.05 || fail "$name: the first box does not fill the centre"
done
[ -L "$work/link.jpeg" ] || fail "the screenshot replaced the symlink it was named by"
echo "screenshots: PNG and JPEG by their names, the right way up"
