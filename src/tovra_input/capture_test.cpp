// Capturing the next input for an action: held inputs passed over, kinds the
// action cannot take passed over, the cancel input and its second route,
// chords with their exact modifiers, and conflicts settled by the
// application's choice.
#include <tovra_input/capture.hpp>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tovra_testing/test_chords.hpp>

namespace tovra_input {
namespace {

InputEvent press(Key k, KeyMods mods = KeyMods::none) { return InputEvent::keyPress({0, k, mods}); }
InputEvent release(Key k, KeyMods mods = KeyMods::none) { return InputEvent::keyRelease({0, k, mods}); }
InputEvent down(MouseButton b, KeyMods mods = KeyMods::none) {
  return InputEvent::mousePress({0, 0, b, mods});
}
InputEvent up(MouseButton b) { return InputEvent::mouseRelease({0, 0, b, KeyMods::none}); }

constexpr auto forward = static_cast<ActionId>(Intent::camera_move_forward);
constexpr auto back = static_cast<ActionId>(Intent::camera_move_back);
constexpr auto close_id = static_cast<ActionId>(Intent::should_close);
constexpr KeyMods ctrl = KeyMods::control;
constexpr KeyMods shift = KeyMods::shift;

// The map the cases rebind: the default intents, a button action and two axes.
struct Fixture {
  ActionMap map;
  ActionId save = map.add("save", ActionKind::button).id;
  ActionId zoom = map.add("zoom", ActionKind::axis).id;
  ActionId pan = map.add("pan", ActionKind::axis_2d).id;

  Fixture() {
    map.bind(save, chord("ctrl+s"));
    map.bind(zoom, chord("z"), AxisDirection::positive);
    map.bind(pan, chord("up"), AxisDirection::positive_y);
  }
};

TEST(Capture, TakesTheNextInputTheActionCanTake) {
  const Fixture f;
  struct Case {
    const char* name;
    ActionBinding target;
    std::vector<InputEvent> held;    // in the state when the capture starts
    std::vector<InputEvent> events;  // fed after
    CaptureOptions options;
    CaptureStatus status;
    Chord input;                           // when captured or a conflict
    std::vector<ActionBinding> conflicts;  // when a conflict
  };
  const std::vector<Case> cases = {
      {"a free key", {forward}, {}, {press(Key::f5)}, {}, CaptureStatus::captured, chord("f5"), {}},
      {"a key held at the start waits for its release",
       {forward},
       {press(Key::enter)},
       {press(Key::enter), release(Key::enter), press(Key::enter)},
       {},
       CaptureStatus::captured,
       chord("enter"),
       {}},
      {"a button held at the start likewise",
       {forward},
       {down(MouseButton::left)},
       {down(MouseButton::left), up(MouseButton::left), press(Key::f5)},
       {},
       CaptureStatus::captured,
       chord("f5"),
       {}},
      {"the middle button held at the start likewise",
       {forward},
       {down(MouseButton::middle)},
       {down(MouseButton::middle), up(MouseButton::middle), press(Key::f5)},
       {},
       CaptureStatus::captured,
       chord("f5"),
       {}},
      {"a button held at the start holds back only itself",
       {forward},
       {down(MouseButton::right)},
       {down(MouseButton::left)},
       {},
       CaptureStatus::captured,
       chord("mouse_left"),
       {}},
      {"the middle one likewise",
       {forward},
       {down(MouseButton::middle)},
       {down(MouseButton::right)},
       {},
       CaptureStatus::conflict,
       chord("mouse_right"),
       {{static_cast<ActionId>(Intent::camera_orbit)}}},
      {"and the left one",
       {forward},
       {down(MouseButton::left)},
       {down(MouseButton::middle)},
       {},
       CaptureStatus::captured,
       chord("mouse_middle"),
       {}},
      {"a click is captured, not swallowed",
       {forward},
       {},
       {down(MouseButton::middle)},
       {},
       CaptureStatus::captured,
       chord("mouse_middle"),
       {}},
      {"a chord with exactly its modifiers",
       {forward},
       {},
       {press(Key::left_ctrl, ctrl), press(Key::left_shift, ctrl | shift),
        press(Key::f5, ctrl | shift | KeyMods::caps_lock)},
       {},
       CaptureStatus::captured,
       chord("shift+ctrl+f5"),
       {}},
      {"a modifier alone, on its release",
       {forward},
       {},
       {press(Key::left_shift, shift), release(Key::left_shift)},
       {},
       CaptureStatus::captured,
       chord("left_shift"),
       {}},
      {"an axis passes over chords, and their keys' releases, then takes a plain key",
       {f.zoom, AxisDirection::negative},
       {},
       {press(Key::f5, ctrl), release(Key::f5), press(Key::f4)},
       {},
       CaptureStatus::captured,
       chord("f4"),
       {}},
      {"a 2D axis passes over chords too",
       {f.pan, AxisDirection::positive_y},
       {},
       {press(Key::f5, ctrl), press(Key::f4)},
       {},
       CaptureStatus::captured,
       chord("f4"),
       {}},
      {"a modifier let go while another is held is not captured; the other is, alone",
       {forward},
       {},
       {press(Key::left_ctrl, ctrl), press(Key::left_shift, ctrl | shift), release(Key::left_ctrl, shift),
        release(Key::left_shift)},
       {},
       CaptureStatus::captured,
       chord("left_shift"),
       {}},
      {"buttons no binding takes are passed over, the first and the last",
       {forward},
       {},
       {down(MouseButton(3)), down(MouseButton(mouse_button_max)), press(Key::f4)},
       {},
       CaptureStatus::captured,
       chord("f4"),
       {}},
      {"the cancel input cancels", {forward}, {}, {press(Key::escape)}, {}, CaptureStatus::cancelled, {}, {}},
      {"a cancel input of the application's",
       {forward},
       {},
       {down(MouseButton::right, ctrl)},
       {.replacing = std::nullopt, .cancel = chord("mouse_right")},
       CaptureStatus::cancelled,
       {},
       {}},
      {"the last button as the cancel input",
       {forward},
       {},
       {down(MouseButton(mouse_button_max))},
       {.replacing = std::nullopt, .cancel = chord("mouse_8")},
       CaptureStatus::cancelled,
       {},
       {}},
      {"a chord as the cancel input needs its modifiers",
       {forward},
       {},
       {press(Key::q), press(Key::q, ctrl)},
       {.replacing = std::nullopt, .cancel = chord("ctrl+q")},
       CaptureStatus::conflict,
       chord("q"),
       {{static_cast<ActionId>(Intent::camera_move_down)}}},
      {"the second route: no cancel input, so Escape itself is captured",
       {back},
       {},
       {press(Key::escape)},
       {.replacing = std::nullopt, .cancel = std::nullopt},
       CaptureStatus::conflict,
       chord("escape"),
       {{close_id}}},
      {"an input another action has is a conflict",
       {forward},
       {},
       {press(Key::s, ctrl)},
       {},
       CaptureStatus::conflict,
       chord("ctrl+s"),
       {{f.save}}},
      {"the same key with other modifiers is not",
       {forward},
       {},
       {press(Key::s, shift)},
       {},
       CaptureStatus::captured,
       chord("shift+s"),
       {}},
      {"a conflict along an axis's direction",
       {f.zoom, AxisDirection::negative},
       {},
       {press(Key::up)},
       {},
       CaptureStatus::conflict,
       chord("up"),
       {{f.pan, AxisDirection::positive_y}}},
      {"its own binding is no conflict",
       {forward, AxisDirection::positive},
       {},
       {press(Key::w)},
       {.replacing = chord("w")},
       CaptureStatus::captured,
       chord("w"),
       {}},
      {"nothing yet", {forward}, {}, {press(Key::left_ctrl, ctrl)}, {}, CaptureStatus::waiting, {}, {}},
  };
  for (const Case& c : cases) {
    InputState held;
    for (const InputEvent& e : c.held) held.handleEvent(e);
    Capture capture;
    ASSERT_EQ(capture.start(f.map, c.target, held, c.options), ActionError::none) << c.name;
    held.endFrame();
    for (const InputEvent& e : c.events) held.handleEvent(e);
    capture.take(held, f.map);
    EXPECT_EQ(capture.status, c.status) << c.name;
    if (c.status == CaptureStatus::captured || c.status == CaptureStatus::conflict) {
      EXPECT_EQ(capture.input, c.input) << c.name << ": " << chordText(capture.input);
      EXPECT_EQ(capture.conflicts, c.conflicts) << c.name;
    }
  }
}

// What the UI holds when the capture starts is passed over as the
// application's held inputs are: its press is not taken until let go.
TEST(Capture, InputsTheUiHoldsAtTheStartWaitForTheirRelease) {
  const Fixture f;
  struct Case {
    const char* name;
    std::uint8_t ui_buttons;
    std::optional<Key> ui_key;
    InputEvent press_again, let_go;
    Chord input;
  };
  const Case cases[] = {
      {"left", 1, {}, down(MouseButton::left), up(MouseButton::left), chord("mouse_left")},
      {"right", 2, {}, down(MouseButton::right), up(MouseButton::right), chord("mouse_right")},
      {"middle, beside the right",
       6,
       {},
       down(MouseButton::middle),
       up(MouseButton::middle),
       chord("mouse_middle")},
      {"a key", 0, Key::f5, press(Key::f5), release(Key::f5), chord("f5")},
  };
  for (const Case& c : cases) {
    InputState held;
    held.ui_buttons = c.ui_buttons;
    if (c.ui_key) held.ui_keys.insert(*c.ui_key);
    Capture capture;
    ASSERT_EQ(capture.start(f.map, {forward}, held), ActionError::none) << c.name;
    EXPECT_FALSE(capture.feed(c.press_again, f.map)) << c.name;
    EXPECT_FALSE(capture.feed(c.let_go, f.map)) << c.name;
    EXPECT_EQ(capture.status, CaptureStatus::waiting) << c.name;
    EXPECT_TRUE(capture.feed(c.press_again, f.map)) << c.name;
    EXPECT_EQ(capture.input, c.input) << c.name;
  }
}

// A mouse event with a button number past the last is no input: passed
// over, and its release lets go of no button held at the start.
TEST(Capture, ButtonNumbersPastTheLastArePassedOver) {
  const Fixture f;
  InputState held;
  held.handleEvent(down(MouseButton::left));
  for (const unsigned number : {mouse_button_max + 1U, 32U, 33U, 255U}) {
    Capture capture;
    ASSERT_EQ(capture.start(f.map, {forward}, held), ActionError::none);
    const auto button = static_cast<MouseButton>(number);
    EXPECT_FALSE(capture.feed(up(button), f.map)) << number;
    EXPECT_FALSE(capture.feed(down(button), f.map)) << number;
    EXPECT_FALSE(capture.feed(down(MouseButton::left), f.map)) << number << ": still held from the start";
    EXPECT_EQ(capture.status, CaptureStatus::waiting) << number;
    EXPECT_TRUE(capture.feed(press(Key::f4), f.map)) << number;
    EXPECT_EQ(capture.input, chord("f4")) << number;
  }
}

// Key codes from 512 up are no key: passed over like the buttons past the last.
TEST(Capture, KeyCodesPastTheLastArePassedOver) {
  const Fixture f;
  for (const unsigned code : {512U, 513U, 65535U}) {
    Capture capture;
    ASSERT_EQ(capture.start(f.map, {forward}, InputState{}), ActionError::none);
    EXPECT_FALSE(capture.feed(press(Key(code)), f.map)) << code;
    EXPECT_FALSE(capture.feed(release(Key(code)), f.map)) << code;
    EXPECT_EQ(capture.status, CaptureStatus::waiting) << code;
    EXPECT_TRUE(capture.feed(press(Key(511)), f.map)) << code;
    EXPECT_EQ(capture.input, Chord::ofKey(Key(511))) << code;
  }
}

// An axis direction's input taken for the other direction of the same axis
// is a conflict with it; the bindings of a source come in action order,
// whatever the order they were bound in.
TEST(Capture, TheSameAxisOtherDirectionIsAConflict) {
  Fixture f;
  Capture capture;
  ASSERT_EQ(capture.start(f.map, {f.zoom, AxisDirection::negative}, InputState{}), ActionError::none);
  ASSERT_TRUE(capture.feed(press(Key::z), f.map));
  EXPECT_EQ(capture.status, CaptureStatus::conflict);
  EXPECT_EQ(capture.conflicts, (std::vector<ActionBinding>{{f.zoom, AxisDirection::positive}}));
  ASSERT_EQ(capture.apply(f.map, ConflictChoice::unbind_other), ActionError::none);
  EXPECT_EQ(f.map.inputsOf(f.zoom, AxisDirection::negative), chords({"z"}));
  EXPECT_TRUE(f.map.inputsOf(f.zoom).empty());

  const ActionId tilt = f.map.add("tilt", ActionKind::axis).id;
  ASSERT_EQ(f.map.bind(tilt, AxisSource::wheel(1, 1.0)), ActionError::none);
  ASSERT_EQ(f.map.bind(f.zoom, AxisSource::wheel(1, -1.0)), ActionError::none);
  EXPECT_EQ(bindingsOf(f.map, AxisSource::wheel(1, 1.0), ActionKind::axis),
            (std::vector<ActionBinding>{{f.zoom}, {tilt}}));
}

TEST(Capture, StartRefusesWhatCannotBeRebound) {
  const Fixture f;
  const InputState idle;
  Capture capture;
  EXPECT_EQ(capture.start(f.map, {60}, idle), ActionError::unknown_action);
  EXPECT_EQ(capture.start(f.map, {forward, AxisDirection::negative}, idle), ActionError::wrong_kind);
  EXPECT_EQ(capture.start(f.map, {f.zoom, AxisDirection::positive_y}, idle), ActionError::wrong_kind);
  EXPECT_EQ(capture.start(f.map, {forward}, idle, {.replacing = chord("f9")}), ActionError::bad_input);
  // Pad options a capture could never meet: a threshold outside (0, 1] (by
  // its bits, so a subnormal fails with -ffast-math too), a cancel that is
  // no pad button.
  for (const float threshold :
       {0.0F, -0.0F, -1.0F, 1.0001F, 2.0F, std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()}) {
    CaptureOptions options;
    options.pad_threshold = threshold;
    EXPECT_EQ(capture.start(f.map, {f.zoom}, idle, options), ActionError::bad_input) << threshold;
  }
  CaptureOptions bad_cancel;
  bad_cancel.pad_cancel = static_cast<GamepadButton>(gamepad_button_count);
  EXPECT_EQ(capture.start(f.map, {f.save}, idle, bad_cancel), ActionError::bad_input);
  EXPECT_EQ(capture.status, CaptureStatus::idle);
  // The ends of the range are in it: the smallest normal float and 1.
  CaptureOptions smallest;
  smallest.pad_threshold = std::numeric_limits<float>::min();
  EXPECT_EQ(capture.start(f.map, {f.zoom}, idle, smallest), ActionError::none);
  capture.cancel();
  CaptureOptions edges;
  edges.pad_threshold = 1.0F;
  edges.pad_cancel = GamepadButton::right_trigger;
  EXPECT_EQ(capture.start(f.map, {f.save}, idle, edges), ActionError::none);
  capture.cancel();
  capture = {};
  // Nothing captured: nothing to apply.
  ActionMap map = f.map;
  EXPECT_EQ(capture.apply(map), ActionError::unknown_action);
  EXPECT_EQ(map, f.map);
}

// Rebinding forward from W, to the input another action has, settled each way.
TEST(Capture, TheApplicationSettlesAConflict) {
  struct Case {
    const char* name;
    ConflictChoice choice;
    std::vector<Chord> forward;  // after
    std::vector<Chord> back;     // after
  };
  const Case cases[] = {
      {"swap", ConflictChoice::swap, chords({"s"}), chords({"w"})},
      {"unbind the other", ConflictChoice::unbind_other, chords({"s"}), {}},
      {"cancel", ConflictChoice::cancel, chords({"w"}), chords({"s"})},
  };
  for (const Case& c : cases) {
    ActionMap map;
    InputState state;
    Capture capture;
    ASSERT_EQ(capture.start(map, {forward}, state, {.replacing = chord("w")}), ActionError::none);
    state.handleEvent(press(Key::s));
    capture.take(state, map);
    ASSERT_EQ(capture.status, CaptureStatus::conflict) << c.name;
    const ActionMap before = map;
    EXPECT_EQ(capture.apply(map, c.choice), ActionError::none) << c.name;
    EXPECT_EQ(map.inputsOf(forward), c.forward) << c.name;
    EXPECT_EQ(map.inputsOf(back), c.back) << c.name;
    EXPECT_EQ(capture.status, CaptureStatus::idle) << c.name;
    if (c.choice == ConflictChoice::cancel) {
      EXPECT_EQ(map, before);
    }
  }
  // A swap gives the replaced input to the other action in the direction it
  // had there: zoom's negative X for pan's up arrow becomes pan's up X.
  Fixture f;
  ASSERT_EQ(f.map.bind(f.zoom, chord("x"), AxisDirection::negative), ActionError::none);
  Capture capture;
  ASSERT_EQ(capture.start(f.map, {f.zoom, AxisDirection::negative}, InputState{}, {.replacing = chord("x")}),
            ActionError::none);
  EXPECT_TRUE(capture.feed(press(Key::up), f.map));
  ASSERT_EQ(capture.conflicts, (std::vector<ActionBinding>{{f.pan, AxisDirection::positive_y}}));
  ASSERT_EQ(capture.apply(f.map, ConflictChoice::swap), ActionError::none);
  EXPECT_EQ(f.map.inputsOf(f.zoom, AxisDirection::negative), chords({"up"}));
  EXPECT_EQ(f.map.inputsOf(f.pan, AxisDirection::positive_y), chords({"x"}));
  EXPECT_TRUE(f.map.inputsOf(f.pan, AxisDirection::negative).empty());
}

TEST(Capture, AddingBesideAndReplacingBindExactlyTheCapturedInput) {
  const Fixture f;
  ActionMap map = f.map;
  InputState state;
  Capture capture;
  // Beside ctrl+s: shift+alt+f6.
  ASSERT_EQ(capture.start(map, {f.save}, state), ActionError::none);
  state.handleEvent(press(Key(295), shift | KeyMods::alt));
  capture.take(state, map);
  ASSERT_EQ(capture.status, CaptureStatus::captured);
  EXPECT_EQ(capture.apply(map), ActionError::none);
  EXPECT_EQ(map.inputsOf(f.save), chords({"ctrl+s", "shift+alt+f6"}));
  // In place of ctrl+s: the middle button.
  state.endFrame();
  ASSERT_EQ(capture.start(map, {f.save}, state, {.replacing = chord("ctrl+s")}), ActionError::none);
  state.handleEvent(down(MouseButton::middle));
  capture.take(state, map);
  EXPECT_EQ(capture.apply(map), ActionError::none);
  EXPECT_EQ(map.inputsOf(f.save), chords({"shift+alt+f6", "mouse_middle"}));
  // An axis direction in place of another key.
  state.endFrame();
  ASSERT_EQ(capture.start(map, {f.zoom, AxisDirection::positive}, state, {.replacing = chord("z")}),
            ActionError::none);
  state.handleEvent(press(Key::x));
  capture.take(state, map);
  EXPECT_EQ(capture.apply(map), ActionError::none);
  EXPECT_EQ(map.inputsOf(f.zoom, AxisDirection::positive), chords({"x"}));
  EXPECT_EQ(
      map.axis_keys[static_cast<std::size_t>(Key::z) / 64] >> (static_cast<std::size_t>(Key::z) % 64) & 1U,
      0U);
}

// A swap the other action cannot take (a chord onto an axis) is refused
// with that action's error and changes nothing; another choice still can.
TEST(Capture, ARefusedSwapChangesNothing) {
  Fixture f;
  InputState state;
  Capture capture;
  ASSERT_EQ(capture.start(f.map, {f.save}, state, {.replacing = chord("ctrl+s")}), ActionError::none);
  state.handleEvent(press(Key::z));
  capture.take(state, f.map);
  ASSERT_EQ(capture.status, CaptureStatus::conflict);
  const ActionMap before = f.map;
  EXPECT_EQ(capture.apply(f.map, ConflictChoice::swap), ActionError::bad_input);
  EXPECT_EQ(f.map, before);
  EXPECT_EQ(capture.status, CaptureStatus::conflict);
  EXPECT_EQ(capture.apply(f.map, ConflictChoice::unbind_other), ActionError::none);
  EXPECT_EQ(f.map.inputsOf(f.save), chords({"z"}));
  EXPECT_TRUE(f.map.inputsOf(f.zoom, AxisDirection::positive).empty());

  // A chord an intent has, for an action whose chord table is full: taking it
  // from the intent is undone when the action cannot take it.
  Fixture full;
  ASSERT_EQ(full.map.bind(forward, chord("ctrl+f")), ActionError::none);
  for (int code = 100; full.map.bind(full.save, chord("ctrl+#" + std::to_string(code))) == ActionError::none;)
    ++code;
  Capture refused;
  ASSERT_EQ(refused.start(full.map, {full.save}, InputState{}), ActionError::none);
  EXPECT_TRUE(refused.feed(press(Key::f, ctrl), full.map));
  ASSERT_EQ(refused.conflicts, std::vector<ActionBinding>{{forward}});
  const ActionMap kept = full.map;
  EXPECT_EQ(refused.apply(full.map, ConflictChoice::unbind_other), ActionError::table_full);
  EXPECT_EQ(full.map, kept);
}

TEST(Capture, UnbindRemovesOneInputFromEachTable) {
  Fixture f;
  ActionMap& m = f.map;
  ASSERT_EQ(m.bind(forward, chord("ctrl+up")), ActionError::none);
  ASSERT_EQ(m.bind(back, chord("ctrl+down")), ActionError::none);
  EXPECT_EQ(m.unbind(forward, chord("ctrl+up")), ActionError::none);
  EXPECT_EQ(m.inputsOf(forward), chords({"w"}));
  EXPECT_EQ(m.inputsOf(back), chords({"s", "ctrl+down"}));
  EXPECT_EQ(m.intents.intentsOf(ChordInput::key, static_cast<std::size_t>(Key::up), ctrl), 0);
  EXPECT_EQ(m.unbind(forward, chord("w")), ActionError::none);
  EXPECT_TRUE(m.inputsOf(forward).empty());
  EXPECT_EQ(m.unbind(f.save, chord("ctrl+s")), ActionError::none);
  EXPECT_EQ(m.chord_count, 0);
  EXPECT_EQ(m.unbind(f.save, chord("f7")), ActionError::none);  // not bound: nothing to do
  EXPECT_EQ(m.unbind(f.zoom, chord("ctrl+z")), ActionError::bad_input);
  EXPECT_EQ(m.unbind(f.zoom, chord("z"), AxisDirection::positive_y), ActionError::wrong_kind);
  EXPECT_EQ(m.unbind(60, chord("z")), ActionError::unknown_action);
}

// Pads: a pad button for a button action, a stick or trigger past the
// threshold for an axis, what is held or pushed at the start passed over
// until let go, conflicts settled as for keys.
struct PadFixture : Fixture {
  Gamepads pads;
  Capture capture;

  PadFixture() { pads.connect(GamepadFamily::xbox, "pad"); }
  // One frame of pad events, then takePads.
  bool frame(std::initializer_list<GamepadEvent> events) {
    pads.endFrame();
    for (const GamepadEvent& e : events) EXPECT_TRUE(pads.handleEvent(e));
    return capture.takePads(pads.pads, map);
  }
};
GamepadEvent padDown(GamepadButton b) { return GamepadEvent::buttonDown(0, b); }
GamepadEvent padUp(GamepadButton b) { return GamepadEvent::buttonUp(0, b); }
GamepadEvent padAxis(GamepadAxis a, float v) { return GamepadEvent::axisMoved(0, a, v); }

TEST(Capture, PadButtonsForButtonsSticksAndTriggersForAxes) {
  {  // A button held at the start waits for its release; a stick is passed over.
    PadFixture f;
    f.pads.handleEvent(padDown(GamepadButton::west));
    ASSERT_EQ(f.capture.start(f.map, {f.save}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_FALSE(f.frame({padAxis(GamepadAxis::left_x, 1.0F)}));
    EXPECT_TRUE(f.frame({padUp(GamepadButton::west), padDown(GamepadButton::north)}));
    EXPECT_EQ(f.capture.status, CaptureStatus::captured);
    EXPECT_EQ(f.capture.pad_button, GamepadButton::north);
    ASSERT_EQ(f.capture.apply(f.map), ActionError::none);
    EXPECT_TRUE(f.map.isBound(f.save, GamepadButton::north));
  }
  {  // A button held at the start, let go and pressed again within a frame, is pressed.
    PadFixture f;
    f.pads.handleEvent(padDown(GamepadButton::west));
    ASSERT_EQ(f.capture.start(f.map, {f.save}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_FALSE(f.capture.takePads(f.pads.pads, f.map));  // its press came before the start
    EXPECT_FALSE(f.frame({}));
    EXPECT_TRUE(f.frame({padUp(GamepadButton::west), padDown(GamepadButton::west)}));
    EXPECT_EQ(f.capture.pad_button, GamepadButton::west);
  }
  {  // Likewise for a pad in the last slot.
    PadFixture f;
    for (int i = 1; i < static_cast<int>(gamepad_slots); ++i) f.pads.connect(GamepadFamily::xbox, "more");
    const auto last = static_cast<std::uint8_t>(gamepad_slots - 1);
    ASSERT_TRUE(f.pads.handleEvent(GamepadEvent::buttonDown(last, GamepadButton::west)));
    ASSERT_EQ(f.capture.start(f.map, {f.save}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_FALSE(f.capture.takePads(f.pads.pads, f.map));
    EXPECT_TRUE(f.frame({GamepadEvent::buttonUp(last, GamepadButton::west),
                         GamepadEvent::buttonDown(last, GamepadButton::north)}));
    EXPECT_EQ(f.capture.pad_button, GamepadButton::north);
  }
  {  // Likewise when the pad left and came back in its slot with the button down.
    PadFixture f;
    f.pads.handleEvent(padDown(GamepadButton::west));
    f.pads.endFrame();
    ASSERT_EQ(f.capture.start(f.map, {f.save}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_TRUE(
        f.frame({GamepadEvent::disconnected(0), GamepadEvent::connected(0, GamepadFamily::xbox, "pad"),
                 padDown(GamepadButton::west)}));
    EXPECT_EQ(f.capture.pad_button, GamepadButton::west);
  }
  {  // Let go and pressed again before the start, in the frame start saw: still held at the start.
    PadFixture f;
    f.pads.handleEvent(padDown(GamepadButton::west));
    f.pads.endFrame();
    f.pads.handleEvent(padUp(GamepadButton::west));
    f.pads.handleEvent(padDown(GamepadButton::west));
    ASSERT_EQ(f.capture.start(f.map, {f.save}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_FALSE(f.capture.takePads(f.pads.pads, f.map));
    EXPECT_FALSE(f.frame({}));
    EXPECT_TRUE(f.frame({padUp(GamepadButton::west), padDown(GamepadButton::west)}));
  }
  {  // Started without the pads: what takePads first sees held is passed over too.
    PadFixture f;
    f.pads.handleEvent(padDown(GamepadButton::west));
    f.pads.endFrame();
    ASSERT_EQ(f.capture.start(f.map, {f.save}, InputState{}), ActionError::none);
    EXPECT_FALSE(f.frame({}));
    EXPECT_FALSE(f.frame({padUp(GamepadButton::west)}));
    EXPECT_TRUE(f.frame({padDown(GamepadButton::west)}));
    EXPECT_EQ(f.capture.pad_button, GamepadButton::west);
  }
  {  // Started without the pads: a press in the frame takePads first sees is a new press.
    PadFixture f;
    ASSERT_EQ(f.capture.start(f.map, {f.save}, InputState{}), ActionError::none);
    EXPECT_TRUE(f.frame({padDown(GamepadButton::north)}));
    EXPECT_EQ(f.capture.pad_button, GamepadButton::north);
  }
  {  // The last action's pad button is found too.
    PadFixture f;
    const ActionId last = f.map.add("last", ActionKind::button).id;
    ASSERT_EQ(f.map.bind(last, GamepadButton::west), ActionError::none);
    EXPECT_EQ(bindingsOf(f.map, GamepadButton::west), (std::vector<ActionBinding>{{last}}));
  }
  {  // A pad button another action has: a conflict, settled by unbinding it there.
    PadFixture f;
    ASSERT_EQ(f.capture.start(f.map, {f.save}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_TRUE(f.frame({padDown(GamepadButton::south)}));
    EXPECT_EQ(f.capture.status, CaptureStatus::conflict);
    EXPECT_EQ(f.capture.conflicts,
              (std::vector<ActionBinding>{{static_cast<ActionId>(Intent::reset_camera)}}));
    ASSERT_EQ(f.capture.apply(f.map, ConflictChoice::unbind_other), ActionError::none);
    EXPECT_EQ(bindingsOf(f.map, GamepadButton::south), (std::vector<ActionBinding>{{f.save}}));
  }
  for (const bool axis : {false, true}) {
    // The pad cancel button, when set, for an action that takes pad buttons and for one that takes none.
    PadFixture f;
    CaptureOptions options;
    options.pad_cancel = GamepadButton::east;
    const ActionBinding target{axis ? f.zoom : f.save};
    ASSERT_EQ(f.capture.start(f.map, target, InputState{}, options, f.pads.pads), ActionError::none);
    EXPECT_TRUE(f.frame({padDown(GamepadButton::east)}));
    EXPECT_EQ(f.capture.status, CaptureStatus::cancelled);
  }
  {  // A stick pushed at the start counts once back within the threshold; the way it goes sets the scale.
    PadFixture f;
    f.pads.handleEvent(padAxis(GamepadAxis::right_y, -1.0F));
    ASSERT_EQ(f.capture.start(f.map, {f.zoom, AxisDirection::positive}, InputState{}, {}, f.pads.pads),
              ActionError::none);
    EXPECT_FALSE(f.frame({padDown(GamepadButton::north)}));  // an axis takes no pad button
    EXPECT_FALSE(f.frame({padAxis(GamepadAxis::right_y, -0.9F), padAxis(GamepadAxis::left_x, 0.3F)}));
    EXPECT_FALSE(f.frame({padAxis(GamepadAxis::right_y, 0.0F)}));
    EXPECT_TRUE(f.frame({padAxis(GamepadAxis::right_y, -1.0F), padAxis(GamepadAxis::left_x, 0.7F)}));
    EXPECT_EQ(f.capture.source, AxisSource::gamepad(GamepadAxis::right_y, -1.0));  // up drives zoom positive
    ASSERT_EQ(f.capture.apply(f.map), ActionError::none);
    EXPECT_EQ(f.map.sourcesOf(f.zoom), std::vector{AxisSource::gamepad(GamepadAxis::right_y, -1.0)});
  }
  {  // Two axes pushed past the threshold in one frame: the one pushed furthest, also where it comes first.
    PadFixture f;
    ASSERT_EQ(f.capture.start(f.map, {f.zoom}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_TRUE(f.frame({padAxis(GamepadAxis::left_x, -1.0F), padAxis(GamepadAxis::right_y, 0.8F)}));
    EXPECT_EQ(f.capture.source, AxisSource::gamepad(GamepadAxis::left_x, -1.0));
  }
  {  // Pushed equally far: the first in axis order.
    PadFixture f;
    ASSERT_EQ(f.capture.start(f.map, {f.zoom}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_TRUE(f.frame({padAxis(GamepadAxis::right_y, 1.0F), padAxis(GamepadAxis::left_y, -1.0F)}));
    EXPECT_EQ(f.capture.source, AxisSource::gamepad(GamepadAxis::left_y, -1.0));
  }
  {  // A trigger for the negative way of a 1D axis; a 2D axis takes a whole stick, not a trigger.
    PadFixture f;
    ASSERT_EQ(f.capture.start(f.map, {f.zoom, AxisDirection::negative}, InputState{}, {}, f.pads.pads),
              ActionError::none);
    EXPECT_TRUE(f.frame({padAxis(GamepadAxis::left_trigger, 1.0F)}));
    EXPECT_EQ(f.capture.source, AxisSource::gamepad(GamepadAxis::left_trigger, -1.0));
    ASSERT_EQ(f.capture.apply(f.map), ActionError::none);
    ASSERT_EQ(f.capture.start(f.map, {f.pan}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_FALSE(f.frame({padAxis(GamepadAxis::left_trigger, 0.0F)}));
    EXPECT_FALSE(f.frame({padAxis(GamepadAxis::left_trigger, 1.0F)}));
    EXPECT_TRUE(f.frame({padAxis(GamepadAxis::left_y, 0.8F)}));
    EXPECT_EQ(f.capture.source, AxisSource::gamepad(GamepadAxis::left_x));
    // The right stick by its x axis is the right stick.
    ASSERT_EQ(f.capture.start(f.map, {f.pan}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_TRUE(f.frame({padAxis(GamepadAxis::right_x, 0.8F)}));
    EXPECT_EQ(f.capture.source, AxisSource::gamepad(GamepadAxis::right_x));
    // Zoom reads the left trigger: swapping the stick to pan takes nothing from it.
    EXPECT_TRUE(f.capture.conflicts.empty());
  }
  {  // Exactly at the threshold is within it: at the start it is at rest, later it is not yet pushed.
    // Triggers read as they are sent, so the threshold is met exactly.
    PadFixture f;
    GamepadSettings exact;
    exact.trigger_inner = 0.0F;
    exact.trigger_outer = 1.0F;
    ASSERT_TRUE(f.pads.setSettings(0, exact));
    CaptureOptions options;
    options.pad_threshold = 0.6F;
    f.pads.handleEvent(padAxis(GamepadAxis::right_trigger, 0.6F));
    ASSERT_EQ(f.capture.start(f.map, {f.zoom}, InputState{}, options, f.pads.pads), ActionError::none);
    EXPECT_FALSE(f.frame({padAxis(GamepadAxis::left_trigger, 0.6F)}));
    EXPECT_TRUE(f.frame({padAxis(GamepadAxis::right_trigger, std::nextafter(0.6F, 1.0F))}));
    EXPECT_EQ(f.capture.source, AxisSource::gamepad(GamepadAxis::right_trigger));
  }
  {  // A stick another axis reads (at any scale) is a conflict; unbinding it there keeps its other sources.
    PadFixture f;
    ASSERT_EQ(f.map.bind(f.zoom, AxisSource::gamepad(GamepadAxis::left_x, 0.5)), ActionError::none);
    ASSERT_EQ(f.map.bind(f.zoom, AxisSource::wheel(1, 1.0)), ActionError::none);
    const ActionId other = f.map.add("other", ActionKind::axis).id;
    ASSERT_EQ(f.capture.start(f.map, {other}, InputState{}, {}, f.pads.pads), ActionError::none);
    EXPECT_TRUE(f.frame({padAxis(GamepadAxis::left_x, 0.9F)}));
    EXPECT_EQ(f.capture.conflicts, (std::vector<ActionBinding>{{f.zoom}}));
    ASSERT_EQ(f.capture.apply(f.map, ConflictChoice::unbind_other), ActionError::none);
    EXPECT_EQ(f.map.sourcesOf(f.zoom), std::vector{AxisSource::wheel(1, 1.0)});
    EXPECT_EQ(f.map.sourcesOf(other), std::vector{AxisSource::gamepad(GamepadAxis::left_x)});
  }
}

// A whole stick on a 2D axis and one of its axes on a 1D axis read the same
// stick: each finds the other, and capturing one is a conflict with the other.
TEST(Capture, AWholeStickAndOneOfItsAxesAreTheSameStick) {
  using A = GamepadAxis;
  PadFixture f;
  const ActionId look = f.map.add("look", ActionKind::axis_2d).id;
  const ActionId roll = f.map.add("roll", ActionKind::axis).id;
  ASSERT_EQ(f.map.bind(look, AxisSource::gamepad(A::right_x)), ActionError::none);
  ASSERT_EQ(f.map.bind(roll, AxisSource::gamepad(A::right_y, -1.0)), ActionError::none);
  ASSERT_EQ(f.map.bind(f.zoom, AxisSource::gamepad(A::left_y)), ActionError::none);
  ASSERT_EQ(f.map.bind(f.zoom, AxisSource::gamepad(A::left_y, -2.0)), ActionError::none);  // named once
  ASSERT_EQ(f.map.bind(f.zoom, AxisSource::mouseMotion(1, 1.0)), ActionError::none);
  ASSERT_EQ(f.map.bind(f.pan, AxisSource::mouseMotion(0, 1.0)), ActionError::none);
  const ActionId brake = f.map.add("brake", ActionKind::axis).id;
  ASSERT_EQ(f.map.bind(brake, AxisSource::gamepad(A::left_trigger)), ActionError::none);
  struct Case {
    AxisSource source;
    ActionKind kind;
    std::vector<ActionBinding> want;
  };
  const Case cases[] = {
      {AxisSource::gamepad(A::right_y), ActionKind::axis, {{look}, {roll}}},
      {AxisSource::gamepad(A::right_x), ActionKind::axis, {{look}}},
      {AxisSource::gamepad(A::right_x), ActionKind::axis_2d, {{look}, {roll}}},
      {AxisSource::gamepad(A::left_x), ActionKind::axis_2d, {{f.zoom}}},
      {AxisSource::gamepad(A::left_x), ActionKind::axis, {}},
      {AxisSource::gamepad(A::left_y, 0.5), ActionKind::axis, {{f.zoom}}},
      {AxisSource::gamepad(A::right_trigger), ActionKind::axis, {}},
      {AxisSource::mouseMotion(1, 2.0), ActionKind::axis, {{f.zoom}, {f.pan}}},
      {AxisSource::mouseMotion(0, 1.0), ActionKind::axis_2d, {{f.zoom}, {f.pan}}},
      {AxisSource::wheel(0, 1.0), ActionKind::axis_2d, {}},
      // A trigger is itself alone, whatever kind it is asked for.
      {AxisSource::gamepad(A::left_trigger, -1.0), ActionKind::axis, {{brake}}},
      {AxisSource::gamepad(A::left_trigger), ActionKind::axis_2d, {{brake}}},
      {AxisSource::gamepad(A::right_trigger), ActionKind::axis_2d, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bindingsOf(f.map, c.source, c.kind), c.want)
        << static_cast<int>(c.source.kind) << ' ' << static_cast<int>(c.source.axis) << ' '
        << static_cast<int>(c.kind);
  }
  // Capturing the right stick for a 2D axis takes roll's right_y from it.
  const ActionId aim = f.map.add("aim", ActionKind::axis_2d).id;
  ASSERT_EQ(f.capture.start(f.map, {aim}, InputState{}, {}, f.pads.pads), ActionError::none);
  EXPECT_TRUE(f.frame({padAxis(A::right_y, 1.0F)}));
  EXPECT_EQ(f.capture.source, AxisSource::gamepad(A::right_x));
  EXPECT_EQ(f.capture.conflicts, (std::vector<ActionBinding>{{look}, {roll}}));
  ASSERT_EQ(f.capture.apply(f.map, ConflictChoice::unbind_other), ActionError::none);
  EXPECT_TRUE(f.map.sourcesOf(look).empty());
  EXPECT_TRUE(f.map.sourcesOf(roll).empty());
  EXPECT_EQ(f.map.sourcesOf(aim), std::vector{AxisSource::gamepad(A::right_x)});
  // And one axis of it for a 1D axis conflicts with the whole stick.
  ASSERT_EQ(f.capture.start(f.map, {roll}, InputState{}, {}, f.pads.pads), ActionError::none);
  EXPECT_FALSE(f.frame({padAxis(A::right_y, 0.0F)}));
  EXPECT_TRUE(f.frame({padAxis(A::right_x, -1.0F)}));
  EXPECT_EQ(f.capture.conflicts, (std::vector<ActionBinding>{{aim}}));
}

}  // namespace
}  // namespace tovra_input
