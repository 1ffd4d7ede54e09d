# Sourced by the example's end-to-end tests. Bounds the whole run, keeps a
# work directory and the processes the test starts (`app`, `xvfb`) until it
# exits, starts an Xvfb display of its own, waits on the lines the
# application prints to the file named by `out`, and closes it with Escape.

# The whole run is bounded: re-run the test under timeout once.
if [ -z "${FLY_CAMERA_TEST_BOUNDED:-}" ]; then
  FLY_CAMERA_TEST_BOUNDED=1 exec timeout 200 "$0" "$@"
fi
work=$(mktemp -d)
app=""
xvfb=""
out=""
mark=0
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: out of time"; exit 1' TERM INT

fail() {
  echo "FAIL: $*"
  echo "--- fly_camera printed:"
  cat "$out" 2>/dev/null || true
  echo "--- fly_camera stderr:"
  cat "$out.err" 2>/dev/null || true
  exit 1
}

# Marks the output so far: the checks that follow read only the lines after it.
mark() { mark=$(wc -l <"$out"); }

# The lines printed since the mark.
since_mark() { tail -n "+$((mark + 1))" "$out"; }

# Polls every 0.1 s, $1 times at most, until the rest of the command line succeeds.
poll() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

has_line() { since_mark | grep -q -E -- "$1"; }

# Waits for a line after the mark that matches the extended regular expression $1.
# Software OpenGL can be slow: 30 s at most.
expect_line() { poll 300 has_line "$1" || fail "${layer:+$layer: }no line after the mark matches: $1"; }

# A display of its own, with Xvfb options "$@": Xvfb picks a free number and
# writes it to fd 3. OpenGL through Mesa's software renderer.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp "$@" 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { out=$work/xvfb.log; fail "Xvfb did not start"; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  export LIBGL_ALWAYS_SOFTWARE=1
}

app_gone() { ! kill -0 "$app" 2>/dev/null; }

# Presses Escape and waits for the application to end, its exit status in `status`.
escape_and_wait() {
  mark
  xdotool key Escape
  poll 300 app_gone || fail "${layer:+$layer: }Escape did not close the window"
  status=0
  wait "$app" || status=$?
  app=""
}

# Escape closes it cleanly, showing the close intent and then 'closed'.
close_with_escape() {
  escape_and_wait
  [ "$status" -eq 0 ] || fail "${layer:+$layer: }fly_camera exited with status $status"
  has_line 'intents=\[close\]' || fail "${layer:+$layer: }no line after Escape shows the close intent"
  tail -n 1 "$out" | grep -qx closed || fail "${layer:+$layer: }the last line is not 'closed'"
  if grep -q -i -E 'nan|inf' "$out"; then fail "${layer:+$layer: }a value was NaN or infinite"; fi
}
