/*
 * Drives InputState with scripted key, mouse and character events and checks what a frame loop
 * would read from it: held keys, per-frame edges, summed mouse movement, the event queue and the
 * camera and application intents. Many tests describe a scenario as a list of Steps, which run()
 * feeds in order to one InputState; the rest call handleEvent directly to check its result. State
 * carries over between steps, and endFrame is what separates one frame from the next. Later tests
 * vary the Bindings table, swap it while inputs are held, or write raw values into its fields. The
 * last one counts allocations in a steady loop.
 */
#include <tovra_input/input.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <tovra_input/glfw.hpp>

#include <tovra_testing/allocation_counter.hpp>

namespace tovra_input {
namespace {

// Used with both signs below. Negating a NaN flips its sign bit and leaves it a NaN, so -nan must
// be refused just as nan is.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// With no second argument the event carries no modifiers, and handling it then sets
// InputState::mods to none. A test that wants modifiers to persist must pass them again with each
// key or button event.
InputEvent press(Key k, KeyMods m = {}) { return InputEvent::keyPress({.key = k, .mods = m}); }
InputEvent release(Key k, KeyMods m = {}) { return InputEvent::keyRelease({.key = k, .mods = m}); }
InputEvent repeat(Key k, KeyMods m = {}) { return InputEvent::keyRepeat({.key = k, .mods = m}); }
InputEvent buttonDown(MouseButton b, KeyMods m = {}) {
  return InputEvent::mousePress({.button = b, .mods = m});
}
InputEvent buttonUp(MouseButton b, KeyMods m = {}) {
  return InputEvent::mouseRelease({.button = b, .mods = m});
}

// Empty tags that let a step list hold calls as well as events: run() turns EndFrame into
// endFrame() and FocusLost into releaseAll().
struct EndFrame {};
struct FocusLost {};
// An event handed in with a table other than the run's.
struct Under {
  // cppcheck-suppress unusedStructMember ; read through std::get_if in run()
  const Bindings* table;
  // Handled under *table instead of the table given to run(). Under does not own that table, so
  // the Bindings must outlive the run, as the local tables of the tests below do.
  InputEvent event;
};
using Step = std::variant<InputEvent, EndFrame, FocusLost, Under>;

// Plays the steps in order on a state the caller owns, so a second call carries on where the first
// stopped. The results of handleEvent are ignored here: a refused or dropped step does not fail a
// test by itself, only through the state checked afterwards.
void run(InputState& is, const std::vector<Step>& steps, const Bindings& bindings = default_bindings) {
  for (const Step& step : steps) {
    if (const auto* e = std::get_if<InputEvent>(&step)) {
      is.handleEvent(*e, bindings);
    } else if (const auto* u = std::get_if<Under>(&step)) {
      // The pointer is followed as it is, so an Under step must name a table.
      is.handleEvent(u->event, *u->table);
    } else if (std::holds_alternative<EndFrame>(step)) {
      is.endFrame();
    } else {
      // FocusLost is the one alternative left at this point. A new kind of Step needs its own
      // branch above, or it would be played as a focus loss.
      is.releaseAll();
    }
  }
}

// Takes plain numbers so that expectations can name codes the Key enumeration has no member for.
// The callers stay within 0 to 511, the codes that intake accepts.
KeySet keys(std::initializer_list<int> codes) {
  KeySet set;
  for (const int c : codes) set.insert(Key(c));
  return set;
}

// These are the codes of the upper-case letters: 87 is W, 68 is D and 71 is G. G stands for a key
// without an enumerator, which is why the tests write Key(key_g).
constexpr int key_w = 87, key_d = 68, key_g = 71;

// One scenario and the three key sets expected after its last step. An empty pair of braces in the
// table expects an empty set.
struct KeyCase {
  const char* what;
  std::vector<Step> steps;
  KeySet held, just_pressed, just_released;
};

// Held is a level, while the two just_ sets are edges that build up until endFrame clears them. So
// W pressed and released in one frame leaves held empty and 87 in both edge sets, and a quick tap
// is still seen. A release counts only for a key that is held: after a focus loss has let W go,
// its late release adds nothing to the 87 already in just_released.
TEST(KeyTracking, EventSequencesGiveTheseKeySets) {
  const KeyCase cases[] = {
      {"press", {press(Key::w)}, keys({key_w}), keys({key_w}), {}},
      {"tap within one frame", {press(Key::w), release(Key::w)}, {}, keys({key_w}), keys({key_w})},
      {"press, release, press within one frame",
       {press(Key::w), release(Key::w), press(Key::w)},
       keys({key_w}),
       keys({key_w}),
       keys({key_w})},
      {"held into the next frame", {press(Key::w), EndFrame{}}, keys({key_w}), {}, {}},
      {"released in a later frame", {press(Key::w), EndFrame{}, release(Key::w)}, {}, {}, keys({key_w})},
      {"repeats change nothing",
       {press(Key::w), EndFrame{}, repeat(Key::w), repeat(Key::w)},
       keys({key_w}),
       {},
       {}},
      {"repeat without a press", {repeat(Key::w)}, {}, {}, {}},
      {"release without a press", {release(Key::w)}, {}, {}, {}},
      {"unnamed key below 512", {press(Key(key_g))}, keys({key_g}), keys({key_g}), {}},
      {"highest key code", {press(Key(511))}, keys({511}), keys({511}), {}},
      {"code 512 refused", {press(Key(512)), release(Key(512))}, {}, {}, {}},
      {"code 65535 refused", {press(Key(65535))}, {}, {}, {}},
      {"two keys, focus lost",
       {press(Key::w), press(Key::d), FocusLost{}},
       {},
       keys({key_w, key_d}),
       keys({key_w, key_d})},
      {"focus lost, then the late release",
       {press(Key::w), EndFrame{}, FocusLost{}, release(Key::w)},
       {},
       {},
       keys({key_w})},
      {"focus lost, next frame clean", {press(Key::w), FocusLost{}, EndFrame{}}, {}, {}, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new state for each case, so no held key or edge leaks from one row into the next.
    InputState is;
    run(is, c.steps);
    EXPECT_EQ(is.keys_pressed, c.held);
    EXPECT_EQ(is.keys_just_pressed, c.just_pressed);
    EXPECT_EQ(is.keys_just_released, c.just_released);
  }
}

// Three reasons for refusal: a key code of 512 or more, a button above 7, and a NaN or infinite
// value in any of the four mouse values. Many of these events also carry valid parts, such as a
// shift modifier or x = 9, so the checks below would show an event applied in part before it was
// refused.
TEST(EventIntake, RefusedEventsChangeNothing) {
  const InputEvent refused[] = {
      press(Key(512), KeyMods::shift),
      release(Key(1000)),
      repeat(Key(65535), KeyMods::alt),
      InputEvent::mousePress({.x = 9, .y = 9, .button = MouseButton{8}, .mods = KeyMods::shift}),
      InputEvent::mouseRelease({.button = MouseButton{255}}),
      InputEvent::mousePress({.x = nan, .y = 0, .button = MouseButton::left}),
      InputEvent::mouseMove({.x = 1, .y = 1, .dx = nan, .dy = 0}),
      InputEvent::mouseMove({.x = inf, .y = 1, .dx = 0, .dy = 0}),
      InputEvent::mouseMove({.x = 1, .y = 1, .dx = 0, .dy = -inf}),
      InputEvent::mouseScroll({.x_offset = nan, .y_offset = 0, .x = 1, .y = 1}),
      InputEvent::mouseScroll({.x_offset = 0, .y_offset = 0, .x = 1, .y = inf}),
      // Each of the four values, NaN of either sign and infinities.
      InputEvent::mouseRelease({.x = 0, .y = -nan, .button = MouseButton::left}),
      InputEvent::mousePress({.x = 0, .y = inf, .button = MouseButton::right}),
      InputEvent::mousePress({.x = -inf, .y = 0, .button = MouseButton{5}}),
      InputEvent::mouseMove({.x = 1, .y = -nan, .dx = 0, .dy = 0}),
      InputEvent::mouseMove({.x = 1, .y = 1, .dx = -inf, .dy = 0}),
      InputEvent::mouseScroll({.x_offset = 0, .y_offset = -nan, .x = 1, .y = 1}),
      InputEvent::mouseScroll({.x_offset = 0, .y_offset = 0, .x = -inf, .y = 1}),
  };
  for (const InputEvent& e : refused) {
    SCOPED_TRACE(static_cast<int>(e.tag()));
    InputState is;
    // False alone does not say why: handleEvent also returns false for an event it applied but had
    // no room to queue. The untouched state and the dropped_events of 0 checked below tell a
    // refusal from a drop.
    EXPECT_FALSE(is.handleEvent(e));
    EXPECT_TRUE(is.keys_pressed.empty() && is.keys_just_pressed.empty() && is.keys_just_released.empty());
    EXPECT_EQ(is.mods, KeyMods::none);
    EXPECT_EQ(is.mouse.x, 0.0);
    EXPECT_EQ(is.mouse.y, 0.0);
    EXPECT_EQ(is.mouse.dx, 0.0);
    EXPECT_EQ(is.mouse.scroll_x, 0.0);
    EXPECT_FALSE(is.mouse.left_pressed);
    EXPECT_TRUE(is.events.empty());
    EXPECT_EQ(is.dropped_events, 0U) << "refused is not dropped";
  }
}

// Events whose bytes were copied in (a recording, the network) bypass the
// constructors: a tag past the eight kinds, or a code point that is no
// Unicode scalar value, is refused.
InputEvent copiedIn(std::uint8_t tag, std::uint32_t payload_word, std::size_t at = 0) {
  // Zeroed first, so that the fields which payload_word does not reach read as 0, such as the
  // modifiers of a key event.
  unsigned char bytes[sizeof(InputEvent)] = {};
  // The word goes in at byte `at`, in the machine's own byte order. Offset 0 reaches the code
  // point of a character event, offset 4 the key code of a key event.
  std::memcpy(bytes + at, &payload_word, sizeof payload_word);
  // The tag sits behind the 32 bytes of payload, which is the room the four doubles of a move or a
  // scroll take. If the layout of InputEvent changes, this offset and the ones passed as `at` must
  // change with it.
  bytes[32] = tag;
  // Any valid event would do here. It gives memcpy an object to overwrite, and the tag set by
  // charInput is replaced along with the rest.
  InputEvent e = InputEvent::charInput(0);
  std::memcpy(&e, bytes, sizeof e);
  return e;
}

TEST(EventIntake, RefusesCopiedInBytesThatAreNoEvent) {
  // Character input is the last of the eight kinds, numbered 0 to 7, so 8 is the first tag to be
  // refused. For this tag the code points tried are both ends of the surrogate range, 0xD800 and
  // 0xDFFF, and 0x110000, the first value past Unicode.
  constexpr std::uint8_t char_tag = 7;
  const InputEvent refused[] = {
      copiedIn(8, 0),
      copiedIn(9, key_w, 4),
      copiedIn(200, 0),
      copiedIn(255, 0xFFFFFFFF),
      copiedIn(char_tag, 0xD800),
      copiedIn(char_tag, 0xDFFF),
      copiedIn(char_tag, 0x110000),
      copiedIn(char_tag, 0xFFFFFFFF),
  };
  for (const InputEvent& e : refused) {
    SCOPED_TRACE(static_cast<int>(e.tag()));
    InputState is;
    EXPECT_FALSE(is.handleEvent(e));
    EXPECT_TRUE(is.events.empty());
    EXPECT_EQ(is.dropped_events, 0U);
  }
  // The same path takes what is a real event.
  InputState is;
  // 0x10FFFF is the highest code point there is, one below the 0x110000 refused above.
  EXPECT_TRUE(is.handleEvent(copiedIn(char_tag, 0x10FFFF)));
  EXPECT_TRUE(is.handleEvent(copiedIn(0, key_w, 4)));  // key_press: scancode, then the key code
  EXPECT_TRUE(is.keys_pressed.contains(Key::w));
  EXPECT_EQ(is.events.size(), 2U);
}

TEST(EventIntake, QueuesInOrderUpToMaxEventsAndCountsTheRest) {
  InputState is;
  // The limit is a plain field that may be set before the first event. Five events follow, so
  // three are queued and two are counted as dropped.
  is.max_events = 3;
  EXPECT_TRUE(is.handleEvent(press(Key::w)));
  EXPECT_TRUE(is.handleEvent(InputEvent::charInput(U'w')));
  EXPECT_TRUE(is.handleEvent(InputEvent::mouseMove({.x = 1, .y = 1, .dx = 1, .dy = 1})));
  // Full: the state still follows, the event is not queued.
  EXPECT_FALSE(is.handleEvent(press(Key::d, KeyMods::shift)));
  // Dropped from the queue but still applied: x becomes 3, and dx becomes 1 + 2 = 3 together with
  // the queued move before it.
  EXPECT_FALSE(is.handleEvent(InputEvent::mouseMove({.x = 3, .y = 4, .dx = 2, .dy = 3})));
  ASSERT_EQ(is.events.size(), 3U);
  EXPECT_EQ(is.events[0].tag(), InputEventTag::key_press);
  EXPECT_EQ(is.events[1].tag(), InputEventTag::char_input);
  EXPECT_EQ(is.events[2].tag(), InputEventTag::mouse_move);
  EXPECT_EQ(is.dropped_events, 2U);
  EXPECT_TRUE(is.keys_pressed.contains(Key::d));
  EXPECT_EQ(is.mods, KeyMods::shift);
  EXPECT_EQ(is.mouse.x, 3.0);
  EXPECT_EQ(is.mouse.dx, 3.0);

  // A new frame has room again; the count of drops is kept.
  is.endFrame();
  EXPECT_TRUE(is.events.empty());
  // endFrame empties the queue but keeps its storage, so the next frame can fill it again without
  // allocating.
  EXPECT_GE(is.events.capacity(), 3U);
  EXPECT_TRUE(is.handleEvent(release(Key::d)));
  EXPECT_EQ(is.dropped_events, 2U);
}

TEST(EventIntake, MaxEventsZeroQueuesNothingButStillTracks) {
  InputState is;
  is.max_events = 0;
  EXPECT_FALSE(is.handleEvent(press(Key::w)));
  EXPECT_FALSE(is.handleEvent(buttonDown(MouseButton::left)));
  EXPECT_TRUE(is.events.empty());
  // With a limit of 0 no storage is set aside for the queue at all.
  EXPECT_EQ(is.events.capacity(), 0U);
  EXPECT_EQ(is.dropped_events, 2U);
  EXPECT_TRUE(is.keys_pressed.contains(Key::w));
  EXPECT_TRUE(is.mouse.left_pressed);
  EXPECT_TRUE(is.camera_move_forward);
}

// Each key or button event replaces mods with the modifiers it carries; they are not merged. After
// shift and caps_lock, a button press with control leaves control alone.
TEST(EventIntake, ModsFollowKeyAndButtonEventsOnly) {
  InputState is;
  // The modifiers come from the event's mods field and not from the key: pressing left_shift with
  // an empty field leaves mods at none.
  is.handleEvent(press(Key::left_shift, KeyMods::none));
  EXPECT_EQ(is.mods, KeyMods::none);
  is.handleEvent(press(Key::a, KeyMods::shift));
  EXPECT_EQ(is.mods, KeyMods::shift);
  is.handleEvent(repeat(Key::a, KeyMods::shift | KeyMods::caps_lock));
  EXPECT_EQ(is.mods, KeyMods::shift | KeyMods::caps_lock);
  is.handleEvent(InputEvent::mouseMove({}));
  is.handleEvent(InputEvent::mouseScroll({}));
  is.handleEvent(InputEvent::charInput(U'A'));
  EXPECT_EQ(is.mods, KeyMods::shift | KeyMods::caps_lock);
  is.handleEvent(buttonDown(MouseButton::left, KeyMods::control));
  EXPECT_EQ(is.mods, KeyMods::control);
  is.handleEvent(buttonUp(MouseButton{5}, KeyMods::alt));
  EXPECT_EQ(is.mods, KeyMods::alt);
  // Bits no flag defines are dropped from mods; the queued event keeps what it came with.
  for (const InputEvent& e : {press(Key::a, KeyMods{0xFF}), buttonDown(MouseButton::left, KeyMods{0xC2})}) {
    InputState masked;
    ASSERT_TRUE(masked.handleEvent(e));
    // The six defined flags make up 0x3F. The key event gives 0xFF & 0x3F = 0x3F and the button
    // event 0xC2 & 0x3F = 0x02.
    EXPECT_EQ(static_cast<unsigned>(masked.mods), static_cast<unsigned>(e.keyData() ? 0x3F : 0x02));
    const InputEvent& queued = masked.events.back();
    // keyData() is null for a button event, so it picks which of the two payloads to read.
    const KeyMods as_queued = queued.keyData() ? queued.keyData()->mods : queued.mouseButtonData()->mods;
    EXPECT_EQ(as_queued, e.keyData() ? e.keyData()->mods : e.mouseButtonData()->mods);
  }
}

TEST(MouseTracking, MovesAndScrollsAccumulateOverTheFrame) {
  InputState is;
  is.handleEvent(InputEvent::mouseMove({.x = 101, .y = 50, .dx = 1, .dy = 0}));
  is.handleEvent(InputEvent::mouseMove({.x = 104, .y = 48, .dx = 3, .dy = -2}));
  is.handleEvent(InputEvent::mouseMove({.x = 110, .y = 49, .dx = 6, .dy = 1}));
  is.handleEvent(InputEvent::mouseScroll({.x_offset = 0, .y_offset = 1, .x = 111, .y = 49}));
  is.handleEvent(InputEvent::mouseScroll({.x_offset = 0.5, .y_offset = 1, .x = 112, .y = 50}));
  is.handleEvent(InputEvent::mouseScroll({.x_offset = 0, .y_offset = -3, .x = 112, .y = 50}));
  // The moves add up to 1 + 3 + 6 = 10 across and 0 - 2 + 1 = -1 down, and the scrolls to 1 + 1 -
  // 3 = -1. The position is not summed: it is that of the latest event, and a scroll updates it as
  // a move does.
  EXPECT_EQ(is.mouse.dx, 10.0);
  EXPECT_EQ(is.mouse.dy, -1.0);
  EXPECT_EQ(is.mouse.scroll_x, 0.5);
  EXPECT_EQ(is.mouse.scroll_y, -1.0);
  EXPECT_EQ(is.mouse.x, 112.0);
  EXPECT_EQ(is.mouse.y, 50.0);
  EXPECT_EQ(is.events.size(), 6U);

  is.endFrame();
  // Movement and scroll belong to one frame and start again from 0. The position stays, because
  // the cursor is still there.
  EXPECT_EQ(is.mouse.dx, 0.0);
  EXPECT_EQ(is.mouse.dy, 0.0);
  EXPECT_EQ(is.mouse.scroll_x, 0.0);
  EXPECT_EQ(is.mouse.scroll_y, 0.0);
  EXPECT_EQ(is.mouse.x, 112.0);
  EXPECT_EQ(is.mouse.y, 50.0);
}

// The refusal reads only the exponent: every finite value, the largest and
// the smallest of either sign, passes in every place.
TEST(EventIntake, AcceptsEveryFiniteValue) {
  // In a double, an exponent of all ones marks NaN and infinity. These values sit at both ends of
  // what is left: max and lowest have the largest finite exponent, denorm_min and -0.0 an exponent
  // of zero.
  const double finite[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::denorm_min(), -0.0};
  for (const double v : finite) {
    SCOPED_TRACE(v);
    const InputEvent accepted[] = {
        InputEvent::mouseMove({.x = v, .y = v, .dx = v, .dy = v}),
        InputEvent::mouseScroll({.x_offset = v, .y_offset = v, .x = v, .y = v}),
        InputEvent::mousePress({.x = v, .y = v, .button = MouseButton::left}),
        InputEvent::mouseRelease({.x = v, .y = v, .button = MouseButton{7}}),
    };
    for (const InputEvent& e : accepted) {
      InputState is;
      EXPECT_TRUE(is.handleEvent(e));
      EXPECT_EQ(is.mouse.x, v);
      EXPECT_EQ(is.mouse.y, v);
      EXPECT_EQ(is.events.size(), 1U);
    }
  }
}

// Finite steps can sum past the largest double: the step that would make a
// sum infinite is refused, so the frame's movement stays usable.
TEST(MouseTracking, AStepThatWouldMakeASumInfiniteIsRefused) {
  // Added to 0 it stays finite, so the first step passes. Added a second time it would give
  // infinity, which is what gets the same step refused.
  constexpr double big = std::numeric_limits<double>::max();
  const MouseMoveData move_x{.x = 1, .y = 2, .dx = big, .dy = 0};
  const MouseMoveData move_y{.x = 1, .y = 2, .dx = 0, .dy = -big};
  const MouseScrollData scroll_x{.x_offset = -big, .y_offset = 0, .x = 1, .y = 2};
  const MouseScrollData scroll_y{.x_offset = 0, .y_offset = big, .x = 1, .y = 2};
  const InputEvent steps[] = {InputEvent::mouseMove(move_x), InputEvent::mouseMove(move_y),
                              InputEvent::mouseScroll(scroll_x), InputEvent::mouseScroll(scroll_y)};
  for (const InputEvent& step : steps) {
    InputState is;
    ASSERT_TRUE(is.handleEvent(step));
    // Taken between the two calls, because the refused step must leave the sums and also the
    // position exactly as the accepted one left them.
    const MouseState after_one = is.mouse;
    EXPECT_FALSE(is.handleEvent(step));
    // Puts the six numbers into one array so that a single check compares them together.
    const auto sums = [](const MouseState& m) {
      return std::array{m.x, m.y, m.dx, m.dy, m.scroll_x, m.scroll_y};
    };
    EXPECT_EQ(sums(is.mouse), sums(after_one));
    EXPECT_EQ(is.events.size(), 1U);
    is.endFrame();
    EXPECT_TRUE(is.handleEvent(step)) << "a new frame sums afresh";
  }
  // A sum the application set to infinity takes no more steps until the frame ends.
  InputState is;
  is.mouse.dx = inf;
  EXPECT_FALSE(is.handleEvent(InputEvent::mouseMove({.x = 1, .y = 2, .dx = 1, .dy = 0})));
  // Through the GLFW glue: a cursor mode change restarts its steps, so two
  // finite steps of nearly the largest double would sum past it.
  InputState glued;
  GlfwInput glue(glued);
  ASSERT_TRUE(glue.cursorPos(0, 0));
  ASSERT_TRUE(glue.cursorPos(1.7e308, 0));
  // The next position after the mode change is a new starting point and adds no step. Without the
  // change, going back to 0 would count as a step of -1.7e308 and cancel the first one. As it is,
  // the last call asks for 1.7e308 + 1.7e308, past the largest double of about 1.8e308.
  glue.cursorMode(GlfwInput::cursor_disabled);
  ASSERT_TRUE(glue.cursorPos(0, 0));
  EXPECT_FALSE(glue.cursorPos(1.7e308, 0));
  EXPECT_EQ(glued.mouse.dx, 1.7e308);
  // The refused step does not move the cursor either: x stays at the 0 given after the mode
  // change.
  EXPECT_EQ(glued.mouse.x, 0.0);
}

TEST(MouseTracking, ButtonsSetTheirFlagsAndHigherButtonsAreOnlyQueued) {
  const struct {
    MouseButton button;
    bool MouseState::*flag;
  } named[] = {{MouseButton::left, &MouseState::left_pressed},
               {MouseButton::right, &MouseState::right_pressed},
               {MouseButton::middle, &MouseState::middle_pressed}};
  for (const auto& [button, flag] : named) {
    InputState is;
    EXPECT_TRUE(is.handleEvent(InputEvent::mousePress({.x = 7, .y = 8, .button = button})));
    EXPECT_TRUE(is.mouse.*flag);
    EXPECT_EQ(is.mouse.x, 7.0);
    EXPECT_EQ(is.mouse.y, 8.0);
    // Exactly one flag is up, so a press does not set a neighbour's flag as well.
    EXPECT_EQ(int{is.mouse.left_pressed} + int{is.mouse.right_pressed} + int{is.mouse.middle_pressed}, 1);
    is.endFrame();
    EXPECT_TRUE(is.mouse.*flag) << "held across frames";
    EXPECT_TRUE(is.handleEvent(buttonUp(button)));
    EXPECT_FALSE(is.mouse.*flag);
  }
  // Buttons 3 to 7 are accepted and queued, press and release alike, but MouseState has no flag
  // that follows them. The bindings tests further down build on this.
  for (int b = 3; b <= 7; ++b) {
    InputState is;
    EXPECT_TRUE(is.handleEvent(buttonDown(MouseButton(b))));
    EXPECT_TRUE(is.handleEvent(buttonUp(MouseButton(b))));
    EXPECT_EQ(is.events.size(), 2U);
    EXPECT_FALSE(is.mouse.left_pressed || is.mouse.right_pressed || is.mouse.middle_pressed);
  }
}

// endFrame keeps the state as the next frame begins, every field of it.
TEST(FrameLoop, EndFrameKeepsTheFramesStart) {
  InputState is;
  // Six events follow, so two are dropped. That makes dropped_events non-zero, and the copy in
  // frame_start can be told from a default of 0.
  is.max_events = 4;
  run(is, {press(Key::w, KeyMods::shift), buttonDown(MouseButton::right),
           buttonDown(MouseButton::middle, KeyMods::shift),
           press(Key(key_g), KeyMods::control | KeyMods::num_lock), press(Key::escape), press(Key::d)});
  ASSERT_EQ(is.dropped_events, 2U);
  // Checked first so that the later comparison with frame_start does not hold merely because both
  // are 0.
  ASSERT_NE(is.bound_held_intents, 0U);
  is.endFrame();
  const FrameStart& f = is.frame_start;
  // 256 is Escape. D is in the set although its press was dropped from the queue, because tracking
  // does not depend on queueing.
  EXPECT_EQ(f.keys_pressed, keys({key_w, key_g, 256, key_d}));
  // In button order: left, right, middle.
  EXPECT_EQ(f.buttons, (std::array{false, true, true}));
  EXPECT_EQ(f.mods, KeyMods::none);  // D's press came last
  const std::array<bool, intent_count> intents{true, false, false, true,  false, false,
                                               true, true,  false, false, false};
  // Indexed by the number of the intent: W gives 0 (forward), D gives 3 (right), the right button
  // 6 (orbit) and Escape 7 (close).
  EXPECT_EQ(f.intents, intents);
  EXPECT_EQ(f.bound_held_intents, is.bound_held_intents);
  // should_close is set as well but is missing here: the mask records held intents that a bound
  // input keeps on, and closing does not end when Escape is released.
  EXPECT_EQ(f.bound_held_intents, intentBit(Intent::camera_move_forward) |
                                      intentBit(Intent::camera_move_right) | intentBit(Intent::camera_orbit));
  EXPECT_EQ(f.dropped_events, 2U);
  // The modifiers are the latest event's.
  run(is, {press(Key::a, KeyMods::alt | KeyMods::caps_lock), EndFrame{}});
  EXPECT_EQ(is.frame_start.mods, KeyMods::alt | KeyMods::caps_lock);
}

TEST(FocusLoss, ReleasesEverythingHeld) {
  InputState is;
  // F1 and Escape go down before endFrame and R after it. At the focus loss F1's one-shot has
  // therefore already been cleared, while R's is still fresh.
  run(is, {press(Key::w, KeyMods::caps_lock), press(Key::left_shift, KeyMods::shift | KeyMods::caps_lock),
           buttonDown(MouseButton::left, KeyMods::shift | KeyMods::caps_lock | KeyMods::num_lock),
           buttonDown(MouseButton::right),
           buttonDown(MouseButton::middle, KeyMods::shift | KeyMods::caps_lock | KeyMods::num_lock),
           press(Key::f1), press(Key::escape), EndFrame{},
           press(Key::r, KeyMods::shift | KeyMods::caps_lock | KeyMods::num_lock)});
  ASSERT_TRUE(is.camera_move_forward && is.camera_orbit && is.reset_camera && is.should_close);
  const std::size_t queued = is.events.size();
  is.releaseAll();
  EXPECT_TRUE(is.keys_pressed.empty());
  // 340 is Left Shift, 290 is F1, 256 is Escape and 82 is R. Keys pressed in earlier frames are
  // reported along with the one from this frame, so code that waits for a release sees one for
  // each key.
  EXPECT_EQ(is.keys_just_released, keys({key_w, 340, 290, 256, 82}));
  EXPECT_FALSE(is.mouse.left_pressed || is.mouse.right_pressed || is.mouse.middle_pressed);
  EXPECT_EQ(is.mods, KeyMods::caps_lock | KeyMods::num_lock) << "lock states are not held keys";
  EXPECT_FALSE(is.camera_move_forward);
  EXPECT_FALSE(is.camera_orbit);
  EXPECT_TRUE(is.reset_camera) << "this frame's one-shot still stands";
  EXPECT_TRUE(is.should_close);
  // releaseAll changes the state but queues no release events, so a reader of the queue alone does
  // not learn of the focus loss from it.
  EXPECT_EQ(is.events.size(), queued);
  is.endFrame();
  EXPECT_TRUE(is.keys_just_released.empty());
}

// A copy of the eleven intent flags that can be compared in one go. The fields stand in the order
// of the Intent numbers, and intentsOf and the row of eleven `true` values below fill them by
// position, so that order must be kept.
struct Intents {
  bool forward = false, back = false, left = false, right = false, up = false, down = false;
  bool orbit = false, close = false, wireframe = false, pipeline = false, reset = false;
  friend bool operator==(const Intents&, const Intents&) = default;
};
Intents intentsOf(const InputState& is) {
  return {is.camera_move_forward, is.camera_move_back, is.camera_move_left, is.camera_move_right,
          is.camera_move_up,      is.camera_move_down, is.camera_orbit,     is.should_close,
          is.toggle_wireframe,    is.toggle_pipeline,  is.reset_camera};
}
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Intents.
// It makes a failed comparison print named flags instead of raw bytes.
void PrintTo(const Intents& i, std::ostream* os) {
  *os << "{fwd " << i.forward << " back " << i.back << " left " << i.left << " right " << i.right << " up "
      << i.up << " down " << i.down << " orbit " << i.orbit << " close " << i.close << " wire " << i.wireframe
      << " pipe " << i.pipeline << " reset " << i.reset << "}";
}

struct IntentCase {
  const char* what;
  std::vector<Step> steps;
  Intents expected;
};

// Runs each scenario on a new InputState and compares the eleven flags together, so a flag that a
// row does not name is expected to be off.
void expectIntents(std::initializer_list<IntentCase> cases, const Bindings& bindings = default_bindings) {
  for (const IntentCase& c : cases) {
    SCOPED_TRACE(c.what);
    InputState is;
    run(is, c.steps, bindings);
    EXPECT_EQ(intentsOf(is), c.expected);
  }
}

// Three kinds of intent show here. A held one is on while at least one of its inputs is down: with
// E and Space both pressed, releasing E leaves `up` on. A one-shot comes on at a press, outlasts a
// release in the same frame and ends at endFrame; a repeat does not fire it again. should_close
// stays set through release, endFrame and focus loss.
TEST(Bindings, DefaultLayoutDrivesTheIntents) {
  expectIntents({
      {"W", {press(Key::w)}, {.forward = true}},
      {"S", {press(Key::s)}, {.back = true}},
      {"A", {press(Key::a)}, {.left = true}},
      {"D", {press(Key::d)}, {.right = true}},
      {"E", {press(Key::e)}, {.up = true}},
      {"Space", {press(Key::space)}, {.up = true}},
      {"Q", {press(Key::q)}, {.down = true}},
      {"Left Ctrl", {press(Key::left_ctrl)}, {.down = true}},
      {"Right Ctrl is not bound", {press(Key::right_ctrl)}, {}},
      {"right button", {buttonDown(MouseButton::right)}, {.orbit = true}},
      {"left button is not bound", {buttonDown(MouseButton::left)}, {}},
      {"W held across frames", {press(Key::w), EndFrame{}, EndFrame{}}, {.forward = true}},
      {"W released", {press(Key::w), EndFrame{}, release(Key::w)}, {}},
      {"tap follows the held key", {press(Key::w), release(Key::w)}, {}},
      {"E and Space, E released", {press(Key::e), press(Key::space), release(Key::e)}, {.up = true}},
      {"E and Space, both released",
       {press(Key::e), press(Key::space), release(Key::e), release(Key::space)},
       {}},
      {"right button released", {buttonDown(MouseButton::right), buttonUp(MouseButton::right)}, {}},
      {"Escape", {press(Key::escape)}, {.close = true}},
      {"Escape stays set",
       {press(Key::escape), release(Key::escape), EndFrame{}, FocusLost{}},
       {.close = true}},
      {"F1", {press(Key::f1)}, {.wireframe = true}},
      {"F1 released in the frame", {press(Key::f1), release(Key::f1)}, {.wireframe = true}},
      {"F1 fires once", {press(Key::f1), EndFrame{}}, {}},
      {"F1 repeat does not fire", {press(Key::f1), EndFrame{}, repeat(Key::f1)}, {}},
      {"F1 pressed again",
       {press(Key::f1), EndFrame{}, release(Key::f1), press(Key::f1)},
       {.wireframe = true}},
      {"F2", {press(Key::f2)}, {.pipeline = true}},
      {"R", {press(Key::r)}, {.reset = true}},
      {"focus lost", {press(Key::w), press(Key::q), buttonDown(MouseButton::right), FocusLost{}}, {}},
  });
}

TEST(Bindings, WAndDGiveTheDiagonal) {
  InputState is;
  run(is, {press(Key::w), press(Key::d), EndFrame{}});
  const auto dir = is.cameraMoveDir();
  // The direction is scaled to length 1: two parts of about 0.707 give 0.5 + 0.5 = 1. Without the
  // scaling, diagonal movement would be about 1.41 times as fast as straight movement.
  EXPECT_DOUBLE_EQ(dir[0], 1 / std::sqrt(2.0));
  EXPECT_EQ(dir[1], 0.0);
  EXPECT_DOUBLE_EQ(dir[2], 1 / std::sqrt(2.0));
}

TEST(Bindings, ApplicationTableReplacesTheDefaults) {
  // A new Bindings starts empty, so Escape and the right button do nothing in the run below
  // although the default table binds them.
  Bindings b;
  EXPECT_TRUE(b.bind(Key(key_g), Intent::camera_move_forward));
  EXPECT_TRUE(b.bind(Key::w, Intent::reset_camera));
  EXPECT_TRUE(b.bind(MouseButton::left, Intent::camera_move_up));
  EXPECT_FALSE(b.bind(Key(512), Intent::should_close));
  EXPECT_FALSE(b.bind(MouseButton{3}, Intent::camera_orbit)) << "no held state to follow";
  const Bindings before = b;
  EXPECT_FALSE(b.bind(MouseButton{200}, Intent::camera_orbit));
  // Button 200 lies outside the table, so the call must fail without writing anywhere in it.
  EXPECT_EQ(b.buttons, before.buttons);

  InputState is;
  run(is,
      {press(Key(key_g)), press(Key::w), buttonDown(MouseButton::left), buttonDown(MouseButton::right),
       press(Key::escape)},
      b);
  EXPECT_EQ(intentsOf(is), (Intents{.forward = true, .up = true, .reset = true}));
  run(is, {release(Key(key_g)), buttonUp(MouseButton::left)}, b);
  // Releasing G and the left button ends forward and up. The one-shot from W stays on because no
  // frame has ended.
  EXPECT_EQ(intentsOf(is), (Intents{.reset = true}));
}

TEST(Bindings, UnboundInputsLeaveApplicationSetFlagsAlone) {
  InputState is;
  is.camera_move_forward = true;  // say, from a gamepad
  // InputState remembers which held intents its bindings turned on and clears no others, so inputs
  // without a binding leave a flag from elsewhere alone.
  run(is, {press(Key::x), release(Key::x), buttonDown(MouseButton::left), buttonUp(MouseButton::left),
           InputEvent::mouseMove({}), EndFrame{}});
  EXPECT_TRUE(is.camera_move_forward);

  // A focus loss hands back what bindings held: set again by the
  // application, it is the application's.
  InputState after_focus;
  run(after_focus, {press(Key::w), buttonDown(MouseButton::right), FocusLost{}});
  after_focus.camera_move_forward = after_focus.camera_orbit = true;
  run(after_focus,
      {press(Key::x), release(Key::x), buttonDown(MouseButton::left), buttonUp(MouseButton::left)});
  EXPECT_TRUE(after_focus.camera_move_forward);
  EXPECT_TRUE(after_focus.camera_orbit);
}

// A held key keeps its intent whichever of KeySet's eight words holds it,
// while other keys come and go.
TEST(Bindings, HeldKeysInEveryWordKeepTheirIntents) {
  // A word of the set holds 64 codes, 512 in eight words, so the list leans on the edges: 63 and
  // 64 fall on either side of the first boundary, 447 and 448 on either side of the last.
  for (const int code : {0, 63, 64, 127, 200, 300, 447, 448, 500, 511}) {
    SCOPED_TRACE(code);
    Bindings b;
    ASSERT_TRUE(b.bind(Key(code), Intent::camera_move_forward));
    ASSERT_TRUE(b.bind(MouseButton::left, Intent::camera_move_back));
    // Must differ from the key under test, or its release would let go of the very key that has to
    // stay held.
    const Key other = code == key_g ? Key::x : Key(key_g);
    InputState is;
    run(is,
        {press(Key(code)), press(other), release(other), buttonDown(MouseButton::left), EndFrame{},
         buttonUp(MouseButton::left)},
        b);
    EXPECT_EQ(intentsOf(is), (Intents{.forward = true}));
    run(is, {release(Key(code))}, b);
    EXPECT_EQ(intentsOf(is), Intents{});
  }
}

TEST(Bindings, IntentsOutsideTheElevenAreRefused) {
  // The intents are numbered 0 to 10, so 11 is the first value to be refused.
  for (const int value : {11, 12, 127, 200, 255}) {
    SCOPED_TRACE(value);
    Bindings b = default_bindings;
    EXPECT_FALSE(b.bind(Key::x, Intent(value)));
    EXPECT_FALSE(b.bind(MouseButton::left, Intent(value)));
    EXPECT_FALSE(b.bind(MouseButton::middle, Intent(value)));
    EXPECT_EQ(b.keys, default_bindings.keys);
    EXPECT_EQ(b.buttons, default_bindings.buttons);
  }
  Bindings b;
  EXPECT_TRUE(b.bind(Key::x, Intent::reset_camera)) << "the last intent is still bound";
  EXPECT_TRUE(b.bind(MouseButton::middle, Intent::reset_camera));
}

TEST(Bindings, ButtonsDriveTheirIntents) {
  Bindings b;
  ASSERT_TRUE(b.bind(MouseButton::middle, Intent::camera_orbit));
  ASSERT_TRUE(b.bind(Key::x, Intent::camera_move_up));
  ASSERT_TRUE(b.bind(MouseButton::left, Intent::camera_move_up));
  // A second bind on the same button adds to the first: the left button now holds `up` and fires
  // the pipeline toggle with the same press.
  ASSERT_TRUE(b.bind(MouseButton::left, Intent::toggle_pipeline));
  ASSERT_TRUE(b.bind(MouseButton::right, Intent::camera_move_down));
  expectIntents(
      {
          {"middle button", {buttonDown(MouseButton::middle)}, {.orbit = true}},
          {"middle button released", {buttonDown(MouseButton::middle), buttonUp(MouseButton::middle)}, {}},
          {"key and button, key released first",
           {press(Key::x), buttonDown(MouseButton::left), EndFrame{}, release(Key::x)},
           {.up = true}},
          {"key and button, button released first",
           {press(Key::x), buttonDown(MouseButton::left), EndFrame{}, buttonUp(MouseButton::left)},
           {.up = true}},
          {"key and button, both released",
           {press(Key::x), buttonDown(MouseButton::left), buttonUp(MouseButton::left), release(Key::x)},
           {.pipeline = true}},
          {"a button press fires its one-shot",
           {buttonDown(MouseButton::left), EndFrame{}, buttonDown(MouseButton::left)},
           {.up = true, .pipeline = true}},
      },
      b);
  // Buttons 3 to 7 leave an intent bound only to the right button alone, held or not.
  for (int n = 3; n <= 7; ++n) {
    SCOPED_TRACE(n);
    InputState is;
    run(is, {buttonDown(MouseButton(n))}, b);
    EXPECT_FALSE(is.camera_move_down);
    // The release of button n must not be taken for that of the right button, which is still down
    // and keeps camera_move_down on.
    run(is, {buttonDown(MouseButton::right), buttonDown(MouseButton(n)), buttonUp(MouseButton(n))}, b);
    EXPECT_TRUE(is.camera_move_down);
  }
}

// A settings menu swaps tables while keys are held: what the latest key or
// button event's table no longer binds to a held input turns off.
TEST(Bindings, HeldIntentsFollowTheLatestTable) {
  const Bindings none;
  Bindings w_back;
  w_back.bind(Key::w, Intent::camera_move_back);
  // The table is passed in with each event, so a swap shows at the next key or button event. Take
  // W held and then repeated under w_back: forward goes off because that table no longer binds W
  // to it, and back stays off because a repeat is not a press. Pressing W again turns back on.
  expectIntents({
      {"W released under a table without W", {press(Key::w), EndFrame{}, Under{&none, release(Key::w)}}, {}},
      {"another key's release under a table without W",
       {press(Key::w), press(Key::x), Under{&none, release(Key::x)}},
       {}},
      {"another key's press under a table without W", {press(Key::w), Under{&none, press(Key::x)}}, {}},
      {"a button under a table without W", {press(Key::w), Under{&none, buttonDown(MouseButton::left)}}, {}},
      // A held flag turns on when a bound input goes down, not when a table binds a key already held.
      {"W rebound to back while held", {press(Key::w), Under{&w_back, repeat(Key::w)}}, {}},
      {"W rebound, pressed again", {press(Key::w), Under{&w_back, press(Key::w)}}, {.back = true}},
      {"held W bound by the new table", {Under{&none, press(Key::w)}, press(Key::x)}, {}},
      {"W still bound, another key released",
       {press(Key::w), press(Key::x), release(Key::x)},
       {.forward = true}},
      {"right button unbound while held",
       {buttonDown(MouseButton::right), Under{&none, buttonUp(MouseButton::left)}},
       {}},
      {"moves do not re-read the table",
       {press(Key::w), Under{&none, InputEvent::mouseMove({})}},
       {.forward = true}},
  });
}

TEST(Bindings, SwappedTablesLeaveApplicationSetFlagsAlone) {
  const Bindings none;
  InputState is;
  is.camera_move_back = true;  // from a gamepad
  is.camera_orbit = true;
  // Pressing S takes over the camera_move_back flag the application had set: from then on it
  // counts as held by a binding. When S is released under the empty table, nothing holds the flag
  // and it is cleared.
  run(is, {press(Key::w), press(Key::s), Under{&none, release(Key::w)}, Under{&none, release(Key::s)}});
  EXPECT_FALSE(is.camera_move_forward);
  EXPECT_TRUE(is.camera_orbit) << "no input was ever bound to it";
  EXPECT_FALSE(is.camera_move_back) << "S was bound to it while held, and its release lets go";
  EXPECT_EQ(is.bound_held_intents, 0U);
}

// Bindings and InputState are plain structs: whatever values are written
// into their fields, intake stays defined and masks what cannot be meant.
struct DirectCase {
  const char* what;
  // Called once before the steps, with a copy of the default table and a new state. It is a plain
  // function pointer, so the lambdas in the table cannot capture anything.
  void (*edit)(Bindings&, InputState&);
  std::vector<Step> steps;
  Intents expected;
};

TEST(Bindings, FieldsWrittenDirectlyAreMaskedOnUse) {
  const DirectCase cases[] = {
      {"bound_held_intents above the eleven intents",
       [](Bindings&, InputState& is) { is.bound_held_intents = 0xF800; },
       {press(Key::w), press(Key::x), release(Key::x)},
       {.forward = true}},
      {"bound_held_intents over close and the one-shots",
       [](Bindings&, InputState& is) {
         is.should_close = is.toggle_wireframe = is.reset_camera = true;
         // 0x0780 is bits 7 to 10: close, the two toggles and reset. None of them is a held
         // intent, so the release of X must not clear them as if a binding had held them.
         is.bound_held_intents = 0x0780;
       },
       {press(Key::x), release(Key::x)},
       {.close = true, .wireframe = true, .reset = true}},
      {"a key's mask of every bit, pressed and released",
       [](Bindings& b, InputState&) { b.keys[static_cast<std::size_t>(Key::x)] = 0xFFFF; },
       {press(Key::x), release(Key::x)},
       {.close = true, .wireframe = true, .pipeline = true, .reset = true}},
      {"a key's mask of every bit, held",
       [](Bindings& b, InputState&) { b.keys[static_cast<std::size_t>(Key::x)] = 0xFFFF; },
       {press(Key::x), press(Key(key_g))},
       {true, true, true, true, true, true, true, true, true, true, true}},
      {"a key's mask with only bits above the intents",
       [](Bindings& b, InputState&) { b.keys[static_cast<std::size_t>(Key::x)] = 0xF800; },
       {press(Key::w), press(Key::x), release(Key::x)},
       {.forward = true}},
      // Buttons 3 to 7 have no held flag: their held intents never fire, the rest fire on a press.
      {"mouse 4 with a held and a one-shot intent",
       [](Bindings& b, InputState&) {
         // The buttons are indexed from 0, so index 3 is the button named mouse_4.
         b.buttons[3] = intentBit(Intent::camera_move_forward) | intentBit(Intent::reset_camera);
       },
       {buttonDown(MouseButton{3}), buttonUp(MouseButton{3}), press(Key::d), release(Key::d)},
       {.reset = true}},
      {"mouse 8 with every bit, in a table with chords",
       [](Bindings& b, InputState&) {
         b.buttons[7] = 0xFFFF;
         // An unrelated chord. It is here so that the same button mask is also tried in a table
         // that has chords.
         b.bind(Chord::ofKey(Key::r, KeyMods::control), Intent::should_close);
       },
       {buttonDown(MouseButton{7}), buttonUp(MouseButton{7}), press(Key::d), release(Key::d)},
       {.close = true, .wireframe = true, .pipeline = true, .reset = true}},
      {"a chord of mouse 4 written in",
       [](Bindings& b, InputState&) {
         b.chords[0] = {Chord::ofButton(MouseButton{3}, KeyMods::shift), Intent::camera_move_left};
         b.chord_count = 1;
         // 0x08 is 1 << 3, the bit of button 3. It marks the button as having a chord and must
         // agree with the chord written into the array by hand.
         b.chorded_buttons = 0x08;
       },
       {buttonDown(MouseButton{3}, KeyMods::shift), buttonUp(MouseButton{3}, KeyMods::shift), press(Key::d),
        release(Key::d)},
       {}},
      {"chord_count beyond the array",
       [](Bindings& b, InputState&) {
         b.bind(Chord::ofKey(Key::x, KeyMods::alt), Intent::camera_move_up);
         // A count past the end of the array must not lead intake past it: the real chord still
         // works and the rest is ignored. Alt+X turns `up` on and its release turns it off, which
         // leaves forward from W.
         b.chord_count = 200;
       },
       {press(Key::x, KeyMods::alt), press(Key::w, KeyMods::alt), release(Key::x)},
       {.forward = true}},
      {"a chord's intent beyond the eleven",
       [](Bindings& b, InputState&) {
         b.bind(Chord::ofKey(Key::x, KeyMods::alt), Intent::camera_move_up);
         b.chords[0].intent = Intent{200};
       },
       {press(Key::x, KeyMods::alt), press(Key(key_g), KeyMods::alt)},
       {}},
  };
  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case edits its own copy, so a broken field does not carry over to the next case.
    Bindings b = default_bindings;
    InputState is;
    c.edit(b, is);
    run(is, c.steps, b);
    EXPECT_EQ(intentsOf(is), c.expected);
    // Whatever was written into the mask, the bits left in it after intake are those of held
    // intents.
    EXPECT_EQ(is.bound_held_intents & ~held_intents, 0U);
  }
}

// Buttons 3 to 7 have no held flag to end a held intent: whatever a table
// written by hand binds to them, their press turns on only the rest, on the
// plain path, in a table with chords and through a chord of their own.
TEST(Bindings, ButtonsWithoutAHeldFlagNeverTurnOnHeldIntents) {
  const struct {
    const char* what;
    void (*edit)(Bindings&, std::size_t button);
    KeyMods mods;  // held at the press
    Intents expected;
  } tables[] = {
      {"every bit",
       [](Bindings& b, std::size_t n) { b.buttons[n] = 0xFFFF; },
       KeyMods::none,
       {.close = true, .wireframe = true, .pipeline = true, .reset = true}},
      {"held intents only",
       [](Bindings& b, std::size_t n) { b.buttons[n] = held_intents; },
       KeyMods::shift,
       {}},
      {"every bit, in a table with chords",
       [](Bindings& b, std::size_t n) {
         b.buttons[n] = 0xFFFF;
         b.bind(Chord::ofKey(Key::r, KeyMods::control), Intent::camera_orbit);
       },
       KeyMods::none,
       {.close = true, .wireframe = true, .pipeline = true, .reset = true}},
      {"a chord of the button with a held and a one-shot intent",
       [](Bindings& b, std::size_t n) {
         // The plain binding of the button must stay silent when its chord matches: with control
         // held the expected result is reset alone, without the pipeline toggle. The chord to
         // camera_orbit does nothing either, being a held intent.
         b.buttons[n] = intentBit(Intent::toggle_pipeline);
         b.chords[0] = {Chord::ofButton(MouseButton(n), KeyMods::control), Intent::camera_orbit};
         b.chords[1] = {Chord::ofButton(MouseButton(n), KeyMods::control), Intent::reset_camera};
         b.chord_count = 2;
         b.chorded_buttons = static_cast<std::uint8_t>(1U << n);
       },
       KeyMods::control,
       {.reset = true}},
      {"a chord of the button, other modifiers held",
       [](Bindings& b, std::size_t n) {
         // Here alt is down, so the control chord does not match and the plain binding applies. Of
         // its two intents the toggle fires, and camera_move_left, a held one, does not.
         b.buttons[n] = intentBit(Intent::camera_move_left) | intentBit(Intent::toggle_pipeline);
         b.chords[0] = {Chord::ofButton(MouseButton(n), KeyMods::control), Intent::camera_orbit};
         b.chord_count = 1;
         // Button 7 gives 0x80, the highest bit of the byte, so the buttons up to mouse_button_max
         // fit.
         b.chorded_buttons = static_cast<std::uint8_t>(1U << n);
       },
       KeyMods::alt,
       {.pipeline = true}},
  };
  for (std::size_t n = 3; n <= mouse_button_max; ++n) {
    for (const auto& t : tables) {
      SCOPED_TRACE(testing::Message() << "button " << n << ", " << t.what);
      Bindings b;
      t.edit(b, n);
      InputState is;
      EXPECT_TRUE(is.handleEvent(buttonDown(MouseButton(n), t.mods), b));
      EXPECT_EQ(intentsOf(is), t.expected);
      EXPECT_EQ(is.bound_held_intents, 0U);
      EXPECT_TRUE(is.handleEvent(buttonUp(MouseButton(n), t.mods), b));
      // The release changes nothing: no held intent came on, and the one-shots wait for endFrame,
      // which is not called here.
      EXPECT_EQ(intentsOf(is), t.expected);
    }
  }
}

TEST(Bindings, TableCallsReadOnlyTheChordsTheArrayHolds) {
  // A value past the eleven gives no bit at all. The check has to come before the shift, since
  // shifting a 32-bit value by 32 or more is undefined in C++.
  for (const int value : {11, 15, 16, 31, 32, 200, 255}) EXPECT_EQ(intentBit(Intent(value)), 0U) << value;
  Bindings b;
  ASSERT_TRUE(b.bind(Chord::ofKey(Key::x, KeyMods::alt), Intent::camera_move_up));
  b.chords[1] = {Chord{ChordInput{9}, 0xFFFF, KeyMods{0xFF}}, Intent{200}};  // garbage past the count
  b.chord_count = 200;
  // The count of 200 is cut down to the size of the array. The calls below go by this limited
  // number, so bind finds the table full even though one real chord is in it.
  EXPECT_EQ(b.chordsInUse(), max_chord_bindings);
  EXPECT_FALSE(b.bind(Chord::ofKey(Key::z, KeyMods::alt), Intent::camera_move_up)) << "no room left";
  EXPECT_EQ(b.inputsOf(Intent::camera_move_up), std::vector{Chord::ofKey(Key::x, KeyMods::alt)});
  b.unbindAll(Intent::camera_move_up);
  EXPECT_TRUE(b.inputsOf(Intent::camera_move_up).empty());
  // The count is first limited to max_chord_bindings and then drops by the one chord removed, so
  // the field holds a usable number again after the call.
  EXPECT_EQ(b.chord_count, max_chord_bindings - 1) << "the rest of the array is kept as chords";
  EXPECT_TRUE(b.inputsOf(Intent{200}).empty()) << "a chord's intent past the eleven binds nothing";
}

TEST(FrameLoop, SteadyLoopAllocatesNothingAfterWarmUp) {
  InputState is;
  // One frame of 64 rounds with four events each, 256 in all. Ending the previous frame comes
  // first, so the events of the last frame are still queued when the loop is over.
  const auto frame = [&](int n) {
    is.endFrame();
    for (int i = 0; i < 64; ++i) {
      // Runs through the codes 32 to 331 and shifts by one each frame, so the test does not keep
      // touching the same few keys and stays below the limit of 512.
      const auto key = Key(32 + (n + i) % 300);
      is.handleEvent(press(key));
      is.handleEvent(InputEvent::mouseMove({.x = double(i), .y = double(n), .dx = 1, .dy = -1}));
      is.handleEvent(InputEvent::charInput(char32_t(0x41 + i)));
      is.handleEvent(release(key));
    }
    return is.cameraMoveDir();
  };
  // The queue grows to its full size during these frames. Growth after this point would show up as
  // allocations in the count below.
  for (int n = 0; n < 4; ++n) frame(n);
  const std::size_t before = test::allocationCount();
  for (int n = 4; n < 1000; ++n) frame(n);
  EXPECT_EQ(test::allocationCount() - before, 0U);
  // 64 rounds of four events from the last frame. Together with the 0 drops below, this shows that
  // the loop ran with the queue in real use and not with events turned away.
  EXPECT_EQ(is.events.size(), 256U);
  EXPECT_EQ(is.dropped_events, 0U);
}

}  // namespace
}  // namespace tovra_input
