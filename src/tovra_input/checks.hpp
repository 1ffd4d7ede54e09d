// The module's self-checks: a registry of named checks run by GoogleTest.
#pragma once

#include <array>
#include <span>

#include <gtest/gtest.h>

namespace tovra_input::test {

// A named check; its assertions report through GoogleTest and the first
// failed one ends it.
struct Check {
  const char* name = "";    // shown as "tovra_input.test.<name>"
  void (*run)() = nullptr;  // the check itself
};

// Registers `registry` with GoogleTest under the suite "tovra_input.test", in
// order; they run in that order. Call before RUN_ALL_TESTS.
void registerChecks(std::span<const Check> registry);

// Predicate-formatter for ASSERT_PRED_FORMAT3(nearAbs, a, b, t): passes when
// a == b (equal infinities too) or, neither being NaN, when |a - b| <= t.
// A negative tolerance fails.
testing::AssertionResult nearAbs(const char* a_expr, const char* b_expr, const char* t_expr, double a,
                                 double b, double t);

// The module's ten checks, in the order they run.
extern const std::array<Check, 10> checks;

}  // namespace tovra_input::test
