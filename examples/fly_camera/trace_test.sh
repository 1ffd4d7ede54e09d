#!/usr/bin/env bash
# fly_camera's trace, every field of every line: a replayed script (no input
# device needed) of keys with modifiers, a repeat, characters, the three
# mouse buttons, a drag, the wheel, refused and dropped counts, the actions'
# zoom, tap and hold, and the intents, through either window layer. Each
# line is compared whole with what that frame must print, the closing line
# included. Then the same, recorded in binary and cut short.
# Usage: trace_test.sh <fly_camera>
set -euo pipefail
source "$(dirname "$0")/end_to_end.sh"
exe=$1

start_xvfb
cat >"$work/script.txt" <<'SCRIPT'
tovra_input_recording 2
frame 0.1
key_press left_shift scancode=50 mods=shift
frame 0.1
key_press w scancode=25 mods=shift
char_input U+0057
key_repeat w scancode=25 mods=shift
frame 0.1
key_release left_shift scancode=50
key_press d scancode=40 mods=ctrl+alt+super
frame 0.1
key_release w scancode=25
key_release d scancode=40
mouse_move 100 50 3 -2
mouse_press mouse_left 100 50
mouse_press mouse_middle 100 50
frame 0.1
mouse_press mouse_right 100 50
mouse_scroll 0.5 -1 100 50
frame 0.1
mouse_move 140 30 40 -20
refused 3
frame 0.1
mouse_release mouse_left 100 50
mouse_release mouse_middle 100 50
mouse_release mouse_right 100 50
key_press e scancode=26
key_press q scancode=24
key_press a scancode=38
frame 0.1
key_release e scancode=26
key_release q scancode=24
key_release a scancode=38
key_press s scancode=39
key_press z scancode=52
frame 0.1
key_release s scancode=39
key_release z scancode=52
key_press f1 scancode=67
key_press f2 scancode=68
char_input U+1F600
frame 0.1
key_release f1 scancode=67
key_release f2 scancode=68
key_press h scancode=43
frame 0.1
key_release h scancode=43
frame 0.1
max_events 2
key_press r scancode=27
key_press t scancode=28
key_press y scancode=29
frame 0.5
frame 0.6
frame 0.5
key_release r scancode=27
key_release t scancode=28
key_release y scancode=29
frame 0.1
key_press escape scancode=9
frame 0.1
SCRIPT

want='frame=1 drawn=1 held=[] pressed=[] released=[] mods=[] mouse=(0,0) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[] dir=(0,0,0) events=[] refused=0 dropped=0 pos=(0,1.5,9) yaw=0 pitch=0 speed=1 actions=[] fired=[] zoom=0 fov=60 help=off
frame=2 drawn=1 held=[left_shift] pressed=[left_shift] released=[] mods=[shift] mouse=(0,0) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[] dir=(0,0,0) events=[key_press] refused=0 dropped=0 pos=(0,1.5,9) yaw=0 pitch=0 speed=1 actions=[] fired=[] zoom=0 fov=60 help=off
frame=3 drawn=2 held=[w left_shift] pressed=[w] released=[] mods=[shift] mouse=(0,0) d=(0,0) scroll=(0,0) buttons=[] chars=[U+0057] intents=[forward] dir=(0,0,1) events=[key_press char_input key_repeat] refused=0 dropped=0 pos=(0,1.5,8.5) yaw=0 pitch=0 speed=1 actions=[] fired=[] zoom=0 fov=60 help=off
frame=4 drawn=3 held=[d w] pressed=[d] released=[left_shift] mods=[ctrl alt super] mouse=(0,0) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[forward right] dir=(0.707107,0,0.707107) events=[key_release key_press] refused=0 dropped=0 pos=(0.35355339059327373,1.5,8.1464466094067269) yaw=0 pitch=0 speed=1 actions=[] fired=[] zoom=0 fov=60 help=off
frame=5 drawn=3 held=[] pressed=[] released=[d w] mods=[] mouse=(100,50) d=(3,-2) scroll=(0,0) buttons=[left middle] chars=[] intents=[] dir=(0,0,0) events=[key_release key_release mouse_move mouse_press mouse_press] refused=0 dropped=0 pos=(0.35355339059327373,1.5,8.1464466094067269) yaw=0 pitch=0 speed=1 actions=[] fired=[] zoom=0 fov=60 help=off
frame=6 drawn=3 held=[] pressed=[] released=[] mods=[] mouse=(100,50) d=(0,0) scroll=(0.5,-1) buttons=[left right middle] chars=[] intents=[orbit] dir=(0,0,0) events=[mouse_press mouse_scroll] refused=0 dropped=0 pos=(0.35355339059327373,1.5,8.1464466094067269) yaw=0 pitch=0 speed=0.80000000000000004 actions=[] fired=[] zoom=0 fov=60 help=off
frame=7 drawn=4 held=[] pressed=[] released=[] mods=[] mouse=(140,30) d=(40,-20) scroll=(0,0) buttons=[left right middle] chars=[] intents=[orbit] dir=(0,0,0) events=[mouse_move] refused=3 dropped=0 pos=(0.35355339059327373,1.5,8.1464466094067269) yaw=0.10000000000000001 pitch=0.050000000000000003 speed=0.80000000000000004 actions=[] fired=[] zoom=0 fov=60 help=off
frame=8 drawn=5 held=[a e q] pressed=[a e q] released=[] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[left up down] dir=(-1,0,0) events=[mouse_release mouse_release mouse_release key_press key_press key_press] refused=3 dropped=0 pos=(-0.04444827551793662,1.5,8.1065132427479956) yaw=0.10000000000000001 pitch=0.050000000000000003 speed=0.80000000000000004 actions=[] fired=[] zoom=0 fov=60 help=off
frame=9 drawn=6 held=[s z] pressed=[s z] released=[a e q] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[back] dir=(0,0,-1) events=[key_release key_release key_release key_press key_press] refused=3 dropped=0 pos=(-0.084331735866792129,1.4800083322917286,8.5040175104141973) yaw=0.10000000000000001 pitch=0.050000000000000003 speed=0.80000000000000004 actions=[] fired=[] zoom=-1 fov=64 help=off
frame=10 drawn=7 held=[f1 f2] pressed=[f1 f2] released=[s z] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[U+1F600] intents=[wireframe pipeline] dir=(0,0,0) events=[key_release key_release key_press key_press char_input] refused=3 dropped=0 pos=(-0.084331735866792129,1.4800083322917286,8.5040175104141973) yaw=0.10000000000000001 pitch=0.050000000000000003 speed=0.80000000000000004 actions=[] fired=[] zoom=0 fov=64 help=off
frame=11 drawn=7 held=[h] pressed=[h] released=[f1 f2] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[] dir=(0,0,0) events=[key_release key_release key_press] refused=3 dropped=0 pos=(-0.084331735866792129,1.4800083322917286,8.5040175104141973) yaw=0.10000000000000001 pitch=0.050000000000000003 speed=0.80000000000000004 actions=[toggle_help] fired=[] zoom=0 fov=64 help=off
frame=12 drawn=7 held=[] pressed=[] released=[h] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[] dir=(0,0,0) events=[key_release] refused=3 dropped=0 pos=(-0.084331735866792129,1.4800083322917286,8.5040175104141973) yaw=0.10000000000000001 pitch=0.050000000000000003 speed=0.80000000000000004 actions=[] fired=[toggle_help] zoom=0 fov=64 help=on
frame=13 drawn=7 held=[r t y] pressed=[r t y] released=[] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[] dir=(0,0,0) events=[key_press key_press] refused=3 dropped=1 pos=(-0.084331735866792129,1.4800083322917286,8.5040175104141973) yaw=0.10000000000000001 pitch=0.050000000000000003 speed=0.80000000000000004 actions=[reset_hold] fired=[] zoom=0 fov=64 help=on
frame=14 drawn=7 held=[r t y] pressed=[] released=[] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[] dir=(0,0,0) events=[] refused=3 dropped=1 pos=(-0.084331735866792129,1.4800083322917286,8.5040175104141973) yaw=0.10000000000000001 pitch=0.050000000000000003 speed=0.80000000000000004 actions=[reset_hold] fired=[] zoom=0 fov=64 help=on
frame=15 drawn=8 held=[r t y] pressed=[] released=[] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[reset] dir=(0,0,0) events=[] refused=3 dropped=1 pos=(0,1.5,9) yaw=0 pitch=0 speed=1 actions=[reset_hold] fired=[reset_hold] zoom=0 fov=60 help=on
frame=16 drawn=8 held=[] pressed=[] released=[r t y] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[] dir=(0,0,0) events=[key_release key_release] refused=3 dropped=2 pos=(0,1.5,9) yaw=0 pitch=0 speed=1 actions=[] fired=[] zoom=0 fov=60 help=on
frame=17 drawn=8 held=[escape] pressed=[escape] released=[] mods=[] mouse=(100,50) d=(0,0) scroll=(0,0) buttons=[] chars=[] intents=[close] dir=(0,0,0) events=[key_press] refused=3 dropped=2 pos=(0,1.5,9) yaw=0 pitch=0 speed=1 actions=[] fired=[] zoom=0 fov=60 help=on
closed'

for layer in glfw sdl2; do
  "$exe" --help | grep -- '--window.*sdl2' >/dev/null || [ "$layer" = glfw ] || continue
  out=$work/$layer.out
  status=0
  timeout 60 "$exe" --trace --window "$layer" --size 320x240 --replay "$work/script.txt" >"$out" 2>"$out.err" ||
    status=$?
  [ "$status" -eq 0 ] || fail "$layer: status $status"
  [ ! -s "$out.err" ] || fail "$layer: wrote to stderr"
  diff -u <(echo "$want") "$out" || fail "$layer: the trace is not what the script must print (above)"
done
# The same session recorded in binary and cut short inside its last block:
# the frames before the cut play as they did, after one line on stderr.
base64 -d >"$work/cut.tir" <<'TIR'
iVRJUg0KGgoCAAAACQAImpmZmZmZuT/QoZY4BgAA1AIyARgVX6lYCAAQVxkHVzJXGPMUzmsJACHUAgAARCgOGKwdTz8QACFXADFEA5ADZAwDNAA0Ahjc5zUuBwA0ARYDAgMYtPnI0wcAE6ABJwsDGJl00/kTACUAngEoNQI1ARBFGhBRGBBBJhhhvL8xDQAxRTFRMUEQUycQWjQYMmjsPREAMVMxWhCiAkMQowJEB4DsBxhcOt7kCgAxogIxowIQSCsYARp0PgMAMUgYMV/njxQACgIQUhsQVBwQWR0IAAAAAAAA4D8/V6moCQAIMzMzMzMz4z/h8DJaCQAIAAAAAAAA4D+g8wpDDwAxUjFUMVkImpmZ
TIR
out=$work/cut.out
status=0
timeout 60 "$exe" --trace --size 320x240 --replay "$work/cut.tir" >"$out" 2>"$out.err" || status=$?
[ "$status" -eq 0 ] || fail "a cut recording: status $status"
[ "$(cat "$out.err")" = "fly_camera: $work/cut.tir: byte 264, frame 16: block of 21 bytes (payload 15) runs past the end of the file: 12 bytes left from its start (playing the whole frames before it)" ] ||
  fail "a cut recording: stderr is not the one line saying so"
diff -u <(head -n 15 <<<"$want"; echo closed) "$out" || fail "a cut recording played other frames (above)"
echo "trace end to end: passed"
