# Sourced by the example's end-to-end tests. Bounds the whole run, keeps a
# work directory and the processes the test starts (`app`, `other`, `xvfb`)
# until it exits, starts an Xvfb display of its own, waits for the
# application's window and on the lines it prints to the file named by
# `out`, and closes it with Escape. Every wait reads the output or the X
# server's state, so a loaded machine only makes it take longer. Commands
# that read a pipe read it whole (grep >/dev/null, not grep -q or head):
# under pipefail a writer cut off early would fail the pipeline.

# The whole run is bounded: re-run the test under timeout once.
if [ -z "${FLY_CAMERA_TEST_BOUNDED:-}" ]; then
  FLY_CAMERA_TEST_BOUNDED=1 exec timeout 200 "$0" "$@"
fi
work=$(mktemp -d)
app=""
other=""
xvfb=""
out=""
mark=0
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$other" ] && kill "$other" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: out of time"; exit 1' TERM INT

fail() {
  echo "FAIL: $*"
  echo "--- fly_camera printed (the last 40 lines):"
  tail -n 40 "$out" 2>/dev/null || true
  echo "--- fly_camera stderr:"
  cat "$out.err" 2>/dev/null || true
  exit 1
}

# The application's output is read as it grows, by bash's builtins alone: on
# a loaded machine each process started costs more than the reading.
lines=()      # the lines of `out` read so far
partial=""    # the start of a line not yet whole
out_fd=""     # `out`, open for reading

# Makes $1 the (emptied) file the application prints to and the checks read.
watch() {
  [ -n "$out_fd" ] && exec {out_fd}<&-
  out=$1
  : >"$out"
  exec {out_fd}<"$out"
  lines=()
  partial=""
  mark=0
}

# Reads what the application printed since the last call into `lines`.
read_output() {
  local text
  while IFS= read -r -u "$out_fd" text; do
    lines+=("$partial$text")
    partial=""
  done
  partial+=$text
}

# Marks the output so far: the checks that follow read only the lines after it.
mark() {
  read_output
  mark=${#lines[@]}
}

# The lines printed since the mark.
since_mark() {
  read_output
  [ "${#lines[@]}" -gt "$mark" ] && printf '%s\n' "${lines[@]:mark}"
  return 0
}

# The first line after the mark that matches every extended regular
# expression given, in `line`, and its number in `line_number`; false when
# none does yet. Asked again the same, it reads only the lines that came since.
find_key=""  # the mark and the expressions of the last search
find_next=0  # where it is to go on
find_line() {
  local i pattern
  read_output
  if [ "$find_key" != "$mark $*" ]; then
    find_key="$mark $*"
    find_next=$mark
  fi
  for ((i = find_next; i < ${#lines[@]}; ++i)); do
    for pattern in "$@"; do [[ ${lines[i]} =~ $pattern ]] || continue 2; done
    line=${lines[i]}
    line_number=$((i + 1))
    return 0
  done
  find_next=${#lines[@]}
  return 1
}

# Polls every 0.05 s, for $1 seconds at most, until the rest of the command
# line succeeds.
poll() {
  local until=$((${EPOCHREALTIME/./} + $1 * 1000000))
  shift
  until "$@"; do
    [ "${EPOCHREALTIME/./}" -lt "$until" ] || return 1
    sleep 0.05
  done
}

has_line() { find_line "$1"; }

# Waits for a line after the mark that matches the extended regular expression $1.
# Software OpenGL on a loaded machine can be slow: 60 s at most.
expect_line() { poll 60 has_line "$1" || fail "${layer:+$layer: }no line after the mark matches: $1"; }

# A display of its own, with Xvfb options "$@": Xvfb picks a free number and
# writes it to fd 3. It keeps its state (the keyboard map) when its last
# client leaves. OpenGL through Mesa's software renderer.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset "$@" 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  poll 60 test -s "$work/display" || { out=$work/xvfb.log; fail "Xvfb did not start"; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  export LIBGL_ALWAYS_SOFTWARE=1
}

app_gone() { ! kill -0 "$app" 2>/dev/null; }

# The first visible window of process $1, in `wid`; false while it has none.
# A process that ended fails the test.
shown() {
  kill -0 "$1" 2>/dev/null || fail "${layer:+$layer: }fly_camera ended before its window showed"
  wid=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | sed -n 1p) || true
  [ -n "$wid" ]
}

# Waits for the window of process $1 (default: `app`) to show, its id in
# `wid`, and takes the focus to it (only a mapped window can take it).
focus_window() {
  poll 60 shown "${1:-$app}" || fail "${layer:+$layer: }no window"
  timeout 60 xdotool windowfocus --sync "$wid" || fail "${layer:+$layer: }the window did not take the focus"
}

# A second window to take the focus away to: a small fly_camera in the
# screen's corner, away from the pointer's paths, its window id in `other_wid`.
open_other_window() {
  local own=${wid:-}
  "$exe" --size 64x64 >/dev/null 2>"$work/other.err" &
  other=$!
  poll 60 shown "$other" || fail "the second window did not show"
  other_wid=$wid
  wid=$own
  timeout 60 xdotool windowmove --sync "$other_wid" 720 520 || fail "the second window did not move"
}

# Presses Escape and waits for the application to end, its exit status in `status`.
escape_and_wait() {
  mark
  xdotool key Escape
  poll 60 app_gone || fail "${layer:+$layer: }Escape did not close the window"
  status=0
  wait "$app" || status=$?
  app=""
}

# Escape closes it cleanly, showing the close intent and then 'closed'.
close_with_escape() {
  escape_and_wait
  [ "$status" -eq 0 ] || fail "${layer:+$layer: }fly_camera exited with status $status"
  has_line 'intents=\[close\]' || fail "${layer:+$layer: }no line after Escape shows the close intent"
  [ "$(tail -n 1 "$out")" = closed ] || fail "${layer:+$layer: }the last line is not 'closed'"
  if grep -q -i -E 'nan|inf' "$out"; then fail "${layer:+$layer: }a value was NaN or infinite"; fi
}

# True when a line after the mark matches $1 and its pose satisfies the awk
# condition $2, over x y z yaw pitch speed. Reads every line: see above.
has_pose() {
  find_line "$1" || return 1
  since_mark | grep -E -- "$1" | awk "
    !found && match(\$0, /pos=\\([^)]*\\) yaw=[^ ]+ pitch=[^ ]+ speed=[^ ]+/) {
      s = substr(\$0, RSTART, RLENGTH)
      gsub(/pos=\\(|\\)|yaw=|pitch=|speed=/, \"\", s)
      gsub(/,/, \" \", s)
      split(s, v, \" \")
      x = v[1]; y = v[2]; z = v[3]; yaw = v[4]; pitch = v[5]; speed = v[6]
      if ($2) found = 1
    }
    END { exit !found }"
}

expect_pose() { poll 60 has_pose "$1" "$2" || fail "no line after the mark matches '$1' with $2"; }

# Succeeds when the share (0 to 1) of pixels of colour R G B in a region of a
# screenshot compares with a bound: share FILE R G B LEFT TOP RIGHT BOTTOM OP
# BOUND. The test sets `png_check` to fly_camera_png_check.
share() {
  local value
  value=$("$png_check" "${@:1:8}") || fail "cannot read $1"
  awk "BEGIN { exit !($value $9 ${10}) }"
}
sky=(140 179 217)           # the clear colour
centre=(0.42 0.4 0.58 0.6)  # inside the first box, seen from the start
