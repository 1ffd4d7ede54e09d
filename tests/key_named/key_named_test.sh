#!/usr/bin/env bash
# keyNamed names a key at compile time, and a name that names no key does not
# compile: a file naming each key below is compiled with this build's
# compiler and flags. Those keyFromName reads compile (to the key's code);
# those it refuses fail, on keyNamed's own error and nothing else.
# Usage: key_named_test.sh COMPILER [FLAGS...]
set -euo pipefail
compile=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Compiles a use of keyNamed("$1"), which is to give code $2 (empty: to fail).
check() {
  local name=$1 code=$2 status=0
  {
    printf '#include <tovra_input/names.hpp>\n'
    printf 'constexpr tovra_input::Key key = tovra_input::keyNamed("%s");\n' "$name"
    [ -n "$code" ] && printf 'static_assert(key == tovra_input::Key{%s});\n' "$code"
    printf 'int main() { return static_cast<int>(key) == 0; }\n'
  } >"$work/use.cpp"
  "${compile[@]}" -fsyntax-only "$work/use.cpp" >"$work/out" 2>&1 || status=$?
  if [ -n "$code" ] && [ "$status" -ne 0 ]; then
    echo "FAIL: keyNamed(\"$name\") does not compile:"
    cat "$work/out"
    failed=1
  elif [ -z "$code" ] && [ "$status" -eq 0 ]; then
    echo "FAIL: keyNamed(\"$name\") compiles, naming no key"
    failed=1
  elif [ -z "$code" ] && ! grep -q 'noKeyHasThisName' "$work/out"; then
    echo "FAIL: keyNamed(\"$name\") fails, but not on the unknown name:"
    cat "$work/out"
    failed=1
  fi
}

check g 71
check G 71
check kp_enter 335
check '#400' 400
check '#0' 0
check no_such_key ''
check '' ''
check '#512' ''
check left-shift ''
check 'g ' ''
check mouse_left ''
check 'g\0zz' ''
check 'g\0' ''
[ "$failed" -eq 0 ] || exit 1
echo "keyNamed: the names keyFromName reads compile, to their keys; the others do not"
