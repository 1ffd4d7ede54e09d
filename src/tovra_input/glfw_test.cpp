/*
 * Feeds hand-made GLFW callback arguments and gamepad polls to the glue and checks what reaches
 * the InputState or Gamepads behind it. GlfwInput turns one call into at most one event, and its
 * result says whether that event was queued, so the tests read both the return value and the
 * state. GlfwGamepads instead compares each poll with the one before and sends the differences, so
 * the order of polls matters. In both halves endFrame clears the per-frame lists and movement, and
 * tests call it to look at one step alone. Focus joins the halves: a loss reported to GlfwInput is
 * passed on to the gamepad glue set on it.
 */
#include <tovra_input/glfw.hpp>

#include <climits>
#include <initializer_list>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_testing/expect_untouched.hpp>

namespace tovra_input {
namespace {

// The glue keeps the table by reference, so it refuses a temporary one.
static_assert(std::is_constructible_v<GlfwInput, InputState&, const Bindings&>);
static_assert(std::is_constructible_v<GlfwInput, InputState&, Bindings&>);
// is_constructible treats a plain type as an rvalue, so Bindings here means a temporary table. A
// temporary can bind to a const reference, and the pointer the glue keeps would then dangle after
// the constructor call.
static_assert(!std::is_constructible_v<GlfwInput, InputState&, Bindings>);
static_assert(!std::is_constructible_v<GlfwInput, InputState&, const Bindings&&>);
// An rvalue cannot bind to the non-const InputState reference, so a temporary state is refused by
// the language itself.
static_assert(!std::is_constructible_v<GlfwInput, InputState>);

// GLFW's numbers, spelled out: this test runs where GLFW is not installed.
constexpr int release = 0, press = 1, repeat = 2;
// Menu is 348, above 255, so a key number cut to 8 bits would turn into 92 and show up in the
// tests.
constexpr int unknown_key = -1, key_w = 87, key_g = 71, key_menu = 348;
constexpr int caps_lock = 0x10, cursor_normal = 0x00034001, cursor_disabled = 0x00034003;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float nan_float = std::numeric_limits<float>::quiet_NaN();

// The feed keeps a pointer to the state, so the state is declared first: members are built in that
// order and destroyed in reverse. GoogleTest builds a new fixture for each test, so nothing held
// or counted carries over.
class GlfwInputTest : public testing::Test {
 protected:
  InputState state;
  GlfwInput feed{state};
};

// W goes down with shift, G goes down, repeats and goes up, and menu stays down: five calls, five
// events, with the repeat at index 3.
TEST_F(GlfwInputTest, KeysConvertByValue) {
  EXPECT_TRUE(feed.key(key_w, 25, press, 0x01));
  EXPECT_TRUE(feed.key(key_g, 42, press, 0));
  EXPECT_TRUE(feed.key(key_menu, 135, press, 0));
  EXPECT_TRUE(feed.key(key_g, 42, repeat, 0));
  EXPECT_TRUE(feed.key(key_g, 42, release, 0x02));
  EXPECT_TRUE(state.keys_pressed.contains(Key::w));
  EXPECT_TRUE(state.keys_pressed.contains(Key(key_menu)));
  EXPECT_FALSE(state.keys_pressed.contains(Key(key_g)));
  EXPECT_TRUE(state.keys_just_released.contains(Key(key_g)));
  // Each event's modifiers replace the state's, so control from the last release is left and shift
  // from the first press is gone. The first event still keeps its own shift.
  EXPECT_EQ(state.mods, KeyMods::control);
  EXPECT_TRUE(state.camera_move_forward);
  ASSERT_EQ(state.events.size(), 5U);
  EXPECT_EQ(state.events[0].keyData()->scancode, 25U);
  EXPECT_EQ(state.events[0].keyData()->mods, KeyMods::shift);
  EXPECT_EQ(state.events[3].tag(), InputEventTag::key_repeat);
}

// In 8 bits 256 would become 0 and 300 would become 44; in 16 bits 0x1FFFF would become 0xFFFF. G
// is never released here, and a press of a key already down is still queued, so back() is the
// event just sent.
TEST_F(GlfwInputTest, ScancodesKeepAllTheirBits) {
  for (const int scancode : {255, 256, 300, 0x1FFFF, INT_MAX}) {
    EXPECT_TRUE(feed.key(key_g, scancode, press, 0));
    EXPECT_EQ(state.events.back().keyData()->scancode, static_cast<std::uint32_t>(scancode));
  }
}

// Keys are accepted from 0 to 511, so -1 and 512 sit just outside the range. The range is checked
// on the full int before any cast, which is what stops 65536 + 87 from passing as 87.
TEST_F(GlfwInputTest, RefusesWhatIsNotAKeyEvent) {
  const std::pair<int, int> refused[] = {
      {unknown_key, press}, {unknown_key, release},
      {-2, press},          {INT_MIN, press},
      {512, press},         {1000, press},
      {65536 + 87, press},  // would wrap to W in 16 bits
      {key_w, -1},          {key_w, 3},
      {key_w, 256},  // would wrap to release in 8 bits
      {key_w, INT_MAX},
  };
  // The shift bit is sent along so that a refused call which still touched the modifiers would be
  // seen in the state.
  for (const auto& [key, action] : refused) {
    EXPECT_FALSE(feed.key(key, 0, action, 0x01)) << key << " " << action;
  }
  expectUntouched(state);
  EXPECT_EQ(feed.staleReleases(), 0U) << "refusals are not stale releases";
}

// The modifiers are masked as unsigned bits: 0x7FFFFFC1 ends in 1100 0001, of which the mask 0x3F
// keeps 1, shift. The -1 has all bits set and leaves all six known ones.
TEST_F(GlfwInputTest, UnknownModifierBitsAreDropped) {
  EXPECT_TRUE(feed.key(key_w, 0, press, 0x7FFFFFC1));
  EXPECT_EQ(state.mods, KeyMods::shift);
  EXPECT_TRUE(feed.mouseButton(0, press, -1));
  EXPECT_EQ(static_cast<int>(state.mods), 0x3F);
}

TEST_F(GlfwInputTest, CursorMovementIsTheStepFromTheLastPosition) {
  EXPECT_TRUE(feed.cursorPos(100, 50));  // the first position: no jump from (0, 0)
  EXPECT_EQ(state.mouse.dx, 0.0);
  EXPECT_EQ(state.mouse.dy, 0.0);
  EXPECT_TRUE(feed.cursorPos(103, 46));
  EXPECT_TRUE(feed.cursorPos(110, 40));
  EXPECT_EQ(state.mouse.x, 110.0);
  EXPECT_EQ(state.mouse.y, 40.0);
  // The state sums the steps of a frame: 3 + 7 = 10 across and -4 - 6 = -10 down. The event keeps
  // its own step, so the third one holds 7.
  EXPECT_EQ(state.mouse.dx, 10.0);
  EXPECT_EQ(state.mouse.dy, -10.0);
  EXPECT_EQ(state.events[2].mouseMoveData()->dx, 7.0);

  state.endFrame();
  // A NaN kept as the last position would make each later step NaN too. After the two refusals the
  // step is still measured from (110, 40), giving 1 and 2.
  EXPECT_FALSE(feed.cursorPos(nan, 0));
  EXPECT_FALSE(feed.cursorPos(0, nan));
  EXPECT_TRUE(feed.cursorPos(111, 42));
  EXPECT_EQ(state.mouse.dx, 1.0) << "a refused position is not the last one";
  EXPECT_EQ(state.mouse.dy, 2.0);
}

TEST_F(GlfwInputTest, AStepThatOverflowsIsRefusedAndNotTheNextStart) {
  // Both ends fit in a double, whose largest value is about 1.8e308, but their difference does
  // not. The positions are finite, so it is the step that gets refused.
  constexpr double far = 1.5e308;
  EXPECT_TRUE(feed.cursorPos(-far, far));
  EXPECT_FALSE(feed.cursorPos(far, far)) << "a step of 3e308 is infinite";
  EXPECT_FALSE(feed.cursorPos(-far, -far));
  EXPECT_EQ(state.mouse.x, -far);
  EXPECT_EQ(state.mouse.y, far);
  // From (-far, far) this is a step of 0.75e308 each way, which fits. From either refused position
  // one of the steps would be 2.25e308, which is infinite, and this call would fail as well.
  EXPECT_TRUE(feed.cursorPos(-far / 2, far / 2));
  EXPECT_EQ(state.mouse.dx, -far / 2 - -far);
  EXPECT_EQ(state.mouse.dy, far / 2 - far);
}

// A change of mode forgets the last position, so the next one gives a step of 0. An unchanged or
// unknown mode leaves it alone, and the steps go on: 501 - 500 = 1, 503 - 501 = 2, 504 - 503 = 1,
// 505 - 504 = 1.
TEST_F(GlfwInputTest, ANewCursorModeStartsTheMovementAfresh) {
  feed.cursorPos(10, 10);
  const struct {
    int mode;  // -1: no call
    double x;
    double dx;
  } steps[] = {
      {cursor_disabled, 500, 0},  // GLFW jumps the cursor when it captures it
      {-1, 501, 1},
      {cursor_disabled, 503, 2},  // the same mode again changes nothing
      {0x00034004, 504, 1},       // not a cursor mode: ignored
      {0, 505, 1},
      {cursor_normal, 900, 0},
      {0x00034002, 100, 0},  // hidden
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.x);
    if (step.mode != -1) feed.cursorMode(step.mode);
    // Without this the steps would add up over the rows and dx would not be the step of this row.
    state.endFrame();
    EXPECT_TRUE(feed.cursorPos(step.x, 10));
    EXPECT_EQ(state.mouse.dx, step.dx);
  }
}

TEST_F(GlfwInputTest, NoJumpAfterFocusReturns) {
  feed.cursorPos(10, 10);
  // The loss forgets the position, so (200, 300) gives no step, while (250, 320) gives 50 and 20
  // because movement is still followed when unfocused.
  feed.focus(0);
  feed.cursorPos(200, 300);  // hovering over the unfocused window
  feed.cursorPos(250, 320);
  feed.focus(1);
  // Clears the 50 and 20 gathered while unfocused, so that a dx of 0 below speaks for the first
  // position after the return. Measured from (250, 320) that step would be 250 and 80.
  state.endFrame();
  feed.cursorPos(500, 400);
  EXPECT_EQ(state.mouse.dx, 0.0);
  EXPECT_EQ(state.mouse.dy, 0.0);
  EXPECT_EQ(state.mouse.x, 500.0);
  feed.cursorPos(501, 398);
  EXPECT_EQ(state.mouse.dx, 1.0);
  EXPECT_EQ(state.mouse.dy, -2.0);
}

// GLFW's button and scroll callbacks carry no position, so the glue fills in the state's mouse
// position, here (30, 40).
TEST_F(GlfwInputTest, ButtonsAndScrollUseTheLastPosition) {
  feed.cursorPos(30, 40);
  EXPECT_TRUE(feed.mouseButton(1, press, 0x04));
  EXPECT_TRUE(state.mouse.right_pressed);
  EXPECT_TRUE(state.camera_orbit);
  EXPECT_EQ(state.mods, KeyMods::alt);
  EXPECT_EQ(state.events.back().mouseButtonData()->x, 30.0);
  EXPECT_EQ(state.events.back().mouseButtonData()->y, 40.0);
  // The highest button accepted. It has no held flag in the state, so the return value is what
  // shows that its press was queued.
  EXPECT_TRUE(feed.mouseButton(7, press, 0));
  EXPECT_TRUE(feed.mouseButton(1, release, 0));
  EXPECT_FALSE(state.camera_orbit);
  EXPECT_TRUE(feed.scroll(0.5, -2));
  EXPECT_EQ(state.mouse.scroll_x, 0.5);
  EXPECT_EQ(state.mouse.scroll_y, -2.0);
  EXPECT_EQ(state.events.back().mouseScrollData()->x, 30.0);
  EXPECT_EQ(state.events.back().mouseScrollData()->y, 40.0);
  EXPECT_FALSE(feed.scroll(std::numeric_limits<double>::infinity(), 0));
}

// Buttons run from 0 to 7 and take release and press alone, so repeat is refused here though keys
// accept it. Cut to 16 bits, 65536 + 2 would be the middle button; cut to 8 bits, action 257 would
// be a press.
TEST_F(GlfwInputTest, RefusesWhatIsNotAButtonEvent) {
  const std::pair<int, int> refused[] = {{-1, press},
                                         {8, press},
                                         {INT_MAX, press},
                                         {INT_MIN, press},
                                         {256, press},  // would wrap to left in 8 bits
                                         {257, press},  // to right
                                         {65536 + 2, release},
                                         {0, repeat},
                                         {0, -1},
                                         {0, 3},
                                         {0, 257}};
  for (const auto& [button, action] : refused) {
    EXPECT_FALSE(feed.mouseButton(button, action, 0x01)) << button << " " << action;
  }
  expectUntouched(state);
  EXPECT_EQ(feed.staleReleases(), 0U) << "refusals are not stale releases";
}

// Bad code points are replaced and queued, not refused, so all four calls return true. 0xD800 is
// the first surrogate and 0x110000 is one past the last Unicode code point.
TEST_F(GlfwInputTest, CharactersOutsideUnicodeArriveAsReplacement) {
  EXPECT_TRUE(feed.character(0xE9));
  EXPECT_TRUE(feed.character(0xD800));
  EXPECT_TRUE(feed.character(0x110000));
  EXPECT_TRUE(feed.character(0xFFFFFFFF));
  ASSERT_EQ(state.events.size(), 4U);
  EXPECT_EQ(*state.events[0].codepoint(), U'\u00E9');
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(*state.events[i].codepoint(), replacement_character);
}

// The releases come from the state's releaseAll, which the glue calls on the loss, with no release
// callback from GLFW. No endFrame runs in between, so W still counts as just released after focus
// returns.
TEST_F(GlfwInputTest, FocusLossReleasesEverythingHeld) {
  feed.key(key_w, 25, press, 0);
  feed.mouseButton(0, press, 0);
  feed.focus(0);
  EXPECT_TRUE(state.keys_pressed.empty());
  EXPECT_TRUE(state.keys_just_released.contains(Key::w));
  EXPECT_FALSE(state.mouse.left_pressed);
  EXPECT_FALSE(state.camera_move_forward);
  feed.focus(1);
  EXPECT_TRUE(state.keys_just_released.contains(Key::w)) << "gaining focus releases nothing more";
}

// GLFW calls the focus callback first, then sends releases with mods 0 for
// every key and button it thought held. Those are counted as stale, not
// refused: an application counting refusals tells them apart by it.
TEST_F(GlfwInputTest, GlfwsReleasesAfterFocusLossUndoNothing) {
  feed.key(key_w, 25, press, caps_lock);
  feed.mouseButton(1, press, caps_lock);
  feed.mouseButton(4, press, caps_lock);
  feed.focus(0);
  // Taken after the focus loss, so the presses and whatever the loss itself queued are left out of
  // the counts below.
  const std::size_t queued = state.events.size();
  EXPECT_FALSE(feed.key(key_w, 25, release, 0));
  EXPECT_FALSE(feed.mouseButton(1, release, 0));
  EXPECT_EQ(feed.staleReleases(), 2U);
  // Button 4 has no held state: the application learns of its release only from this event.
  EXPECT_TRUE(feed.mouseButton(4, release, 0));
  // Unknown keys and buttons are refused whether focused or not.
  EXPECT_FALSE(feed.key(unknown_key, 0, release, 0));
  EXPECT_FALSE(feed.key(512, 0, release, 0));
  EXPECT_FALSE(feed.mouseButton(-1, release, 0));
  EXPECT_FALSE(feed.mouseButton(8, release, 0));
  EXPECT_EQ(feed.staleReleases(), 2U);
  // Caps lock survives because the two stale releases never reach the state, and button 4's
  // release is sent with the state's own modifiers in place of GLFW's 0.
  EXPECT_EQ(state.mods, KeyMods::caps_lock);
  EXPECT_EQ(state.events.size(), queued + 1);
  EXPECT_TRUE(state.keys_just_released.contains(Key::w));

  // Back in focus, a release the state did not see the press of is queued again.
  feed.focus(1);
  EXPECT_TRUE(feed.key(key_g, 34, release, 0));
  EXPECT_TRUE(feed.mouseButton(4, release, 0));
  EXPECT_EQ(state.events.size(), queued + 3);
  // With focus back, GLFW's modifiers are taken as they come, so a release with 0 now clears caps
  // lock.
  EXPECT_EQ(state.mods, KeyMods::none);
  EXPECT_EQ(feed.staleReleases(), 2U);
}

// Buttons 3 to 7 exist only in the event list: after a focus loss each queued
// press still gets its release, once; a release without a press stays dropped.
TEST_F(GlfwInputTest, ButtonsWithoutHeldStateAreReleasedAfterFocusLoss) {
  for (int button = 3; button <= 7; ++button) {
    EXPECT_TRUE(feed.mouseButton(button, press, 0));
    feed.focus(0);
    // Drops the press and anything the focus loss queued, so the single event counted below is the
    // release.
    state.endFrame();
    EXPECT_TRUE(feed.mouseButton(button, release, 0)) << button;
    ASSERT_EQ(state.events.size(), 1U) << button;
    EXPECT_EQ(state.events[0].tag(), InputEventTag::mouse_release);
    EXPECT_EQ(state.events[0].mouseButtonData()->button, static_cast<MouseButton>(button));
    EXPECT_FALSE(feed.mouseButton(button, release, 0)) << button << " released once";
    // The glue keeps one bit per button for these presses. A neighbour's release must not pass on
    // this button's bit: button + 1 has not been pressed yet, and 3, taken after 7, was released
    // in the first round.
    EXPECT_FALSE(feed.mouseButton(button == 7 ? 3 : button + 1, release, 0)) << "not pressed";
    EXPECT_EQ(state.events.size(), 1U);
    feed.focus(1);
  }
  // Each of the five rounds has two stale releases, the second one of the same button and the
  // neighbour's.
  EXPECT_EQ(feed.staleReleases(), 10U);
}

// Left, right and middle alike: GLFW's release of a button held at the focus
// loss is dropped and queues nothing; a button pressed since, still
// unfocused, is held and its release passes.
TEST(GlfwInputFocus, ReleasesOfButtonsLetGoAtFocusLossAreDropped) {
  for (int held = 0; held <= 2; ++held) {
    for (int since = 0; since <= 2; ++since) {
      // The same button pressed again while unfocused is held again, so its release would rightly
      // pass and the check below would not apply.
      if (since == held) continue;
      SCOPED_TRACE(testing::Message() << "held " << held << ", pressed since " << since);
      InputState state;
      GlfwInput feed{state};
      ASSERT_TRUE(feed.mouseButton(held, press, 0));
      feed.focus(0);
      ASSERT_TRUE(feed.mouseButton(since, press, 0));
      // Clears the presses and the focus loss from the list, so an empty list below shows that the
      // stale release queued nothing.
      state.endFrame();
      EXPECT_FALSE(feed.mouseButton(held, release, 0));
      EXPECT_TRUE(state.events.empty());
      EXPECT_TRUE(feed.mouseButton(since, release, 0));
      EXPECT_EQ(state.events.size(), 1U);
      EXPECT_FALSE(state.mouse.left_pressed || state.mouse.right_pressed || state.mouse.middle_pressed);
    }
  }
}

// A move dropped from a full list still moved the state, so it is where the
// next step starts; a refused one is not.
TEST_F(GlfwInputTest, ADroppedMoveIsTheNextStepsStart) {
  // Room for one event: the first move fills the list and the second is dropped. Both a drop and a
  // refusal return false, so the glue tells them apart by whether dropped_events went up.
  state.max_events = 1;
  EXPECT_TRUE(feed.cursorPos(10, 10));
  EXPECT_FALSE(feed.cursorPos(20, 30));
  EXPECT_EQ(state.dropped_events, 1U);
  EXPECT_EQ(state.mouse.x, 20.0);
  EXPECT_FALSE(feed.cursorPos(nan, 0)) << "refused, not dropped";
  EXPECT_EQ(state.dropped_events, 1U);
  // Empties the list so the next move can be queued, and clears dx and dy. The steps are then 25 -
  // 20 = 5 and 31 - 30 = 1; from (10, 10) they would be 15 and 21.
  state.endFrame();
  EXPECT_TRUE(feed.cursorPos(25, 31));
  EXPECT_EQ(state.mouse.dx, 5.0);
  EXPECT_EQ(state.mouse.dy, 1.0);
}

// The given table is used instead of the default one, not on top of it: W, which moves forward by
// default, does nothing here. The table is declared before the feed because the feed keeps its
// address.
TEST(GlfwInputBindings, UsesTheGivenTable) {
  InputState state;
  Bindings bindings;
  bindings.bind(Key(key_g), Intent::camera_move_back);
  GlfwInput feed{state, bindings};
  feed.key(key_g, 0, press, 0);
  feed.key(key_w, 0, press, 0);
  EXPECT_TRUE(state.camera_move_back);
  EXPECT_FALSE(state.camera_move_forward);
}

// --- Gamepads ---------------------------------------------------------------

using PadEvent = GamepadEvent;

// A GLFW poll at rest with `change` applied.
GlfwGamepadState padPoll(std::initializer_list<std::pair<int, int>> buttons = {},
                         std::initializer_list<std::pair<int, float>> axes = {}) {
  GlfwGamepadState s;
  // Triggers rest at -1 in GLFW. Left at 0 they would read as half pressed, and a poll meant to be
  // at rest would send two trigger events.
  s.axes = {0.0F, 0.0F, 0.0F, 0.0F, -1.0F, -1.0F};
  for (const auto& [b, v] : buttons)
    s.buttons.at(static_cast<std::size_t>(b)) = static_cast<unsigned char>(v);
  for (const auto& [a, v] : axes) s.axes.at(static_cast<std::size_t>(a)) = v;
  return s;
}

// An Xbox pad's GUID as GLFW builds it on Linux: bus 3 (USB), vendor 045e, product 028e.
constexpr const char* xbox_guid = "030000005e0400008e02000014010000";

// Joystick 3 lands in slot 0, so the two numbers differ and a mix-up between them shows. SetUp
// ends the frame to clear what connecting queued, and each test starts with an empty event list.
class GlfwGamepadsTest : public testing::Test {
 protected:
  Gamepads pads;
  GlfwGamepads glue{pads};
  void SetUp() override {
    ASSERT_TRUE(glue.connect(3, "Xbox 360 Controller", xbox_guid));
    pads.endFrame();
  }
};

TEST_F(GlfwGamepadsTest, EachPollBecomesTheEventsOfWhatChanged) {
  struct Step {
    GlfwGamepadState poll;
    std::vector<PadEvent> want;
  };
  // Buttons are compared before axes, both in index order, which fixes the order of the wanted
  // events. Triggers are mapped by (v + 1) / 2, so -1, 0 and 1 become 0, 0.5 and 1. The first poll
  // sends nothing because connect stores a poll at rest to compare with, and the last sends
  // nothing for the right trigger or the left pad button, which did not change.
  const std::vector<Step> steps = {
      {padPoll(), {}},
      {padPoll({{0, press}}, {{0, 0.5F}, {4, -1.0F}}),
       {PadEvent::buttonDown(0, GamepadButton::south), PadEvent::axisMoved(0, GamepadAxis::left_x, 0.5F)}},
      {padPoll({{0, press}, {14, press}}, {{0, 0.5F}, {4, 1.0F}, {5, 0.0F}}),
       {PadEvent::buttonDown(0, GamepadButton::dpad_left),
        PadEvent::axisMoved(0, GamepadAxis::left_trigger, 1.0F),
        PadEvent::axisMoved(0, GamepadAxis::right_trigger, 0.5F)}},
      {padPoll({{14, press}}, {{1, -1.0F}, {4, -1.0F}, {5, 0.0F}}),
       {PadEvent::buttonUp(0, GamepadButton::south), PadEvent::axisMoved(0, GamepadAxis::left_x, 0.0F),
        PadEvent::axisMoved(0, GamepadAxis::left_y, -1.0F),
        PadEvent::axisMoved(0, GamepadAxis::left_trigger, 0.0F)}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(glue.poll(3, steps[i].poll));
    EXPECT_EQ(pads.events, steps[i].want) << "poll " << i;
    // The list holds the events of a whole frame, so it is cleared before the next poll is
    // compared.
    pads.endFrame();
  }
  const Gamepad& p = pads.pads[0];
  EXPECT_TRUE(p.held.contains(GamepadButton::dpad_left));
  EXPECT_FALSE(p.held.contains(GamepadButton::south));
  EXPECT_EQ(p.raw[static_cast<std::size_t>(GamepadAxis::right_trigger)], 0.5F) << "GLFW's 0 is halfway";
  EXPECT_EQ(p.raw[static_cast<std::size_t>(GamepadAxis::left_trigger)], 0.0F) << "GLFW's -1 is at rest";
  EXPECT_EQ(p.axis(GamepadAxis::left_y), -1.0F);
  EXPECT_FALSE(glue.poll(4, padPoll({{0, press}}))) << "a joystick the glue did not connect";
  EXPECT_TRUE(pads.events.empty());
}

// A poll returns true when the joystick is connected, whatever the state makes of its values. The
// NaN is remembered as the last value and found equal by its bits, so the second poll sends
// nothing and the count stays at 1.
TEST_F(GlfwGamepadsTest, AValueTheStateRefusesIsCountedOnceAndNotResent) {
  const GlfwGamepadState bad = padPoll({}, {{2, nan_float}});
  EXPECT_TRUE(glue.poll(3, bad));
  EXPECT_TRUE(glue.poll(3, bad));
  EXPECT_EQ(pads.refused_events, 1U);
  EXPECT_TRUE(glue.poll(3, padPoll({}, {{2, 0.5F}})));
  EXPECT_EQ(pads.pads[0].raw[2], 0.5F);
}

// Slots are given out in order of connection: joystick 3 has slot 0, 0 gets 1, 7 gets 2 and 15
// gets 3. Joystick 8 then finds none free and must stay without a slot.
TEST_F(GlfwGamepadsTest, ConnectionsTakeSlotsAndAnUnpluggedPadReleasesWhatItHeld) {
  EXPECT_FALSE(glue.connect(3, "again", xbox_guid)) << "already connected";
  EXPECT_FALSE(glue.connect(-1, "", nullptr));
  EXPECT_FALSE(glue.connect(GlfwGamepads::joystick_count, "", nullptr));
  // A null name becomes an empty one and a null GUID gives the family other, so neither stops the
  // connection.
  EXPECT_TRUE(glue.connect(0, nullptr, nullptr));
  EXPECT_EQ(glue.slotOf(0), std::uint8_t{1});
  EXPECT_EQ(pads.pads[1].family, GamepadFamily::other);
  EXPECT_EQ(pads.pads[0].family, GamepadFamily::xbox);
  EXPECT_EQ(pads.pads[0].nameView(), "Xbox 360 Controller");
  EXPECT_TRUE(glue.connect(7, "c", nullptr));
  EXPECT_TRUE(glue.connect(15, "d", nullptr));
  EXPECT_FALSE(glue.connect(8, "e", nullptr)) << "four slots";
  EXPECT_EQ(glue.slotOf(8), std::nullopt);

  ASSERT_TRUE(glue.poll(3, padPoll({{7, press}}, {{5, 1.0F}})));
  // Ends the frame of the presses, so what is just released below comes from the disconnect. The
  // right trigger is in that set as well because a trigger pulled far enough also counts as a
  // button.
  pads.endFrame();
  EXPECT_TRUE(glue.disconnect(3));
  EXPECT_FALSE(glue.disconnect(3));
  EXPECT_FALSE(pads.pads[0].connected);
  EXPECT_TRUE(pads.pads[0].just_released.contains(GamepadButton::start));
  EXPECT_TRUE(pads.pads[0].just_released.contains(GamepadButton::right_trigger));
  EXPECT_EQ(glue.slotOf(3), std::nullopt);
  EXPECT_FALSE(glue.poll(3, padPoll()));
  // Plugged again: a fresh start, so what is held shows on its first poll.
  pads.endFrame();
  EXPECT_TRUE(glue.connect(3, "back", xbox_guid));
  // The last poll remembered for slot 0 had start down. Connecting puts a poll at rest in its
  // place; otherwise start would look unchanged and its press would be skipped.
  EXPECT_TRUE(glue.poll(3, padPoll({{7, press}})));
  EXPECT_TRUE(pads.pads[0].just_pressed.contains(GamepadButton::start));
  EXPECT_FALSE(GlfwGamepads::rumble(0, 1.0F, 1.0F, 100)) << "no rumble through GLFW";
}

// The glue keeps remembering polls while unfocused without passing them on. On return it resets
// the remembered axes to rest but leaves the remembered buttons, which is why the two behave
// differently below.
TEST_F(GlfwGamepadsTest, FocusLossReleasesThePadsUntilFocusReturns) {
  InputState state;
  GlfwInput feed{state};
  feed.setGamepads(&glue);
  ASSERT_TRUE(glue.poll(3, padPoll({{0, press}, {1, press}}, {{0, 1.0F}})));
  pads.endFrame();
  feed.focus(0);
  EXPECT_TRUE(pads.pads[0].just_released.contains(GamepadButton::south));
  EXPECT_EQ(pads.pads[0].axis(GamepadAxis::left_x), 0.0F);
  // Unfocused: polls pass nothing on. East is let go, north pressed meanwhile.
  EXPECT_TRUE(glue.poll(3, padPoll({{0, press}, {3, press}}, {{0, 1.0F}, {3, 0.5F}})));
  EXPECT_TRUE(pads.pads[0].held.empty());
  EXPECT_EQ(pads.events.size(), 0U);
  pads.endFrame();
  feed.focus(1);
  // Back: the axes resume at once; held buttons need a fresh press.
  EXPECT_TRUE(glue.poll(3, padPoll({{0, press}, {3, press}}, {{0, 1.0F}, {3, 0.5F}})));
  // The stick did not move between the last two polls. It is sent again because the remembered
  // axes were reset; otherwise left_x would stay at the 0 set by the focus loss.
  EXPECT_EQ(pads.pads[0].axis(GamepadAxis::left_x), 1.0F);
  EXPECT_GT(pads.pads[0].axis(GamepadAxis::right_y), 0.0F);
  EXPECT_TRUE(pads.pads[0].held.empty());
  // South goes up here and down again in the next poll, which makes a fresh press. North is down
  // in all of these polls, so no change is seen and it stays out of held.
  EXPECT_TRUE(glue.poll(3, padPoll({{3, press}}, {{0, 1.0F}, {3, 0.5F}})));
  EXPECT_TRUE(glue.poll(3, padPoll({{0, press}, {3, press}}, {{0, 1.0F}, {3, 0.5F}})));
  EXPECT_TRUE(pads.pads[0].held.contains(GamepadButton::south));
  EXPECT_FALSE(pads.pads[0].held.contains(GamepadButton::north));
}

// A focus gain without a loss before it (GLFW reports one at startup) and a
// second loss change nothing: no axis is sent again, nothing is let go again.
TEST_F(GlfwGamepadsTest, RepeatedFocusReportsChangeNothing) {
  ASSERT_TRUE(glue.poll(3, padPoll({{0, press}}, {{0, 1.0F}})));
  pads.endFrame();
  glue.focus(true);
  // This repeats the earlier poll exactly. Had the gain without a loss reset the remembered axes,
  // left_x would be sent again here.
  EXPECT_TRUE(glue.poll(3, padPoll({{0, press}}, {{0, 1.0F}})));
  EXPECT_EQ(pads.events.size(), 0U);
  EXPECT_TRUE(pads.pads[0].held.contains(GamepadButton::south));
  glue.focus(false);
  // Clears the releases of the first loss, so anything just released after the second would have
  // come from that one.
  pads.endFrame();
  glue.focus(false);
  EXPECT_TRUE(pads.pads[0].just_released.empty());
  glue.focus(true);
  EXPECT_TRUE(glue.poll(3, padPoll({{0, press}}, {{0, 1.0F}})));
  // South is still down and was remembered as down, so it sends nothing; left_x differs from the
  // rest value put back by the gain.
  ASSERT_EQ(pads.events.size(), 1U);  // the axis, once
  EXPECT_EQ(pads.events[0].kind, GamepadEventKind::axis_moved);
}

TEST_F(GlfwGamepadsTest, PollAllReadsEveryConnectedPadAndSkipsFailedReads) {
  ASSERT_TRUE(glue.connect(9, "b", nullptr));
  std::vector<int> asked;
  // The callback fills in a press for both joysticks but reports success for 9 alone. Slot 0 must
  // stay unpressed although its state was written, so it is the return value that decides whether
  // a read is used.
  glue.pollAll([&](int jid, GlfwGamepadState& s) {
    asked.push_back(jid);
    s = padPoll({{2, press}});
    return jid == 9;
  });
  EXPECT_EQ(asked, (std::vector<int>{3, 9}));
  EXPECT_FALSE(pads.pads[0].held.contains(GamepadButton::west));
  EXPECT_TRUE(pads.pads[1].held.contains(GamepadButton::west));
}

TEST(GlfwGamepadFamily, ComesFromTheVendorInTheGuid) {
  // The vendor is read from digits 8 to 11 with its two bytes swapped: 5e04 gives 0x045e and 4c05
  // gives 0x054c. The length must be exactly 32 before those digits are read, so a short GUID is
  // never read past its end. The XInput prefix is tested first and in lower case alone, while the
  // hex digits of the vendor may be in either case.
  const std::pair<const char*, GamepadFamily> cases[] = {
      {xbox_guid, GamepadFamily::xbox},
      {"030000004c050000e60c000011810000", GamepadFamily::playstation},  // DualSense
      {"030000007e0500000920000011810000", GamepadFamily::nintendo},     // Switch Pro
      {"030000005E0400008E02000014010000", GamepadFamily::xbox},         // capitals
      {"78696e70757401000000000000000000", GamepadFamily::xbox},         // XInput
      {"03000000de2800000512000010010000", GamepadFamily::other},        // Steam Deck
      {"030000005e0400008e0200001401000", GamepadFamily::other},         // one digit short
      {"03000000zz0400008e02000014010000", GamepadFamily::other},        // not hex
      {"", GamepadFamily::other},
      {"030000004C050000E60C000011810000", GamepadFamily::playstation},  // capitals
      {"030000004c050000e60c0000118100000", GamepadFamily::other},       // one digit long
      {"78696e70757", GamepadFamily::other},                             // XInput's prefix cut short
      {"78696E707574", GamepadFamily::other},                            // the prefix is lower case
      {"030000004c05000", GamepadFamily::other},                         // cut inside the product
      {"0300000005e400008e02000014010000", GamepadFamily::other},        // the vendor's bytes swapped
  };
  for (const auto& [guid, family] : cases) EXPECT_EQ(GlfwGamepads::familyFromGuid(guid), family) << guid;
}

}  // namespace
}  // namespace tovra_input
