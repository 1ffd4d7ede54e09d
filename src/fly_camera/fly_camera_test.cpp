#include <tovra_input/fly_camera.hpp>
#include <tovra_input/fly_camera_gamepad.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <tovra_testing/allocation_counter.hpp>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tovra_input::AnalogInput;
using tovra_input::FlyCamera;
using tovra_input::FlyCameraSettings;
using tovra_input::GamepadAxis;
using tovra_input::GamepadEvent;
using tovra_input::Gamepads;
using tovra_input::InputState;
// The core's bit test: this file is built under -ffast-math too, where std::isfinite folds to true.
using tovra_input::isFinite;

constexpr double pi = std::numbers::pi;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Which movement flags a case holds, as the letters of the default keys: W S A D E Q.
InputState holding(const char* keys) {
  InputState in;
  for (const char* k = keys; *k != '\0'; ++k) {
    switch (*k) {
      case 'W': in.camera_move_forward = true; break;
      case 'S': in.camera_move_back = true; break;
      case 'A': in.camera_move_left = true; break;
      case 'D': in.camera_move_right = true; break;
      case 'E': in.camera_move_up = true; break;
      case 'Q': in.camera_move_down = true; break;
      default: ADD_FAILURE() << "unknown key " << *k;
    }
  }
  return in;
}

// A frame that drags the mouse by (dx, dy) with the right button held.
InputState dragging(double dx, double dy) {
  InputState in;
  in.camera_orbit = true;
  in.mouse.dx = dx;
  in.mouse.dy = dy;
  return in;
}

void expectNear(const glm::dvec3& got, const glm::dvec3& want, double tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

void expectFinitePose(const FlyCamera& c) {
  EXPECT_TRUE(isFinite(c.position().x) && isFinite(c.position().y) && isFinite(c.position().z));
  EXPECT_TRUE(isFinite(c.yaw()) && isFinite(c.pitch()));
  EXPECT_GT(c.yaw(), -pi);
  EXPECT_LE(c.yaw(), pi);
  EXPECT_LE(std::abs(c.pitch()), c.settings().pitch_limit);
}

// Every field of the pose and the speed factor, bit for bit.
void expectSamePose(const FlyCamera& a, const FlyCamera& b) {
  EXPECT_EQ(a.position(), b.position());
  EXPECT_EQ(a.yaw(), b.yaw());
  EXPECT_EQ(a.pitch(), b.pitch());
  EXPECT_EQ(a.speedFactor(), b.speedFactor());
}

// Bit for bit, shown in hexadecimal floating point.
void expectBits(double got, double want) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
      << std::hexfloat << got << " is not " << want;
}
void expectBits(const glm::dvec3& got, const glm::dvec3& want) {
  for (int k = 0; k < 3; ++k) expectBits(got[k], want[k]);
}

// --- Axes and movement ---

TEST(FlyCameraAxes, FollowTheConventionAtZeroAndAtQuarterTurns) {
  const FlyCamera c;
  expectNear(c.forward(), {0, 0, -1}, 1e-15);
  expectNear(c.right(), {1, 0, 0}, 1e-15);
  expectNear(c.up(), {0, 1, 0}, 1e-15);
  const FlyCamera turned_right({}, pi / 2, 0.0);
  expectNear(turned_right.forward(), {1, 0, 0}, 1e-15);
  expectNear(turned_right.right(), {0, 0, 1}, 1e-15);
  const FlyCamera looking_up({}, 0.0, pi / 4);
  expectNear(looking_up.forward(), {0, std::sqrt(0.5), -std::sqrt(0.5)}, 1e-15);
  expectNear(looking_up.up(), {0, std::sqrt(0.5), std::sqrt(0.5)}, 1e-15);
}

// One second at speed 2 along each key, from a camera turned a quarter right
// and pitched up 45 degrees: the axes are the camera's own.
TEST(FlyCameraMove, AlongTheCamerasOwnAxes) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* keys;
    glm::dvec3 moved;
  };
  const Case cases[] = {
      {"W", {2 * h, 2 * h, 0}}, {"S", {-2 * h, -2 * h, 0}}, {"D", {0, 0, 2}},
      {"A", {0, 0, -2}},        {"E", {-2 * h, 2 * h, 0}},  {"Q", {2 * h, -2 * h, 0}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.keys);
    FlyCamera c({1, 2, 3}, pi / 2, pi / 4);
    InputState in = holding(t.keys);
    in.camera_speed = 2.0;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(c.update(in, 0.25));
    expectNear(c.position() - glm::dvec3{1, 2, 3}, t.moved, 1e-12);
  }
}

TEST(FlyCameraMove, WHeldAtTheStartMovesAlongMinusZ) {
  FlyCamera c;
  ASSERT_TRUE(c.update(holding("W"), 0.125));
  EXPECT_EQ(c.position(), glm::dvec3(0, 0, -0.125));
}

// The same keys and analog input for the same second give the same pose at
// any frame rate. (Moving while the stick turns the camera follows a curve,
// which a coarser step follows less closely: not in this table.)
TEST(FlyCameraMove, FrameRateIndependent) {
  struct Case {
    const char* what;
    const char* keys;
    AnalogInput analog;
  };
  const Case cases[] = {
      {"W", "W", {}},
      {"WD", "WD", {}},
      {"WDE", "WDE", {}},
      {"SA", "SA", {}},
      {"stick part way", "", {.move = {.right = 0.3, .forward = 0.6}}},
      {"stick and trigger", "", {.move = {.right = -0.5, .up = 0.7, .forward = 0.5}}},
      {"W and a stick across", "W", {.move = {.right = 0.5}}},
      {"look", "", {.look = {.yaw = 0.8, .pitch = -0.3}}},
      {"look into the pitch limit", "", {.look = {.yaw = -1.0, .pitch = 1.0}}},
  };
  const double rates[] = {7, 30, 60, 144, 1000};
  for (const Case& t : cases) {
    InputState in = holding(t.keys);
    in.camera_speed = 3.0;
    FlyCamera reference({5, 1, -2}, 0.7, -0.3);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(reference.update(in, 0.2, t.analog));
    for (const double rate : rates) {
      SCOPED_TRACE(std::string(t.what) + " at " + std::to_string(rate) + " Hz");
      FlyCamera c({5, 1, -2}, 0.7, -0.3);
      for (int i = 0; i < static_cast<int>(rate); ++i) ASSERT_TRUE(c.update(in, 1.0 / rate, t.analog));
      const glm::dvec3 want = reference.position();
      const glm::dvec3 got = c.position();
      for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(got[k] - want[k]), 1e-9 * std::abs(want[k])) << k;
      EXPECT_NEAR(c.yaw(), reference.yaw(), 1e-12);
      EXPECT_NEAR(c.pitch(), reference.pitch(), 1e-12);
    }
  }
}

// Diagonals are normalised: every combination covers camera_speed per second.
TEST(FlyCameraMove, DiagonalCoversTheSameDistanceAsStraight) {
  for (const char* keys : {"W", "D", "WD", "WA", "SE", "WDE", "SAQ"}) {
    SCOPED_TRACE(keys);
    FlyCamera c({0, 0, 0}, -1.1, 0.4);
    InputState in = holding(keys);
    in.camera_speed = 4.0;
    ASSERT_TRUE(c.update(in, 0.125));
    EXPECT_NEAR(glm::length(c.position()), 0.5, 1e-15);
  }
}

TEST(FlyCameraMove, OppositeKeysCancel) {
  FlyCamera c({1, 1, 1});
  ASSERT_TRUE(c.update(holding("WSADEQ"), 0.2));
  EXPECT_EQ(c.position(), glm::dvec3(1, 1, 1));
}

// --- Analog input ---

// One second at speed 2 from the start pose, whose axes are the world's:
// distance is deflection times speed, keys and stick add, and nothing goes
// past full speed.
TEST(FlyCameraAnalog, MovesInProportionToDeflection) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* what;
    const char* keys;
    tovra_input::AnalogMove move;
    glm::dvec3 moved;
  };
  const Case cases[] = {
      {"forward full", "", {.forward = 1}, {0, 0, -2}},
      {"forward half", "", {.forward = 0.5}, {0, 0, -1}},
      {"left a quarter", "", {.right = -0.25}, {-0.5, 0, 0}},
      {"up", "", {.up = 0.3}, {0, 0.6, 0}},
      {"down", "", {.up = -1}, {0, -2, 0}},
      {"beyond the range is full", "", {.right = 1e300}, {2, 0, 0}},
      {"full diagonal is full speed", "", {.right = 1, .forward = 1}, {2 * h, 0, -2 * h}},
      {"every axis full",
       "",
       {.right = -1, .up = -1, .forward = -1},
       {-2 / std::sqrt(3.0), -2 / std::sqrt(3.0), 2 / std::sqrt(3.0)}},
      {"a part-way diagonal keeps its speed", "", {.right = 0.3, .forward = 0.4}, {0.6, 0, -0.8}},
      {"W and forward half is full", "W", {.forward = 0.5}, {0, 0, -2}},
      {"W and back half is half", "W", {.forward = -0.5}, {0, 0, -1}},
      {"W and back full cancel", "W", {.forward = -1}, {0, 0, 0}},
      {"W and right full", "W", {.right = 1}, {2 * h, 0, -2 * h}},
      {"D and a small push up", "D", {.up = 0.01}, {2 / std::sqrt(1.0001), 0.02 / std::sqrt(1.0001), 0}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    FlyCamera c;
    InputState in = holding(t.keys);
    in.camera_speed = 2.0;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(c.update(in, 0.25, {.move = t.move}));
    expectNear(c.position(), t.moved, 1e-12);
  }
}

// Full deflection in any direction, alone or with keys, covers no more than
// the straight key does, to the last bit, and the diagonals cover as much.
TEST(FlyCameraAnalog, DiagonalNotFasterThanStraight) {
  struct Case {
    const char* what;
    const char* keys;
    tovra_input::AnalogMove move;
  };
  const Case cases[] = {
      {"stick forward and right", "", {.right = 1, .forward = 1}},
      {"stick back and left", "", {.right = -1, .forward = -1}},
      {"stick and both triggers' one side", "", {.right = 1, .up = 1, .forward = 1}},
      {"an odd angle", "", {.right = 0.9, .up = -0.7, .forward = 0.1}},
      {"W and stick forward right", "W", {.right = 1, .forward = 1}},
      {"WD and stick forward right", "WD", {.right = 1, .forward = 1}},
      {"WDE and stick everything", "WDE", {.right = 1, .up = 1, .forward = 1}},
      {"SA and stick back left", "SA", {.right = -1, .forward = -1}},
  };
  FlyCamera straight({0, 0, 0}, -1.1, 0.4);
  InputState w = holding("W");
  w.camera_speed = 4.0;
  ASSERT_TRUE(straight.update(w, 0.125));
  const double full = glm::length(straight.position());
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    FlyCamera c({0, 0, 0}, -1.1, 0.4);
    InputState in = holding(t.keys);
    in.camera_speed = 4.0;
    ASSERT_TRUE(c.update(in, 0.125, {.move = t.move}));
    EXPECT_NEAR(glm::length(c.position()), full, 1e-15);
    // The direction is never outside the unit sphere: the distance, rounded
    // the same way, is at most a couple of ulps beyond the straight one.
    EXPECT_LE(glm::length(c.position()), full * (1 + 4 * std::numeric_limits<double>::epsilon()));
  }
  // At the start pose the axes are exact and a step of 1 is the direction
  // itself, which a plain division by its length would leave an ulp outside
  // the unit sphere for each of these.
  for (const tovra_input::AnalogMove move : {tovra_input::AnalogMove{.right = 1, .up = 1, .forward = 1},
                                             tovra_input::AnalogMove{.right = 1, .up = 0.9, .forward = 0.8},
                                             tovra_input::AnalogMove{.right = 1, .up = 0.1}}) {
    SCOPED_TRACE(move.up);
    FlyCamera c;
    InputState in;
    in.camera_speed = 4.0;
    ASSERT_TRUE(c.update(in, 0.25, {.move = move}));
    const glm::dvec3 p = c.position();
    EXPECT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 1.0);
    EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0, 1e-15);
  }
}

// A turn rate: radians per second at full deflection, times dt (cut to
// max_step), with or without the right button.
TEST(FlyCameraAnalog, LookScaledByFrameTime) {
  struct Case {
    double dt;
    double time;  // what dt counts for
  };
  for (const Case& t :
       {Case{0.0, 0.0}, Case{0.001, 0.001}, Case{1.0 / 60, 1.0 / 60}, Case{0.25, 0.25}, Case{10.0, 0.25}}) {
    SCOPED_TRACE(t.dt);
    FlyCamera c;
    ASSERT_TRUE(c.update(InputState{}, t.dt, {.look = {.yaw = 0.4, .pitch = -0.5}}));
    EXPECT_DOUBLE_EQ(c.yaw(), 0.4 * 2.5 * t.time);
    EXPECT_DOUBLE_EQ(c.pitch(), -0.5 * 2.0 * t.time);
  }
  FlyCameraSettings s;
  s.analog_yaw_rate = 1.0;
  s.analog_pitch_rate = 0.5;
  s.analog_invert_y = true;
  FlyCamera c({}, 0.0, 0.0, s);
  ASSERT_TRUE(c.update(InputState{}, 0.2, {.look = {.yaw = -1.0, .pitch = 1.0}}));
  EXPECT_DOUBLE_EQ(c.yaw(), -0.2);
  EXPECT_DOUBLE_EQ(c.pitch(), -0.1);  // inverted: up on the stick looks down
  // The mouse's own inversion leaves the stick alone.
  s.analog_invert_y = false;
  s.invert_y = true;
  FlyCamera mouse_inverted({}, 0.0, 0.0, s);
  ASSERT_TRUE(mouse_inverted.update(InputState{}, 0.2, {.look = {.pitch = 1.0}}));
  EXPECT_DOUBLE_EQ(mouse_inverted.pitch(), 0.1);
}

// Held up, the stick stops at the pitch limit and turns back at once; a
// deflection beyond the range turns as full does, to the bit.
TEST(FlyCameraAnalog, PitchClampedAndDeflectionClamped) {
  const double limit = FlyCameraSettings{}.pitch_limit;
  for (const double pitch : {1.0, -1.0}) {
    SCOPED_TRACE(pitch);
    FlyCamera c;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(c.update(InputState{}, 0.1, {.look = {.pitch = pitch}}));
    EXPECT_EQ(c.pitch(), pitch * limit);
    ASSERT_TRUE(c.update(InputState{}, 0.1, {.look = {.pitch = -pitch}}));
    EXPECT_LT(std::abs(c.pitch()), limit);
  }
  struct Case {
    AnalogInput huge;
    AnalogInput full;
  };
  const Case cases[] = {
      {{.look = {.yaw = 1e300, .pitch = -7}}, {.look = {.yaw = 1, .pitch = -1}}},
      {{.move = {.right = -5, .up = 2, .forward = 1e308}}, {.move = {.right = -1, .up = 1, .forward = 1}}},
  };
  for (const Case& t : cases) {
    FlyCamera huge({1, 2, 3}, 0.5, 0.1);
    FlyCamera full({1, 2, 3}, 0.5, 0.1);
    ASSERT_TRUE(huge.update(InputState{}, 0.1, t.huge));
    ASSERT_TRUE(full.update(InputState{}, 0.1, t.full));
    expectSamePose(huge, full);
  }
}

// AnalogInput is plain data: a NaN or an infinity in any field refuses the
// frame, keys, mouse and wheel included.
TEST(FlyCameraAnalog, RefusesNonFiniteValuesChangingNothing) {
  struct Case {
    const char* what;
    void (*spoil)(AnalogInput&, double);
  };
  const Case cases[] = {
      {"move.right", [](AnalogInput& a, double v) { a.move.right = v; }},
      {"move.up", [](AnalogInput& a, double v) { a.move.up = v; }},
      {"move.forward", [](AnalogInput& a, double v) { a.move.forward = v; }},
      {"look.yaw", [](AnalogInput& a, double v) { a.look.yaw = v; }},
      {"look.pitch", [](AnalogInput& a, double v) { a.look.pitch = v; }},
  };
  for (const Case& t : cases) {
    for (const double bad : {nan, inf, -inf}) {
      SCOPED_TRACE(std::string(t.what) + " " + std::to_string(bad));
      FlyCamera c({1, 2, 3}, 0.5, 0.1);
      const FlyCamera before = c;
      InputState in = dragging(10, 10);
      in.camera_move_forward = true;
      in.mouse.scroll_y = 1;
      AnalogInput analog{.move = {.right = 0.5}, .look = {.yaw = 0.5}};
      t.spoil(analog, bad);
      EXPECT_FALSE(c.update(in, 0.1, analog));
      expectSamePose(c, before);
    }
  }
  // A finite rate whose turn overflows is refused too, as the mouse's is.
  FlyCameraSettings s;
  s.analog_yaw_rate = 1e308;
  s.max_step = 1e10;
  FlyCamera c({}, 0.0, 0.0, s);
  EXPECT_FALSE(c.update(InputState{}, 100.0, {.look = {.yaw = 1.0}}));
  EXPECT_EQ(c.yaw(), 0.0);
}

// Events into the core's pad state, its filtered axes into the camera: the
// default gamepad bindings.
class FlyCameraGamepad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pads.connect(tovra_input::GamepadFamily::xbox, "pad"), std::uint8_t{0}); }
  void set(std::uint8_t slot, GamepadAxis axis, float value) {
    ASSERT_TRUE(pads.handleEvent(GamepadEvent::axisMoved(slot, axis, value)));
  }
  Gamepads pads;
};

TEST_F(FlyCameraGamepad, SticksAndTriggersMapToTheCamerasAxes) {
  struct Case {
    const char* what;
    GamepadAxis axis;
    float value;
    AnalogInput want;
  };
  const Case cases[] = {
      {"left stick right", GamepadAxis::left_x, 1.0F, {.move = {.right = 1}}},
      {"left stick left", GamepadAxis::left_x, -1.0F, {.move = {.right = -1}}},
      {"left stick up", GamepadAxis::left_y, -1.0F, {.move = {.forward = 1}}},
      {"left stick down", GamepadAxis::left_y, 1.0F, {.move = {.forward = -1}}},
      {"right trigger", GamepadAxis::right_trigger, 1.0F, {.move = {.up = 1}}},
      {"left trigger", GamepadAxis::left_trigger, 1.0F, {.move = {.up = -1}}},
      {"right stick right", GamepadAxis::right_x, 1.0F, {.look = {.yaw = 1}}},
      {"right stick up", GamepadAxis::right_y, -1.0F, {.look = {.pitch = 1}}},
      {"right stick down", GamepadAxis::right_y, 1.0F, {.look = {.pitch = -1}}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    set(0, t.axis, t.value);
    for (const AnalogInput& got :
         {tovra_input::flyCameraAnalog(pads.pads[0]), tovra_input::flyCameraAnalog(pads)}) {
      EXPECT_EQ(got.move.right, t.want.move.right);
      EXPECT_EQ(got.move.up, t.want.move.up);
      EXPECT_EQ(got.move.forward, t.want.move.forward);
      EXPECT_EQ(got.look.yaw, t.want.look.yaw);
      EXPECT_EQ(got.look.pitch, t.want.look.pitch);
    }
    set(0, t.axis, 0.0F);
  }
  // Both triggers held cancel.
  set(0, GamepadAxis::left_trigger, 1.0F);
  set(0, GamepadAxis::right_trigger, 1.0F);
  EXPECT_EQ(tovra_input::flyCameraAnalog(pads).move.up, 0.0);
}

// A stick resting off centre inside its deadzone reads exactly 0 in the core:
// the camera does not creep, frame after frame.
TEST_F(FlyCameraGamepad, StickInsideTheDeadzoneMovesNothing) {
  set(0, GamepadAxis::left_x, 0.1F);
  set(0, GamepadAxis::left_y, -0.08F);
  set(0, GamepadAxis::right_x, -0.12F);
  set(0, GamepadAxis::right_y, 0.05F);
  set(0, GamepadAxis::left_trigger, 0.04F);
  FlyCamera c({1, 2, 3}, 0.5, 0.1);
  const FlyCamera before = c;
  InputState in;
  in.camera_speed = 10.0;
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(c.update(in, 1.0 / 60, tovra_input::flyCameraAnalog(pads)));
  expectSamePose(c, before);
  // Past it, the same stick moves.
  set(0, GamepadAxis::left_y, -0.5F);
  ASSERT_TRUE(c.update(in, 1.0 / 60, tovra_input::flyCameraAnalog(pads)));
  EXPECT_NE(c.position(), before.position());
}

// Full deflection on a diagonal is no faster than straight through the core's
// radial deadzone and the camera.
TEST_F(FlyCameraGamepad, DiagonalNotFasterThanStraight) {
  InputState in;
  in.camera_speed = 4.0;
  set(0, GamepadAxis::left_y, -1.0F);
  FlyCamera straight;
  ASSERT_TRUE(straight.update(in, 0.25, tovra_input::flyCameraAnalog(pads)));
  set(0, GamepadAxis::left_x, 1.0F);  // the corner a square gate allows
  FlyCamera diagonal;
  ASSERT_TRUE(diagonal.update(in, 0.25, tovra_input::flyCameraAnalog(pads)));
  EXPECT_EQ(glm::length(straight.position()), 1.0);
  EXPECT_LE(glm::length(diagonal.position()), 1.0);
  EXPECT_NEAR(glm::length(diagonal.position()), 1.0, 1e-6);
}

// Every connected pad flies the camera; two together are no faster than one,
// and a pad that leaves stops at once.
TEST_F(FlyCameraGamepad, EveryConnectedPadAddsUpToFullAtMost) {
  ASSERT_EQ(pads.connect(tovra_input::GamepadFamily::playstation, "second"), std::uint8_t{1});
  set(1, GamepadAxis::left_y, -1.0F);
  EXPECT_EQ(tovra_input::flyCameraAnalog(pads).move.forward, 1.0);
  set(0, GamepadAxis::left_y, -1.0F);
  set(0, GamepadAxis::right_x, -1.0F);
  set(1, GamepadAxis::right_x, 1.0F);
  const AnalogInput both = tovra_input::flyCameraAnalog(pads);
  EXPECT_EQ(both.move.forward, 1.0);
  EXPECT_EQ(both.look.yaw, 0.0);
  ASSERT_TRUE(pads.handleEvent(GamepadEvent::disconnected(1)));
  EXPECT_EQ(tovra_input::flyCameraAnalog(pads.pads[1]).move.forward, 0.0);
  EXPECT_EQ(tovra_input::flyCameraAnalog(pads).look.yaw, -1.0);
}

// Each value of the sum is clamped on its own, both ways: two pads at full
// deflection on every axis read full, no more.
TEST_F(FlyCameraGamepad, EachSummedValueIsClampedToFull) {
  ASSERT_EQ(pads.connect(tovra_input::GamepadFamily::playstation, "second"), std::uint8_t{1});
  for (const float sign : {1.0F, -1.0F}) {
    SCOPED_TRACE(sign);
    for (const std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{1}}) {
      set(slot, GamepadAxis::left_x, sign);
      set(slot, GamepadAxis::left_y, -sign);
      set(slot, GamepadAxis::right_x, sign);
      set(slot, GamepadAxis::right_y, -sign);
      set(slot, sign > 0 ? GamepadAxis::right_trigger : GamepadAxis::left_trigger, 1.0F);
      set(slot, sign > 0 ? GamepadAxis::left_trigger : GamepadAxis::right_trigger, 0.0F);
    }
    const AnalogInput got = tovra_input::flyCameraAnalog(pads);
    const double want = sign;
    EXPECT_EQ(got.move.right, want);
    EXPECT_EQ(got.move.up, want);
    EXPECT_EQ(got.move.forward, want);
    EXPECT_EQ(got.look.yaw, want);
    EXPECT_EQ(got.look.pitch, want);
  }
}

// --- Wheel ---

TEST(FlyCameraWheel, ScalesSpeedGeometricallyWithinBounds) {
  struct Case {
    double scroll;
    double factor;
  };
  const Case cases[] = {{1, 1.25}, {2, 1.5625},      {-1, 0.8},   {0.5, std::sqrt(1.25)},
                        {100, 64}, {-100, 1.0 / 64}, {1e308, 64}, {-1e308, 1.0 / 64}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.scroll);
    FlyCamera c;
    InputState in = holding("W");
    in.mouse.scroll_y = t.scroll;
    ASSERT_TRUE(c.update(in, 0.1));
    EXPECT_NEAR(c.speedFactor(), t.factor, 1e-14);
    // The new t.factor already drives this frame's movement.
    EXPECT_NEAR(c.position().z, -0.1 * t.factor, 1e-14);
  }
}

TEST(FlyCameraWheel, NotchesUpThenDownComeBack) {
  FlyCamera c;
  InputState in;
  in.mouse.scroll_y = 3;
  ASSERT_TRUE(c.update(in, 0.0));
  in.mouse.scroll_y = -3;
  ASSERT_TRUE(c.update(in, 0.0));
  EXPECT_NEAR(c.speedFactor(), 1.0, 1e-15);
}

// --- Look ---

TEST(FlyCameraLook, RightTurnsRightAndUpLooksUp) {
  FlyCamera c;
  ASSERT_TRUE(c.update(dragging(100, -40), 1.0 / 60));
  EXPECT_DOUBLE_EQ(c.yaw(), 0.25);
  EXPECT_DOUBLE_EQ(c.pitch(), 0.1);
  EXPECT_GT(c.forward().x, 0.0);  // looking right of -Z
  EXPECT_GT(c.forward().y, 0.0);  // and above the horizon
}

TEST(FlyCameraLook, InvertYLooksDownWhenTheMouseGoesUp) {
  FlyCameraSettings s;
  s.invert_y = true;
  FlyCamera c({}, 0.0, 0.0, s);
  ASSERT_TRUE(c.update(dragging(0, -40), 1.0 / 60));
  EXPECT_DOUBLE_EQ(c.pitch(), -0.1);
}

TEST(FlyCameraLook, NeedsOrbitOrACapturedCursor) {
  InputState in = dragging(100, 100);
  in.camera_orbit = false;
  FlyCamera free_cursor;
  ASSERT_TRUE(free_cursor.update(in, 0.1));
  EXPECT_EQ(free_cursor.yaw(), 0.0);
  EXPECT_EQ(free_cursor.pitch(), 0.0);

  FlyCameraSettings s;
  s.cursor_captured = true;
  FlyCamera captured({}, 0.0, 0.0, s);
  ASSERT_TRUE(captured.update(in, 0.1));
  EXPECT_DOUBLE_EQ(captured.yaw(), 0.25);
  EXPECT_DOUBLE_EQ(captured.pitch(), -0.25);
}

// A pixel is a pixel however long the frame took.
TEST(FlyCameraLook, NotScaledByFrameTime) {
  for (const double dt : {0.0, 0.001, 1.0 / 60, 0.25, 10.0}) {
    SCOPED_TRACE(dt);
    FlyCamera c;
    ASSERT_TRUE(c.update(dragging(40, 20), dt));
    EXPECT_DOUBLE_EQ(c.yaw(), 0.1);
    EXPECT_DOUBLE_EQ(c.pitch(), -0.05);
  }
}

// A drag of a million pixels stops short of the vertical and stays there.
TEST(FlyCameraLook, PitchClampedAfterAHugeDrag) {
  const double limit = FlyCameraSettings{}.pitch_limit;
  EXPECT_NEAR(limit, 89 * pi / 180, 1e-15);
  struct Case {
    double dy;
    double pitch;
  };
  for (const Case& t : {Case{-1e6, limit}, Case{1e6, -limit}}) {
    SCOPED_TRACE(t.dy);
    FlyCamera c;
    ASSERT_TRUE(c.update(dragging(0, t.dy), 0.1));
    EXPECT_EQ(c.pitch(), t.pitch);
    ASSERT_TRUE(c.update(dragging(0, t.dy), 0.1));
    EXPECT_EQ(c.pitch(), t.pitch);
    EXPECT_GT(std::abs(c.forward().x) + std::abs(c.forward().z), 0.0);  // never straight up or down
    ASSERT_TRUE(c.update(dragging(0, -t.dy / 1e6), 0.1));               // and turns back at once
    EXPECT_LT(std::abs(c.pitch()), limit);
  }
}

TEST(FlyCameraLook, YawStaysWithinAHalfOpenTurn) {
  FlyCameraSettings radian_per_pixel;
  radian_per_pixel.mouse_sensitivity = 1.0;
  struct Case {
    double dx;
    double yaw;
  };
  const Case cases[] = {{pi, pi}, {-pi, pi}, {2 * pi + 1, 1}, {-2 * pi - 1, -1}, {7.5 * pi, -0.5 * pi}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.dx);
    FlyCamera c({}, 0.0, 0.0, radian_per_pixel);
    ASSERT_TRUE(c.update(dragging(t.dx, 0), 0.0));
    EXPECT_NEAR(c.yaw(), t.yaw, 1e-14);
    expectFinitePose(c);
  }
  FlyCamera spun;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(spun.update(dragging(777.7, 0), 0.0));
  expectFinitePose(spun);
  EXPECT_NEAR(std::remainder(spun.yaw() - 1000 * 777.7 * 0.0025, 2 * pi), 0.0, 1e-9);
}

// Extreme but finite movement never puts a NaN or infinity in the pose.
TEST(FlyCameraLook, ExtremeMouseValuesKeepThePoseFinite) {
  constexpr double big = std::numeric_limits<double>::max();
  constexpr double tiny = std::numeric_limits<double>::denorm_min();
  for (const double v : {big, -big, 1e300, -1e300, tiny, -tiny, 1e17}) {
    SCOPED_TRACE(v);
    FlyCamera c;
    InputState in = dragging(v, v);
    in.mouse.scroll_y = v;
    in.camera_move_forward = true;
    ASSERT_TRUE(c.update(in, 0.1));
    expectFinitePose(c);
    EXPECT_TRUE(isFinite(c.speedFactor()));
    const glm::mat4 view = c.viewMatrix();
    for (int col = 0; col < 4; ++col) {
      for (int row = 0; row < 4; ++row) EXPECT_TRUE(isFinite(view[col][row]));
    }
  }
}

// --- Refused frames ---

TEST(FlyCameraRefuses, BadFrameTimesChangingNothing) {
  for (const double dt : {-1e-9, -1.0, nan, inf, -inf}) {
    SCOPED_TRACE(dt);
    FlyCamera c({1, 2, 3}, 0.5, 0.1);
    const FlyCamera before = c;
    InputState in = dragging(10, 10);
    in.camera_move_forward = true;
    in.mouse.scroll_y = 1;
    EXPECT_FALSE(c.update(in, dt));
    expectSamePose(c, before);
  }
}

// InputState is plain data, so a caller can put anything in it.
TEST(FlyCameraRefuses, NonFiniteOrNegativeInputChangingNothing) {
  struct Case {
    const char* what;
    void (*spoil)(InputState&);
  };
  const Case cases[] = {
      {"dx NaN", [](InputState& in) { in.mouse.dx = nan; }},
      {"dy infinite", [](InputState& in) { in.mouse.dy = -inf; }},
      {"scroll NaN", [](InputState& in) { in.mouse.scroll_y = nan; }},
      // With nothing to move or turn, only the refusal keeps NaN out of the factor.
      {"scroll NaN alone",
       [](InputState& in) {
         in = InputState{};
         in.mouse.scroll_y = nan;
       }},
      {"scroll infinite alone",
       [](InputState& in) {
         in = InputState{};
         in.mouse.scroll_y = inf;
       }},
      // Refused also where the mouse would not turn the camera.
      {"dx NaN without orbit",
       [](InputState& in) {
         in.camera_orbit = false;
         in.mouse.dx = nan;
       }},
      {"dy NaN without orbit",
       [](InputState& in) {
         in.camera_orbit = false;
         in.mouse.dy = nan;
       }},
      {"dy infinite without orbit",
       [](InputState& in) {
         in.camera_orbit = false;
         in.mouse.dy = inf;
       }},
      {"speed NaN", [](InputState& in) { in.camera_speed = nan; }},
      {"speed infinite", [](InputState& in) { in.camera_speed = inf; }},
      {"speed negative", [](InputState& in) { in.camera_speed = -1.0; }},
      // Finite, but the step overflows to infinity.
      {"speed huge",
       [](InputState& in) {
         in.camera_speed = std::numeric_limits<double>::max();
         in.mouse.scroll_y = 10;
       }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    FlyCamera c({1, 2, 3}, 0.5, 0.1);
    const FlyCamera before = c;
    InputState in = dragging(10, 10);
    in.camera_move_forward = true;
    t.spoil(in);
    EXPECT_FALSE(c.update(in, 1.0));
    expectSamePose(c, before);
  }
  // A look whose angle overflows is refused too.
  FlyCameraSettings s;
  s.mouse_sensitivity = 1e10;
  FlyCamera c({}, 0.0, 0.0, s);
  EXPECT_FALSE(c.update(dragging(1e300, 0), 0.1));
  EXPECT_EQ(c.yaw(), 0.0);
  // So is a finite step that carries the position past the largest double.
  FlyCamera edge({0, 0, -1.7e308});
  InputState ahead = holding("W");
  ahead.camera_speed = 1e308;
  EXPECT_FALSE(edge.update(ahead, 0.25));
  EXPECT_EQ(edge.position(), glm::dvec3(0, 0, -1.7e308));
}

TEST(FlyCameraRefuses, NothingWhenAHugeSpeedHasNoKeyToMove) {
  FlyCamera c;
  InputState in;
  in.camera_speed = 1e308;
  in.mouse.scroll_y = 100;
  EXPECT_TRUE(c.update(in, 1.0));
  EXPECT_EQ(c.speedFactor(), 64.0);
}

// A stall moves no further than max_step.
TEST(FlyCameraStep, LongFramesAreCutToMaxStep) {
  struct Case {
    double max_step;
    double dt;
    double moved;
  };
  const Case cases[] = {{0.25, 0.1, 0.1}, {0.25, 0.25, 0.25}, {0.25, 3600, 0.25}, {0.05, 1, 0.05}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.dt);
    FlyCameraSettings s;
    s.max_step = t.max_step;
    FlyCamera c({}, 0.0, 0.0, s);
    ASSERT_TRUE(c.update(holding("W"), t.dt));
    EXPECT_DOUBLE_EQ(c.position().z, -t.moved);
  }
}

// --- Reset ---

TEST(FlyCameraReset, RestoresTheStartPoseAndSpeedFactor) {
  FlyCameraSettings s;
  s.speed_factor = 2.0;
  FlyCamera c({1, 2, 3}, 0.5, -0.2, s);
  InputState in = dragging(300, -50);
  in.camera_move_forward = true;
  in.mouse.scroll_y = 2;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(c.update(in, 0.1));
  ASSERT_NE(c.position(), glm::dvec3(1, 2, 3));

  in.reset_camera = true;
  ASSERT_TRUE(c.update(in, 0.1));
  expectSamePose(c, FlyCamera({1, 2, 3}, 0.5, -0.2, s));
}

// --- Construction ---

// A settings panel changes sensitivity and invert-y in flight: the pose
// stays, the next drag turns by the new rules, a reset restores the new
// speed factor, and settings out of range change nothing.
TEST(FlyCameraSettingsChange, TakesEffectKeepingThePose) {
  FlyCamera c({1, 2, 3}, 0.0, 0.0);
  ASSERT_TRUE(c.update(dragging(100, -40), 1.0 / 60));
  const glm::dvec3 position = c.position();
  FlyCameraSettings s;
  s.mouse_sensitivity = 0.005;
  s.invert_y = true;
  s.speed_factor = 2.0;
  s.pitch_limit = 0.05;
  ASSERT_TRUE(c.setSettings(s));
  EXPECT_EQ(c.position(), position);
  EXPECT_DOUBLE_EQ(c.yaw(), 0.25);
  EXPECT_DOUBLE_EQ(c.pitch(), 0.05);     // within the new limit
  EXPECT_DOUBLE_EQ(c.speedFactor(), 1);  // the factor flying now stays
  ASSERT_TRUE(c.update(dragging(10, -4), 1.0 / 60));
  EXPECT_DOUBLE_EQ(c.yaw(), 0.3);
  EXPECT_DOUBLE_EQ(c.pitch(), 0.03);  // up looks down now
  InputState reset;
  reset.reset_camera = true;
  ASSERT_TRUE(c.update(reset, 1.0 / 60));
  EXPECT_DOUBLE_EQ(c.speedFactor(), 2.0);
  EXPECT_EQ(c.position(), glm::dvec3(1, 2, 3));

  FlyCameraSettings bad = s;
  bad.mouse_sensitivity = -1;
  EXPECT_FALSE(c.setSettings(bad));
  EXPECT_EQ(c.settings().mouse_sensitivity, 0.005);
}

// New bounds move the start pitch, which a reset restores, and the speed
// factor flying now into them, from either side.
TEST(FlyCameraSettingsChange, BringsTheStartPitchAndTheFactorIntoTheNewBounds) {
  for (const double start_pitch : {0.5, -0.5}) {
    SCOPED_TRACE(start_pitch);
    FlyCamera c({1, 2, 3}, 0.0, start_pitch);
    FlyCameraSettings narrow;
    narrow.pitch_limit = 0.2;
    ASSERT_TRUE(c.setSettings(narrow));
    const double clamped = start_pitch > 0 ? 0.2 : -0.2;
    EXPECT_EQ(c.pitch(), clamped);
    ASSERT_TRUE(
        c.setSettings(FlyCameraSettings{}));  // wider again: the start pitch stays where it was brought
    InputState reset;
    reset.reset_camera = true;
    ASSERT_TRUE(c.update(reset, 0.1));
    EXPECT_EQ(c.pitch(), clamped);
  }
  struct Case {
    double min;
    double max;
    double factor;  // flying after the change
  };
  const Case cases[] = {{2.0, 8.0, 2.0}, {1.0 / 64, 0.5, 0.5}, {0.5, 2.0, 1.0}, {1.0, 1.0, 1.0}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.min);
    FlyCamera c;
    FlyCameraSettings s;
    s.min_speed_factor = t.min;
    s.max_speed_factor = t.max;
    s.speed_factor = t.max;
    ASSERT_TRUE(c.setSettings(s));
    EXPECT_EQ(c.speedFactor(), t.factor);
    EXPECT_EQ(c.settings().max_speed_factor, t.max);
  }
}

// A speed of 0 is a speed: the frame is taken, the camera turns and stays put.
TEST(FlyCameraMove, ASpeedOfZeroTurnsButDoesNotMove) {
  FlyCamera c({1, 2, 3});
  InputState in = dragging(100, -40);
  in.camera_move_forward = true;
  in.camera_speed = 0.0;
  ASSERT_TRUE(c.update(in, 0.5, {.move = {.right = 1}}));
  EXPECT_EQ(c.position(), glm::dvec3(1, 2, 3));
  EXPECT_DOUBLE_EQ(c.yaw(), 0.25);
}

TEST(FlyCameraConstruct, BringsTheStartPoseIntoRange) {
  struct Case {
    double yaw;
    double pitch;
    double want_yaw;
    double want_pitch;
  };
  const double limit = FlyCameraSettings{}.pitch_limit;
  const Case cases[] = {
      {-pi, 0, pi, 0}, {3 * pi, 0, pi, 0}, {2 * pi + 1, 0, 1, 0}, {0, 2, 0, limit}, {0, -9, 0, -limit}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.yaw);
    const FlyCamera c({}, t.yaw, t.pitch);
    EXPECT_NEAR(c.yaw(), t.want_yaw, 1e-15);
    EXPECT_EQ(c.pitch(), t.want_pitch);
  }
}

TEST(FlyCameraConstruct, RefusesNonFiniteStartPosesNamingWhat) {
  struct Case {
    glm::dvec3 position;
    double yaw;
    double pitch;
    const char* message;
  };
  const Case cases[] = {
      {{nan, 0, 0}, 0.0, 0.0, "FlyCamera: position is not finite"},
      {{0, inf, 0}, 0.0, 0.0, "FlyCamera: position is not finite"},
      {{0, 0, -inf}, 0.0, 0.0, "FlyCamera: position is not finite"},
      {{}, nan, 0.0, "FlyCamera: yaw is not finite"},
      {{}, inf, 0.0, "FlyCamera: yaw is not finite"},
      {{}, 0.0, -inf, "FlyCamera: pitch is not finite"},
      {{}, 0.0, nan, "FlyCamera: pitch is not finite"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.message);
    try {
      FlyCamera c(t.position, t.yaw, t.pitch);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), t.message);
    }
  }
}

// Each reason is given whole, in the settings' own words and in the
// constructor's exception.
TEST(FlyCameraSettingsCheck, NamesTheFieldOutOfRange) {
  const std::string min_speed = "min_speed_factor must be finite and above 0";
  const std::string max_speed = "max_speed_factor must be finite and at least min_speed_factor";
  const std::string speed = "speed_factor must lie between min_speed_factor and max_speed_factor";
  const std::string wheel = "wheel_factor must be finite and above 0";
  const std::string mouse = "mouse_sensitivity must be finite and 0 or more";
  const std::string pitch = "pitch_limit must be 0 or more and below pi/2";
  const std::string step = "max_step must be finite and above 0";
  const std::string yaw_rate = "analog_yaw_rate must be finite and 0 or more";
  const std::string pitch_rate = "analog_pitch_rate must be finite and 0 or more";
  struct Case {
    const std::string* reason;
    void (*spoil)(FlyCameraSettings&);
  };
  const Case cases[] = {
      {&min_speed, [](FlyCameraSettings& s) { s.min_speed_factor = 0.0; }},
      {&min_speed, [](FlyCameraSettings& s) { s.min_speed_factor = nan; }},
      {&min_speed, [](FlyCameraSettings& s) { s.min_speed_factor = -inf; }},
      {&max_speed, [](FlyCameraSettings& s) { s.max_speed_factor = 1.0 / 128; }},
      {&max_speed, [](FlyCameraSettings& s) { s.max_speed_factor = inf; }},
      {&max_speed, [](FlyCameraSettings& s) { s.max_speed_factor = std::nextafter(1.0 / 64, 0.0); }},
      {&speed, [](FlyCameraSettings& s) { s.speed_factor = 100.0; }},
      {&speed, [](FlyCameraSettings& s) { s.speed_factor = nan; }},
      {&speed, [](FlyCameraSettings& s) { s.speed_factor = std::nextafter(64.0, inf); }},
      {&speed, [](FlyCameraSettings& s) { s.speed_factor = std::nextafter(1.0 / 64, 0.0); }},
      {&wheel, [](FlyCameraSettings& s) { s.wheel_factor = 0.0; }},
      {&wheel, [](FlyCameraSettings& s) { s.wheel_factor = inf; }},
      {&wheel, [](FlyCameraSettings& s) { s.wheel_factor = -1.0; }},
      {&mouse, [](FlyCameraSettings& s) { s.mouse_sensitivity = -0.001; }},
      {&mouse, [](FlyCameraSettings& s) { s.mouse_sensitivity = nan; }},
      {&mouse, [](FlyCameraSettings& s) { s.mouse_sensitivity = inf; }},
      {&pitch, [](FlyCameraSettings& s) { s.pitch_limit = pi / 2; }},
      {&pitch, [](FlyCameraSettings& s) { s.pitch_limit = -0.1; }},
      {&pitch, [](FlyCameraSettings& s) { s.pitch_limit = nan; }},
      {&pitch, [](FlyCameraSettings& s) { s.pitch_limit = -std::numeric_limits<double>::min(); }},
      {&step, [](FlyCameraSettings& s) { s.max_step = 0.0; }},
      {&step, [](FlyCameraSettings& s) { s.max_step = inf; }},
      {&step, [](FlyCameraSettings& s) { s.max_step = nan; }},
      {&yaw_rate, [](FlyCameraSettings& s) { s.analog_yaw_rate = -0.5; }},
      {&yaw_rate, [](FlyCameraSettings& s) { s.analog_yaw_rate = nan; }},
      {&yaw_rate, [](FlyCameraSettings& s) { s.analog_yaw_rate = inf; }},
      {&pitch_rate, [](FlyCameraSettings& s) { s.analog_pitch_rate = -1e-9; }},
      {&pitch_rate, [](FlyCameraSettings& s) { s.analog_pitch_rate = inf; }},
      {&pitch_rate, [](FlyCameraSettings& s) { s.analog_pitch_rate = nan; }},
  };
  EXPECT_EQ(FlyCameraSettings{}.invalidReason(), "");
  for (const Case& t : cases) {
    SCOPED_TRACE(*t.reason);
    FlyCameraSettings s;
    t.spoil(s);
    EXPECT_EQ(s.invalidReason(), *t.reason);
    try {
      FlyCamera c({}, 0.0, 0.0, s);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "FlyCamera: settings." + *t.reason);
    }
    // Refused at run time too, changing nothing.
    FlyCamera c({1, 2, 3}, 0.5, 0.1);
    EXPECT_FALSE(c.setSettings(s));
    EXPECT_EQ(c.settings().invalidReason(), "");
    EXPECT_EQ(c.settings().mouse_sensitivity, FlyCameraSettings{}.mouse_sensitivity);
    expectSamePose(c, FlyCamera({1, 2, 3}, 0.5, 0.1));
  }
}

// Each bound is inclusive where the reason says "at least" or "between".
TEST(FlyCameraSettingsCheck, AcceptsValuesOnTheirBounds) {
  struct Case {
    const char* what;
    void (*edit)(FlyCameraSettings&);
  };
  const Case cases[] = {
      {"speed_factor at max_speed_factor", [](FlyCameraSettings& s) { s.speed_factor = s.max_speed_factor; }},
      {"speed_factor at min_speed_factor", [](FlyCameraSettings& s) { s.speed_factor = s.min_speed_factor; }},
      {"max_speed_factor at min_speed_factor",
       [](FlyCameraSettings& s) { s.speed_factor = s.max_speed_factor = s.min_speed_factor; }},
      {"mouse_sensitivity 0", [](FlyCameraSettings& s) { s.mouse_sensitivity = 0.0; }},
      {"analog rates 0", [](FlyCameraSettings& s) { s.analog_yaw_rate = s.analog_pitch_rate = 0.0; }},
      {"pitch_limit 0", [](FlyCameraSettings& s) { s.pitch_limit = 0.0; }},
      {"pitch_limit just below pi/2",
       [](FlyCameraSettings& s) { s.pitch_limit = std::nextafter(pi / 2, 0.0); }},
      // The smallest normal double: a subnormal one is 0 where -ffast-math flushes it (see the header).
      {"the smallest positive factors and step",
       [](FlyCameraSettings& s) {
         s.min_speed_factor = s.speed_factor = std::numeric_limits<double>::min();
         s.wheel_factor = s.max_step = std::numeric_limits<double>::min();
       }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    FlyCameraSettings s;
    t.edit(s);
    EXPECT_EQ(s.invalidReason(), "");
    EXPECT_NO_THROW(FlyCamera({}, 0.0, 0.0, s));
  }
  // At its maximum, the wheel can only lower the factor.
  FlyCameraSettings top;
  top.speed_factor = top.max_speed_factor;
  FlyCamera c({}, 0.0, 0.0, top);
  InputState in;
  in.mouse.scroll_y = 1;
  ASSERT_TRUE(c.update(in, 0.1));
  EXPECT_EQ(c.speedFactor(), top.max_speed_factor);
  in.mouse.scroll_y = -1;
  ASSERT_TRUE(c.update(in, 0.1));
  EXPECT_EQ(c.speedFactor(), top.max_speed_factor / top.wheel_factor);
}

// --- Determinism and cost ---

// A long, varied session played twice gives the same pose to the last bit.
TEST(FlyCameraDeterminism, SameInputsGiveABitIdenticalPose) {
  const auto play = [] {
    FlyCamera c({0.1, 1.7, 8.3}, 0.3, -0.05);
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525U + 1013904223U; };
    for (int frame = 0; frame < 5000; ++frame) {
      InputState in;
      const std::uint32_t r = next();
      in.camera_move_forward = (r & 1U) != 0;
      in.camera_move_right = (r & 2U) != 0;
      in.camera_move_up = (r & 4U) != 0;
      in.camera_orbit = (r & 8U) != 0;
      in.mouse.dx = static_cast<double>(next() % 2001) / 10.0 - 100.0;
      in.mouse.dy = static_cast<double>(next() % 2001) / 10.0 - 100.0;
      in.mouse.scroll_y = (r & 0x30U) == 0 ? 1.0 : 0.0;
      in.reset_camera = frame % 1777 == 1776;
      const auto deflection = [&next] { return static_cast<double>(next() % 2001) / 1000.0 - 1.0; };
      AnalogInput analog;
      if ((r & 0xC0U) != 0)
        analog.move = {.right = deflection(), .up = deflection(), .forward = deflection()};
      if ((r & 0x300U) != 0) analog.look = {.yaw = deflection(), .pitch = deflection()};
      c.update(in, static_cast<double>(next() % 40) / 1000.0, analog);
    }
    return c;
  };
  const FlyCamera a = play();
  const FlyCamera b = play();
  expectSamePose(a, b);
  EXPECT_NE(a.position(), glm::dvec3(0.1, 1.7, 8.3));
}

// Inputs and pose as bits, the pose from a build without -ffast-math; the
// fastmath preset runs this too, so a build that reassociates the camera's
// arithmetic or fuses its multiply-adds fails here.
TEST(FlyCameraDeterminism, PinnedPoseInEveryBuild) {
  FlyCameraSettings s;
  s.speed_factor = 1.25;
  FlyCamera c({0x1.33896c808689dp+4, 0x1.c9fa017fbec0dp+2, -0x1.0dd36d9cd88c3p+1}, 0x1.0b5dc4e71a2a2p-2,
              -0x1.21f2a0f8532b3p-5, s);
  InputState in = holding("WD");
  in.camera_speed = 0x1.d99999999999ap+1;
  ASSERT_TRUE(c.update(in, 0x1.ea9fd06a89792p-7));
  expectBits(c.position(), {0x1.347eeef743c2dp+4, 0x1.c9dd9dd58f411p+2, -0x1.12426678d2c87p+1});

  in = holding("WE");  // and a drag with a notch of the wheel
  in.camera_orbit = true;
  in.mouse.dx = 0x1.4p+4;
  in.mouse.dy = -0x1.8p+2;
  in.mouse.scroll_y = 0x1p+0;
  in.camera_speed = 0x1.d99999999999ap+1;
  ASSERT_TRUE(c.update(in, 0x1.1111111111111p-6));
  expectBits(c.position(), {0x1.34d6154abe5f5p+4, 0x1.ce22e805de80cp+2, -0x1.1abab4180d794p+1});
  expectBits(c.yaw(), 0x1.3e90f81a4d5d5p-2);
  expectBits(c.pitch(), -0x1.4e22b2947d60ap-6);
  expectBits(c.speedFactor(), 0x1.9p+0);

  // An analog frame: a diagonal beside a key, shortened, and a look rate.
  in = holding("W");
  in.camera_speed = 0x1.d99999999999ap+1;
  ASSERT_TRUE(c.update(in, 0x1.1111111111111p-6,
                       {.move = {.right = 0x1.6p-1, .up = -0x1.3333333333333p-2, .forward = 0x1.cp-2},
                        .look = {.yaw = -0x1.8p-1, .pitch = 0x1.4p-2}}));
  expectBits(c.position(), {0x1.35d75a69af41dp+4, 0x1.ccf0dee488d98p+2, -0x1.23c575dff6d6cp+1});
  expectBits(c.yaw(), 0x1.1e90f81a4d5d5p-2);
  expectBits(c.pitch(), -0x1.46f00fd3a56bfp-7);
}

TEST(FlyCameraCost, UpdateAllocatesNothing) {
  FlyCamera c;
  InputState in = dragging(3, -2);
  in.camera_move_forward = true;
  in.camera_move_up = true;
  in.mouse.scroll_y = 1;
  const AnalogInput analog{.move = {.right = 0.7, .forward = 0.9}, .look = {.yaw = 0.2, .pitch = -0.1}};
  const auto before = tovra_input::test::allocationCount();
  for (int i = 0; i < 100; ++i) c.update(in, 1.0 / 60, analog);
  EXPECT_EQ(tovra_input::test::allocationCount(), before);
}

// --- View matrix ---

TEST(FlyCameraView, MatchesLookAtAlongForward) {
  struct Case {
    glm::dvec3 position;
    double yaw;
    double pitch;
  };
  const Case cases[] = {{{0, 0, 0}, 0, 0},
                        {{1, 2, 3}, 0.5, 0.2},
                        {{-4, 0.5, 9}, -2.5, -1.2},
                        {{0, 10, 0}, pi, 1.5},
                        {{100, -3, 7}, pi / 2, -1.55}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.yaw);
    const FlyCamera c(t.position, t.yaw, t.pitch);
    const glm::dvec3 forward{std::sin(t.yaw) * std::cos(t.pitch), std::sin(t.pitch),
                             -std::cos(t.yaw) * std::cos(t.pitch)};
    const glm::mat4 want(glm::lookAt(t.position, t.position + forward, glm::dvec3(0, 1, 0)));
    const glm::mat4 got = c.viewMatrix();
    for (int col = 0; col < 4; ++col) {
      for (int row = 0; row < 4; ++row) EXPECT_NEAR(got[col][row], want[col][row], 1e-5) << col << ',' << row;
    }
  }
}

// Far out, where position + forward rounds back to the position, the view
// still turns as it does at the origin.
TEST(FlyCameraView, FarFromTheOriginKeepsItsDirection) {
  const glm::mat4 far = FlyCamera({1e17, 0, -1e17}, 0.4, 0.3).viewMatrix();
  const glm::mat4 near = FlyCamera({}, 0.4, 0.3).viewMatrix();
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) EXPECT_EQ(far[col][row], near[col][row]) << col << ',' << row;
  }
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(isFinite(far[3][row]));
}

// The matrix is float: a distance along an axis past float's largest value
// gives an infinite translation, the turn staying finite.
TEST(FlyCameraView, TranslationBeyondFloatRangeIsInfinite) {
  const glm::mat4 inside = FlyCamera({3e38, 0, 0}).viewMatrix();
  const glm::mat4 beyond = FlyCamera({1e39, 0, 0}).viewMatrix();
  EXPECT_TRUE(isFinite(inside[3][0]));
  EXPECT_FALSE(isFinite(beyond[3][0]));
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) EXPECT_EQ(beyond[col][row], inside[col][row]) << col << ',' << row;
  }
}

}  // namespace
