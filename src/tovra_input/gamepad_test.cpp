/*
 * Checks how raw pad input becomes the state a game reads: filtered sticks and triggers, held
 * buttons, slots, and names. Most state tests start from onePad() or a few connect() calls, feed
 * events through handleEvent(), and compare the pads, the event queue and the counters. An axis
 * event passes through the slot's settings to give the filtered value, and a trigger's filtered
 * value also drives a derived button. The just_pressed and just_released sets and the queue build
 * up until endFrame() clears them, so where a test calls endFrame() decides what its later checks
 * can see. The filter and name functions are also tested on their own, without any pad.
 */
#include <tovra_input/gamepad.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tovra_input {
namespace {

using B = GamepadButton;
using A = GamepadAxis;
using E = GamepadEvent;

// A new or wider field that makes the event larger stops the build here instead of failing at run
// time.
static_assert(sizeof(GamepadEvent) == 40, "as large as an InputEvent");

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Works in double because callers compare the result with exactly 1.0; float arithmetic here could
// round a good result past that bound.
double length(std::array<float, 2> v) {
  return std::hypot(static_cast<double>(v[0]), static_cast<double>(v[1]));
}

// Keeps the other defaults, so a case using this differs from a `{}` case only in the deadzone's
// shape.
GamepadSettings axial() {
  GamepadSettings s;
  s.stick_deadzone = StickDeadzone::axial;
  return s;
}

// A state with one Xbox-like pad in slot 0.
Gamepads onePad() {
  Gamepads g;
  // The result is an optional slot, so a refused connect fails this comparison as well as a wrong
  // slot does. EXPECT is used because an ASSERT cannot return from a function that has a result.
  EXPECT_EQ(g.connect(GamepadFamily::xbox, "Pad"), std::uint8_t{0});
  // Closes the frame of the connect, so that what the connect reports does not mix with a test's
  // own input. Tests that compare g.events or its size count on starting with an empty queue.
  g.endFrame();
  return g;
}

// --- Filtering --------------------------------------------------------------

struct StickCase {
  const char* what;
  GamepadSettings settings;
  float x, y;
  float want_x, want_y;
};

TEST(GamepadFilter, SticksReadZeroInsideTheDeadzoneAndFullFromTheOuterLimit) {
  GamepadSettings curved;
  curved.stick_exponent = 2.0F;
  const double d = std::numbers::sqrt2 / 2;  // a unit diagonal's share
  // The defaults used here are an inner limit of 0.15 and an outer one of 0.95, so 0.55 gives
  // (0.55 - 0.15) / 0.8 = 0.5, and a curve of 2 makes that 0.25. Drift of 0.106 on both axes has a
  // length of about 0.1499, just inside. The axial case at 0.14 on both has a length of about
  // 0.198, which a radial deadzone would let through.
  const std::vector<StickCase> cases = {
      {"rest", {}, 0.0F, 0.0F, 0.0F, 0.0F},
      {"drift on one axis", {}, 0.1F, 0.0F, 0.0F, 0.0F},
      {"drift on both axes, each under the limit, together on it", {}, 0.106F, 0.106F, 0.0F, 0.0F},
      {"exactly at the inner limit", {}, 0.15F, 0.0F, 0.0F, 0.0F},
      {"halfway between the limits", {}, 0.55F, 0.0F, 0.5F, 0.0F},
      {"halfway, up", {}, 0.0F, -0.55F, 0.0F, -0.5F},
      {"at the outer limit", {}, 0.95F, 0.0F, 1.0F, 0.0F},
      {"past it", {}, -1.0F, 0.0F, -1.0F, 0.0F},
      {"a full square corner comes back to the circle",
       {},
       1.0F,
       1.0F,
       static_cast<float>(d),
       static_cast<float>(d)},
      {"a curve of 2 halfway reads a quarter", curved, 0.55F, 0.0F, 0.25F, 0.0F},
      {"axial: off-axis drift is cut", axial(), 0.55F, 0.1F, 0.5F, 0.0F},
      {"axial: each axis under the limit reads 0 though the stick is past it", axial(), 0.14F, 0.14F, 0.0F,
       0.0F},
      {"axial: a full corner comes back to the circle", axial(), 1.0F, -1.0F, static_cast<float>(d),
       static_cast<float>(-d)},
  };
  for (const StickCase& c : cases) {
    const std::array<float, 2> f = filterStick(c.x, c.y, c.settings);
    EXPECT_NEAR(f[0], c.want_x, 1e-6) << c.what;
    EXPECT_NEAR(f[1], c.want_y, 1e-6) << c.what;
    // The tolerance above would accept a leftover such as 1e-7, which would still move something
    // slowly, so a stick expected at rest is compared exactly. Either sign of zero passes.
    if (c.want_x == 0.0F && c.want_y == 0.0F) {
      EXPECT_EQ(f[0], 0.0F) << c.what << ": exactly zero, so nothing creeps";
      EXPECT_EQ(f[1], 0.0F) << c.what;
    }
  }
}

TEST(GamepadFilter, ASticksValueLeavesZeroSmoothlyAndNoDirectionIsLongerThanStraight) {
  for (const GamepadSettings& s : {GamepadSettings{}, axial()}) {
    // Just past the limit the value is as small as the step past it, scaled by the range.
    const float step = 1e-4F;
    // With a range of 0.8, a step of 1e-4 should read about 1.25e-4; the bound below allows twice
    // that for rounding. A filter that merely cut values under the limit would jump to about 0.15
    // here and fail.
    const std::array<float, 2> near_limit = filterStick(s.stick_inner + step, 0.0F, s);
    EXPECT_GT(near_limit[0], 0.0F);
    EXPECT_LE(near_limit[0], 2 * step / (s.stick_outer - s.stick_inner));
    // Every direction at every raw length up to the square's corner, never past length 1.
    double longest = 0.0;
    for (int a = 0; a < 360; ++a) {
      // Lengths run to 1.42, just past the square's corner at about 1.414. The clamps then keep
      // both axes within -1 to 1, so 45 degrees at 142 gives exactly the corner (1, 1).
      for (int r = 0; r <= 142; ++r) {
        const double angle = a * std::numbers::pi / 180;
        const auto x = static_cast<float>(std::clamp(r / 100.0 * std::cos(angle), -1.0, 1.0));
        const auto y = static_cast<float>(std::clamp(r / 100.0 * std::sin(angle), -1.0, 1.0));
        const std::array<float, 2> f = filterStick(x, y, s);
        longest = std::max(longest, length(f));
        // Radial: the direction is kept.
        if (s.stick_deadzone == StickDeadzone::radial && length(f) > 0) {
          EXPECT_NEAR(std::atan2(f[1], f[0]), std::atan2(y, x), 1e-5) << a << " degrees, " << r;
        }
      }
    }
    // There is no tolerance here: a length even slightly above 1 would make some direction faster
    // than pushing straight.
    EXPECT_LE(longest, 1.0);
    EXPECT_EQ(length(filterStick(1.0F, 0.0F, s)), 1.0) << "straight reaches full";
  }
}

TEST(GamepadFilter, TriggersReadZeroAtRestAndOneFullyPressed) {
  GamepadSettings curved;
  curved.trigger_exponent = 2.0F;
  // The trigger limits are 0.05 and 0.95, so a raw 0.5 reads (0.5 - 0.05) / 0.9 = 0.5, and 0.25
  // with the squared curve.
  const std::vector<std::tuple<GamepadSettings, float, float>> cases = {
      {{}, 0.0F, 0.0F},  {{}, 0.05F, 0.0F}, {{}, 0.5F, 0.5F},
      {{}, 0.95F, 1.0F}, {{}, 1.0F, 1.0F},  {curved, 0.5F, 0.25F},
  };
  for (const auto& [s, raw, want] : cases) EXPECT_NEAR(filterTrigger(raw, s), want, 1e-6) << raw;
  // Below the inner limit the result must be exactly zero, which the tolerance in the loop above
  // would not show.
  EXPECT_EQ(filterTrigger(0.04F, GamepadSettings{}), 0.0F);
}

// A curve steep enough to give a float below the smallest normal one reads
// exactly 0, as -ffast-math would flush it: every build reads the same.
TEST(GamepadFilter, ResultsTooSmallForANormalFloatReadZero) {
  GamepadSettings steep;
  steep.stick_exponent = 10.0F;
  steep.trigger_exponent = 10.0F;
  const float just_past_stick = 0.15F + 0.8F * 1e-4F;  // t about 1e-4: t^10 about 1e-40
  const float just_past_trigger = 0.05F + 0.9F * 1e-4F;
  const std::array<float, 2> stick = filterStick(just_past_stick, 0.0F, steep);
  // Bits are compared because a build with -ffast-math may treat a subnormal as equal to 0, which
  // would hide the very result this looks for. It also demands +0 rather than -0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(stick[0]), 0U) << stick[0];
  EXPECT_EQ(std::bit_cast<std::uint32_t>(stick[1]), 0U) << stick[1];
  EXPECT_EQ(std::bit_cast<std::uint32_t>(filterTrigger(just_past_trigger, steep)), 0U);
  // Here t is 0.05 / 0.8 = 0.0625, and its tenth power is about 9e-13: tiny, but far above the
  // smallest normal float, so flushing it would be wrong.
  EXPECT_GT(filterStick(0.2F, 0.0F, steep)[0], 0.0F);  // a normal result stays
  EXPECT_GT(filterTrigger(0.1F, steep), 0.0F);
}

TEST(GamepadFilter, SettingsOutsideTheirRangesAreRefused) {
  // Each entry changes a fresh default settings object, so the fields it leaves alone hold valid
  // values. The lambdas capture nothing, which lets them convert to plain function pointers.
  const std::vector<std::pair<const char*, void (*)(GamepadSettings&)>> cases = {
      {"inner below 0", [](GamepadSettings& s) { s.stick_inner = -0.1F; }},
      {"inner at outer", [](GamepadSettings& s) { s.stick_inner = s.stick_outer; }},
      {"outer past 1", [](GamepadSettings& s) { s.stick_outer = 1.01F; }},
      {"NaN inner", [](GamepadSettings& s) { s.stick_inner = nan; }},
      {"NaN outer", [](GamepadSettings& s) { s.trigger_outer = nan; }},
      {"exponent 0", [](GamepadSettings& s) { s.stick_exponent = 0.0F; }},
      {"exponent infinite", [](GamepadSettings& s) { s.trigger_exponent = inf; }},
      {"trigger inner at outer", [](GamepadSettings& s) { s.trigger_inner = 0.95F; }},
      {"press at 0", [](GamepadSettings& s) { s.trigger_press = 0.0F; }},
      {"press and release at 0",
       [](GamepadSettings& s) {
         // Lowering the press threshold alone, as in the entry before, also leaves release above
         // press. With both at 0 that rule holds, so the refusal has to come from the press being
         // 0.
         s.trigger_press = 0.0F;
         s.trigger_release = 0.0F;
       }},
      {"press past 1", [](GamepadSettings& s) { s.trigger_press = 1.5F; }},
      {"release above press", [](GamepadSettings& s) { s.trigger_release = 0.6F; }},
      {"release below 0", [](GamepadSettings& s) { s.trigger_release = -0.1F; }},
      {"NaN release", [](GamepadSettings& s) { s.trigger_release = nan; }},
      {"shape 2", [](GamepadSettings& s) { s.stick_deadzone = static_cast<StickDeadzone>(2); }},
      // Subnormals, read as 0 with -ffast-math, are refused in every build.
      {"subnormal press",
       [](GamepadSettings& s) {
         // Release goes to 0 so that it is not above the tiny press value; otherwise the entry
         // would be refused for their order and would not test the subnormal.
         s.trigger_press = std::numeric_limits<float>::denorm_min();
         s.trigger_release = 0.0F;
       }},
      {"negative subnormal inner",
       [](GamepadSettings& s) { s.stick_inner = -std::numeric_limits<float>::denorm_min(); }},
      {"subnormal release",
       [](GamepadSettings& s) { s.trigger_release = std::numeric_limits<float>::min() / 2; }},
  };
  // The edges of each range are in it.
  const std::vector<std::pair<const char*, void (*)(GamepadSettings&)>> edges = {
      {"release at press", [](GamepadSettings& s) { s.trigger_release = s.trigger_press; }},
      {"press at 1, release at 0",
       [](GamepadSettings& s) {
         s.trigger_press = 1.0F;
         s.trigger_release = 0.0F;
       }},
      {"inner at 0, outer at 1",
       [](GamepadSettings& s) {
         s.stick_inner = s.trigger_inner = 0.0F;
         s.stick_outer = s.trigger_outer = 1.0F;
       }},
      {"exponents at 0.1 and 10",
       [](GamepadSettings& s) {
         s.stick_exponent = 0.1F;
         s.trigger_exponent = 10.0F;
       }},
  };
  // Runs a list through both the validator and setSettings(), which must agree on every entry.
  const auto check = [](const auto& list, bool valid) {
    for (const auto& [what, change] : list) {
      GamepadSettings s;
      change(s);
      EXPECT_EQ(validGamepadSettings(s), valid) << what;
      Gamepads g = onePad();
      EXPECT_EQ(g.setSettings(0, s), valid) << what;
      // Holds after a refusal too: a rejected object must not end up, even in part, in the slot.
      EXPECT_TRUE(validGamepadSettings(g.settings(0))) << what;
    }
  };
  EXPECT_TRUE(validGamepadSettings(GamepadSettings{}));
  check(edges, true);
  check(cases, false);
  Gamepads g;
  // gamepad_slots is the first index past the end, so the good settings leave the slot as the one
  // reason to refuse.
  EXPECT_FALSE(g.setSettings(gamepad_slots, GamepadSettings{})) << "a slot past the last";
}

TEST(GamepadFilter, ChangedSettingsApplyAtOnce) {
  Gamepads g = onePad();
  // With the default limits, 0.3 on the stick reads 0.15 / 0.8 = 0.1875, and 0.45 on the trigger
  // reads about 0.444, short of the press threshold of 0.5.
  ASSERT_TRUE(g.handleEvent(E::axisMoved(0, A::left_x, 0.3F)));
  ASSERT_TRUE(g.handleEvent(E::axisMoved(0, A::right_trigger, 0.45F)));
  EXPECT_GT(g.pads[0].axis(A::left_x), 0.0F);
  EXPECT_FALSE(g.pads[0].held.contains(B::right_trigger));
  GamepadSettings wide;
  wide.stick_inner = 0.4F;
  wide.trigger_press = 0.3F;
  // Release must come down along with press: its default of 0.4 is above the new press value of
  // 0.3, and setSettings() would refuse the pair.
  wide.trigger_release = 0.2F;
  // No axis event follows this call, so the new readings below can come only from filtering the
  // last raw values again.
  ASSERT_TRUE(g.setSettings(0, wide));
  EXPECT_EQ(g.pads[0].axis(A::left_x), 0.0F) << "now inside the wider deadzone";
  EXPECT_TRUE(g.pads[0].held.contains(B::right_trigger)) << "now past the lower threshold";
  EXPECT_EQ(g.settings(1).stick_inner, GamepadSettings{}.stick_inner) << "other slots keep theirs";
}

// --- Buttons, triggers, events ----------------------------------------------

TEST(GamepadState, APressAndReleaseBetweenTwoFramesAreBothSeen) {
  struct Case {
    const char* what;
    std::vector<E> events;
    bool held, pressed, released;
  };
  // held gives the state after the last event, while the two just_ sets gather everything since
  // the last endFrame(). A quick tap therefore leaves held empty but appears in both sets, so a
  // game polling once per frame does not miss it.
  const std::vector<Case> cases = {
      {"press", {E::buttonDown(0, B::south)}, true, true, false},
      {"press and release", {E::buttonDown(0, B::south), E::buttonUp(0, B::south)}, false, true, true},
      {"press, release, press",
       {E::buttonDown(0, B::south), E::buttonUp(0, B::south), E::buttonDown(0, B::south)},
       true,
       true,
       true},
  };
  for (const Case& c : cases) {
    Gamepads g = onePad();
    for (const E& e : c.events) EXPECT_TRUE(g.handleEvent(e)) << c.what;
    const Gamepad& p = g.pads[0];
    EXPECT_EQ(p.held.contains(B::south), c.held) << c.what;
    EXPECT_EQ(p.just_pressed.contains(B::south), c.pressed) << c.what;
    EXPECT_EQ(p.just_released.contains(B::south), c.released) << c.what;
    // The queue must hold the same events in the order they were sent, including a press and
    // release that cancel out in held.
    EXPECT_EQ(g.events, c.events) << c.what;
    // Ending the frame clears what describes changes, the just_ sets and the queue, and leaves
    // held as it was.
    g.endFrame();
    EXPECT_EQ(g.pads[0].held.contains(B::south), c.held) << c.what << ": held carries over";
    EXPECT_TRUE(g.pads[0].just_pressed.empty() && g.pads[0].just_released.empty()) << c.what;
    EXPECT_TRUE(g.events.empty()) << c.what;
  }
}

TEST(GamepadState, TriggersActAsButtonsWithHysteresis) {
  // Defaults: down at 0.5 filtered and up below 0.4; raw 0.5 filters to 0.5.
  struct Step {
    float raw;
    bool held, pressed, released;  // after the step, the frame not ended
  };
  // In the first run, raw 0.6 reads about 0.61 and presses; 0.45 then reads about 0.44, too low to
  // press but not below 0.4, so the button stays down. In the second, 0.42 reads about 0.41 and
  // holds, and 0.3 reads about 0.28 and releases. In the third, the early release is still
  // reported after the second press, as the frame has not ended.
  const std::vector<std::vector<Step>> runs = {
      {{0.3F, false, false, false}, {0.6F, true, true, false}, {0.45F, true, true, false}},
      {{0.9F, true, true, false}, {0.42F, true, true, false}, {0.3F, false, true, true}},
      {{1.0F, true, true, false}, {0.0F, false, true, true}, {0.6F, true, true, true}},
  };
  for (const auto& run : runs) {
    // A new pad for each run, since the outcome of a step depends on whether the trigger was
    // already down.
    Gamepads g = onePad();
    for (const Step& s : run) {
      ASSERT_TRUE(g.handleEvent(E::axisMoved(0, A::left_trigger, s.raw)));
      const Gamepad& p = g.pads[0];
      EXPECT_EQ(p.held.contains(B::left_trigger), s.held) << s.raw;
      EXPECT_EQ(p.just_pressed.contains(B::left_trigger), s.pressed) << s.raw;
      EXPECT_EQ(p.just_released.contains(B::left_trigger), s.released) << s.raw;
      EXPECT_FALSE(p.held.contains(B::right_trigger));
    }
  }
}

// Exactly at the thresholds, with settings that read a raw value as it is: a
// trigger at trigger_press goes down, at trigger_release stays down, and just
// below it comes up; with the two equal, the one value is the edge both ways.
TEST(GamepadState, ATriggerExactlyAtAThresholdIsOnItsSide) {
  struct Step {
    float raw;
    bool held, pressed, released;  // after the step, the frame not ended
  };
  struct Case {
    const char* what;
    float press, release;
    std::vector<Step> steps;
  };
  // Gives the next float towards 0, the closest value that still lies under the threshold. A plain
  // subtraction could skip over a mistake between < and <=.
  const auto below = [](float v) { return std::nextafter(v, 0.0F); };
  // In the last case the release threshold is 0, and no accepted trigger value reads below that,
  // so the button stays down even with the trigger back at rest.
  const std::vector<Case> cases = {
      {"apart",
       0.5F,
       0.4F,
       {{below(0.5F), false, false, false},
        {0.5F, true, true, false},
        {0.4F, true, true, false},
        {below(0.4F), false, true, true}}},
      {"equal",
       0.5F,
       0.5F,
       {{0.5F, true, true, false}, {below(0.5F), false, true, true}, {0.5F, true, true, true}}},
      {"at the ends of the travel",
       1.0F,
       0.0F,
       {{below(1.0F), false, false, false}, {1.0F, true, true, false}, {0.0F, true, true, false}}},
  };
  for (const Case& c : cases) {
    GamepadSettings exact;
    // Limits of 0 and 1 make the scaling (raw - 0) / 1, so a step's raw value can be placed
    // exactly on a threshold.
    exact.trigger_inner = 0.0F;
    exact.trigger_outer = 1.0F;
    exact.trigger_press = c.press;
    exact.trigger_release = c.release;
    Gamepads g = onePad();
    ASSERT_TRUE(g.setSettings(0, exact)) << c.what;
    for (const Step& s : c.steps) {
      ASSERT_TRUE(g.handleEvent(E::axisMoved(0, A::right_trigger, s.raw))) << c.what;
      const Gamepad& p = g.pads[0];
      // The checks below mean something only if the filter passed the value through unchanged, so
      // a difference of a single bit stops the test here.
      ASSERT_EQ(p.axis(A::right_trigger), s.raw) << c.what;
      EXPECT_EQ(p.held.contains(B::right_trigger), s.held) << c.what << ' ' << s.raw;
      EXPECT_EQ(p.just_pressed.contains(B::right_trigger), s.pressed) << c.what << ' ' << s.raw;
      EXPECT_EQ(p.just_released.contains(B::right_trigger), s.released) << c.what << ' ' << s.raw;
    }
  }
}

// A trigger takes 0 to 1 and -0 (which some drivers send at rest), each
// read as 0 to 1; a positive subnormal is taken and reads 0, as -ffast-math
// would read it. The bits are built, as -ffast-math folds a -0.0 literal.
TEST(GamepadState, TriggerValuesAtTheEdgesOfTheirRangeAreTaken) {
  const auto negative_zero = std::bit_cast<float>(std::uint32_t{0x8000'0000U});
  const std::vector<std::pair<float, float>> cases = {
      {negative_zero, 0.0F},
      {0.0F, 0.0F},
      {std::numeric_limits<float>::denorm_min(), 0.0F},
      {1.0F, 1.0F},
  };
  for (const auto& [raw, want] : cases) {
    for (const A axis : {A::left_trigger, A::right_trigger}) {
      Gamepads g = onePad();
      // Moves the trigger off rest first, to about 0.72 filtered and pressed. A pad that ignored
      // the edge value would then keep the old reading instead of passing by already being at 0.
      ASSERT_TRUE(g.handleEvent(E::axisMoved(0, axis, 0.7F)));
      EXPECT_TRUE(g.handleEvent(E::axisMoved(0, axis, raw))) << raw;
      EXPECT_EQ(g.refused_events, 0U) << raw;
      // Compares bits because -0 equals 0 as a float; what a game reads must be +0.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(g.pads[0].axis(axis)), std::bit_cast<std::uint32_t>(want))
          << raw;
      EXPECT_EQ(g.pads[0].held.contains(axis == A::left_trigger ? B::left_trigger : B::right_trigger),
                want == 1.0F)
          << raw;
    }
  }
  Gamepads g = onePad();
  // The first float above 1 is refused, so the range ends exactly at 1.
  EXPECT_FALSE(g.handleEvent(E::axisMoved(0, A::left_trigger, std::nextafter(1.0F, 2.0F))));
}

TEST(GamepadState, EventsThatDoNotFitTheirKindAreRefusedAndChangeNothing) {
  // Apart from the kind this is a good event for the pad in slot 0, and bad_family below is a good
  // connect for the free slot 1 apart from its code. The refusal must come from the one changed
  // field.
  E bad_kind = E::buttonDown(0, B::south);
  bad_kind.kind = static_cast<GamepadEventKind>(5);
  E bad_family = E::connected(1, GamepadFamily::xbox, "x");
  bad_family.code = 4;
  // Junk in a field the kind does not use: a recording would drop it.
  const auto with = [](E e, auto change) {
    change(e);
    return e;
  };
  const E down = E::buttonDown(0, B::south);
  // The entries rely on onePad() having slot 0 taken and slot 1 free. The trigger buttons are
  // refused as button events because they are derived from the trigger axes; accepting them would
  // let the button and the axis disagree.
  const std::vector<std::pair<const char*, E>> cases = {
      {"slot past the last", E::buttonDown(4, B::south)},
      {"a connect past the last slot", E::connected(4, GamepadFamily::xbox, "p")},
      {"slot 255", E::axisMoved(255, A::left_x, 0.5F)},
      {"a free slot's button", E::buttonDown(1, B::south)},
      {"a free slot's axis", E::axisMoved(1, A::left_x, 0.5F)},
      {"a free slot's disconnect", E::disconnected(1)},
      {"a taken slot's connect", E::connected(0, GamepadFamily::other, "again")},
      {"a family past the last", bad_family},
      {"a kind past the last", bad_kind},
      {"a button past the last", E::buttonDown(0, static_cast<B>(17))},
      {"the derived left trigger button", E::buttonDown(0, B::left_trigger)},
      {"the derived right trigger button", E::buttonUp(0, B::right_trigger)},
      {"an axis past the last", E::axisMoved(0, static_cast<A>(6), 0.0F)},
      {"NaN", E::axisMoved(0, A::left_x, nan)},
      {"infinity", E::axisMoved(0, A::right_y, -inf)},
      {"a stick past -1", E::axisMoved(0, A::left_y, -1.001F)},
      {"a stick past 1", E::axisMoved(0, A::right_x, 1.001F)},
      {"a trigger below 0 (GLFW's rest, unmapped)", E::axisMoved(0, A::left_trigger, -1.0F)},
      {"a trigger past 1", E::axisMoved(0, A::right_trigger, 1.5F)},
      {"a negative subnormal trigger (on bits, also with -ffast-math)",
       E::axisMoved(0, A::left_trigger, std::bit_cast<float>(std::uint32_t{0x8000'0001U}))},
      {"a value on a button event", with(down, [](E& e) { e.value = 0.5F; })},
      {"-0 on a button event", with(down, [](E& e) { e.value = -0.0F; })},
      {"unused set", with(E::axisMoved(0, A::left_x, 0.25F), [](E& e) { e.unused = 7; })},
      {"a name on an axis event", with(E::axisMoved(0, A::left_x, 0.25F), [](E& e) { e.name[3] = 'x'; })},
      {"a name on a button event", with(down, [](E& e) { e.name[31] = 'x'; })},
      {"a code on a disconnect", with(E::disconnected(0), [](E& e) { e.code = 3; })},
      {"a value on a disconnect", with(E::disconnected(0), [](E& e) { e.value = 1.0F; })},
      {"NaN on a connect", with(E::connected(1, GamepadFamily::xbox, "p"), [](E& e) { e.value = nan; })},
      {"a name with no NUL", with(E::connected(1, GamepadFamily::xbox, "p"), [](E& e) { e.name.fill('p'); })},
      {"bytes after a name's NUL",
       with(E::connected(1, GamepadFamily::xbox, "p"), [](E& e) { e.name[9] = 'z'; })},
  };
  for (const auto& [what, e] : cases) {
    Gamepads g = onePad();
    // Gives the pad a moved stick and a held button, so an event that wrongly reset the state
    // would show up, which it would not on a pad at rest.
    ASSERT_TRUE(g.handleEvent(E::axisMoved(0, A::left_x, 0.5F)));
    ASSERT_TRUE(g.handleEvent(E::buttonDown(0, B::north)));
    // A full copy, taken after the setup events, serves as the reference for every slot and for
    // the queue.
    const Gamepads before = g;
    EXPECT_FALSE(g.handleEvent(e)) << what;
    // An exact count shows that the event was classed as malformed and counted once.
    EXPECT_EQ(g.refused_events, 1U) << what;
    g.refused_events = 0;
    for (std::size_t i = 0; i < gamepad_slots; ++i) {
      EXPECT_EQ(g.pads[i].held, before.pads[i].held) << what;
      EXPECT_EQ(g.pads[i].raw, before.pads[i].raw) << what;
      EXPECT_EQ(g.pads[i].axes, before.pads[i].axes) << what;
      EXPECT_EQ(g.pads[i].connected, before.pads[i].connected) << what;
    }
    EXPECT_EQ(g.events, before.events) << what;
  }
}

TEST(GamepadState, ADownForAHeldButtonOrAnUpForAFreeOneIsStale) {
  Gamepads g = onePad();
  // Well-formed events that would not change the button are counted as stale, apart from refused
  // ones. The two counted here are this first release and the second press; the press between them
  // is the one event queued.
  EXPECT_FALSE(g.handleEvent(E::buttonUp(0, B::east)));
  ASSERT_TRUE(g.handleEvent(E::buttonDown(0, B::east)));
  EXPECT_FALSE(g.handleEvent(E::buttonDown(0, B::east)));
  EXPECT_EQ(g.stale_events, 2U);
  EXPECT_EQ(g.refused_events, 0U);
  EXPECT_EQ(g.events.size(), 1U);
}

TEST(GamepadState, AFullEventListStillUpdatesTheState) {
  Gamepads g = onePad();
  g.max_events = 1;
  EXPECT_TRUE(g.handleEvent(E::buttonDown(0, B::west)));
  // The result is false because the event could not be queued, yet the button is released all the
  // same. So false from handleEvent() does not by itself mean that the state is unchanged;
  // dropped_events tells this case apart.
  EXPECT_FALSE(g.handleEvent(E::buttonUp(0, B::west)));
  EXPECT_EQ(g.dropped_events, 1U);
  EXPECT_TRUE(g.pads[0].just_released.contains(B::west));
  EXPECT_FALSE(g.pads[0].held.contains(B::west));
}

// --- Hot-plug and focus ------------------------------------------------------

TEST(GamepadState, PadsTakeFreeSlotsAndKeepThemWhileConnected) {
  Gamepads g;
  EXPECT_EQ(g.connect(GamepadFamily::xbox, "one"), std::uint8_t{0});
  EXPECT_EQ(g.connect(GamepadFamily::playstation, "two"), std::uint8_t{1});
  EXPECT_EQ(g.connect(GamepadFamily::nintendo, "three"), std::uint8_t{2});
  g.endFrame();
  ASSERT_TRUE(g.handleEvent(E::buttonDown(1, B::south)));
  ASSERT_TRUE(g.handleEvent(E::axisMoved(1, A::right_trigger, 1.0F)));
  ASSERT_TRUE(g.handleEvent(E::axisMoved(1, A::left_x, -1.0F)));
  // Ends the frame of the presses, so the checks after the unplug see a pad that has been held
  // since an earlier frame.
  g.endFrame();

  // Unplugged while held: released in that frame, axes at rest, the slot free.
  ASSERT_TRUE(g.handleEvent(E::disconnected(1)));
  // This refers to the slot, not to the pad that left it. Once "five" moves in below, it would
  // read the new pad, so the later checks go through g.pads[1] again.
  const Gamepad& gone = g.pads[1];
  EXPECT_FALSE(gone.connected);
  EXPECT_TRUE(gone.just_disconnected);
  EXPECT_TRUE(gone.held.empty());
  EXPECT_TRUE(gone.just_released.contains(B::south));
  // The derived trigger button is released along with the real one, although no axis event brought
  // the trigger back to 0.
  EXPECT_TRUE(gone.just_released.contains(B::right_trigger));
  EXPECT_EQ(gone.axes, (std::array<float, gamepad_axis_count>{}));
  EXPECT_EQ(gone.nameView(), "two") << "the name stays for the frame that reports the loss";
  EXPECT_EQ(gone.family, GamepadFamily::playstation);

  // A pad plugged in the same frame does not take the slot just freed; the others stay put.
  EXPECT_EQ(g.connect(GamepadFamily::other, "four"), std::uint8_t{3});
  EXPECT_EQ(g.pads[0].nameView(), "one");
  EXPECT_EQ(g.pads[2].nameView(), "three");
  // With no other slot free, it does, keeping the leaving pad's releases for this frame.
  EXPECT_EQ(g.connect(GamepadFamily::other, "five"), std::uint8_t{1});
  EXPECT_TRUE(g.pads[1].just_released.contains(B::south));
  EXPECT_TRUE(g.pads[1].held.empty());
  EXPECT_EQ(g.pads[1].nameView(), "five");
  // All four slots are taken by now, so the connect gives no slot and is counted, and nobody is
  // pushed out.
  EXPECT_EQ(g.connect(GamepadFamily::other, "six"), std::nullopt);
  EXPECT_EQ(g.refused_connections, 1U);
  g.endFrame();
  EXPECT_FALSE(g.pads[1].just_connected);
  EXPECT_FALSE(g.pads[1].just_disconnected);

  // Of two slots freed in one frame with none other free, the first is taken.
  ASSERT_TRUE(g.handleEvent(E::disconnected(2)));
  ASSERT_TRUE(g.handleEvent(E::disconnected(1)));
  // Slot 2 was freed before slot 1, so this shows that "first" means the lowest index and not the
  // one freed earliest.
  EXPECT_EQ(g.connect(GamepadFamily::other, "seven"), std::uint8_t{1});
  EXPECT_EQ(g.connect(GamepadFamily::other, "eight"), std::uint8_t{2});
}

TEST(GamepadState, FocusLossReleasesEveryPad) {
  Gamepads g;
  // This tests whether the optional holds a slot, not the slot's number, so slot 0 counts as
  // success.
  ASSERT_TRUE(g.connect(GamepadFamily::xbox, "a"));
  ASSERT_TRUE(g.connect(GamepadFamily::xbox, "b"));
  g.endFrame();
  ASSERT_TRUE(g.handleEvent(E::buttonDown(0, B::start)));
  ASSERT_TRUE(g.handleEvent(E::buttonDown(1, B::dpad_left)));
  ASSERT_TRUE(g.handleEvent(E::axisMoved(1, A::left_trigger, 1.0F)));
  ASSERT_TRUE(g.handleEvent(E::axisMoved(0, A::right_y, 1.0F)));
  // Ends the frame of the presses, leaving releaseAll() as the only source of the just_released
  // entries checked below.
  g.endFrame();
  const std::size_t queued = g.events.size();
  g.releaseAll();
  EXPECT_EQ(g.events.size(), queued) << "queues nothing";
  EXPECT_TRUE(g.pads[0].just_released.contains(B::start));
  EXPECT_TRUE(g.pads[1].just_released.contains(B::dpad_left));
  EXPECT_TRUE(g.pads[1].just_released.contains(B::left_trigger));
  EXPECT_EQ(g.pads[0].axis(A::right_y), 0.0F);
  EXPECT_TRUE(g.pads[0].connected && g.pads[1].connected);
  // The layer's late releases change nothing; a trigger still pressed presses again when it moves.
  EXPECT_FALSE(g.handleEvent(E::buttonUp(0, B::start)));
  EXPECT_EQ(g.stale_events, 1U);
  // The axis was put at rest by releaseAll(), but the pads stay connected, so a new value past the
  // press threshold presses the button again as usual.
  EXPECT_TRUE(g.handleEvent(E::axisMoved(1, A::left_trigger, 0.99F)));
  EXPECT_TRUE(g.pads[1].held.contains(B::left_trigger));
}

// --- Names and labels ------------------------------------------------------

TEST(GamepadNames, NamesAreCutBetweenCharactersAndZeroFilled) {
  // The array has 32 bytes and the last must be NUL, so at most 31 bytes of text fit. After 30
  // letters a two-byte character would need 32, so it is dropped whole instead of leaving half a
  // character; after 29 it fits exactly. An embedded NUL ends the name early.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Xbox 360 Controller", "Xbox 360 Controller"},
      {std::string(31, 'a'), std::string(31, 'a')},
      {std::string(40, 'a'), std::string(31, 'a')},
      {std::string(30, 'a') + "\xC3\xA9", std::string(30, 'a')},               // é would end at byte 32
      {std::string(29, 'a') + "\xC3\xA9", std::string(29, 'a') + "\xC3\xA9"},  // it fits
      {std::string(28, 'a') + "\xF0\x9F\x8E\xAE", std::string(28, 'a')},       // a 4-byte character
      {std::string("ab\0cd", 5), "ab"},
  };
  for (const auto& [in, want] : cases) {
    const GamepadName n = makeGamepadName(in);
    EXPECT_EQ(std::string_view(n.data()), want);
    // The rest has to be zero and not just the byte after the text: handleEvent() refuses a
    // connect event with anything behind the name's NUL.
    for (std::size_t i = want.size(); i < n.size(); ++i) EXPECT_EQ(n[i], '\0') << i;
  }
}

// Sticks by name, in any case, both ways; an axis's own name is not a stick's.
TEST(GamepadNames, SticksAreNamedByTheirXAxis) {
  const std::vector<std::pair<std::string_view, std::optional<A>>> cases = {
      {"left_stick", A::left_x}, {"RIGHT_Stick", A::right_x}, {"right_stick_x", std::nullopt},
      {"stick", std::nullopt},   {"", std::nullopt},
  };
  for (const auto& [name, axis] : cases) EXPECT_EQ(gamepadStickFromName(name), axis) << name;
  EXPECT_EQ(gamepadStickName(A::left_x), "left_stick");
  EXPECT_EQ(gamepadStickName(A::right_x), "right_stick");
  EXPECT_EQ(gamepadStickName(A::right_y), "") << "only a stick's x axis names it";
}

TEST(GamepadNames, LabelsFollowTheFamily) {
  // Buttons stand for positions, so one letter can belong to different buttons: "A" is south on
  // Xbox but east on Nintendo. The last two rows use a family and a button one past the end, which
  // give an empty label.
  const std::vector<std::tuple<GamepadFamily, B, std::string_view>> cases = {
      {GamepadFamily::xbox, B::south, "A"},
      {GamepadFamily::xbox, B::north, "Y"},
      {GamepadFamily::playstation, B::south, "Cross"},
      {GamepadFamily::playstation, B::east, "Circle"},
      {GamepadFamily::playstation, B::left_trigger, "L2"},
      {GamepadFamily::nintendo, B::south, "B"},
      {GamepadFamily::nintendo, B::east, "A"},
      {GamepadFamily::nintendo, B::west, "Y"},
      {GamepadFamily::nintendo, B::right_trigger, "ZR"},
      {GamepadFamily::other, B::west, "West"},
      {GamepadFamily::other, B::dpad_down, "D-pad down"},
      {static_cast<GamepadFamily>(4), B::south, ""},
      {GamepadFamily::xbox, static_cast<B>(17), ""},
  };
  for (const auto& [family, button, want] : cases)
    EXPECT_EQ(gamepadButtonLabel(button, family), want) << want;
  EXPECT_EQ(gamepadFamilyFromVendor(0x045E), GamepadFamily::xbox);
  EXPECT_EQ(gamepadFamilyFromVendor(0x054C), GamepadFamily::playstation);
  EXPECT_EQ(gamepadFamilyFromVendor(0x057E), GamepadFamily::nintendo);
  // An id that belongs to none of the three families above falls back to the position names of
  // `other`.
  EXPECT_EQ(gamepadFamilyFromVendor(0x28DE), GamepadFamily::other);
}

// Every label of every family, button by button in enum order.
TEST(GamepadNames, EveryLabelOfEveryFamily) {
  using Row = std::array<std::string_view, gamepad_button_count>;
  // Row has one entry per button, so a surplus label does not compile, and a forgotten one becomes
  // an empty string that fails the comparison below. The order must follow the enum, since the
  // loop turns the index straight into a button.
  const std::pair<GamepadFamily, Row> families[] = {
      {GamepadFamily::other,
       {"South", "East", "West", "North", "Left bumper", "Right bumper", "Back", "Start", "Guide",
        "Left stick", "Right stick", "D-pad up", "D-pad right", "D-pad down", "D-pad left", "Left trigger",
        "Right trigger"}},
      {GamepadFamily::xbox,
       {"A", "B", "X", "Y", "LB", "RB", "View", "Menu", "Xbox", "LS", "RS", "D-pad up", "D-pad right",
        "D-pad down", "D-pad left", "LT", "RT"}},
      {GamepadFamily::playstation,
       {"Cross", "Circle", "Square", "Triangle", "L1", "R1", "Share", "Options", "PS", "L3", "R3", "D-pad up",
        "D-pad right", "D-pad down", "D-pad left", "L2", "R2"}},
      {GamepadFamily::nintendo,
       {"B", "A", "Y", "X", "L", "R", "Minus", "Plus", "Home", "Left stick", "Right stick", "D-pad up",
        "D-pad right", "D-pad down", "D-pad left", "ZL", "ZR"}},
  };
  for (const auto& [family, labels] : families) {
    for (std::size_t b = 0; b < labels.size(); ++b) {
      EXPECT_EQ(gamepadButtonLabel(B(b), family), labels[b]) << int(family) << ' ' << b;
    }
    EXPECT_EQ(gamepadButtonLabel(B(gamepad_button_count), family), "") << int(family);
  }
}

// Position and axis names: each both ways in any case; past the last, none.
TEST(GamepadNames, ButtonAndAxisNamesRoundTrip) {
  // In enum order, because the index is converted to the button below. The assertion after the
  // list stops the build if a button is added without a name here.
  const std::string_view buttons[] = {
      "pad_south",        "pad_east",         "pad_west",       "pad_north",     "pad_left_bumper",
      "pad_right_bumper", "pad_back",         "pad_start",      "pad_guide",     "pad_left_stick",
      "pad_right_stick",  "pad_dpad_up",      "pad_dpad_right", "pad_dpad_down", "pad_dpad_left",
      "pad_left_trigger", "pad_right_trigger"};
  static_assert(std::size(buttons) == gamepad_button_count);
  // Changes ASCII letters only and does not consult the locale, so the expected names are the same
  // on every machine.
  const auto upper = [](std::string_view name) {
    std::string up(name);
    std::ranges::transform(
        up, up.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return up;
  };
  for (std::size_t b = 0; b < std::size(buttons); ++b) {
    EXPECT_EQ(gamepadButtonName(B(b)), buttons[b]) << b;
    EXPECT_EQ(gamepadButtonFromName(buttons[b]), B(b)) << buttons[b];
    EXPECT_EQ(gamepadButtonFromName(upper(buttons[b])), B(b)) << buttons[b];
  }
  EXPECT_EQ(gamepadButtonName(B(gamepad_button_count)), "");
  // A value far past the end as well as the one right after it, so a check for just the single
  // next value would not pass.
  EXPECT_EQ(gamepadButtonName(B(255)), "");

  // The trigger axes are called left_trigger and right_trigger, while their derived buttons carry
  // the pad_ prefix, so the two sets of names do not collide.
  const std::string_view axes[] = {"left_stick_x",  "left_stick_y", "right_stick_x",
                                   "right_stick_y", "left_trigger", "right_trigger"};
  static_assert(std::size(axes) == gamepad_axis_count);
  for (std::size_t a = 0; a < std::size(axes); ++a) {
    EXPECT_EQ(gamepadAxisName(A(a)), axes[a]) << a;
    EXPECT_EQ(gamepadAxisFromName(axes[a]), A(a)) << axes[a];
    EXPECT_EQ(gamepadAxisFromName(upper(axes[a])), A(a)) << axes[a];
  }
  EXPECT_EQ(gamepadAxisName(A(gamepad_axis_count)), "");

  // Both lookups must refuse each of these, including a name cut short, one with extra characters
  // and a stick's name. The last is nine characters long, with a NUL as part of it: a comparison
  // that stopped at the NUL would wrongly take it for pad_east.
  const std::string_view bads[] = {
      "",           "pad_",       "south",        "pad_south_",    "pad_sout",
      "left_stick", "pad_left_x", "left_stick_z", "left_trigger ", std::string_view("pad_east\0", 9)};
  for (const std::string_view bad : bads) {
    EXPECT_EQ(gamepadButtonFromName(bad), std::nullopt) << bad;
    EXPECT_EQ(gamepadAxisFromName(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace tovra_input
