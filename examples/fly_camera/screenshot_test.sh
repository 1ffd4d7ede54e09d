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
