#!/usr/bin/env bash
# What including <tovra_input/input.hpp> costs a compile: a file that includes
# it, against a file that includes only the standard headers its declarations
# need, both compiled by the same compiler with the same flags in this run.
# Fails when the first takes more than 1.2 times as long. The two are compiled
# in turn, ROUNDS times each, which of them goes first swapping each round,
# and each one's least CPU time (user and system) counts: load on the machine
# only ever adds to a compile's time.
# Usage: header_cost.sh ROUNDS COMPILER [FLAGS...]
set -euo pipefail
rounds=$1
shift
compile=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '#include <tovra_input/input.hpp>\n' >"$work/module.cpp"
# What input.hpp's declarations use: std::array, std::bit_cast (isFinite),
# the defaulted <=> (Chord), std::size_t, the fixed-width integers and
# std::vector (the frame's events, Bindings::inputsOf).
printf '#include <%s>\n' array bit compare cstddef cstdint vector >"$work/standard.cpp"

# Compiles $1.cpp; its CPU time in milliseconds into times_$1.
times_module=()
times_standard=()
measure() {
  local TIMEFORMAT='%3U %3S' spent user system
  spent=$({ time "${compile[@]}" -c "$work/$1.cpp" -o "$work/$1.o" 2>"$work/$1.err"; } 2>&1) || {
    echo "FAIL: $1.cpp does not compile:"
    cat "$work/$1.err"
    exit 1
  }
  read -r user system <<<"$spent"
  eval "times_$1+=($((10#${user/./} + 10#${system/./})))"
}
for ((i = 0; i < rounds; ++i)); do
  if ((i % 2 == 0)); then
    measure module
    measure standard
  else
    measure standard
    measure module
  fi
done

least() { printf '%s\n' "$@" | sort -n | head -n 1; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
lines() { "${compile[@]}" -E "$work/$1.cpp" | wc -l; }
module=$(least "${times_module[@]}")
standard=$(least "${times_standard[@]}")
echo "input.hpp:            least ${module} ms, median $(median "${times_module[@]}") ms of $rounds; $(lines module) lines preprocessed"
echo "the standard headers: least ${standard} ms, median $(median "${times_standard[@]}") ms of $rounds; $(lines standard) lines preprocessed"
ratio=$(awk "BEGIN { printf \"%.2f\", $module / $standard }")
if ((module * 10 > standard * 12)); then
  echo "FAIL: including input.hpp takes $ratio times as long as its standard headers (at most 1.2)"
  exit 1
fi
echo "including input.hpp takes $ratio times as long as its standard headers (at most 1.2)"
