/*
 * Tests nearAbs and the check registry. A table of cases pins down which values pass, and further
 * tests compare the failure text. The registry tests compare names and order with a second list
 * written out here, then call each check directly, reading an allocation counter around the call.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <tovra_testing/allocation_counter.hpp>
#include "checks.hpp"

namespace tovra_input::test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The largest finite tolerance: a row using it can fail only because the difference is infinite or
// a value is NaN.
constexpr double huge = std::numeric_limits<double>::max();

struct ToleranceCase {
  const char* what;
  double a, b, t;
  bool passes;
  const char* message;  // part of the failure message
};

// 1.0, 1.5 and 0.5 are exact in binary, so the boundary row really has a difference equal to the
// tolerance. nextafter moves 1.5 up by one representable step, just enough to fail.
const ToleranceCase tolerance_cases[] = {
    {"equal values, zero tolerance", 1.0, 1.0, 0.0, true, ""},
    {"difference exactly the tolerance", 1.0, 1.5, 0.5, true, ""},
    {"difference just over the tolerance", 1.0, std::nextafter(1.5, 2.0), 0.5, false, "out of tolerance"},
    {"infinite tolerance", 1.0, 2.0, inf, true, ""},
    {"equal positive infinities", inf, inf, 0.0, true, ""},
    {"equal negative infinities", -inf, -inf, 0.0, true, ""},
    {"opposite infinities", inf, -inf, huge, false, "out of tolerance"},
    {"infinity against a finite value", inf, huge, huge, false, "out of tolerance"},
    {"NaN on the left", nan, 1.0, huge, false, "out of tolerance"},
    {"NaN on the right", 1.0, nan, huge, false, "out of tolerance"},
    {"NaN on both sides", nan, nan, inf, false, "out of tolerance"},
    {"negative tolerance", 1.0, 1.0, -1e-10, false, "negative"},
    {"zero and negative zero", 0.0, -0.0, 0.0, true, ""},
};

TEST(NearAbs, FollowsTheToleranceRule) {
  for (const ToleranceCase& c : tolerance_cases) {
    SCOPED_TRACE(c.what);
    const testing::AssertionResult r = nearAbs("a", "b", "t", c.a, c.b, c.t);
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the trace names
    // the row.
    EXPECT_EQ(static_cast<bool>(r), c.passes);
    EXPECT_NE(std::string(r.message()).find(c.message), std::string::npos) << r.message();
  }
}

TEST(NearAbs, FailureShowsBothValuesAndTheTolerance) {
  // Called directly, with the expression texts that ASSERT_PRED_FORMAT3 would otherwise supply.
  const testing::AssertionResult r = nearAbs("dir[2]", "1.0", "1e-10", -1.0, 1.0, 1e-10);
  ASSERT_FALSE(r);
  const std::string m = r.message();
  EXPECT_NE(m.find("dir[2] and 1.0 are out of tolerance"), std::string::npos) << m;
  // The newline in the pattern proves that the value ends there, with no further digits.
  EXPECT_NE(m.find("dir[2] = -1\n"), std::string::npos) << m;
  EXPECT_NE(m.find("1.0 = 1\n"), std::string::npos) << m;
  EXPECT_NE(m.find("1e-10 = 1e-10"), std::string::npos) << m;
}

// Both failure messages whole: the values at full precision, every label.
TEST(NearAbs, FailureMessagesAreWhole) {
  // 0.1 has no exact binary form, so it shows all 17 digits, while -2.5 and 0.125 are exact and
  // print short.
  const testing::AssertionResult apart = nearAbs("x", "y", "tol", 0.1, -2.5, 0.125);
  ASSERT_FALSE(apart);
  EXPECT_STREQ(
      apart.message(),
      "x and y are out of tolerance:\n  x = 0.10000000000000001\n  y = -2.5\n  tol = 0.125 (the tolerance)");
  const testing::AssertionResult negative = nearAbs("x", "y", "tol", 1.0, 1.0, -0.5);
  ASSERT_FALSE(negative);
  EXPECT_STREQ(negative.message(),
               "the tolerance tol is -0.5, which is negative; a tolerance must be zero or more");
}

TEST(Checks, RegistryHoldsTheTenChecksInOrder) {
  const char* const names[] = {
      "Input: KeyMods is 1 byte",
      "Input: MouseState initial values",
      "Input: InputState initial state",
      "Input: cameraMoveDir with no input",
      "Input: cameraMoveDir forward",
      "Input: cameraMoveDir normalized diagonal",
      "Input: InputEvent tagged union size",
      "Input: MouseButton enum values",
      "Input: KeyAction enum values",
      "Input: MouseState clearDeltas",
  };
  // Must stop the test on a mismatch, because the loop indexes names by the size of checks.
  ASSERT_EQ(checks.size(), std::size(names));
  for (std::size_t i = 0; i < checks.size(); ++i) {
    EXPECT_STREQ(checks[i].name, names[i]);
    EXPECT_NE(checks[i].run, nullptr);
  }
}

TEST(Checks, EachPassesWithoutAllocating) {
  for (const Check& check : checks) {
    SCOPED_TRACE(check.name);
    // Read after SCOPED_TRACE and again before the assertions, so that only the check's own
    // allocations fall between the two readings.
    const std::size_t before = allocationCount();
    check.run();
    const std::size_t after = allocationCount();
    // A failed ASSERT inside a check returns only from that check, so the loop has to stop itself.
    // HasFailure covers the whole test so far, so an allocation mismatch in one entry also ends
    // the loop at the next.
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(after - before, 0U);
  }
}

}  // namespace
}  // namespace tovra_input::test
