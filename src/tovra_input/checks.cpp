/*
 * Wraps plain functions as GoogleTest tests. registerChecks walks a span of named function
 * pointers and hands GoogleTest a factory for each, which later builds a CheckTest whose body
 * calls the function. The functions need no fixture, so they can also be called directly from
 * inside another running test. nearAbs supplies the floating-point comparison for the direction
 * checks and writes its own failure text.
 */
#include "checks.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <sstream>

#include <tovra_input/input.hpp>

namespace tovra_input::test {
namespace {

class CheckTest : public testing::Test {
 public:
  explicit CheckTest(void (*run)()) : run_(run) {}
  void TestBody() override { run_(); }

 private:
  void (*run_)();
};

// A bit test, so that -ffast-math in the build cannot fold it away as it
// folds std::isnan: exponent all ones and a mantissa.
bool isNan(double v) { return (std::bit_cast<std::uint64_t>(v) << 1U) > 0xFFE0'0000'0000'0000; }

// Uses 17 significant digits, enough to tell any two different doubles apart. The stream's default
// of 6 could print two unequal values alike in a failure message.
std::string show(double v) {
  std::ostringstream out;
  out << std::setprecision(17) << v;
  return out.str();
}

void keyModsIsOneByte() { ASSERT_TRUE(sizeof(KeyMods) == 1); }

void mouseStateInitialValues() {
  const MouseState ms;
  ASSERT_TRUE(ms.x == 0.0 && ms.y == 0.0 && ms.dx == 0.0 && ms.dy == 0.0 && ms.scroll_x == 0.0 &&
              ms.scroll_y == 0.0);
  ASSERT_TRUE(!ms.left_pressed && !ms.right_pressed && !ms.middle_pressed);
}

void inputStateInitialState() {
  const InputState is;
  ASSERT_TRUE(is.camera_speed == 1.0 && is.max_events == 256);
  // Zero capacity shows that a fresh state has reserved no event storage, although max_events is
  // already 256.
  ASSERT_TRUE(is.keys_pressed.empty() && is.events.empty() && is.events.capacity() == 0);
}

void cameraMoveDirWithNoInput() {
  const InputState is;
  const auto dir = is.cameraMoveDir();
  // With no direction held the vector has length zero, and dividing by that length would give NaN,
  // so exact zeros are expected here.
  ASSERT_TRUE(dir[0] == 0);
  ASSERT_TRUE(dir[1] == 0);
  ASSERT_TRUE(dir[2] == 0);
}

void cameraMoveDirForward() {
  InputState is;
  is.camera_move_forward = true;
  const auto dir = is.cameraMoveDir();
  ASSERT_PRED_FORMAT3(nearAbs, dir[2], 1.0, 1e-10);
}

void cameraMoveDirNormalizedDiagonal() {
  InputState is;
  is.camera_move_forward = true;
  is.camera_move_right = true;
  const auto dir = is.cameraMoveDir();
  // Two unit axes simply added would have length sqrt(2), about 1.414. A length of 1 shows that
  // the diagonal is scaled back.
  const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  ASSERT_PRED_FORMAT3(nearAbs, len, 1.0, 1e-10);
}

void inputEventTaggedUnionSize() { ASSERT_TRUE(sizeof(InputEvent) == 40); }

void mouseButtonEnumValues() {
  ASSERT_TRUE(static_cast<int>(MouseButton::left) == 0);
  ASSERT_TRUE(static_cast<int>(MouseButton::right) == 1);
  ASSERT_TRUE(static_cast<int>(MouseButton::middle) == 2);
}

void keyActionEnumValues() {
  ASSERT_TRUE(static_cast<int>(KeyAction::release) == 0);
  ASSERT_TRUE(static_cast<int>(KeyAction::press) == 1);
  ASSERT_TRUE(static_cast<int>(KeyAction::repeat) == 2);
}

void mouseStateClearDeltas() {
  MouseState ms;
  ms.dx = 10.0;
  ms.dy = 5.0;
  ms.scroll_x = 1.0;
  ms.scroll_y = 2.0;
  ms.clearDeltas();
  ASSERT_TRUE(ms.dx == 0);
  ASSERT_TRUE(ms.dy == 0);
  ASSERT_TRUE(ms.scroll_x == 0);
  ASSERT_TRUE(ms.scroll_y == 0);
  ASSERT_TRUE(ms.x == 0);
}

}  // namespace

// The initializers are constants, so the table is filled before any dynamic initialization and can
// be read from another source file's static initializer. The size is part of the type: a new check
// needs the 10 raised here and in the header.
const std::array<Check, 10> checks{{
    {"Input: KeyMods is 1 byte", &keyModsIsOneByte},
    {"Input: MouseState initial values", &mouseStateInitialValues},
    {"Input: InputState initial state", &inputStateInitialState},
    {"Input: cameraMoveDir with no input", &cameraMoveDirWithNoInput},
    {"Input: cameraMoveDir forward", &cameraMoveDirForward},
    {"Input: cameraMoveDir normalized diagonal", &cameraMoveDirNormalizedDiagonal},
    {"Input: InputEvent tagged union size", &inputEventTaggedUnionSize},
    {"Input: MouseButton enum values", &mouseButtonEnumValues},
    {"Input: KeyAction enum values", &keyActionEnumValues},
    {"Input: MouseState clearDeltas", &mouseStateClearDeltas},
}};

void registerChecks(std::span<const Check> registry) {
  for (const Check& check : registry) {
    // The lambda copies the function pointer, since GoogleTest calls it long after the loop
    // variable is gone, and GoogleTest deletes the object it returns. The return type CheckTest*
    // tells GoogleTest the fixture class, which must be the same for a whole suite.
    testing::RegisterTest("tovra_input.test", check.name, nullptr, nullptr, __FILE__, __LINE__,
                          [run = check.run]() -> CheckTest* { return new CheckTest(run); });
  }
}

testing::AssertionResult nearAbs(const char* a_expr, const char* b_expr, const char* t_expr, double a,
                                 double b, double t) {
  // Tested before equality, so 1.0 against 1.0 with tolerance -0.5 still fails.
  if (t < 0) {
    return testing::AssertionFailure() << "the tolerance " << t_expr << " is " << show(t)
                                       << ", which is negative; a tolerance must be zero or more";
  }
  // NaN first: under -ffast-math a comparison with NaN may claim equality.
  const bool either_nan = isNan(a) || isNan(b);
  // Equality needs its own test because inf - inf is NaN, which is not <= t, so equal infinities
  // would otherwise fail.
  if (!either_nan && a == b) return testing::AssertionSuccess();
  if (!either_nan && std::abs(a - b) <= t) return testing::AssertionSuccess();
  return testing::AssertionFailure() << a_expr << " and " << b_expr << " are out of tolerance:\n  " << a_expr
                                     << " = " << show(a) << "\n  " << b_expr << " = " << show(b) << "\n  "
                                     << t_expr << " = " << show(t) << " (the tolerance)";
}

}  // namespace tovra_input::test
