#!/usr/bin/env bash
# Instructions per call, counted by callgrind in the optimised benchmark: event
# intake (InputState::handleEvent), the naive baseline's intake on the same
# frame, cameraMoveDir, and ActionState::update with twenty application
# actions, then intake with the actions per event beside intake alone.
#   src/tovra_input/count_instructions.sh [build dir, default build/release]
set -euo pipefail
benchmark="${1:-build/release}/bin/tovra_input_benchmark"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$benchmark" --benchmark_min_time=0.02 \
  --benchmark_filter='^(intake|intake_naive|intake_actions|cameraMoveDir)$' >/dev/null 2>&1

# Sums the inclusive cost that follows each calls= line, by the called function.
# Names are compressed: "(id) name" the first time, "(id)" after.
awk '
  function name(field,   id) {
    id = field; sub(/\).*/, ")", id)
    if (field != id) names[id] = substr(field, length(id) + 2)
    return names[id]
  }
  /^c?fn=/ { field = $0; sub(/^c?fn=/, "", field); callee = name(field) }
  /^calls=/ { split($1, c, "="); getline; calls[callee] += c[2]; cost[callee] += $2 }
  END {
    split("tovra_input::InputState::handleEvent(tovra_input::InputEvent const&, tovra_input::Bindings const&)|" \
          "(anonymous namespace)::NaiveState::handleEvent(tovra_input::InputEvent const&)|" \
          "tovra_input::InputState::cameraMoveDir() const|" \
          "tovra_input::ActionState::update(tovra_input::InputState const&, tovra_input::ActionMap const&, double, std::span<tovra_input::Gamepad const, 18446744073709551615ul>)", wanted, "|")
    split("intake|intake_naive|cameraMoveDir|actions_update", label, "|")
    for (i = 1; i <= 4; ++i) {
      f = wanted[i]
      if (calls[f] == 0) { print label[i] ": no calls seen"; exit 1 }
      per[i] = cost[f] / calls[f]
      printf "%-15s %7.1f instructions per call (%d calls)\n", label[i] ":", per[i], calls[f]
    }
    # update runs once per frame of the realistic frame'"'"'s 256 events.
    with = per[1] + per[4] / 256
    printf "%-15s %7.1f instructions per event, %.2f x intake alone\n", "intake_actions:", with, with / per[1]
  }' "$out"
