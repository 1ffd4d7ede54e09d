#!/usr/bin/env bash
# Instructions per event, counted by callgrind in the optimised benchmark: a
# Player playing the whole recording (replayRecording) beside the baseline,
# the same session as fixed 24-byte records read with fread and applied
# (replayFixed), on the frame stream and on the random session. Each runs
# once (--benchmark_min_time=0), counted only inside the function named.
#   src/recording/count_instructions.sh [build dir, default build/release]
set -euo pipefail
benchmark="${1:-build/release}/bin/tovra_recording_benchmark"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

# Instructions per event of one run of function $2 in benchmark $1.
per_event() {
  local log
  log="$(valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no --toggle-collect="*$2(*" \
    "$benchmark" --benchmark_min_time=0 --benchmark_filter="^$1\$" 2>/dev/null)"
  local events total
  events="$(grep -o 'events=[0-9.]*k\?' <<<"$log" | sed 's/events=//; s/k$/*1000/' | bc)"
  total="$(sed -n 's/^summary: //p' "$out")"
  echo "scale=1; $total / $events" | bc
}

for stream in 0 1; do
  name="$([ "$stream" = 0 ] && echo frames || echo random)"
  player="$(per_event "decodeAndReplay/random:$stream" replayRecording)"
  fixed="$(per_event "fixedRecordReplay/random:$stream" replayFixed)"
  printf '%-7s player %6s, fixed records %6s instructions per event: %.2f x\n' "$name:" "$player" "$fixed" \
    "$(echo "scale=4; $player / $fixed" | bc)"
done
