#!/usr/bin/env bash
# fly_camera's command line: every usage error is one line on stderr and exit
# 2, before any window opens or any file is written; --help exits 0. Needs no
# display: with none set, a run that got as far as a window would fail
# differently.
set -euo pipefail
app=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
unset DISPLAY WAYLAND_DISPLAY
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# usage NAME PATTERN ARGS...: exit 2, stdout empty, stderr one line matching
# PATTERN (an extended regex) with no control character, and no file left.
usage() {
  local name=$1 pattern=$2
  shift 2
  local got=0
  timeout 20 "$app" "$@" >out.txt 2>err.txt || got=$?
  if [[ $got -ne 2 ]]; then
    fail "$name: exit $got, wanted 2; stderr: $(cat err.txt)"
  elif [[ -s out.txt ]]; then
    fail "$name: wrote to stdout: $(cat out.txt)"
  elif [[ $(wc -l <err.txt) -ne 1 ]] || ! grep -Eq -- "^fly_camera: $pattern" err.txt; then
    fail "$name: stderr is not one line matching '$pattern': $(cat err.txt)"
  elif LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <err.txt); then
    fail "$name: a control character on stderr: $(cat -v err.txt)"
  fi
  rm -f out.txt err.txt
  if [[ -n $(ls -A) ]]; then
    fail "$name: left files behind: $(ls -A)"
    rm -rf ./* ./.[!.]*
  fi
}

usage "unknown option" '.*--bogus.* \(see --help\)$' --bogus --record rec.tir
usage "a stray argument" '.*extra' --trace extra
usage "size out of range" '--size: expected WxH, each from 1 to 16384 pixels' --size 0x0 --screenshot shot.png
usage "size without a height" '--size: expected WxH' --size 100
usage "size without its value" '--size' --size
usage "unknown window layer" '--window' --window foo --record rec.tir
usage "record and replay" '--record excludes --replay|--replay excludes --record' --record rec.tir --replay in.tir
usage "a control character typed" '"--size: .*\\x1B' --size "$(printf '\033[2J')"
usage "record through a layer that cannot" '--(record needs --window glfw|window)' --record rec.tir --window sdl2

got=0
timeout 20 "$app" --help >out.txt 2>err.txt || got=$?
[[ $got -eq 0 ]] || fail "--help: exit $got"
[[ ! -s err.txt ]] || fail "--help wrote to stderr: $(cat err.txt)"
grep -q -- "--record" out.txt || fail "--help lists no --record: $(cat out.txt)"

if [[ $failures -ne 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "fly_camera usage: all checks passed"
