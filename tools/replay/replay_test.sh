#!/usr/bin/env bash
# tovra_input_replay on real files: each command, each kind of bad file and
# bad usage, with exit status and the one-line error.
# Usage: replay_test.sh TOOL WORK_DIR VERSION TESTDATA
set -euo pipefail
tool=$1
dir=$2
version=$3
testdata=$4
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME STATUS PATTERN ARGS...: the tool exits with STATUS, and when
# PATTERN is not empty, stderr is one line, the tool's name and then text
# matching PATTERN (an extended regex), with no control character in it.
run() {
  local name=$1 want=$2 pattern=$3
  shift 3
  local got=0
  "$tool" "$@" >out.txt 2>err.txt || got=$?
  if [[ $got -ne $want ]]; then
    fail "$name: exit $got, wanted $want; stderr: $(cat err.txt)"
    return
  fi
  if [[ -n $pattern ]]; then
    if [[ $(wc -l <err.txt) -ne 1 ]] || ! grep -Eq -- "^tovra_input_replay: $pattern" err.txt; then
      fail "$name: stderr is not one line matching 'tovra_input_replay: $pattern': $(cat err.txt)"
    elif LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <err.txt); then
      fail "$name: a control character on stderr: $(cat -v err.txt)"
    fi
  fi
}

# same_out NAME: stdout of the last run is exactly the text on stdin.
same_out() {
  local name=$1
  cat >expected_out.txt
  cmp -s out.txt expected_out.txt || fail "$name: $(diff expected_out.txt out.txt)"
}

cat >script.txt <<'TEXT'
# W held for two frames while the right button turns the camera
tovra_input_recording 1
key_press w scancode=25
mouse_press mouse_right 100 100
frame 0.5
mouse_move 110 100 10 0   # ten pixels right
frame 0.5
key_release w scancode=25
char_input U+00E9
refused 2                 # two inputs the window layer refused
frame 0.25
TEXT

# The commands on a sound recording.
run "pack" 0 "" pack script.txt rec.tir
run "dump" 0 "" dump rec.tir
grep -v '^#' script.txt | sed 's/ *#.*//' >expected.txt
cmp -s out.txt expected.txt || fail "dump differs from the script: $(diff out.txt expected.txt)"
cp out.txt dumped.txt
run "pack the dump" 0 "" pack dumped.txt again.tir
cmp -s rec.tir again.tir || fail "text to binary and back changed the bytes"
run "info" 0 "" info rec.tir
same_out "info, every line" <<'TEXT'
frames: 3
duration: 1.25 s
events: 5
  key_press: 1
  key_release: 1
  key_repeat: 0
  mouse_move: 1
  mouse_press: 1
  mouse_release: 0
  mouse_scroll: 0
  char_input: 1
focus losses: 0
max_events changes: 0
refused inputs: 2
bytes: 68
bytes per event: 13.60
TEXT
grep -qx "frames: 3" out.txt || fail "info: $(cat out.txt)"
grep -qx "  key_press: 1" out.txt || fail "info by kind: $(cat out.txt)"
grep -qx "duration: 1.25 s" out.txt || fail "info duration: $(cat out.txt)"
grep -Eq "^bytes per event: [0-9]+\.[0-9]{2}$" out.txt || fail "info bytes per event: $(cat out.txt)"
grep -qx "refused inputs: 2" out.txt || fail "info refused inputs: $(cat out.txt)"
# Frames without events have no bytes per event to tell.
printf 'tovra_input_recording 1\nframe 0.5\nfocus_loss\nfocus_loss\nmax_events 5\nframe 0.25\n' >quiet.txt
run "info without events" 0 "" info quiet.txt
# info's lines for a recording without key or mouse events.
no_events="events: 0
$(printf '  %s: 0\n' key_press key_release key_repeat mouse_move mouse_press mouse_release mouse_scroll char_input)"
same_out "info without events, every line" <<TEXT
frames: 2
duration: 0.75 s
$no_events
focus losses: 2
max_events changes: 1
refused inputs: 0
bytes: 46
TEXT
grep -qx "events: 0" out.txt && grep -qx "frames: 2" out.txt || fail "info without events: $(cat out.txt)"
if ! grep -qx "focus losses: 2" out.txt || ! grep -qx "max_events changes: 1" out.txt; then
  fail "info counts of steps: $(cat out.txt)"
fi
if grep -q -i -E "per event|inf|nan" out.txt; then fail "info without events: $(cat out.txt)"; fi
run "verify without events" 0 "" verify quiet.txt
same_out "verify without events" <<<"quiet.txt: sound: 2 frames, 0 events"
run "play without events" 0 "" play quiet.txt
same_out "play without events" <<<"frames=2 events=0 dropped=0 held=[] state=c7780bdba9579afa position=(0,1.5,9) yaw=0 pitch=0 speed_factor=1 speed=5/s camera_refused=0"
run "verify" 0 "" verify rec.tir
grep -q "rec.tir: sound: 3 frames, 5 events" out.txt || fail "verify: $(cat out.txt)"
same_out "verify, the whole line" <<<"rec.tir: sound: 3 frames, 5 events"
run "play" 0 "" play rec.tir
grep -Eq '^frames=3 events=5 dropped=0 held=\[\] state=[0-9a-f]{16} position=\(' out.txt || fail "play: $(cat out.txt)"
grep -q "yaw=0.025 " out.txt || fail "play did not turn the camera: $(cat out.txt)"
same_out "play, the whole line" <<<"frames=3 events=5 dropped=0 held=[] state=52fd05e11930a486 position=(0.031246744893390417,1.5,6.500390604655371) yaw=0.025 pitch=0 speed_factor=1 speed=5/s camera_refused=0"
cp out.txt played.txt
run "play the text form" 0 "" play script.txt
cmp -s out.txt played.txt || fail "the text form plays differently"

# --bindings: the recording's W no longer moves, the right button still turns.
printf '[bindings]\ncamera_move_forward = ["up"]\n' >rebound.toml
run "play --bindings" 0 "" play --bindings rebound.toml rec.tir
grep -q "yaw=0.025 " out.txt || fail "play --bindings did not turn the camera: $(cat out.txt)"
grep -q "position=(0,1.5,9) " out.txt || fail "play --bindings moved on an unbound W: $(cat out.txt)"
cmp -s out.txt played.txt && fail "play --bindings played as the defaults"
# The start and speed fly_camera flies with: W held for 1 s (four frames of 0.25 s, the longest a frame moves) from (0,1.5,9) at 5 units a second ends at
# z = 4; --start, --speed and --capture set them, and the line says the speed in units a second.
printf 'tovra_input_recording 1\nkey_press w\nframe 0.25\nframe 0.25\nframe 0.25\nframe 0.25\nkey_release w\nmouse_move 10 0 40 0\nframe 0.25\n' >walk.txt
play_cases=(
  "||position=(0,1.5,4) yaw=0 pitch=0 speed_factor=1 speed=5/s "
  "--start 1,2,3|--speed 2|position=(1,2,1) yaw=0 pitch=0 speed_factor=1 speed=2/s "
  "--start -0.5,1e3,0|--capture|position=(-0.5,1000,-5) yaw=0.1 pitch=0 speed_factor=1 speed=5/s "
  "--speed=0||position=(0,1.5,9) yaw=0 pitch=0 speed_factor=1 speed=0/s "
)
for case in "${play_cases[@]}"; do
  IFS='|' read -r first second want <<<"$case"
  # shellcheck disable=SC2086 # the options split on purpose
  run "play $first $second" 0 "" play $first $second walk.txt
  grep -qF -- "$want" out.txt || fail "play $first $second: $(cat out.txt), not $want"
done
for bad in "--start 1,2" "--start 1;2;3" "--start 1,2,3,4" "--start 1,2,nan" "--start 1,2,inf" "--start 1,,3" "--start x,y,z" \
  "--start 1,2,3x" "--speed -1" "--speed nan" "--speed 1e999" "--speed 5/s"; do
  option=${bad%% *}
  expected='--start: expected X,Y,Z, three finite numbers'
  [[ $option == --speed ]] && expected='--speed: expected a finite number of units per second, 0 or more'
  # shellcheck disable=SC2086
  run "play $bad" 2 "$expected \(see --help\)$" play $bad walk.txt
  [[ ! -s out.txt ]] || fail "play $bad still played: $(cat out.txt)"
done
# A bad file stops it with the file's line and column, before playing.
printf '[bindings]\ncamera_orbit = ["hyper+mouse_right"]\n' >bad.toml
run "play --bindings, bad file" 1 'bad\.toml:2:18: unknown modifier "hyper" in "hyper\+mouse_right" \(the modifiers are shift, ctrl, alt and super\)$' \
  play --bindings bad.toml rec.tir
[[ ! -s out.txt ]] || fail "play --bindings with a bad file still printed: $(cat out.txt)"
run "play --bindings, no file" 1 'missing\.toml: cannot be read: No such file or directory$' \
  play --bindings missing.toml rec.tir
run "play --bindings, a name with an escape" 1 '"no\\x1B\[31mad\\x0Ab\.toml": cannot be read: No such file or directory$' \
  play --bindings "$(printf 'no\033[31mad\nb.toml')" rec.tir

# Pads: a left stick held full forward for 1 s flies as W held does (z from 9
# to 4), the right stick turns; a second pad comes and goes; the text form
# comes back line for line and plays the same.
cat >pads.txt <<'TEXT'
# Pad 0 flies forward and turns; pad 1 connects, holds a button, is unplugged
tovra_input_recording 2
pad_connected 0 xbox "Xbox 360 Controller"
pad_axis 0 left_stick_y -1
frame 0.25
pad_connected 1 playstation "Pad \"2\" \xe2\x80\x94 #"
pad_down 1 pad_south
frame 0.25
pad_disconnected 1
frame 0.25
pad_down 0 pad_east
frame 0.25
pad_axis 0 left_stick_y 0
pad_axis 0 right_stick_x 1
frame 0.25
TEXT
run "pack pads" 0 "" pack pads.txt pads.tir
[[ $(head -c 12 pads.tir | tail -c 4 | od -An -tu4 | tr -d ' ') == 2 ]] || fail "a recording of pads is not version 2"
run "dump pads" 0 "" dump pads.tir
grep -v '^#' pads.txt >expected.txt
cmp -s out.txt expected.txt || fail "dump of pads differs from the script: $(diff out.txt expected.txt)"
run "info pads" 0 "" info pads.tir
grep -qx "pad events: 8" out.txt && grep -qx "  pad_connected: 2" out.txt && grep -qx "  pad_axis: 3" out.txt ||
  fail "info pads: $(cat out.txt)"
same_out "info pads, every line" <<TEXT
frames: 5
duration: 1.25 s
$no_events
pad events: 8
  pad_connected: 2
  pad_disconnected: 1
  pad_down: 2
  pad_up: 0
  pad_axis: 3
focus losses: 0
max_events changes: 0
refused inputs: 0
bytes: 124
bytes per event: 15.50
TEXT
run "verify pads" 0 "" verify pads.tir
grep -q "pads.tir: sound: 5 frames, 0 events, 8 pad events" out.txt || fail "verify pads: $(cat out.txt)"
same_out "verify pads, the whole line" <<<"pads.tir: sound: 5 frames, 0 events, 8 pad events"
run "play pads" 0 "" play pads.tir
# The stick flies as W does (1.25 a frame), the second pad's south resets
# the camera in frame 2 as R would, and the stick flies on for two frames.
grep -q "position=(0,1.5,6.5) " out.txt || fail "play: the pads did not fly and reset as W and R would: $(cat out.txt)"
grep -q "yaw=0 " out.txt && fail "play: the right stick did not turn: $(cat out.txt)"
grep -Eq ' pad_events=8 pads=\[0:xbox\+pad_east\] pads_state=[0-9a-f]{16}$' out.txt || fail "play pads: $(cat out.txt)"
same_out "play pads, the whole line" <<<"frames=5 events=0 dropped=0 held=[] state=9ca397c5b30e5a18 position=(0,1.5,6.5) yaw=0.625 pitch=0 speed_factor=1 speed=5/s camera_refused=0 pad_events=8 pads=[0:xbox+pad_east] pads_state=44a5135fd61647a1"
cp out.txt pads_played.txt
run "play the pads' text form" 0 "" play pads.txt
cmp -s out.txt pads_played.txt || fail "the pads' text form plays differently"
# Events past max_events are dropped from the frame's list (the keys are
# still held) and counted; a pad in the last slot is listed by its family.
printf 'tovra_input_recording 2\nmax_events 1\nkey_press w\nkey_press a\npad_connected 3 nintendo "N"\nframe 0.5\n' >drop.txt
run "play with a dropped event" 0 "" play drop.txt
same_out "play with a dropped event" <<<"frames=1 events=2 dropped=1 held=[a,w] state=2024174edb55fb37 position=(-0.8838834764831843,1.5,8.116116523516816) yaw=0 pitch=0 speed_factor=1 speed=5/s camera_refused=0 pad_events=1 pads=[3:nintendo] pads_state=bd585d080d5cff62"
# Every family by its name, pads joined by ',', each held button in order
# up to the last (the right trigger's, held by its axis); held keys in code
# order from key code 0.
cat >families.txt <<'TEXT'
tovra_input_recording 2
key_press #511
key_press #1
key_press #0
pad_connected 0 other "O"
pad_connected 1 playstation "P"
pad_connected 2 xbox "X"
pad_down 2 pad_dpad_left
pad_down 2 pad_east
pad_down 2 pad_south
pad_axis 2 right_trigger 1
pad_down 1 pad_north
frame 0.5
TEXT
run "play pads of every family" 0 "" play families.txt
same_out "play pads of every family" <<<"frames=1 events=3 dropped=0 held=[#0,#1,#511] state=2df8ac6f52c9bd47 position=(0,1.5,9) yaw=0 pitch=0 speed_factor=1 speed=5/s camera_refused=0 pad_events=8 pads=[0:other,1:playstation+pad_north,2:xbox+pad_south+pad_east+pad_dpad_left+pad_right_trigger] pads_state=fed1703bf107bd04"
# A recording made before pads were recorded plays, dumps and packs as it did.
run "play a recording made before pads" 0 "" play "$testdata/before_pads.tir"
cmp -s out.txt "$testdata/before_pads.play" || fail "an old recording plays differently: $(diff out.txt "$testdata/before_pads.play")"
run "dump a recording made before pads" 0 "" dump "$testdata/before_pads.tir"
cmp -s out.txt "$testdata/before_pads.txt" || fail "an old recording dumps differently"
run "pack its text" 0 "" pack "$testdata/before_pads.txt" old.tir
cmp -s old.tir "$testdata/before_pads.tir" || fail "an old recording's text packs to other bytes"
run "info of an old recording" 0 "" info "$testdata/before_pads.tir"
grep -q "pad" out.txt && fail "info of a version 1 recording speaks of pads: $(cat out.txt)"
# Bad pad lines: where, and what.
bad_pad() {
  local name=$1 line=$2 pattern=$3
  printf 'tovra_input_recording 2\npad_connected 0 xbox "X"\nframe 0.5\n%s\nframe 0.5\n' "$line" >badpad.txt
  run "pack: $name" 1 "badpad\.txt:4:$pattern" pack badpad.txt out.tir
}
bad_pad "slot past the last" "pad_down 4 pad_south" '10: frame 2: "4" is above 3$'
bad_pad "free slot" "pad_down 1 pad_south" '10: frame 2: no gamepad is connected in that slot: 1$'
bad_pad "taken slot" 'pad_connected 0 other ""' '15: frame 2: gamepad slot already holds a pad: 0$'
bad_pad "value past a float" "pad_axis 0 left_stick_x 1e39" '25: frame 2: "1e39" is too large or too small for a float$'
bad_pad "unknown family" 'pad_connected 1 sega "S"' '17: frame 2: unknown gamepad family "sega" \(other, xbox, playstation, nintendo\)$'
bad_pad "unknown axis" "pad_axis 0 left_z 0.5" \
  '12: frame 2: unknown gamepad axis "left_z" \(left_stick_x, left_stick_y, right_stick_x, right_stick_y, left_trigger, right_trigger\)$'
bad_pad "unknown button" "pad_down 0 pad_z" '12: frame 2: unknown gamepad button "pad_z" \(pad_south, pad_east \.\.\. pad_dpad_left\)$'
bad_pad "derived button" "pad_up 0 pad_left_trigger" '10: frame 2: gamepad button is above 14 \(the trigger buttons come from the trigger axes\)$'
bad_pad "NaN" "pad_axis 0 left_stick_x nan" '25: frame 2: gamepad axis value is not finite$'
bad_pad "stick range" "pad_axis 0 right_stick_y -1.5" '26: frame 2: gamepad stick value is outside -1 \.\. 1$'
bad_pad "trigger range" "pad_axis 0 right_trigger -0.5" '26: frame 2: gamepad trigger value is outside 0 \.\. 1$'
bad_pad "name too long" "pad_connected 1 xbox \"$(printf '%032d' 0)\"" '22: frame 2: gamepad name is longer than 31 bytes$'
bad_pad "a zero byte in the name" 'pad_connected 1 xbox "p\x00d"' '24: frame 2: gamepad name holds a zero byte$'
bad_pad "a control byte in the name" "pad_connected 1 xbox \"p$(printf '\t')d\"" '24: frame 2: gamepad name holds a control byte \(write it \\xNN\)$'
bad_pad "name unquoted" "pad_connected 1 xbox pad" '22: frame 2: gamepad name must be in double quotes$'
bad_pad "name without its end" 'pad_connected 1 xbox "pad' '22: frame 2: gamepad name has no closing quote$'
bad_pad "bad escape" 'pad_connected 1 xbox "p\q"' '24: frame 2: bad escape in gamepad name \(\\\\, \\" or \\x and two hex digits\)$'
printf 'tovra_input_recording 1\npad_connected 0 xbox "X"\nframe 0.5\n' >v1pad.txt
run "pads in a version 1 text" 1 'v1pad\.txt:2:1: frame 1: gamepad lines need the header "tovra_input_recording 2" \(this text has version 1\)$' \
  pack v1pad.txt out.tir

# Bad binary files: exit 1, one line naming file, byte, frame and fault.
size=$(stat -c %s rec.tir)
: >empty.tir
printf 'PK\x03\x04 not a recording at all' >magic.tir
cp rec.tir version.tir
printf '\x03' | dd of=version.tir bs=1 seek=8 conv=notrunc status=none
head -c $((size - 3)) rec.tir >cut.tir
cp rec.tir flipped.tir
printf '\xff' | dd of=flipped.tir bs=1 seek=16 conv=notrunc status=none
cp rec.tir long.tir
printf '\xff\xff' | dd of=long.tir bs=1 seek=12 conv=notrunc status=none
for command in info dump verify play; do
  run "$command empty" 1 'empty\.tir: byte 0, frame 1: empty file$' $command empty.tir
  run "$command wrong magic" 1 'magic\.tir: byte 0, frame 1: not a tovra_input recording \(wrong magic\)$' $command magic.tir
  run "$command newer version" 1 'version\.tir: byte 8, frame 1: format version 3 is newer than this reader, which reads up to version 2$' $command version.tir
  run "$command cut" 1 'cut\.tir: byte 46, frame 3: block of 22 bytes \(payload 16\) runs past the end of the file: 19 bytes left from its start$' $command cut.tir
  run "$command checksum" 1 'flipped\.tir: byte 12, frame 1: checksum mismatch \(stored 018a9bca, computed 37a7925d\)$' $command flipped.tir
  run "$command length" 1 'long\.tir: byte 12, frame 1: block length 65535 is above 4096, the most a writer makes$' $command long.tir
  run "$command missing" 1 'nothing\.tir: cannot read: No such file or directory$' $command nothing.tir
done
for bad in empty.tir magic.tir version.tir; do
  run "info of $bad" 1 "" info $bad
  [[ ! -s out.txt ]] || fail "info of $bad prints a summary of nothing: $(cat out.txt)"
done
run "info of a cut file" 1 "" info cut.tir
grep -qx "frames: 2" out.txt || fail "info of a cut file reports its whole frames: $(cat out.txt)"
# One whole frame before the damage is one to sum up, then the error.
printf 'tovra_input_recording 1\nkey_press w\nframe 0.5\n' >one.txt
run "pack one frame" 0 "" pack one.txt one.tir
cp one.tir one_cut.tir
printf '\x05' >>one_cut.tir
run "info of a file with one whole frame" 1 "one_cut\.tir: byte [0-9]+, frame 2: file ends inside a block's length$" \
  info one_cut.tir
if ! grep -qx "frames: 1" out.txt || ! grep -qx "  key_press: 1" out.txt; then
  fail "info of a file with one whole frame reports it: $(cat out.txt)"
fi
run "play --allow-truncated" 0 'cut\.tir: byte 46, frame 3: block of 22 bytes \(payload 16\) runs past the end of the file: 19 bytes left from its start \(playing the 2 whole frames before it\)$' \
  play --allow-truncated cut.tir
grep -q "^frames=2 " out.txt || fail "play --allow-truncated: $(cat out.txt)"
# An empty file is a recording cut before its first byte: no frames to play.
run "play --allow-truncated, empty" 0 'empty\.tir: byte 0, frame 1: empty file \(playing the 0 whole frames before it\)$' \
  play --allow-truncated empty.tir
grep -q "^frames=0 " out.txt || fail "play --allow-truncated of an empty file: $(cat out.txt)"
run "play --allow-truncated, corrupt" 1 'flipped\.tir: byte 12, frame 1: checksum mismatch \(stored 018a9bca, computed 37a7925d\)$' \
  play --allow-truncated flipped.tir
run "play --allow-truncated, a length no writer makes" 1 'long\.tir: byte 12, frame 1: block length 65535 is above 4096, the most a writer makes$' \
  play --allow-truncated long.tir

# Bad text: exit 1, one line with line:column and frame; pack writes nothing.
bad_text() {
  local name=$1 line=$2 pattern=$3
  printf 'tovra_input_recording 1\nframe 0.5\n%s\nframe 0.5\n' "$line" >bad.txt
  cp rec.tir out.tir
  run "pack: $name" 1 "bad\.txt:3:[0-9]+: frame 2: $pattern" pack bad.txt out.tir
  cmp -s out.tir rec.tir || fail "pack: $name changed its output file"
  run "play: $name" 1 "bad\.txt:3:[0-9]+: frame 2: $pattern" play bad.txt
}
bad_text "unknown word" "jump 3" 'unknown word "jump"$'
bad_text "bad number" "mouse_move 1 2x 0 0" 'bad number "2x"$'
bad_text "missing field" "mouse_move 1 2 0" "missing dy$"
bad_text "key code 512 or more" "key_press #600" "key code 600 is not below 512$"
bad_text "NaN" "mouse_move 0 nan 0 0" 'mouse position y is not finite: "nan"$'
bad_text "escape in a word" "$(printf 'key_press w\033[2J')" 'unknown key "w\\x1B\[2J"$'
printf keep >out.tir
run "pack a binary" 1 'rec\.tir: not the text form but binary \(dump gives its text\)$' pack rec.tir out.tir
[[ $(cat out.tir) == keep ]] || fail "pack of a binary changed its output file"
# A script without its header, or any text, is read as text and says so.
printf 'key_press w\nframe 0.5\n' >headless.txt
run "a script without its header" 1 'headless\.txt:1:1: frame 1: expected "tovra_input_recording 1" before the first record$' \
  verify headless.txt
# An empty text is a script without its header too, not a binary.
: >empty.txt
run "pack an empty text" 1 'empty\.txt:1:1: frame 1: expected "tovra_input_recording 1" before the first record$' \
  pack empty.txt out.tir
[[ $(cat out.tir) == keep ]] || fail "pack of an empty text changed its output file"
run "pack a missing text" 1 'nothing\.txt: cannot read: No such file or directory$' pack nothing.txt new.tir
[[ ! -e new.tir ]] || fail "pack left a file behind"
if ls -A | grep -q '^\.'; then fail "pack left a temporary file: $(ls -A)"; fi

# pack writes through symlinks: the links stay, also a dangling one and a
# relative chain across directories, and the file at the end of the chain is
# written (and created). A file keeps its permission bits; a new one gets
# 0666 less the umask.
printf old >kept.tir
chmod 600 kept.tir
ln -s kept.tir link.tir
run "pack through a symlink" 0 "" pack script.txt link.tir
[[ -L link.tir ]] || fail "pack replaced the symlink itself"
cmp -s kept.tir rec.tir || fail "pack through a symlink did not write its target"
[[ $(stat -c %a kept.tir) == 600 ]] || fail "pack changed the mode to $(stat -c %a kept.tir)"
mkdir links
ln -s ../made.tir links/hop
ln -s links/hop dangling.tir
run "pack through a dangling chain" 0 "" pack script.txt dangling.tir
[[ -L dangling.tir && -L links/hop ]] || fail "pack replaced a dangling symlink: $(ls -l dangling.tir links)"
cmp -s made.tir rec.tir || fail "pack through a dangling chain did not create its target"
ln -s loop.tir loop.tir
run "pack through a link loop" 1 'loop\.tir: cannot write: Too many levels of symbolic links$' pack script.txt loop.tir
(umask 027 && "$tool" pack script.txt masked.tir) || fail "pack under umask 027 failed"
[[ $(stat -c %a masked.tir) == 640 ]] || fail "a file pack made under umask 027 has mode $(stat -c %a masked.tir)"
rm -rf link.tir kept.tir links dangling.tir made.tir loop.tir masked.tir

# A device or a pipe is written directly; a pipe nobody reads is an error at
# once, not a wait; a directory is refused.
mkfifo pipe.tir
run "pack onto a pipe nobody reads" 1 'pipe\.tir: cannot write: no process reads the pipe$' pack script.txt pipe.tir
exec 3<>pipe.tir  # a reader that never blocks
run "pack onto a pipe" 0 "" pack script.txt pipe.tir
timeout 20 head -c "$(stat -c %s rec.tir)" <&3 >piped.tir || fail "pack onto a pipe sent too few bytes"
exec 3<&-
[[ -p pipe.tir ]] || fail "pack replaced a fifo"
cmp -s piped.tir rec.tir || fail "pack onto a pipe sent other bytes"
if [[ -w /dev/full ]]; then
  run "pack onto a full device" 1 '/dev/full: cannot write: No space left on device$' pack script.txt /dev/full
fi
mkdir dir.tir
run "pack onto a directory" 1 'dir\.tir: cannot write: Is a directory$' pack script.txt dir.tir
rm -f pipe.tir piped.tir
rmdir dir.tir

# A write that fails part way (files here may not pass 1 KiB, the signal for
# it ignored, as on a full disk) leaves the old file whole and no temporary.
{
  echo 'tovra_input_recording 1'
  for _ in $(seq 600); do echo 'mouse_move 1 2 3 4'; echo 'frame 0.5'; done
} >long.txt
printf old >big.tir
got=0
(trap '' XFSZ && ulimit -f 1 && exec "$tool" pack long.txt big.tir) 2>err.txt || got=$?
[[ $got -eq 1 ]] || fail "pack past the size limit: exit $got, wanted 1"
grep -qx 'tovra_input_replay: big\.tir: cannot write: File too large' err.txt || fail "pack past the size limit: $(cat err.txt)"
[[ $(cat big.tir) == old ]] || fail "a failed pack changed its output file"
if ls -A | grep -q '^\.'; then fail "a failed pack left a temporary file: $(ls -A)"; fi
run "pack without the limit" 0 "" pack long.txt big.tir
(($(stat -c %s big.tir) > 1024)) || fail "the long recording is not above the limit: $(stat -c %s big.tir) bytes"
rm -f long.txt big.tir

# Output that cannot be written is a failure, not a success.
if [[ -w /dev/full ]]; then
  got=0
  "$tool" dump rec.tir >/dev/full 2>err.txt || got=$?
  [[ $got -eq 1 ]] || fail "dump to a full disk: exit $got, wanted 1"
  grep -Eq '^tovra_input_replay: standard output: cannot write: No space left on device$' err.txt || fail "dump to a full disk: $(cat err.txt)"
fi

# A directory, or a name a terminal would act on: one line naming it, exit 1.
mkdir -p folder.tir
for command in info dump verify play; do
  run "$command a directory" 1 'folder\.tir: cannot read: Is a directory$' $command folder.tir
done
run "pack a directory" 1 'folder\.tir: cannot read: Is a directory$' pack folder.tir new.tir
# A device may never end: refused before it is read. A pipe whose first bytes
# are neither form is left at once: its writer finds the pipe closed long
# before its 100 MB are out.
for command in info dump verify play; do
  run "$command a device" 1 '/dev/zero: cannot read: not a regular file$' $command /dev/zero
done
rm -f writer.txt
mkfifo stream.tir
(status=0; head -c 100000000 /dev/zero >stream.tir || status=$?; echo $status >writer.txt) &
writer=$!
run "a pipe of neither form" 1 'stream\.tir: byte 0, frame 1: not a tovra_input recording \(wrong magic\)$' verify stream.tir
timeout 20 bash -c 'until [[ -s writer.txt ]]; do sleep 0.1; done' || fail "the pipe's writer did not end"
kill "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
rm -f stream.tir
[[ $(cat writer.txt 2>/dev/null) != 0 ]] || fail "the pipe was read to its end"
[[ ! -e new.tir ]] || fail "pack of a directory left a file behind"
run "a name with a newline" 1 '"no\\x0Asuch\.tir": cannot read: No such file or directory$' info "$(printf 'no\nsuch.tir')"
run "a name with an escape" 1 '"no\\x1B\[2Jsuch\.tir": cannot read: No such file or directory$' dump "$(printf 'no\033[2Jsuch.tir')"
rmdir folder.tir

# Bad usage: exit 2, one line saying what is wrong.
commands='info, dump, pack, verify and play \(see --help\)$'
run "no command" 2 "a command is required: $commands"
run "unknown command" 2 "unknown command \"frobnicate\": the commands are $commands" \
  frobnicate rec.tir
run "option before the command" 2 "unknown option \"-x\": a command comes first: $commands" \
  -x
run "missing file" 2 'FILE is required \(see --help\)$' info
run "an empty file name" 2 'FILE: the file name is empty \(see --help\)$' verify ""
run "an empty output name" 2 'OUT: the file name is empty \(see --help\)$' pack script.txt ""
run "bindings from an empty name" 2 '--bindings: the file name is empty \(see --help\)$' play --bindings "" rec.tir
run "pack without its output" 2 'OUT is required \(see --help\)$' pack script.txt
run "unknown flag" 2 'The following argument was not expected: --fast \(see --help\)$' play --fast rec.tir
run "extra argument" 2 'The following argument was not expected: more\.tir \(see --help\)$' verify rec.tir more.tir
run "a control character typed" 2 '"The following argument was not expected: x\\x1By" \(see --help\)$' verify rec.tir "$(printf 'x\033y')"
run "version" 0 "" --version
[[ $(cat out.txt) == "tovra_input_replay $version" ]] || fail "--version: $(cat out.txt), not $version"
[[ ! -s err.txt ]] || fail "--version wrote to stderr: $(cat err.txt)"
run "help" 0 "" --help
[[ ! -s err.txt ]] || fail "--help wrote to stderr: $(cat err.txt)"
grep -q "^Subcommands:" out.txt || fail "--help printed no commands: $(cat out.txt)"
run "a command's help" 0 "" play --help
grep -q -- "--allow-truncated" out.txt || fail "play --help: $(cat out.txt)"
# Each command and option says what it is for, every word of it.
run "help, every line" 0 "" --help
same_out "help, every line" <<'TEXT'
Inspect, convert, check and play tovra_input recordings (binary, or their text form)
Usage: tovra_input_replay [OPTIONS] SUBCOMMAND

Options:
  -h,--help                   Print this help message and exit
  --version                   Print the version and exit

Subcommands:
  info                        frames, events by kind, duration, bytes per event
  dump                        the text form on stdout
  pack                        text form to binary, written whole or not at all
  verify                      check every block and record
  play                        replay through InputState and FlyCamera; print a digest

TEXT
run "play's help, every line" 0 "" play --help
same_out "play's help, every line" <<'TEXT'
replay through InputState and FlyCamera; print a digest
Usage: tovra_input_replay play [OPTIONS] FILE

Positionals:
  FILE TEXT:FILE REQUIRED     recording

Options:
  -h,--help                   Print this help message and exit
  --allow-truncated           play the whole frames of a recording cut short
  --bindings TEXT:FILE        play with the bindings of this TOML file, over the defaults
  --start X,Y,Z               the camera's first position, X,Y,Z, looking along -Z (default 0,1.5,9, as fly_camera)
  --speed UNITS               camera_speed, units per second at speed factor 1 (default 5, as fly_camera)
  --capture                   the mouse always looks, not only with the right button (as fly_camera --capture)

TEXT
run "pack's help" 0 "" pack --help
if ! grep -qx '  TEXT TEXT:FILE REQUIRED     text form' out.txt ||
  ! grep -qx '  OUT TEXT:FILE REQUIRED      binary recording to write' out.txt; then
  fail "pack --help: $(cat out.txt)"
fi
for command in info dump verify; do
  run "$command's help" 0 "" $command --help
  grep -qx '  FILE TEXT:FILE REQUIRED     recording' out.txt || fail "$command --help: $(cat out.txt)"
done

if [[ $failures -ne 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "tovra_input_replay: all checks passed"
