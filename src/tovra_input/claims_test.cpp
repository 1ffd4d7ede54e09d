// What a UI claims: ownership decided as an input goes down, releases to
// whoever saw the press, text and mouse claims, and nothing changed when the
// UI claims nothing.
#include <tovra_input/actions.hpp>
#include <tovra_input/input.hpp>
#include <tovra_testing/realistic_frame.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovra_input {
namespace {

InputEvent press(Key k, KeyMods mods = KeyMods::none) { return InputEvent::keyPress({0, k, mods}); }
InputEvent release(Key k) { return InputEvent::keyRelease({0, k, KeyMods::none}); }
InputEvent repeat(Key k) { return InputEvent::keyRepeat({0, k, KeyMods::none}); }
InputEvent down(MouseButton b) { return InputEvent::mousePress({10, 20, b, KeyMods::none}); }
InputEvent up(MouseButton b) { return InputEvent::mouseRelease({10, 20, b, KeyMods::none}); }
InputEvent move(double dx, double dy) { return InputEvent::mouseMove({100 + dx, 50 + dy, dx, dy}); }
InputEvent wheel(double y) { return InputEvent::mouseScroll({0, y, 7, 8}); }

constexpr UiClaims none{};
constexpr UiClaims mouse{.mouse = true};
constexpr UiClaims keyboard{.keyboard = true};
constexpr UiClaims text{.text = true};

// A frame: the window's events, then what the UI claims of them.
struct Frame {
  std::vector<InputEvent> events;
  UiClaims claims;
};

// An application: its state and actions, each frame as the frame loop runs it.
struct App {
  InputState input;
  ActionMap map;
  ActionState actions;
  ActionId select = map.add("select", ActionKind::button).id;
  ActionId jump = map.add("jump", ActionKind::button).id;

  App() {
    map.bind(select, Chord::ofButton(MouseButton::left));
    map.bind(jump, Chord::ofKey(Key::space));
  }
  void run(const Frame& f) {
    input.endFrame();
    for (const InputEvent& e : f.events) input.handleEvent(e, map.intents);
    input.applyClaims(f.claims, map.intents);
    actions.update(input, map, 1.0 / 60);
  }
};

// What the application sees after the last frame.
struct Seen {
  bool forward = false;         // camera_move_forward
  bool forward_action = false;  // the intent's action held
  bool w_held = false;          // W in keys_pressed
  bool w_pressed = false;       // W in keys_just_pressed
  bool w_released = false;      // W in keys_just_released
  bool orbit = false;           // camera_orbit
  double dx = 0.0;              // mouse.dx
  double scroll = 0.0;          // mouse.scroll_y
  std::size_t ui_events = 0;    // events withheld
  bool ui_holds_w = false;      // W in ui_keys
  bool ui_holds_right = false;  // the right button in ui_buttons

  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const App& a) {
  const InputState& s = a.input;
  return {s.camera_move_forward,
          a.actions.held(static_cast<ActionId>(Intent::camera_move_forward)),
          s.keys_pressed.contains(Key::w),
          s.keys_just_pressed.contains(Key::w),
          s.keys_just_released.contains(Key::w),
          s.camera_orbit,
          s.mouse.dx,
          s.mouse.scroll_y,
          s.ui_events.size(),
          s.ui_keys.contains(Key::w),
          (s.ui_buttons & 2U) != 0};
}

std::string describe(const Seen& s) {
  return "forward " + std::to_string(s.forward) + " action " + std::to_string(s.forward_action) + " held " +
         std::to_string(s.w_held) + " pressed " + std::to_string(s.w_pressed) + " released " +
         std::to_string(s.w_released) + " orbit " + std::to_string(s.orbit) + " dx " + std::to_string(s.dx) +
         " scroll " + std::to_string(s.scroll) + " ui_events " + std::to_string(s.ui_events) + " ui W " +
         std::to_string(s.ui_holds_w) + " ui right " + std::to_string(s.ui_holds_right);
}

TEST(Claims, OwnershipIsDecidedWhenAnInputGoesDown) {
  constexpr Key w = Key::w;
  constexpr MouseButton right = MouseButton::right;
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    Seen expected;  // after the last frame
  };
  const Case cases[] = {
      {"a press the UI claims reaches no intent, action or key set",
       {{{press(w)}, keyboard}},
       {.ui_events = 1, .ui_holds_w = true}},
      {"text entry takes keys too", {{{press(w)}, text}}, {.ui_events = 1, .ui_holds_w = true}},
      {"a mouse claim leaves keys alone",
       {{{press(w)}, mouse}},
       {.forward = true, .forward_action = true, .w_held = true, .w_pressed = true}},
      {"press and release in one claimed frame: nothing",
       {{{press(w), release(w)}, keyboard}},
       {.ui_events = 2}},
      {"W held in the application stays held under a claim",
       {{{press(w)}, none}, {{repeat(w), press(w)}, keyboard}},
       {.forward = true, .forward_action = true, .w_held = true, .w_pressed = true}},
      {"and its release under a claim reaches the application",
       {{{press(w)}, none}, {{}, text}, {{release(w)}, keyboard}},
       {.w_released = true}},
      {"a key the UI took stays the UI's once the claim ends",
       {{{press(w)}, keyboard}, {{repeat(w)}, none}},
       {.ui_events = 1, .ui_holds_w = true}},
      {"and its release never reaches the application",
       {{{press(w)}, keyboard}, {{release(w)}, none}},
       {.ui_events = 1}},
      {"after which a new press is the application's",
       {{{press(w)}, keyboard}, {{release(w), press(w)}, none}},
       {.forward = true, .forward_action = true, .w_held = true, .w_pressed = true, .ui_events = 1}},
      {"a drag started in the view keeps turning over the UI",
       {{{down(right), move(3, 0)}, none}, {{move(5, 0), move(1, 0)}, mouse}},
       {.orbit = true, .dx = 6}},
      {"and its release over the UI reaches the application",
       {{{down(right)}, none}, {{move(5, 0), up(right)}, mouse}},
       {.dx = 5}},
      {"a drag started on the UI never turns",
       {{{down(right), move(4, 0)}, mouse}},
       {.ui_events = 2, .ui_holds_right = true}},
      {"not even once the pointer leaves the UI",
       {{{down(right)}, mouse}, {{move(4, 0), move(2, 0)}, none}},
       {.ui_events = 2, .ui_holds_right = true}},
      {"and its release stays the UI's",
       {{{down(right)}, mouse}, {{move(4, 0), up(right), move(1, 0)}, none}},
       {.dx = 1, .ui_events = 2}},
      {"movement over the UI moves no camera", {{{move(4, 1)}, mouse}}, {.ui_events = 1}},
      {"nor does the wheel", {{{wheel(2)}, mouse}}, {.ui_events = 1}},
      {"the wheel over the view does", {{{wheel(2)}, keyboard}}, {.scroll = 2}},
      {"a claim of one frame decides that frame's presses, not the next's",
       {{{}, keyboard}, {{press(w)}, none}},
       {.forward = true, .forward_action = true, .w_held = true, .w_pressed = true}},
  };
  for (const Case& c : cases) {
    App app;
    for (const Frame& f : c.frames) app.run(f);
    const Seen got = seen(app);
    EXPECT_EQ(got, c.expected) << c.name << "\n  got      " << describe(got) << "\n  expected "
                               << describe(c.expected);
  }
}

TEST(Claims, TextEntryTakesCharactersAndNoKeyReachesAnAction) {
  App app;
  app.run({{press(Key::space), InputEvent::charInput(U' '), press(Key::escape), InputEvent::charInput(U'a')},
           text});
  EXPECT_FALSE(app.actions.held(app.jump));
  EXPECT_FALSE(app.actions.justPressed(app.jump));
  EXPECT_FALSE(app.input.should_close);  // Escape left the text field, it did not close the application
  EXPECT_TRUE(app.input.events.empty());
  ASSERT_EQ(app.input.ui_events.size(), 4U);
  EXPECT_EQ(*app.input.ui_events[1].codepoint(), U' ');
  EXPECT_EQ(*app.input.ui_events[3].codepoint(), U'a');
  // The same frame unclaimed: the characters and keys are the application's.
  App open;
  open.run({{press(Key::space), InputEvent::charInput(U' ')}, none});
  EXPECT_TRUE(open.actions.justPressed(open.jump));
  EXPECT_EQ(open.input.events.size(), 2U);
}

TEST(Claims, OneShotsOfClaimedPressesNeverFireAndEarlierOnesStay) {
  App app;
  app.run({{press(Key::escape), release(Key::escape)}, none});
  ASSERT_TRUE(app.input.should_close);
  app.run({{press(Key::f1), press(Key::r)}, keyboard});
  EXPECT_TRUE(app.input.should_close);  // set before, never cleared by the module
  EXPECT_FALSE(app.input.toggle_wireframe);
  EXPECT_FALSE(app.input.reset_camera);
  // The application's own press in the same frame as the UI's still fires.
  App mixed;
  mixed.run({{down(MouseButton::left), press(Key::f2), down(MouseButton::right)}, mouse});
  EXPECT_TRUE(mixed.input.toggle_pipeline);
  EXPECT_FALSE(mixed.input.camera_orbit);
  EXPECT_FALSE(mixed.actions.justPressed(mixed.select));
  EXPECT_FALSE(mixed.input.mouse.left_pressed);
}

TEST(Claims, TheCursorPositionAndModifiersStayTheWindows) {
  App app;
  app.run({{InputEvent::mouseMove({300, 200, 3, 4}), press(Key::left_shift, KeyMods::shift)}, text});
  EXPECT_EQ(app.input.mouse.x, 300);
  EXPECT_EQ(app.input.mouse.y, 200);
  EXPECT_EQ(app.input.mouse.dx, 3);
  EXPECT_EQ(app.input.mods, KeyMods::shift);
  EXPECT_FALSE(app.input.keys_pressed.contains(Key::left_shift));
}

// A focus loss in the middle of a frame: what came before it is released,
// and the UI forgets what it held.
TEST(Claims, FocusLossForgetsTheUisInputs) {
  App app;
  app.run({{press(Key::w), down(MouseButton::right)}, {.mouse = true, .keyboard = true}});
  ASSERT_TRUE(app.input.ui_keys.contains(Key::w));
  app.input.endFrame();
  app.input.handleEvent(press(Key::d), app.map.intents);
  app.input.releaseAll();
  app.input.handleEvent(press(Key::a), app.map.intents);
  app.input.applyClaims(none, app.map.intents);
  EXPECT_TRUE(app.input.ui_keys.empty());
  EXPECT_EQ(app.input.ui_buttons, 0);
  EXPECT_FALSE(app.input.camera_move_right);
  EXPECT_TRUE(app.input.keys_just_released.contains(Key::d));
  EXPECT_TRUE(app.input.camera_move_left);
  // The W released by the focus loss: its late release is the application's, a stale one.
  app.run({{release(Key::w), press(Key::w)}, none});
  EXPECT_TRUE(app.input.camera_move_forward);
  EXPECT_TRUE(app.input.ui_events.empty());
}

// Which claim takes characters and repeats: a repeat goes with its press,
// one of a key nobody holds with the keyboard claim.
TEST(Claims, CharactersAndRepeatsGoWithTheirClaim) {
  const struct {
    const char* what;
    std::vector<Frame> frames;  // the last one's events are checked
    bool ui_takes;
  } cases[] = {
      {"a character under the keyboard claim", {{{InputEvent::charInput(U'a')}, keyboard}}, true},
      {"a character under the text claim", {{{InputEvent::charInput(U'a')}, text}}, true},
      {"a character under the mouse claim", {{{InputEvent::charInput(U'a')}, mouse}}, false},
      {"a repeat of a key nobody holds, keyboard claimed", {{{repeat(Key::w)}, keyboard}}, true},
      {"a repeat of a key nobody holds, text claimed", {{{repeat(Key::w)}, text}}, true},
      {"a repeat of a key nobody holds, nothing claimed", {{{repeat(Key::w)}, mouse}}, false},
      {"a repeat of the application's key, keyboard claimed",
       {{{press(Key::w)}, none}, {{repeat(Key::w)}, keyboard}},
       false},
      {"a repeat of the UI's key, nothing claimed",
       {{{press(Key::w)}, keyboard}, {{repeat(Key::w)}, mouse}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    App app;
    for (const Frame& f : c.frames) app.run(f);
    EXPECT_EQ(app.input.ui_events.size(), c.ui_takes ? 1U : 0U);
    EXPECT_EQ(app.input.events.size(), c.ui_takes ? 0U : 1U);
  }
}

// A move while the UI holds a button from an earlier frame is the UI's,
// unless the application has since pressed a button with a held state:
// then the drag is the application's. Buttons 4 to 8 are never held.
TEST(Claims, AMoveGoesWithTheApplicationsHeldButton) {
  const struct {
    MouseButton ui;   // held by the UI since the first frame
    MouseButton app;  // pressed by the application in the second
    bool app_moves;
  } cases[] = {
      {MouseButton::right, MouseButton::left, true},   {MouseButton::left, MouseButton::right, true},
      {MouseButton::right, MouseButton::middle, true}, {MouseButton::right, MouseButton{3}, false},
      {MouseButton::right, MouseButton{7}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.app));
    App app;
    app.run({{down(c.ui)}, mouse});
    ASSERT_NE(app.input.ui_buttons, 0);
    app.run({{down(c.app), move(5, 0)}, none});
    EXPECT_EQ(app.input.mouse.dx, c.app_moves ? 5.0 : 0.0);
    EXPECT_EQ(app.input.ui_events.size(), c.app_moves ? 0U : 1U);
  }
}

// A button the application held before the frame stays its own, and only
// that one: another pressed under the mouse claim is the UI's.
TEST(Claims, ButtonsHeldBeforeTheFrameStayTheApplications) {
  const struct {
    MouseButton held;     // by the application since the first frame
    MouseButton pressed;  // under the mouse claim in the second
  } cases[] = {
      {MouseButton::left, MouseButton::right},
      {MouseButton::middle, MouseButton::right},
      {MouseButton::right, MouseButton::middle},
      {MouseButton::middle, MouseButton::left},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.held) << " then " << static_cast<int>(c.pressed));
    App app;
    app.run({{down(c.held)}, none});
    app.run({{down(c.pressed), up(c.held)}, mouse});
    EXPECT_EQ(app.input.ui_buttons, 1U << static_cast<unsigned>(c.pressed));
    ASSERT_EQ(app.input.ui_events.size(), 1U);
    EXPECT_EQ(app.input.ui_events[0].tag(), InputEventTag::mouse_press);
    ASSERT_EQ(app.input.events.size(), 1U);
    EXPECT_EQ(app.input.events[0].tag(), InputEventTag::mouse_release);
    EXPECT_FALSE(app.input.camera_orbit);
  }
}

// An input the UI holds, pressed again with no release between, stays the
// UI's though nothing is claimed any more.
TEST(Claims, APressAgainOfWhatTheUiHoldsIsTheUis) {
  App app;
  app.run({{press(Key::w), down(MouseButton::right)}, {.mouse = true, .keyboard = true}});
  app.run({{press(Key::w), down(MouseButton::right)}, none});
  EXPECT_EQ(app.input.ui_events.size(), 2U);
  EXPECT_TRUE(app.input.events.empty());
  EXPECT_FALSE(app.input.camera_move_forward);
  EXPECT_FALSE(app.input.camera_orbit);
  EXPECT_TRUE(app.input.ui_keys.contains(Key::w));
  EXPECT_EQ(app.input.ui_buttons, 2U);
}

// A frame rebuilt around the UI's events keeps each button the application
// held from before, and only those.
TEST(Claims, ARebuiltFrameKeepsTheButtonsHeldBefore) {
  for (const MouseButton held : {MouseButton::left, MouseButton::right, MouseButton::middle}) {
    SCOPED_TRACE(static_cast<int>(held));
    App app;
    app.run({{down(held)}, none});
    app.run({{press(Key::w)}, keyboard});
    ASSERT_EQ(app.input.ui_events.size(), 1U);  // withheld: the frame was rebuilt
    EXPECT_EQ(app.input.mouse.left_pressed, held == MouseButton::left);
    EXPECT_EQ(app.input.mouse.right_pressed, held == MouseButton::right);
    EXPECT_EQ(app.input.mouse.middle_pressed, held == MouseButton::middle);
    EXPECT_EQ(app.input.camera_orbit, held == MouseButton::right);
  }
}

// A focus loss after the frame's last event still forgets what the UI held,
// so that key's next press is the application's.
TEST(Claims, AFocusLossAtTheFramesEndForgetsTheUisInputs) {
  App app;
  app.run({{press(Key::w), down(MouseButton::right)}, {.mouse = true, .keyboard = true}});
  ASSERT_TRUE(app.input.ui_keys.contains(Key::w));
  app.input.endFrame();
  app.input.releaseAll();
  app.input.applyClaims(none, app.map.intents);
  EXPECT_TRUE(app.input.ui_keys.empty());
  EXPECT_EQ(app.input.ui_buttons, 0);
  app.run({{press(Key::w), down(MouseButton::right)}, none});
  EXPECT_TRUE(app.input.camera_move_forward);
  EXPECT_TRUE(app.input.camera_orbit);
  EXPECT_TRUE(app.input.ui_events.empty());
}

TEST(Claims, FocusLossWhileClaimingRebuildsAroundIt) {
  App app;
  app.input.endFrame();
  app.input.handleEvent(press(Key::d), app.map.intents);
  app.input.handleEvent(press(Key::w), app.map.intents);
  app.input.releaseAll();
  app.input.handleEvent(press(Key::a), app.map.intents);
  app.input.applyClaims({.keyboard = true}, app.map.intents);
  // Every press was the UI's; the focus loss released what the application held, which was nothing.
  EXPECT_TRUE(app.input.keys_just_released.empty());
  EXPECT_TRUE(app.input.keys_pressed.empty());
  EXPECT_TRUE(app.input.ui_keys.contains(Key::a));
  EXPECT_FALSE(app.input.ui_keys.contains(Key::w));
  EXPECT_EQ(app.input.ui_events.size(), 3U);
}

// Events dropped from a full list still reach their owner: what the window
// holds and the queued events do not say goes down or up to it.
TEST(Claims, DroppedEventsReachTheirOwner) {
  App app;
  app.run({{press(Key::w)}, none});
  app.input.max_events = 2;
  app.run({{press(Key::space), move(1, 1), release(Key::w), press(Key::d)}, mouse});
  EXPECT_GT(app.input.dropped_events, 0U);
  EXPECT_FALSE(app.input.keys_pressed.contains(Key::w));
  EXPECT_FALSE(app.input.camera_move_forward);
  EXPECT_TRUE(app.input.camera_move_right);
  EXPECT_TRUE(app.actions.held(app.jump));
  EXPECT_EQ(app.input.mouse.dx, 0);
  App typing;
  typing.input.max_events = 1;
  typing.run({{move(1, 1), press(Key::w)}, keyboard});
  EXPECT_TRUE(typing.input.ui_keys.contains(Key::w));
  EXPECT_FALSE(typing.input.camera_move_forward);
  EXPECT_EQ(typing.input.mouse.dx, 1);
}

// Field by field, what the application reads.
void expectSameState(const InputState& a, const InputState& b, const std::string& where) {
  EXPECT_EQ(a.keys_pressed, b.keys_pressed) << where;
  EXPECT_EQ(a.keys_just_pressed, b.keys_just_pressed) << where;
  EXPECT_EQ(a.keys_just_released, b.keys_just_released) << where;
  EXPECT_EQ(a.mouse.dx, b.mouse.dx) << where;
  EXPECT_EQ(a.mouse.dy, b.mouse.dy) << where;
  EXPECT_EQ(a.mouse.scroll_y, b.mouse.scroll_y) << where;
  EXPECT_EQ(a.mouse.x, b.mouse.x) << where;
  EXPECT_EQ(a.mouse.right_pressed, b.mouse.right_pressed) << where;
  EXPECT_EQ(a.cameraMoveDir(), b.cameraMoveDir()) << where;
  EXPECT_EQ(a.camera_orbit, b.camera_orbit) << where;
  EXPECT_EQ(a.toggle_wireframe, b.toggle_wireframe) << where;
  EXPECT_EQ(a.bound_held_intents, b.bound_held_intents) << where;
  EXPECT_EQ(a.events.size(), b.events.size()) << where;
}

// Claiming nothing changes nothing, and a claim that takes none of a frame's
// events (the keyboard, in a frame of moves and buttons) leaves the state
// as handleEvent built it.
TEST(Claims, ClaimingNothingChangesNothing) {
  const std::vector<InputEvent> frame = test::realisticFrame();
  InputState plain;
  InputState claimed;
  for (int f = 0; f < 4; ++f) {
    plain.endFrame();
    claimed.endFrame();
    for (const InputEvent& e : frame) {
      plain.handleEvent(e);
      claimed.handleEvent(e);
    }
    claimed.applyClaims(none);
    expectSameState(plain, claimed, "frame " + std::to_string(f));
    EXPECT_TRUE(claimed.ui_events.empty());
  }
  InputState mice_only;
  InputState keyboard_claimed;
  for (InputState* s : {&mice_only, &keyboard_claimed}) {
    s->endFrame();
    for (const InputEvent& e : {down(MouseButton::right), move(2, 3), up(MouseButton::right), wheel(1)})
      s->handleEvent(e);
  }
  keyboard_claimed.applyClaims(keyboard);
  expectSameState(mice_only, keyboard_claimed, "a keyboard claim in a frame without keys");
}

// A frame the UI takes part of reads as the frame without those events.
TEST(Claims, TheApplicationSeesTheFrameWithoutTheUisEvents) {
  const std::vector<InputEvent> frame = test::realisticFrame();
  for (const UiClaims c : {mouse, keyboard, text, UiClaims{true, true, true}}) {
    InputState claimed;
    claimed.endFrame();
    for (const InputEvent& e : frame) claimed.handleEvent(e);
    claimed.applyClaims(c);
    InputState without;
    without.endFrame();
    for (const InputEvent& e : claimed.events) without.handleEvent(e);
    without.mouse.x = claimed.mouse.x;
    without.mouse.y = claimed.mouse.y;
    expectSameState(without, claimed, "claims " + std::to_string(c.mouse) + std::to_string(c.keyboard));
    EXPECT_EQ(claimed.events.size() + claimed.ui_events.size(), frame.size());
    EXPECT_FALSE(claimed.ui_events.empty());
  }
}

}  // namespace
}  // namespace tovra_input
