// The application's actions: what registration and binding refuse, each
// trigger at its time limit, chords, axes, and what focus loss, a table
// swap and a full event list do to held actions.
#include <tovra_input/actions.hpp>
#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>
#include <tovra_input/names.hpp>
#include <tovra_testing/test_chords.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_testing/allocation_counter.hpp>

namespace tovra_input {

void PrintTo(ActionError e, std::ostream* os) { *os << actionErrorText(e); }

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

InputEvent press(Key k, KeyMods mods = KeyMods::none) {
  return InputEvent::keyPress({.key = k, .mods = mods});
}
InputEvent release(Key k, KeyMods mods = KeyMods::none) {
  return InputEvent::keyRelease({.key = k, .mods = mods});
}
InputEvent move(double dx, double dy) { return InputEvent::mouseMove({.dx = dx, .dy = dy}); }

// An input state, a map and the actions, stepped a frame at a time as an
// application does.
struct Rig {
  InputState input;
  ActionMap map;
  ActionState actions;

  ActionId add(std::string_view name, ActionKind kind = ActionKind::button, Trigger trigger = {}) {
    const AddedAction added = map.add(name, kind, trigger);
    EXPECT_EQ(added.error, ActionError::none) << name;
    return added.id;
  }
  void bind(ActionId id, std::string_view input, AxisDirection d = AxisDirection::positive) {
    EXPECT_EQ(map.bind(id, chord(input), d), ActionError::none) << input;
  }
  // One frame: its events under the map's intents, then the actions.
  bool frame(std::initializer_list<InputEvent> events, double dt = 0.25) {
    input.endFrame();
    for (const InputEvent& e : events) input.handleEvent(e, map.intents);
    return actions.update(input, map, dt);
  }
  // For the intents, what the input state's flags say and the actions agree on.
  void expectIntentsAgree() const {
    const bool held[] = {input.camera_move_forward, input.camera_move_back, input.camera_move_left,
                         input.camera_move_right,   input.camera_move_up,   input.camera_move_down,
                         input.camera_orbit};
    for (ActionId i = 0; i < 7; ++i) EXPECT_EQ(actions.held(i), held[i]) << map.actionName(i);
    EXPECT_EQ(actions.fired(8), input.toggle_wireframe);
    EXPECT_EQ(actions.fired(9), input.toggle_pipeline);
    EXPECT_EQ(actions.fired(10), input.reset_camera);
  }
};

TEST(ActionMapTest, RegistrationRefusesBadNamesKindsAndTimesChangingNothing) {
  struct Case {
    std::string name;
    ActionKind kind;
    Trigger trigger;
    ActionError error;
  };
  const Case cases[] = {
      {"", ActionKind::button, {}, ActionError::bad_name},
      {std::string(32, 'a'), ActionKind::button, {}, ActionError::bad_name},
      {"Zoom", ActionKind::button, {}, ActionError::bad_name},
      {"1zoom", ActionKind::button, {}, ActionError::bad_name},
      {"_zoom", ActionKind::button, {}, ActionError::bad_name},
      {"zo-om", ActionKind::button, {}, ActionError::bad_name},
      {"zo om", ActionKind::button, {}, ActionError::bad_name},
      {std::string("zo\0m", 4), ActionKind::button, {}, ActionError::bad_name},
      {"select", ActionKind::button, {}, ActionError::duplicate_name},
      {"camera_orbit", ActionKind::button, {}, ActionError::duplicate_name},
      {"reset_camera", ActionKind::axis, {}, ActionError::duplicate_name},
      {"zoom", ActionKind{3}, {}, ActionError::bad_kind},
      {"zoom", ActionKind::button, {TriggerKind::hold, -0.25}, ActionError::bad_trigger},
      {"zoom", ActionKind::button, {TriggerKind::tap, nan}, ActionError::bad_trigger},
      {"zoom", ActionKind::button, {TriggerKind::double_tap, inf}, ActionError::bad_trigger},
      {"zoom", ActionKind::button, {TriggerKind{5}, 0.25}, ActionError::bad_trigger},
      {"zoom", ActionKind::axis, {TriggerKind::hold, 0.25}, ActionError::bad_trigger},
  };
  ActionMap map;
  ASSERT_EQ(map.add("select", ActionKind::button).error, ActionError::none);
  const ActionMap before = map;
  for (const Case& c : cases) {
    const AddedAction added = map.add(c.name, c.kind, c.trigger);
    EXPECT_EQ(added.error, c.error) << '"' << c.name << '"';
    EXPECT_TRUE(map == before) << '"' << c.name << '"';
  }
  EXPECT_EQ(map.add(std::string(31, 'z'), ActionKind::button).error, ActionError::none);  // the longest
}

TEST(ActionMapTest, HoldsSixtyFourActionsAndRefusesTheNext) {
  ActionMap map;
  for (std::size_t i = intent_count; i < max_actions; ++i) {
    std::string name = "a";  // appended: GCC 12 -O3 -Wrestrict misreads "a" + std::to_string
    name += std::to_string(i);
    const AddedAction added = map.add(name, ActionKind(i % 3));
    ASSERT_EQ(added.error, ActionError::none);
    EXPECT_EQ(added.id, i);
  }
  const ActionMap before = map;
  EXPECT_EQ(map.add("one_more", ActionKind::button).error, ActionError::full);
  EXPECT_TRUE(map == before);
  // The last one works like any other.
  InputState input;
  ActionState actions;
  ASSERT_EQ(map.bind(63, chord("f5")), ActionError::none);
  input.handleEvent(press(Key::f5), map.intents);
  actions.update(input, map, 0.25);
  EXPECT_TRUE(actions.held(63));
  EXPECT_FALSE(actions.held(62));
}

TEST(ActionMapTest, BindRefusesWhatDoesNotFitTheActionChangingNothing) {
  ActionMap map;
  const ActionId button = map.add("select", ActionKind::button).id;
  const ActionId axis = map.add("zoom", ActionKind::axis).id;
  const ActionId plane = map.add("pan", ActionKind::axis_2d).id;
  struct Case {
    ActionId id;
    Chord input;
    AxisDirection direction;
    ActionError error;
  };
  const Case inputs[] = {
      {14, chord("r"), AxisDirection::positive, ActionError::unknown_action},
      {button, chord("r"), AxisDirection::negative, ActionError::wrong_kind},
      {6, chord("r"), AxisDirection::negative, ActionError::wrong_kind},
      {axis, chord("r"), AxisDirection::positive_y, ActionError::wrong_kind},
      {plane, chord("r"), AxisDirection{4}, ActionError::wrong_kind},
      {axis, chord("ctrl+r"), AxisDirection::positive, ActionError::bad_input},
      {button, chord("mouse_4"), AxisDirection::positive, ActionError::bad_input},
      {0, chord("mouse_5"), AxisDirection::positive, ActionError::bad_input},
      {button, Chord{ChordInput::key, 512, KeyMods::none}, AxisDirection::positive, ActionError::bad_input},
      {button, Chord{ChordInput::key, 82, KeyMods::caps_lock}, AxisDirection::positive,
       ActionError::bad_input},
      {button, Chord{ChordInput{2}, 1, KeyMods::none}, AxisDirection::positive, ActionError::bad_input},
  };
  struct SourceCase {
    ActionId id;
    AxisSource source;
    ActionError error;
  };
  const SourceCase sources[] = {
      {button, AxisSource::wheel(1, 1.0), ActionError::wrong_kind},
      {0, AxisSource::wheel(1, 1.0), ActionError::wrong_kind},
      {20, AxisSource::wheel(1, 1.0), ActionError::unknown_action},
      {14, AxisSource::wheel(1, 1.0), ActionError::unknown_action},  // the first id not added
      {axis, AxisSource::wheel(2, 1.0), ActionError::bad_source},
      {plane, AxisSource::wheel(1, 1.0), ActionError::bad_source},
      {axis, AxisSource::mouseMotion(0, nan), ActionError::bad_source},
      {axis, AxisSource::mouseMotion(0, -inf), ActionError::bad_source},
      {axis, {AxisSourceKind::none, 0, 0, 1.0}, ActionError::bad_source},
      {axis, {AxisSourceKind::gamepad_stick, 0, 4, 1.0}, ActionError::bad_source},
      {axis, {AxisSourceKind::gamepad_trigger, 0, 1, 1.0}, ActionError::bad_source},
      {axis, {AxisSourceKind::gamepad_stick, 0, 6, 1.0}, ActionError::bad_source},
      {axis, {AxisSourceKind::gamepad_stick, 1, 0, 1.0}, ActionError::bad_source},
      {plane, AxisSource::gamepad(GamepadAxis::left_y), ActionError::bad_source},
      {plane, AxisSource::gamepad(GamepadAxis::left_trigger), ActionError::bad_source},
      {axis, AxisSource::gamepad(GamepadAxis::left_x, nan), ActionError::bad_source},
      {axis, {AxisSourceKind{3}, 0, 0, 1.0}, ActionError::bad_source},
      {axis, {AxisSourceKind::wheel, 1, 0, 1.0}, ActionError::bad_source},
  };
  const ActionMap before = map;
  for (const Case& c : inputs) {
    EXPECT_EQ(map.bind(c.id, c.input, c.direction), c.error) << int{c.id} << ' ' << chordText(c.input);
    EXPECT_TRUE(map == before);
  }
  for (const SourceCase& c : sources) {
    EXPECT_EQ(map.bind(c.id, c.source), c.error) << int{c.id};
    EXPECT_TRUE(map == before);
  }
  EXPECT_EQ(map.setTrigger(0, {TriggerKind::hold, 1.0}), ActionError::bad_trigger);
  EXPECT_EQ(map.setTrigger(axis, {TriggerKind::hold, 1.0}), ActionError::bad_trigger);
  EXPECT_EQ(map.setTrigger(button, {TriggerKind::hold, -1.0}), ActionError::bad_trigger);
  EXPECT_EQ(map.setTrigger(40, {TriggerKind::hold, 1.0}), ActionError::unknown_action);
  EXPECT_EQ(map.setTrigger(14, {TriggerKind::hold, 1.0}),
            ActionError::unknown_action);  // the first id not added
  EXPECT_TRUE(map == before);

  // The chord list's room, and the same chord twice taking none.
  for (unsigned code = 65; code < 65 + max_action_chords; ++code) {
    ASSERT_EQ(map.bind(button, Chord::ofKey(Key(code), KeyMods::control)), ActionError::none);
  }
  EXPECT_EQ(map.bind(button, Chord::ofKey(Key(65), KeyMods::control)), ActionError::none);
  const ActionMap filled = map;
  EXPECT_EQ(map.bind(button, chord("alt+r")), ActionError::table_full);
  EXPECT_TRUE(map == filled);
}

// Each trigger at its time limit and a frame either side, and a tap inside
// one frame. Frames are 0.25 s; a frame's letters are its events in order:
// p presses the bound key, r releases it, '.' is a frame without either.
// Whether `id` fired in each of `frames` ('1' or '0'), with G pressed
// ('p') and released ('r') in each as written, and a `dt` a frame.
std::string firedOver(Rig& rig, ActionId id, const std::vector<std::string_view>& frames, double dt) {
  std::string fired;
  for (const std::string_view f : frames) {
    rig.input.endFrame();
    for (const char op : f) {
      if (op != '.') rig.input.handleEvent(op == 'p' ? press(Key(71)) : release(Key(71)), rig.map.intents);
    }
    EXPECT_TRUE(rig.actions.update(rig.input, rig.map, dt)) << testing::PrintToString(frames);
    fired += rig.actions.fired(id) ? '1' : '0';
  }
  return fired;
}

TEST(ActionStateTest, TriggersFireOnTheirFrames) {
  struct Case {
    Trigger trigger;
    std::vector<std::string_view> frames;
    std::string_view fired;  // one digit a frame
  };
  const Case cases[] = {
      {{TriggerKind::press}, {"p", ".", "r", "p"}, "1001"},
      {{TriggerKind::release}, {"p", ".", "r", "."}, "0010"},
      {{TriggerKind::tap, 0.5}, {"p", "r"}, "01"},
      {{TriggerKind::tap, 0.5}, {"p", ".", "r"}, "001"},
      {{TriggerKind::tap, 0.5}, {"p", ".", ".", "r"}, "0000"},
      {{TriggerKind::hold, 0.5}, {"p", ".", ".", ".", "."}, "00100"},
      {{TriggerKind::hold, 0.75}, {"p", ".", ".", ".", "."}, "00010"},
      {{TriggerKind::hold, 0.25}, {"p", ".", "."}, "010"},
      {{TriggerKind::hold, 0.5}, {"p", "r", ".", "."}, "0000"},
      {{TriggerKind::hold, 0.5}, {"p", ".", "r"}, "001"},  // held 0.5 s when let go
      {{TriggerKind::hold, 0.5}, {"p", ".", ".", "r", "p", ".", "."}, "0010001"},
      {{TriggerKind::double_tap, 0.5}, {"pr", ".", "p"}, "001"},
      {{TriggerKind::double_tap, 0.5}, {"pr", "r", "p"}, "001"},
      {{TriggerKind::double_tap, 0.5}, {"pr", "p"}, "01"},
      {{TriggerKind::double_tap, 0.5}, {"pr", ".", ".", "p"}, "0000"},
      {{TriggerKind::double_tap, 0.5}, {"pr", "pr", "pr", "pr"}, "0101"},
      // A tap shorter than a frame, for each trigger.
      {{TriggerKind::press}, {"pr"}, "1"},
      {{TriggerKind::release}, {"pr"}, "1"},
      {{TriggerKind::tap, 0.0}, {"pr"}, "1"},
      {{TriggerKind::hold, 0.0}, {"pr"}, "1"},
      {{TriggerKind::hold, 0.25}, {"pr", "."}, "00"},
      {{TriggerKind::double_tap, 0.25}, {"pr"}, "0"},
      {{TriggerKind::double_tap, 0.0}, {"prpr"}, "1"},
  };
  for (const Case& c : cases) {
    Rig rig;
    const ActionId id = rig.add("act", ActionKind::button, c.trigger);
    rig.bind(id, "g");
    const std::string fired = firedOver(rig, id, c.frames, 0.25);
    EXPECT_EQ(fired, c.fired) << trigger_kind_names[static_cast<std::size_t>(c.trigger.kind)] << ' '
                              << c.trigger.seconds << " over " << testing::PrintToString(c.frames);
  }
}

TEST(ActionStateTest, ATapInsideAFrameIsPressedAndReleasedThere) {
  Rig rig;
  const ActionId id = rig.add("act");
  rig.bind(id, "g");
  rig.frame({press(Key(71)), release(Key(71))});
  EXPECT_TRUE(rig.actions.justPressed(id));
  EXPECT_TRUE(rig.actions.justReleased(id));
  EXPECT_FALSE(rig.actions.held(id));
  rig.frame({});
  EXPECT_FALSE(rig.actions.justPressed(id) || rig.actions.justReleased(id) || rig.actions.fired(id));
}

// A limit written into the map directly, not through setTrigger: one that
// is negative or NaN never fires, even for a tap or two presses in a frame.
TEST(ActionStateTest, ALimitBelowZeroOrNaNNeverFiresInsideAFrame) {
  for (const TriggerKind kind : {TriggerKind::tap, TriggerKind::double_tap}) {
    struct Case {
      double seconds;  // written directly
      bool fires;      // in a frame with two taps
    };
    for (const Case c : {Case{std::numeric_limits<double>::quiet_NaN(), false}, Case{-1.0, false},
                         Case{-std::numeric_limits<double>::infinity(), false}, Case{0.0, true}}) {
      Rig rig;
      const ActionId id = rig.add("act", ActionKind::button, {kind, 0.5});
      rig.bind(id, "g");
      rig.map.triggers[id].seconds = c.seconds;
      rig.frame({press(Key(71)), release(Key(71)), press(Key(71)), release(Key(71))});
      EXPECT_EQ(rig.actions.fired(id), c.fires) << static_cast<int>(kind) << " " << c.seconds;
    }
  }
}

TEST(ActionStateTest, ABadDtTakesTheEventsButNotTheTime) {
  Rig rig;
  const ActionId id = rig.add("act", ActionKind::button, {TriggerKind::hold, 0.5});
  rig.bind(id, "g");
  ASSERT_TRUE(rig.frame({}, 1.0));
  for (const double dt : {nan, inf, -inf, -0.25}) {
    EXPECT_FALSE(rig.frame({press(Key(71))}, dt)) << dt;
    EXPECT_TRUE(rig.actions.held(id));
    EXPECT_EQ(rig.actions.time, 1.0);
    EXPECT_FALSE(rig.actions.fired(id));
  }
  EXPECT_TRUE(rig.frame({}, 0.5));
  EXPECT_TRUE(rig.actions.fired(id));  // held since time 1.0, now 1.5
  EXPECT_TRUE(rig.frame({}, std::numeric_limits<double>::max()));
  EXPECT_FALSE(rig.frame({}, std::numeric_limits<double>::max()));  // time would be infinite
  EXPECT_EQ(rig.actions.time, std::numeric_limits<double>::max());
}

// Subnormals, told by their bits, count as 0: a program built with
// -ffast-math reads them as 0, so every build fires on the same frames.
TEST(ActionStateTest, SubnormalDtsAndLimitsCountAsZero) {
  constexpr double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* what;
    Trigger trigger;
    bool written_directly;  // into map.triggers, past setTrigger's check
    double dt;
    std::vector<std::string_view> frames;
    std::string_view fired;  // one digit a frame
    double time;             // after the last frame
  };
  const Case cases[] = {
      {"tap of 0 s, subnormal dts", {TriggerKind::tap, 0.0}, false, tiny, {"p", ".", "r"}, "001", 0.0},
      {"hold of a subnormal, subnormal dts",
       {TriggerKind::hold, 2 * tiny},
       false,
       tiny,
       {"p", ".", "r"},
       "100",
       0.0},
      {"hold of a subnormal", {TriggerKind::hold, 2 * tiny}, false, 0.25, {"p", ".", "."}, "100", 0.75},
      {"tap of a subnormal", {TriggerKind::tap, tiny}, false, 0.25, {"p", "r"}, "00", 0.5},
      {"double tap of a subnormal", {TriggerKind::double_tap, tiny}, false, 0.25, {"prpr", "pr"}, "10", 0.5},
      {"tap of a negative subnormal", {TriggerKind::tap, -tiny}, true, 0.25, {"pr"}, "1", 0.25},
      {"hold of 0 s, negative subnormal dts", {TriggerKind::hold, 0.0}, false, -tiny, {"p", "."}, "10", 0.0},
  };
  for (const Case& c : cases) {
    Rig rig;
    const ActionId id = rig.add("act", ActionKind::button, c.written_directly ? Trigger{} : c.trigger);
    if (c.written_directly) rig.map.triggers[id] = c.trigger;
    rig.bind(id, "g");
    const std::string fired = firedOver(rig, id, c.frames, c.dt);
    EXPECT_EQ(fired, c.fired) << c.what;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(rig.actions.time), std::bit_cast<std::uint64_t>(c.time)) << c.what;
  }
  // setTrigger takes a negative subnormal as 0, as it reads it.
  Rig rig;
  const ActionId id = rig.add("act");
  EXPECT_EQ(rig.map.setTrigger(id, {TriggerKind::hold, -tiny}), ActionError::none);
}

// The most specific binding of the application's table wins; a chord needs
// exactly its modifiers, and what it turned on ends with them.
TEST(ActionStateTest, ChordsDriveActionsAsTheyDriveIntents) {
  struct Case {
    KeyMods mods;  // on the press of R
    std::string_view on;
  };
  const Case cases[] = {
      {KeyMods::none, "plain"},
      {KeyMods::shift, "plain"},
      {KeyMods::control, "ctrl"},
      {KeyMods::control | KeyMods::caps_lock | KeyMods::num_lock, "ctrl"},
      {KeyMods::control | KeyMods::shift, "shift_ctrl"},
      {KeyMods::control | KeyMods::alt, "plain"},
  };
  for (const Case& c : cases) {
    Rig rig;
    const ActionId plain = rig.add("plain");
    const ActionId ctrl = rig.add("ctrl");
    const ActionId shift_ctrl = rig.add("shift_ctrl");
    rig.bind(plain, "r");
    rig.bind(ctrl, "ctrl+r");
    rig.bind(shift_ctrl, "shift+ctrl+r");
    rig.frame({press(Key::r, c.mods)});
    std::string on;
    for (const ActionId id : {plain, ctrl, shift_ctrl}) {
      if (rig.actions.held(id)) on += rig.map.actionName(id);
    }
    EXPECT_EQ(on, c.on) << modifiersText(c.mods);
    // reset_camera is R in the intents' table, which follows its own rules.
    EXPECT_TRUE(rig.actions.fired(static_cast<ActionId>(Intent::reset_camera)));
    rig.expectIntentsAgree();
  }

  Rig rig;
  const ActionId plain = rig.add("plain");
  const ActionId ctrl = rig.add("ctrl");
  rig.bind(plain, "w");
  rig.bind(ctrl, "ctrl+r");
  rig.frame({press(Key::left_ctrl), press(Key::r, KeyMods::control), press(Key::w, KeyMods::control)});
  EXPECT_TRUE(rig.actions.held(ctrl) && rig.actions.held(plain));
  rig.frame({release(Key::w, KeyMods::control)});  // looks again: the chord is held with its modifiers
  EXPECT_TRUE(rig.actions.held(ctrl));
  EXPECT_FALSE(rig.actions.held(plain));
  rig.frame({press(Key::w, KeyMods::control)});
  rig.frame({press(Key::left_alt, KeyMods::control)});  // another modifier: the chord no longer matches
  EXPECT_FALSE(rig.actions.held(ctrl));
  EXPECT_TRUE(rig.actions.justReleased(ctrl));
  EXPECT_TRUE(rig.actions.held(plain));  // plain bindings ignore modifiers
  rig.expectIntentsAgree();
  rig.frame({release(Key::left_alt, KeyMods::control | KeyMods::alt)});
  EXPECT_FALSE(rig.actions.held(ctrl));  // settled when R went down: not again until pressed again
}

TEST(ActionStateTest, AxesAddTheirSourcesThenClamp) {
  const double d = 1.0 / std::sqrt(2.0);
  struct Case {
    std::vector<InputEvent> events;
    double zoom;
    std::array<double, 2> walk;
    std::array<double, 2> look;
  };
  const Case cases[] = {
      {{}, 0.0, {0, 0}, {0, 0}},
      {{press(Key::e)}, 1.0, {0, 0}, {0, 0}},
      {{press(Key::q), press(Key::e)}, 0.0, {0, 0}, {0, 0}},
      {{press(Key::w)}, 0.0, {0, 1}, {0, 0}},
      {{press(Key::d)}, 0.0, {1, 0}, {0, 0}},  // one direction alone is full length
      {{press(Key::s)}, 0.0, {0, -1}, {0, 0}},
      {{press(Key::a), press(Key::w), press(Key::s)}, 0.0, {-1, 0}, {0, 0}},
      {{press(Key::w), press(Key::d)}, 0.0, {d, d}, {0, 0}},
      {{press(Key::w), press(Key::a), press(Key::d)}, 0.0, {0, 1}, {0, 0}},
      {{press(Key::w), press(Key::s), press(Key::a), press(Key::d)}, 0.0, {0, 0}, {0, 0}},
      {{press(Key::s), press(Key::left)}, 0.0, {-d, -d}, {0, 0}},  // the arrows and WASD as one
      {{move(50, -20)}, 0.0, {0, 0}, {0.5, -0.2}},
      {{move(150, 0), move(150, 0)}, 0.0, {0, 0}, {1, 0}},
      {{move(300, 400)}, 0.0, {0, 0}, {0.6, 0.8}},
      {{move(1e300, 0), move(1e300, 0)}, 0.0, {0, 0}, {1, 0}},
      {{move(-1e305, 1e190)}, 0.0, {0, 0}, {-1, 0}},  // huge: its direction holds
      {{move(1e200, -1e200)}, 0.0, {0, 0}, {d, -d}},
      {{InputEvent::mouseScroll({.y_offset = 1})}, 0.5, {0, 0}, {0, 0}},
      {{InputEvent::mouseScroll({.y_offset = 3})}, 1.0, {0, 0}, {0, 0}},
      {{press(Key::e), InputEvent::mouseScroll({.y_offset = -1})}, 0.5, {0, 0}, {0, 0}},
      {{press(Key::q), InputEvent::mouseScroll({.y_offset = -1})}, -1.0, {0, 0}, {0, 0}},
      {{press(Key::e), InputEvent::mouseScroll({.x_offset = -5})}, 1.0, {0, 0}, {0, 0}},  // x is not zoom's
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Rig rig;
    rig.map.intents = Bindings{};
    const ActionId zoom = rig.add("zoom", ActionKind::axis);
    const ActionId walk = rig.add("walk", ActionKind::axis_2d);
    const ActionId look = rig.add("look", ActionKind::axis_2d);
    rig.bind(zoom, "q", AxisDirection::negative);
    rig.bind(zoom, "e", AxisDirection::positive);
    ASSERT_EQ(rig.map.bind(zoom, AxisSource::wheel(1, 0.5)), ActionError::none);
    for (const auto& [key, direction] : {std::pair{"w", AxisDirection::positive_y},
                                         {"up", AxisDirection::positive_y},
                                         {"s", AxisDirection::negative_y},
                                         {"down", AxisDirection::negative_y},
                                         {"a", AxisDirection::negative},
                                         {"left", AxisDirection::negative},
                                         {"d", AxisDirection::positive},
                                         {"right", AxisDirection::positive}}) {
      rig.bind(walk, key, direction);
    }
    ASSERT_EQ(rig.map.bind(look, AxisSource::mouseMotion(0, 0.01)), ActionError::none);
    rig.input.endFrame();
    for (const InputEvent& e : c.events) rig.input.handleEvent(e, rig.map.intents);
    rig.actions.update(rig.input, rig.map, 0.25);
    EXPECT_EQ(rig.actions.value(zoom), c.zoom) << "case " << i;
    EXPECT_EQ(rig.actions.vector(walk), c.walk) << "case " << i;
    EXPECT_NEAR(rig.actions.vector(look)[0], c.look[0], 1e-15) << "case " << i;
    EXPECT_NEAR(rig.actions.vector(look)[1], c.look[1], 1e-15) << "case " << i;
    EXPECT_EQ(rig.actions.vector(zoom)[1], 0.0);
  }

  // Two keys on a diagonal make a unit vector before other sources add to it.
  Rig steer;
  const ActionId wheel = steer.add("steer", ActionKind::axis_2d);
  steer.bind(wheel, "g", AxisDirection::positive);
  steer.bind(wheel, "h", AxisDirection::positive_y);
  ASSERT_EQ(steer.map.bind(wheel, AxisSource::wheel(0, 0.25)), ActionError::none);
  steer.frame({press(Key(71)), press(Key(72)), InputEvent::mouseScroll({.y_offset = -1})});
  EXPECT_EQ(steer.actions.vector(wheel), (std::array{d, d - 0.25}));

  // A direction ends with the last key that pushes it, at any event of a frame.
  Rig pair;
  const ActionId tilt = pair.add("tilt", ActionKind::axis);
  pair.bind(tilt, "e");
  pair.bind(tilt, "r");
  pair.frame({press(Key::e), press(Key::r)});
  pair.frame({press(Key::x), release(Key::e)});
  EXPECT_EQ(pair.actions.value(tilt), 1.0);
  pair.frame({press(Key::f), release(Key::r)});
  EXPECT_EQ(pair.actions.value(tilt), 0.0);

  // A product with the scale that is not finite counts as a very large amount.
  Rig rig;
  const ActionId fast = rig.add("fast", ActionKind::axis);
  const ActionId both = rig.add("both", ActionKind::axis);
  ASSERT_EQ(rig.map.bind(fast, AxisSource::mouseMotion(0, 1e300)), ActionError::none);
  ASSERT_EQ(rig.map.bind(both, AxisSource::mouseMotion(0, 1e300)), ActionError::none);
  ASSERT_EQ(rig.map.bind(both, AxisSource::mouseMotion(1, 1e300)), ActionError::none);
  rig.frame({move(-1e10, 1e10)});
  EXPECT_EQ(rig.actions.value(fast), -1.0);
  EXPECT_EQ(rig.actions.value(both), 0.0);  // -inf and +inf cancel rather than make NaN
  // In 2D it points along the infinite part, or the diagonal where both are.
  const ActionId aim = rig.add("aim", ActionKind::axis_2d);
  ASSERT_EQ(rig.map.bind(aim, AxisSource::mouseMotion(0, 1e300)), ActionError::none);
  rig.frame({move(1e10, -5)});
  EXPECT_EQ(rig.actions.vector(aim), (std::array{1.0, -0.0}));
  rig.frame({move(-1e10, 1e10)});
  EXPECT_EQ(rig.actions.vector(aim), (std::array{-d, d}));
}

// A source's share saturates at 2^500 each way, so that opposite shares
// beyond it cancel and a share at it outweighs a smaller one.
TEST(ActionStateTest, SharesSaturateAtTwoToTheFiveHundred) {
  struct Case {
    double dx;      // mouse x, at 2^500 a pixel
    double scroll;  // wheel y, at -2^499 a unit
    double value;
  };
  const Case cases[] = {
      {1, 1, 1.0},     // 2^500 - 2^499
      {2, 1, 1.0},     // 2^501 saturates to 2^500, less 2^499
      {4, 2, 0.0},     // 2^500 and -2^500 cancel
      {-4, -2, 0.0},   // likewise the other way
      {0.5, 4, -1.0},  // 2^499 less the saturated 2^500
      {1, 4, 0.0},     // 2^500 less the saturated 2^500
  };
  for (const Case& c : cases) {
    Rig rig;
    const ActionId zoom = rig.add("zoom", ActionKind::axis);
    ASSERT_EQ(rig.map.bind(zoom, AxisSource::mouseMotion(0, 0x1p500)), ActionError::none);
    ASSERT_EQ(rig.map.bind(zoom, AxisSource::wheel(1, -0x1p499)), ActionError::none);
    rig.frame({move(c.dx, 0), InputEvent::mouseScroll({.y_offset = c.scroll})});
    EXPECT_EQ(rig.actions.value(zoom), c.value) << c.dx << ' ' << c.scroll;
  }
}

// Each modifier key holds its own flag while down, whatever the window
// system reports for its own event, so a chord on it ends when it goes up;
// its twin on the other side holds the flag too.
TEST(ActionStateTest, EachModifierKeyHoldsItsChordFlag) {
  const std::pair<Key, std::string_view> keys[] = {
      {Key::left_shift, "shift"},  {Key{341}, "ctrl"}, {Key{342}, "alt"}, {Key{343}, "super"},
      {Key::right_shift, "shift"}, {Key{345}, "ctrl"}, {Key{346}, "alt"}, {Key{347}, "super"},
  };
  for (const auto& [key, name] : keys) {
    SCOPED_TRACE(keyText(key));
    const KeyMods flag = *modifierFromName(name);
    const auto twin = Key(static_cast<unsigned>(key) < 344 ? static_cast<unsigned>(key) + 4
                                                           : static_cast<unsigned>(key) - 4);
    Rig rig;
    const ActionId act = rig.add("act");
    rig.bind(act, std::string(name) + "+x");
    // The modifier's own press reports the state before it, as X11 does.
    rig.frame({press(key), press(Key::x, flag)});
    EXPECT_TRUE(rig.actions.held(act));
    rig.frame({release(key, flag)});  // likewise its release: the flag is still in the event
    EXPECT_FALSE(rig.actions.held(act));
    EXPECT_TRUE(rig.actions.justReleased(act));
    // With the twin held, letting one go keeps the flag.
    rig.frame({release(Key::x), press(twin), press(key, flag), press(Key::x, flag)});
    ASSERT_TRUE(rig.actions.held(act));
    rig.frame({release(key, flag)});
    EXPECT_TRUE(rig.actions.held(act));
  }
}

// A held intent a chord of the intents' table turned on stays on through
// other key events while the chord is held, and ends when it is not.
TEST(ActionStateTest, AnIntentsChordKeepsItsIntentOn) {
  Rig rig;
  ASSERT_TRUE(rig.map.intents.bind(chord("ctrl+g"), Intent::camera_orbit));
  const auto orbit = static_cast<ActionId>(Intent::camera_orbit);
  rig.frame({press(Key::left_ctrl), press(Key(71), KeyMods::control)});
  EXPECT_TRUE(rig.actions.held(orbit));
  rig.frame({press(Key::x, KeyMods::control), release(Key::x, KeyMods::control)});
  EXPECT_TRUE(rig.actions.held(orbit));
  rig.expectIntentsAgree();
  rig.frame({release(Key::left_ctrl, KeyMods::control)});
  EXPECT_FALSE(rig.actions.held(orbit));
  rig.expectIntentsAgree();
}

// Buttons 4 to 8 have no held state: the intents' one-shots bound to them
// fire on the press, and held intents bound to them never turn on, as in
// the input state.
TEST(ActionStateTest, ButtonsWithoutAHeldStateOnlyFireOneShots) {
  for (std::size_t n = 3; n <= mouse_button_max; ++n) {
    SCOPED_TRACE(n);
    Rig rig;
    rig.map.intents.buttons[n] = intentBit(Intent::camera_orbit) | intentBit(Intent::toggle_wireframe);
    rig.frame({InputEvent::mousePress({.button = MouseButton(n)})});
    EXPECT_TRUE(rig.actions.fired(8));
    EXPECT_FALSE(rig.actions.held(8));
    EXPECT_FALSE(rig.actions.held(6));
    rig.expectIntentsAgree();
    rig.frame({InputEvent::mouseRelease({.button = MouseButton(n)})});
    EXPECT_FALSE(rig.actions.fired(8));
    EXPECT_FALSE(rig.actions.held(6));
    rig.expectIntentsAgree();

    // Bound only by a chord (written directly: bind takes the three main buttons).
    Rig chorded;
    chorded.map.intents.chords[0] = {Chord::ofButton(MouseButton(n), KeyMods::control),
                                     Intent::toggle_pipeline};
    chorded.map.intents.chord_count = 1;
    chorded.map.intents.chorded_buttons = static_cast<std::uint8_t>(1U << n);
    chorded.frame({InputEvent::mousePress({.button = MouseButton(n), .mods = KeyMods::control})});
    EXPECT_TRUE(chorded.actions.fired(9));
    chorded.expectIntentsAgree();
    chorded.frame({InputEvent::mousePress({.button = MouseButton(n), .mods = KeyMods::alt})});
    EXPECT_FALSE(chorded.actions.fired(9));
    chorded.expectIntentsAgree();
  }
}

// Each of the three main buttons pushes an axis while held.
TEST(ActionStateTest, EachMainButtonPushesItsAxisDirection) {
  for (const MouseButton b : {MouseButton::left, MouseButton::right, MouseButton::middle}) {
    SCOPED_TRACE(static_cast<int>(b));
    Rig rig;
    rig.map.intents = Bindings{};
    const ActionId zoom = rig.add("zoom", ActionKind::axis);
    ASSERT_EQ(rig.map.bind(zoom, Chord::ofButton(b), AxisDirection::negative), ActionError::none);
    rig.frame({InputEvent::mousePress({.button = b})});
    EXPECT_EQ(rig.actions.value(zoom), -1.0);
    rig.frame({press(Key::x)});  // held through a frame with another key's event
    EXPECT_EQ(rig.actions.value(zoom), -1.0);
    rig.frame({InputEvent::mouseRelease({.button = b})});
    EXPECT_EQ(rig.actions.value(zoom), 0.0);
  }
}

TEST(ActionStateTest, FocusLossReleasesHeldActions) {
  Rig rig;
  const ActionId let_go = rig.add("let_go", ActionKind::button, {TriggerKind::release});
  const ActionId dash = rig.add("dash", ActionKind::button, {TriggerKind::tap, 0.5});
  const ActionId zoom = rig.add("zoom", ActionKind::axis);
  rig.bind(let_go, "g");
  rig.bind(dash, "mouse_left");
  rig.bind(zoom, "e");
  rig.frame(
      {press(Key(71)), press(Key::w), press(Key::e), InputEvent::mousePress({.button = MouseButton::left})});
  EXPECT_TRUE(rig.actions.held(let_go) && rig.actions.held(dash) && rig.actions.held(0));
  EXPECT_EQ(rig.actions.value(zoom), 1.0);  // E is camera_move_up too
  rig.input.endFrame();
  rig.input.releaseAll();
  rig.actions.update(rig.input, rig.map, 0.25);
  for (const ActionId id : {let_go, dash, ActionId{0}, ActionId{4}}) {
    EXPECT_FALSE(rig.actions.held(id)) << rig.map.actionName(id);
    EXPECT_TRUE(rig.actions.justReleased(id)) << rig.map.actionName(id);
  }
  EXPECT_TRUE(rig.actions.fired(let_go));
  EXPECT_TRUE(rig.actions.fired(dash));  // let go 0.25 s after the press
  EXPECT_EQ(rig.actions.value(zoom), 0.0);
  rig.expectIntentsAgree();
}

// A map swapped while keys are held behaves as a swapped Bindings does for
// the intents: what the old map turned on goes at the next key or button
// event, and a held key the new map binds turns nothing on.
TEST(ActionStateTest, ASwappedMapTakesEffectAtTheNextKeyOrButtonEvent) {
  Rig rig;
  const ActionId first = rig.add("first");
  const ActionId second = rig.add("second");
  const ActionId zoom = rig.add("zoom", ActionKind::axis);
  ActionMap swapped = rig.map;
  rig.bind(first, "g");
  rig.bind(zoom, "h");
  ASSERT_EQ(swapped.bind(second, chord("g")), ActionError::none);
  ASSERT_EQ(swapped.bind(zoom, chord("g"), AxisDirection::negative), ActionError::none);
  swapped.intents.unbindAll(Intent::camera_move_forward);
  ASSERT_TRUE(swapped.intents.bind(Key(71), Intent::camera_move_back));

  rig.frame({press(Key(71)), press(Key::w), press(Key(72))});
  ASSERT_TRUE(rig.actions.held(first));
  ASSERT_EQ(rig.actions.value(zoom), 1.0);
  rig.map = swapped;
  rig.frame({move(1, 1)});  // no key or button event: nothing changes yet
  EXPECT_TRUE(rig.actions.held(first));
  EXPECT_FALSE(rig.actions.held(second));
  EXPECT_EQ(rig.actions.value(zoom), 1.0);
  rig.expectIntentsAgree();
  rig.frame({press(Key::x)});
  EXPECT_FALSE(rig.actions.held(first));
  EXPECT_TRUE(rig.actions.justReleased(first));
  EXPECT_FALSE(rig.actions.held(second));   // G was held before the map bound it
  EXPECT_EQ(rig.actions.value(zoom), 0.0);  // H no longer drives it, G has not been pressed since
  rig.expectIntentsAgree();
  rig.frame({release(Key(71)), press(Key(71))});
  EXPECT_TRUE(rig.actions.held(second));
  EXPECT_EQ(rig.actions.value(zoom), -1.0);
  rig.expectIntentsAgree();
}

// Events past max_events are applied to the input state but not queued:
// the actions follow what it holds.
TEST(ActionStateTest, EventsDroppedFromAFullListStillPressAndRelease) {
  Rig rig;
  const ActionId held = rig.add("held");
  const ActionId tapped = rig.add("tapped");
  const ActionId zoom = rig.add("zoom", ActionKind::axis);
  rig.bind(held, "g");
  rig.bind(held, "mouse_middle");
  rig.bind(tapped, "h");
  rig.bind(zoom, "j");
  rig.input.max_events = 1;
  rig.frame({move(1, 0), press(Key(71)), press(Key(72)), release(Key(72)), press(Key(74)), press(Key::w)});
  ASSERT_EQ(rig.input.dropped_events, 5U);
  EXPECT_TRUE(rig.actions.held(held) && rig.actions.justPressed(held));
  EXPECT_TRUE(rig.actions.justPressed(tapped) && rig.actions.justReleased(tapped));
  EXPECT_FALSE(rig.actions.held(tapped));
  EXPECT_EQ(rig.actions.value(zoom), 1.0);
  rig.expectIntentsAgree();
  rig.frame({move(1, 0), InputEvent::mousePress({.button = MouseButton::middle}), release(Key(71))});
  EXPECT_TRUE(rig.actions.held(held));  // the button, pressed unseen, holds it
  rig.frame({move(1, 0), InputEvent::mouseRelease({.button = MouseButton::middle}), release(Key(74)),
             release(Key::w)});
  EXPECT_FALSE(rig.actions.held(held));
  EXPECT_TRUE(rig.actions.justReleased(held));
  EXPECT_EQ(rig.actions.value(zoom), 0.0);
  rig.expectIntentsAgree();
  // A press dropped after a release the walk took holds again.
  rig.input.max_events = 2;
  rig.frame(
      {press(Key(71)), release(Key(71)), press(Key(71)), press(Key(74)), release(Key(74)), press(Key(74))});
  EXPECT_TRUE(rig.actions.held(held) && rig.actions.justPressed(held) && rig.actions.justReleased(held));
  EXPECT_EQ(rig.actions.value(zoom), 1.0);
  rig.expectIntentsAgree();
}

TEST(ActionStateTest, TheIntentsFollowTheirTableAndTheInputStatesFlags) {
  Rig rig;
  rig.map.intents.bind(chord("ctrl+w"), Intent::camera_move_back);
  rig.map.intents.buttons[4] = intentBit(Intent::toggle_wireframe) | intentBit(Intent::camera_orbit);
  const std::vector<std::vector<InputEvent>> frames = {
      {press(Key::w), press(Key::f1)},
      {press(Key::left_ctrl), press(Key::w, KeyMods::control)},
      {release(Key::left_ctrl, KeyMods::control), press(Key::up)},
      {InputEvent::mousePress({.button = MouseButton{4}}), release(Key::w), press(Key::r), release(Key::r)},
      {InputEvent::mousePress({.button = MouseButton::right}), press(Key::escape)},
  };
  for (const auto& f : frames) {
    rig.input.endFrame();
    for (const InputEvent& e : f) rig.input.handleEvent(e, rig.map.intents);
    rig.actions.update(rig.input, rig.map, 0.25);
    rig.expectIntentsAgree();
  }
  EXPECT_TRUE(rig.actions.fired(static_cast<ActionId>(Intent::should_close)));
  EXPECT_TRUE(rig.actions.justPressed(6) && rig.actions.held(6));

  // A state made while W is held: W turns nothing on, but keeps forward on
  // once Up has turned it on, as it does the input state's flag.
  rig.map.intents.bind(Key::up, Intent::camera_move_forward);
  rig.frame({press(Key::w)});
  rig.actions = ActionState{};
  rig.frame({});
  EXPECT_FALSE(rig.actions.held(0));
  rig.frame({press(Key::up), release(Key::up)});
  rig.expectIntentsAgree();
  EXPECT_TRUE(rig.actions.held(0));
}

// What an action follows is what is held: it stays on while any input bound
// to it is held and goes off with the last, a key pressed again without a
// release (as a recording may hold) included; likewise an axis direction,
// held from one frame into the next.
TEST(ActionStateTest, AnActionStaysOnWhileAnyOfItsInputsIsHeld) {
  Rig rig;
  const ActionId both = rig.add("both");
  const ActionId tilt = rig.add("tilt", ActionKind::axis);
  rig.bind(both, "g");
  rig.bind(both, "mouse_left");
  rig.bind(tilt, "h");
  rig.bind(tilt, "j");
  const InputEvent left = InputEvent::mousePress({.button = MouseButton::left});
  rig.frame({press(Key(71)), left, release(Key(71))});
  EXPECT_TRUE(rig.actions.held(both) && rig.actions.justPressed(both));
  EXPECT_FALSE(rig.actions.justReleased(both));
  rig.frame({InputEvent::mouseRelease({.button = MouseButton::left})});
  EXPECT_TRUE(rig.actions.justReleased(both));
  EXPECT_FALSE(rig.actions.held(both));
  rig.frame({press(Key(71)), press(Key(71)), release(Key(71))});
  EXPECT_TRUE(rig.actions.justPressed(both) && rig.actions.justReleased(both));
  EXPECT_FALSE(rig.actions.held(both));

  rig.frame({press(Key(72))});
  EXPECT_EQ(rig.actions.value(tilt), 1.0);
  rig.frame({press(Key(74)), release(Key(74))});  // H is still held
  EXPECT_EQ(rig.actions.value(tilt), 1.0);
  rig.frame({press(Key::x)});  // a key event with nothing of the axis's
  EXPECT_EQ(rig.actions.value(tilt), 1.0);
  rig.frame({press(Key(74)), release(Key(72))});
  EXPECT_EQ(rig.actions.value(tilt), 1.0);
  rig.frame({release(Key(74))});
  EXPECT_EQ(rig.actions.value(tilt), 0.0);
}

// The walk takes the key and button events of a long frame in order,
// wherever among the moves they fall. What it ends with shows each event:
// a press of G missed or taken twice leaves dash's double tap waiting, and
// no later look at what is held brings back the press of button 4.
TEST(ActionStateTest, AFramesEventsAreTakenInOrderWhereverTheyFall) {
  const Key g{71};
  const Key h{72};
  const Key j{74};
  const InputEvent others[] = {press(h),
                               press(j),
                               release(h),
                               InputEvent::mousePress({.button = MouseButton::left}),
                               InputEvent::mouseRelease({.button = MouseButton::left}),
                               release(j),
                               press(Key::w),
                               release(Key::w)};
  std::vector<InputEvent> sequence;  // eight taps of G, a press of G at every place of four
  for (const InputEvent& e : others) sequence.insert(sequence.end(), {press(g), release(g), e});
  sequence.push_back(InputEvent::mousePress({.button = MouseButton{4}}));
  // None to seven moves before each event: the events fall at every place
  // of the walk's rounds of four, and at its end.
  for (std::size_t moves = 0; moves <= 7; ++moves) {
    Rig rig;
    const ActionId dash = rig.add("dash", ActionKind::button, {TriggerKind::double_tap, 0.3});
    const ActionId both = rig.add("both", ActionKind::button, {TriggerKind::release});
    const ActionId tap = rig.add("tap", ActionKind::button, {TriggerKind::tap, 0.5});
    rig.bind(dash, "g");
    rig.bind(both, "h");
    rig.bind(both, "j");
    rig.bind(tap, "mouse_left");
    rig.map.intents.buttons[4] = intentBit(Intent::reset_camera);
    rig.input.endFrame();
    for (const InputEvent& e : sequence) {
      for (std::size_t i = 0; i < moves; ++i) rig.input.handleEvent(move(1, 0), rig.map.intents);
      rig.input.handleEvent(e, rig.map.intents);
    }
    rig.actions.update(rig.input, rig.map, 0.25);
    const ActionState& a = rig.actions;
    for (const ActionId id : {dash, both, tap, ActionId{0}}) {
      EXPECT_TRUE(a.justPressed(id) && a.justReleased(id) && a.fired(id) && !a.held(id))
          << rig.map.actionName(id) << ", " << moves << " moves";
    }
    EXPECT_EQ(a.tap_pending & actionBit(dash), 0U) << moves << " moves: dash went on an odd number of times";
    EXPECT_TRUE(a.fired(static_cast<ActionId>(Intent::reset_camera))) << moves << " moves";
  }
}

TEST(ActionMapTest, SetTriggerChangesWhenTheActionFires) {
  Rig rig;
  const ActionId id = rig.add("act");
  rig.bind(id, "g");
  rig.frame({press(Key(71))});
  EXPECT_TRUE(rig.actions.fired(id));
  ASSERT_EQ(rig.map.setTrigger(id, {TriggerKind::release}), ActionError::none);
  rig.frame({release(Key(71)), press(Key(71))});
  EXPECT_TRUE(rig.actions.fired(id));  // the release, not the press
  rig.frame({release(Key(71)), press(Key(71))});
  EXPECT_TRUE(rig.actions.fired(id));
  rig.frame({});
  EXPECT_FALSE(rig.actions.fired(id));
  ASSERT_EQ(rig.map.setTrigger(id, {TriggerKind::hold, 0.5}), ActionError::none);
  rig.frame({});
  EXPECT_TRUE(rig.actions.fired(id));  // on again at 0.75 s: 0.5 s now
  rig.frame({release(Key(71))});
  EXPECT_FALSE(rig.actions.fired(id));
}

TEST(ActionStateTest, UpdateAllocatesNothing) {
  Rig rig;
  const ActionId a = rig.add("a", ActionKind::button, {TriggerKind::hold, 0.5});
  const ActionId b = rig.add("b", ActionKind::axis_2d);
  rig.bind(a, "ctrl+g");
  rig.bind(b, "h");
  ASSERT_EQ(rig.map.bind(b, AxisSource::mouseMotion(0, 0.5)), ActionError::none);
  rig.input.events.reserve(16);
  rig.input.max_events = 2;
  const std::size_t before = test::allocationCount();
  for (int i = 0; i < 8; ++i) {
    rig.frame({press(Key::left_ctrl), press(Key(71), KeyMods::control), press(Key(72)), move(3, 4)});
    rig.input.releaseAll();
  }
  EXPECT_EQ(test::allocationCount(), before);
}

// Pads: a rig with gamepads beside the keys, and a pad connected in slot 0.
struct PadRig : Rig {
  Gamepads pads;

  PadRig() { pads.connect(GamepadFamily::xbox, "pad"); }
  bool frame(std::initializer_list<InputEvent> events, std::initializer_list<GamepadEvent> pad_events,
             double dt = 0.25) {
    input.endFrame();
    pads.endFrame();
    for (const InputEvent& e : events) input.handleEvent(e, map.intents);
    for (const GamepadEvent& e : pad_events) EXPECT_TRUE(pads.handleEvent(e));
    return actions.update(input, map, dt, pads);
  }
};
GamepadEvent down(GamepadButton b, std::uint8_t slot = 0) { return GamepadEvent::buttonDown(slot, b); }
GamepadEvent up(GamepadButton b, std::uint8_t slot = 0) { return GamepadEvent::buttonUp(slot, b); }
GamepadEvent padAxis(GamepadAxis a, float v, std::uint8_t slot = 0) {
  return GamepadEvent::axisMoved(slot, a, v);
}

// Sources and pad buttons written directly where bind would refuse them
// count for nothing: a mouse or wheel axis past y, a NaN scale, a pad
// button on an axis action.
TEST(ActionStateTest, SourcesAndPadButtonsWrittenDirectlyCountForNothing) {
  PadRig rig;
  const ActionId zoom = rig.add("zoom", ActionKind::axis);
  rig.map.sources[0] = {{AxisSourceKind::wheel, 0, 2, 1.0}, zoom};
  rig.map.sources[1] = {{AxisSourceKind::mouse_motion, 0, 3, 1.0}, zoom};
  rig.map.sources[2] = {{AxisSourceKind::mouse_motion, 0, 0, nan}, zoom};
  rig.map.sources[3] = {AxisSource::wheel(1, 0.25), zoom};
  rig.map.source_count = 4;
  rig.map.pad_buttons[static_cast<std::size_t>(GamepadButton::west)] = actionBit(zoom);
  rig.frame({move(3, 4), InputEvent::mouseScroll({.x_offset = 1, .y_offset = 1})},
            {down(GamepadButton::west)});
  EXPECT_EQ(rig.actions.value(zoom), 0.25);  // the one valid source alone
  EXPECT_EQ(rig.actions.pad_on, 0U);
  EXPECT_FALSE(rig.actions.held(zoom));

  // A 2D axis reads a whole stick by its x axis only: a y axis or a trigger is nothing.
  const ActionId aim = rig.add("aim", ActionKind::axis_2d);
  rig.map.sources[4] = {{AxisSourceKind::gamepad_stick, 0, 1, 1.0}, aim};
  rig.map.sources[5] = {{AxisSourceKind::gamepad_trigger, 0, 4, 1.0}, aim};
  rig.map.source_count = 6;
  rig.frame({}, {padAxis(GamepadAxis::left_y, 0.5F), padAxis(GamepadAxis::right_x, 0.5F),
                 padAxis(GamepadAxis::left_trigger, 0.5F), padAxis(GamepadAxis::right_trigger, 0.5F)});
  EXPECT_EQ(rig.actions.vector(aim), (std::array{0.0, 0.0}));
}

// Only the first four pads count, however many are handed in.
TEST(PadActionsTest, PadsPastTheLastSlotAreNotRead) {
  Rig rig;
  const ActionId jump = rig.add("jump");
  const ActionId zoom = rig.add("zoom", ActionKind::axis);
  ASSERT_EQ(rig.map.bind(jump, GamepadButton::north), ActionError::none);
  ASSERT_EQ(rig.map.bind(zoom, AxisSource::gamepad(GamepadAxis::left_x)), ActionError::none);
  std::array<Gamepad, gamepad_slots + 1> pads{};
  Gamepad& extra = pads.back();
  extra.connected = true;
  extra.held.insert(GamepadButton::north);
  extra.just_pressed.insert(GamepadButton::north);
  extra.axes[0] = 1.0F;
  rig.input.endFrame();
  rig.actions.update(rig.input, rig.map, 0.25, pads);
  EXPECT_FALSE(rig.actions.held(jump));
  EXPECT_EQ(rig.actions.value(zoom), 0.0);
  // The same pad in the last slot counts.
  std::swap(pads[gamepad_slots - 1], extra);
  rig.actions.update(rig.input, rig.map, 0.25, pads);
  EXPECT_TRUE(rig.actions.held(jump));
  EXPECT_EQ(rig.actions.value(zoom), 1.0);
}

TEST(PadActionsTest, PadButtonsPressAndReleaseWithNothingLost) {
  using B = GamepadButton;
  struct Case {
    const char* what;
    std::vector<std::vector<GamepadEvent>> frames;  // the pad's events, a frame each
    bool pressed, released, held, tapped;           // the last frame, for the action on east
  };
  const Case cases[] = {
      {"press", {{down(B::east)}}, true, false, true, false},
      {"press and release in a frame", {{down(B::east), up(B::east)}}, true, true, false, true},
      {"press, release, press in a frame",
       {{down(B::east), up(B::east), down(B::east)}},
       true,
       true,
       true,
       true},
      {"held, then release and press again",
       {{down(B::east)}, {up(B::east), down(B::east)}},
       true,
       true,
       true,
       true},
      {"held, then release, press, release",
       {{down(B::east)}, {up(B::east), down(B::east), up(B::east)}},
       true,
       true,
       false,
       true},
      {"held a frame, then released", {{down(B::east)}, {}, {up(B::east)}}, false, true, false, false},
      {"another button", {{down(B::west), up(B::west)}}, false, false, false, false},
      {"the trigger past its press point",
       {{padAxis(GamepadAxis::right_trigger, 0.9F)}},
       false,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    PadRig rig;
    // A tap within one 0.25 s frame.
    const ActionId a = rig.add("a", ActionKind::button, {TriggerKind::tap, 0.3});
    ASSERT_EQ(rig.map.bind(a, B::east), ActionError::none);
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      rig.input.endFrame();
      rig.pads.endFrame();
      ASSERT_TRUE(std::ranges::all_of(c.frames[f], [&](const GamepadEvent& e) {
        return rig.pads.handleEvent(e);
      })) << c.what;
      rig.actions.update(rig.input, rig.map, 0.25, rig.pads);
    }
    EXPECT_EQ(rig.actions.justPressed(a), c.pressed) << c.what;
    EXPECT_EQ(rig.actions.justReleased(a), c.released) << c.what;
    EXPECT_EQ(rig.actions.held(a), c.held) << c.what;
    EXPECT_EQ(rig.actions.fired(a), c.tapped) << c.what;
  }
}

TEST(PadActionsTest, TriggersHoldAndDoubleTapFromPadButtons) {
  PadRig rig;
  const ActionId hold = rig.add("hold", ActionKind::button, {TriggerKind::hold, 0.5});
  const ActionId twice = rig.add("twice", ActionKind::button, {TriggerKind::double_tap, 0.3});
  const ActionId shoulder = rig.add("shoulder");
  ASSERT_EQ(rig.map.bind(hold, GamepadButton::north), ActionError::none);
  ASSERT_EQ(rig.map.bind(twice, GamepadButton::dpad_up), ActionError::none);
  // A trigger read as a button: past trigger_press (0.5 filtered) it goes down, below 0.4 up.
  ASSERT_EQ(rig.map.bind(shoulder, GamepadButton::left_trigger), ActionError::none);
  rig.frame({}, {down(GamepadButton::north), padAxis(GamepadAxis::left_trigger, 0.8F)});
  EXPECT_FALSE(rig.actions.fired(hold));
  EXPECT_TRUE(rig.actions.justPressed(shoulder));
  rig.frame({}, {padAxis(GamepadAxis::left_trigger, 0.47F)});  // inside the hysteresis: stays down
  EXPECT_FALSE(rig.actions.fired(hold));
  EXPECT_TRUE(rig.actions.held(shoulder));
  rig.frame({}, {padAxis(GamepadAxis::left_trigger, 0.1F)});
  EXPECT_TRUE(rig.actions.fired(hold));  // 0.5 s after the press
  EXPECT_TRUE(rig.actions.justReleased(shoulder));
  rig.frame({}, {down(GamepadButton::dpad_up), up(GamepadButton::dpad_up), down(GamepadButton::dpad_up)});
  EXPECT_TRUE(rig.actions.fired(twice));
  EXPECT_FALSE(rig.actions.fired(hold));  // once a press
}

TEST(PadActionsTest, FocusLossDisconnectAndKeysBesidePads) {
  PadRig rig;
  const ActionId a = rig.add("a");
  rig.bind(a, "f");
  ASSERT_EQ(rig.map.bind(a, GamepadButton::south), ActionError::none);
  // Held by the key and the pad: the action stays on until both let go.
  rig.frame({press(Key::f)}, {down(GamepadButton::south)});
  EXPECT_TRUE(rig.actions.justPressed(a));
  rig.frame({release(Key::f)}, {});
  EXPECT_TRUE(rig.actions.held(a));
  rig.frame({press(Key::f)}, {up(GamepadButton::south)});
  EXPECT_TRUE(rig.actions.held(a));
  EXPECT_FALSE(rig.actions.justReleased(a));
  rig.frame({release(Key::f)}, {down(GamepadButton::south)});
  EXPECT_TRUE(rig.actions.held(a));
  // Focus loss: the pads' releaseAll lets go.
  rig.input.endFrame();
  rig.pads.endFrame();
  rig.pads.releaseAll();
  rig.actions.update(rig.input, rig.map, 0.25, rig.pads);
  EXPECT_TRUE(rig.actions.justReleased(a));
  EXPECT_FALSE(rig.actions.held(a));
  // A disconnect lets go of what the pad held.
  rig.frame({}, {down(GamepadButton::south)});
  EXPECT_TRUE(rig.actions.justPressed(a));
  rig.frame({}, {GamepadEvent::disconnected(0)});
  EXPECT_TRUE(rig.actions.justReleased(a));
  EXPECT_FALSE(rig.actions.held(a));
  // A pad no longer handed in is let go too.
  rig.frame({}, {GamepadEvent::connected(0, GamepadFamily::other, "p"), down(GamepadButton::south)});
  EXPECT_TRUE(rig.actions.held(a));
  rig.input.endFrame();
  rig.actions.update(rig.input, rig.map, 0.25);
  EXPECT_TRUE(rig.actions.justReleased(a));
}

// A Gamepad written directly with connected false and fields set: it holds
// nothing and its axes read 0, but a press within the frame it left is seen.
TEST(PadActionsTest, ASlotWithNoPadHoldsNothing) {
  Rig rig;
  const ActionId a = rig.add("a");
  const ActionId z = rig.add("z", ActionKind::axis);
  ASSERT_EQ(rig.map.bind(a, GamepadButton::south), ActionError::none);
  ASSERT_EQ(rig.map.bind(z, AxisSource::gamepad(GamepadAxis::left_x)), ActionError::none);
  Gamepad pad;
  pad.held.insert(GamepadButton::south);
  pad.axes[0] = 0.5F;
  for (int frame = 0; frame < 2; ++frame) {
    rig.input.endFrame();
    ASSERT_TRUE(rig.actions.update(rig.input, rig.map, 0.25, std::span(&pad, 1)));
    EXPECT_FALSE(rig.actions.held(a)) << frame;
    EXPECT_EQ(rig.actions.value(z), 0.0F) << frame;
  }
  pad.connected = true;
  pad.just_pressed.insert(GamepadButton::south);
  ASSERT_TRUE(rig.actions.update(rig.input, rig.map, 0.25, std::span(&pad, 1)));
  EXPECT_TRUE(rig.actions.held(a));
  EXPECT_EQ(rig.actions.value(z), 0.5F);
  // Pressed again and gone within a frame: a press and a release.
  pad = {};
  pad.just_released.insert(GamepadButton::south);
  pad.just_pressed.insert(GamepadButton::south);
  pad.held.insert(GamepadButton::south);
  ASSERT_TRUE(rig.actions.update(rig.input, rig.map, 0.25, std::span(&pad, 1)));
  EXPECT_TRUE(rig.actions.justPressed(a) && rig.actions.justReleased(a));
  EXPECT_FALSE(rig.actions.held(a));
}

TEST(PadActionsTest, AButtonHeldBeforeTheStateSawItTurnsNothingOn) {
  PadRig rig;
  const ActionId a = rig.add("a");
  ASSERT_EQ(rig.map.bind(a, GamepadButton::east), ActionError::none);
  rig.pads.handleEvent(down(GamepadButton::east));
  rig.pads.endFrame();  // pressed in a frame this state never took in
  rig.frame({}, {});
  EXPECT_FALSE(rig.actions.held(a));
  EXPECT_FALSE(rig.actions.justPressed(a));
  rig.frame({}, {up(GamepadButton::east)});
  EXPECT_FALSE(rig.actions.justReleased(a));
  rig.frame({}, {down(GamepadButton::east)});
  EXPECT_TRUE(rig.actions.justPressed(a));
}

TEST(PadActionsTest, DefaultPadButtonsDriveTheIntentsThroughApplyIntents) {
  PadRig rig;
  const auto reset = static_cast<ActionId>(Intent::reset_camera);
  rig.frame({}, {down(GamepadButton::south)});
  EXPECT_TRUE(rig.actions.fired(reset));
  EXPECT_FALSE(rig.input.reset_camera);  // until applied
  rig.actions.applyIntents(rig.input);
  EXPECT_TRUE(rig.input.reset_camera);
  EXPECT_FALSE(rig.input.should_close);
  rig.frame({}, {up(GamepadButton::south), down(GamepadButton::start)});
  rig.actions.applyIntents(rig.input);
  EXPECT_FALSE(rig.input.reset_camera);  // one-shot: endFrame cleared it, no press since
  EXPECT_TRUE(rig.input.should_close);

  // A held intent on a pad button: set while held, cleared when let go,
  // unless a key bound to it holds it.
  ASSERT_EQ(rig.map.bind(static_cast<ActionId>(Intent::camera_move_up), GamepadButton::dpad_up),
            ActionError::none);
  rig.frame({}, {down(GamepadButton::dpad_up)});
  rig.actions.applyIntents(rig.input);
  EXPECT_TRUE(rig.input.camera_move_up);
  rig.frame({press(Key::e)}, {up(GamepadButton::dpad_up)});  // e moves up by default
  rig.actions.applyIntents(rig.input);
  EXPECT_TRUE(rig.input.camera_move_up);
  EXPECT_TRUE(rig.actions.held(static_cast<ActionId>(Intent::camera_move_up)));
  rig.frame({}, {down(GamepadButton::dpad_up)});
  rig.actions.applyIntents(rig.input);
  rig.frame({release(Key::e)}, {});
  rig.actions.applyIntents(rig.input);
  EXPECT_TRUE(rig.input.camera_move_up);  // the pad still holds it
  rig.frame({}, {up(GamepadButton::dpad_up)});
  rig.actions.applyIntents(rig.input);
  EXPECT_FALSE(rig.input.camera_move_up);
  EXPECT_FALSE(rig.actions.held(static_cast<ActionId>(Intent::camera_move_up)));
  // Pressed and let go within a frame, a held intent is not set: only one-shots are.
  rig.frame({}, {down(GamepadButton::dpad_up), up(GamepadButton::dpad_up)});
  ASSERT_TRUE(rig.actions.justPressed(static_cast<ActionId>(Intent::camera_move_up)));
  rig.actions.applyIntents(rig.input);
  EXPECT_FALSE(rig.input.camera_move_up);
  rig.frame({}, {down(GamepadButton::south), up(GamepadButton::south)});
  rig.actions.applyIntents(rig.input);
  EXPECT_TRUE(rig.input.reset_camera);
}

TEST(PadActionsTest, SticksAndTriggersAreAxisSourcesReadFiltered) {
  PadRig rig;
  ASSERT_TRUE(rig.pads.connect(GamepadFamily::playstation, "second"));
  const ActionId stick = rig.add("move", ActionKind::axis_2d);
  const ActionId turn = rig.add("turn", ActionKind::axis);
  const ActionId throttle = rig.add("throttle", ActionKind::axis);
  ASSERT_EQ(rig.map.bind(stick, AxisSource::gamepad(GamepadAxis::left_x)), ActionError::none);
  ASSERT_EQ(rig.map.bind(turn, AxisSource::gamepad(GamepadAxis::right_y, -1.0)), ActionError::none);
  ASSERT_EQ(rig.map.bind(throttle, AxisSource::gamepad(GamepadAxis::right_trigger)), ActionError::none);
  ASSERT_EQ(rig.map.bind(throttle, AxisSource::gamepad(GamepadAxis::left_trigger, -1.0)), ActionError::none);
  // Inside the deadzone (0.15 by default) nothing moves.
  rig.frame({}, {padAxis(GamepadAxis::left_x, 0.1F), padAxis(GamepadAxis::left_y, -0.1F)});
  EXPECT_EQ(rig.actions.vector(stick), (std::array<double, 2>{0.0, 0.0}));
  rig.frame({}, {padAxis(GamepadAxis::left_x, 0.6F), padAxis(GamepadAxis::left_y, -0.6F),
                 padAxis(GamepadAxis::right_y, -0.55F), padAxis(GamepadAxis::right_trigger, 1.0F),
                 padAxis(GamepadAxis::left_trigger, 0.5F)});
  const Gamepad& pad = rig.pads.pads[0];
  EXPECT_EQ(rig.actions.vector(stick)[0], static_cast<double>(pad.axis(GamepadAxis::left_x)));
  EXPECT_EQ(rig.actions.vector(stick)[1], static_cast<double>(pad.axis(GamepadAxis::left_y)));
  EXPECT_LT(rig.actions.vector(stick)[1], 0.0);  // up is -y, as the pad says
  EXPECT_EQ(rig.actions.value(turn), -static_cast<double>(pad.axis(GamepadAxis::right_y)));
  EXPECT_GT(rig.actions.value(turn), 0.0);
  EXPECT_EQ(rig.actions.value(throttle), 1.0 - static_cast<double>(pad.axis(GamepadAxis::left_trigger)));
  // Both pads at full: summed, then no longer than 1.
  rig.frame({}, {padAxis(GamepadAxis::left_x, 1.0F), padAxis(GamepadAxis::left_y, 0.0F),
                 padAxis(GamepadAxis::left_x, 1.0F, 1), padAxis(GamepadAxis::left_y, 1.0F, 1)});
  const std::array<double, 2> v = rig.actions.vector(stick);
  EXPECT_NEAR(std::hypot(v[0], v[1]), 1.0, 1e-12);
  EXPECT_GT(v[0], v[1]);
  // One pad for one player: the other's stick is not read.
  rig.input.endFrame();
  rig.actions.update(rig.input, rig.map, 0.25, std::span<const Gamepad>(&rig.pads.pads[1], 1));
  EXPECT_NEAR(rig.actions.vector(stick)[0], std::sqrt(0.5), 1e-6);
  // No pads: the axes rest.
  rig.input.endFrame();
  rig.actions.update(rig.input, rig.map, 0.25);
  EXPECT_EQ(rig.actions.vector(stick), (std::array<double, 2>{0.0, 0.0}));
  EXPECT_EQ(rig.actions.value(throttle), 0.0);
}

TEST(PadActionsTest, BindingPadButtonsAndTheirRefusals) {
  ActionMap map;
  const ActionId a = map.add("a", ActionKind::button).id;
  const ActionId z = map.add("z", ActionKind::axis).id;
  EXPECT_EQ(map.padButtonsOf(static_cast<ActionId>(Intent::reset_camera)), std::vector{GamepadButton::south});
  EXPECT_EQ(map.padButtonsOf(static_cast<ActionId>(Intent::should_close)), std::vector{GamepadButton::start});
  const ActionMap before = map;
  EXPECT_EQ(map.bind(z, GamepadButton::south), ActionError::wrong_kind);
  EXPECT_EQ(map.bind(40, GamepadButton::south), ActionError::unknown_action);
  EXPECT_EQ(map.bind(a, GamepadButton{17}), ActionError::bad_input);
  EXPECT_EQ(map.unbind(a, GamepadButton{200}), ActionError::bad_input);
  EXPECT_TRUE(map == before);
  ASSERT_EQ(map.bind(a, GamepadButton::right_trigger), ActionError::none);
  ASSERT_EQ(map.bind(a, GamepadButton::west), ActionError::none);
  EXPECT_EQ(map.padButtonsOf(a), (std::vector{GamepadButton::west, GamepadButton::right_trigger}));
  EXPECT_TRUE(map.isBound(a, GamepadButton::west));
  ASSERT_EQ(map.unbind(a, GamepadButton::west), ActionError::none);
  EXPECT_FALSE(map.isBound(a, GamepadButton::west));
  ASSERT_EQ(map.bind(z, AxisSource::gamepad(GamepadAxis::left_trigger)), ActionError::none);
  ASSERT_EQ(map.unbind(z, AxisSource::gamepad(GamepadAxis::left_trigger)), ActionError::none);
  EXPECT_TRUE(map.sourcesOf(z).empty());
  map.unbindAll(a);
  EXPECT_TRUE(map == before);
}

TEST(PadActionsTest, UpdateWithPadsAllocatesNothing) {
  PadRig rig;
  const ActionId a = rig.add("a", ActionKind::button, {TriggerKind::hold, 0.5});
  const ActionId b = rig.add("b", ActionKind::axis_2d);
  ASSERT_EQ(rig.map.bind(a, GamepadButton::east), ActionError::none);
  ASSERT_EQ(rig.map.bind(b, AxisSource::gamepad(GamepadAxis::right_x)), ActionError::none);
  rig.pads.events.reserve(16);
  rig.input.events.reserve(16);
  const std::size_t before = test::allocationCount();
  for (int i = 0; i < 8; ++i) {
    rig.frame({press(Key::f)}, {down(GamepadButton::east), padAxis(GamepadAxis::right_x, 0.7F)});
    rig.actions.applyIntents(rig.input);
    rig.pads.releaseAll();
  }
  EXPECT_EQ(test::allocationCount(), before);
}

TEST(ActionMapTest, NamesListsAndUnbinding) {
  ActionMap map;
  const ActionId zoom = map.add("zoom", ActionKind::axis).id;
  const ActionId select = map.add("select_2", ActionKind::button).id;
  EXPECT_EQ(zoom, intent_count);
  EXPECT_EQ(map.actionName(zoom), "zoom");
  EXPECT_EQ(map.actionName(select), "select_2");
  EXPECT_EQ(map.actionName(7), "should_close");
  EXPECT_EQ(map.actionName(select + 1), "");
  EXPECT_EQ(map.actionName(200), "");
  EXPECT_EQ(map.actionFromName("ZOOM"), zoom);
  EXPECT_EQ(map.actionFromName("Select_2"), select);
  EXPECT_EQ(map.actionFromName("camera_orbit"), ActionId{6});
  EXPECT_EQ(map.actionFromName("zoo"), std::nullopt);
  EXPECT_EQ(map.actionFromName("zoomx"), std::nullopt);
  EXPECT_EQ(map.actionFromName(""), std::nullopt);
  EXPECT_EQ(map.ofKind(ActionKind::button), all_intents | actionBit(select));
  EXPECT_EQ(map.ofKind(ActionKind::axis), actionBit(zoom));
  // The masks hold each added action under its kind, and only button actions under a trigger.
  EXPECT_EQ(map.kind_masks, (std::array<ActionMask, 3>{actionBit(select), actionBit(zoom), 0}));
  EXPECT_EQ(map.trigger_masks[static_cast<std::size_t>(TriggerKind::press)], actionBit(select));
  for (std::size_t t = 1; t < trigger_kind_count; ++t) EXPECT_EQ(map.trigger_masks[t], 0U) << t;
  // The intents take no direction but the first; a source that no axis reads is refused.
  EXPECT_EQ(map.inputsOf(0), chords({"w"}));
  EXPECT_TRUE(map.inputsOf(0, AxisDirection::negative).empty());
  EXPECT_TRUE(map.inputsOf(0, AxisDirection::positive_y).empty());
  EXPECT_EQ(map.unbind(zoom, AxisSource{}), ActionError::bad_source);
  EXPECT_EQ(map.unbind(zoom, AxisSource::wheel(2, 1.0)), ActionError::bad_source);
  EXPECT_EQ(map.unbind(select, AxisSource::wheel(1, 1.0)), ActionError::wrong_kind);
  EXPECT_EQ(map.unbind(40, AxisSource::wheel(1, 1.0)), ActionError::unknown_action);

  ActionMap unbound = map;
  unbound.intents.unbindAll(Intent::reset_camera);
  unbound.pad_buttons[static_cast<std::size_t>(GamepadButton::south)] = 0;  // its pad button goes too
  ASSERT_EQ(map.bind(zoom, chord("e"), AxisDirection::positive), ActionError::none);
  ASSERT_EQ(map.bind(zoom, chord("mouse_left"), AxisDirection::positive), ActionError::none);
  ASSERT_EQ(map.bind(zoom, chord("q"), AxisDirection::negative), ActionError::none);
  ASSERT_EQ(map.bind(zoom, AxisSource::wheel(1, 0.5)), ActionError::none);
  ASSERT_EQ(map.bind(zoom, AxisSource::wheel(1, 0.5)), ActionError::none);
  ASSERT_EQ(map.bind(zoom, AxisSource::mouseMotion(0, -2)), ActionError::none);
  ASSERT_EQ(map.bind(select, chord("shift+mouse_right")), ActionError::none);
  ASSERT_EQ(map.bind(select, chord("x")), ActionError::none);
  ASSERT_EQ(map.bind(10, chord("ctrl+r")), ActionError::none);
  EXPECT_EQ(map.inputsOf(zoom), chords({"e", "mouse_left"}));
  EXPECT_EQ(map.inputsOf(zoom, AxisDirection::negative), chords({"q"}));
  EXPECT_EQ(map.inputsOf(select), chords({"x", "shift+mouse_right"}));
  EXPECT_EQ(map.inputsOf(10), chords({"r", "ctrl+r"}));
  EXPECT_EQ(map.sourcesOf(zoom), (std::vector{AxisSource::wheel(1, 0.5), AxisSource::mouseMotion(0, -2)}));
  EXPECT_TRUE(map.sourcesOf(select).empty());
  map.unbindAll(zoom);
  map.unbindAll(select);
  map.unbindAll(10);
  EXPECT_TRUE(map.inputsOf(zoom).empty() && map.sourcesOf(zoom).empty() && map.inputsOf(select).empty());
  EXPECT_TRUE(map == unbound);
}

// Every error's whole line, and an out-of-range value's.
TEST(ActionMapTest, EachErrorHasItsLine) {
  const std::pair<ActionError, std::string_view> cases[] = {
      {ActionError::none, "no error"},
      {ActionError::bad_name, "an action name is 1 to 31 of a-z, 0-9 and '_', starting with a letter"},
      {ActionError::duplicate_name, "the name is already taken"},
      {ActionError::full, "no room for another action (64 in all, the intents included)"},
      {ActionError::bad_kind, "unknown action kind"},
      {ActionError::bad_trigger,
       "bad trigger: an unknown kind, a time negative or not finite, or a trigger on an axis or intent"},
      {ActionError::unknown_action, "no action has this id"},
      {ActionError::wrong_kind, "the action is not of the kind this needs"},
      {ActionError::bad_input,
       "bad input: not a key or the left, right or middle button, or modifiers on an axis"},
      {ActionError::bad_source,
       "bad axis source: unknown kind, a device other than 0, an axis this axis cannot read, or a scale not "
       "finite"},
      {ActionError::table_full, "no room for another chord or axis source"},
      {ActionError{11}, "unknown action error"},
      {ActionError{255}, "unknown action error"},
  };
  for (const auto& [error, line] : cases) EXPECT_EQ(actionErrorText(error), line) << static_cast<int>(error);
}

// Names at the edges of each character range, and of the length.
TEST(ActionMapTest, ActionNamesAtTheirEdges) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"z", true},
      {"a0", true},
      {"a9", true},
      {"a_", true},
      {"az", true},
      {"`a", false},
      {"{a", false},
      {"a/", false},
      {"a:", false},
      {"a`", false},
      {"a{", false},
      {"a@", false},
      {"a[", false},
      {"0a", false},
      {"9a", false},
      {"A", false},
      {"aZ", false},
      {"a^", false},
      {"", false},
      {std::string(31, 'q'), true},
      {std::string(32, 'q'), false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(isActionName(name), valid) << '"' << name << '"';

  // The longest name is found by its whole spelling in any case, and a name
  // one longer with it as its start is none.
  ActionMap map;
  const std::string longest(31, 'q');
  const ActionId id = map.add(longest, ActionKind::button).id;
  EXPECT_EQ(map.actionName(id), longest);
  EXPECT_EQ(map.actionFromName(std::string(31, 'Q')), id);
  EXPECT_EQ(map.actionFromName(std::string(32, 'q')), std::nullopt);
  EXPECT_EQ(map.actionFromName(std::string(30, 'q')), std::nullopt);
}

// The source list's room: 32 sources over the axes, then a new one is
// refused changing nothing, while one bound already is still taken.
TEST(ActionMapTest, TheSourceListHoldsThirtyTwo) {
  ActionMap map;
  const ActionId zoom = map.add("zoom", ActionKind::axis).id;
  const ActionId pan = map.add("pan", ActionKind::axis_2d).id;
  for (std::size_t i = 0; i < max_axis_sources; ++i) {
    const double scale = static_cast<double>(i) + 1.0;
    const ActionId id = i % 2 == 0 ? zoom : pan;
    ASSERT_EQ(map.bind(id, AxisSource::wheel(id == zoom ? 1 : 0, scale)), ActionError::none) << i;
  }
  EXPECT_EQ(map.sourcesOf(zoom).size() + map.sourcesOf(pan).size(), max_axis_sources);
  EXPECT_EQ(map.sourcesOf(pan).back(), AxisSource::wheel(0, 32.0));  // the last one kept
  const ActionMap full = map;
  EXPECT_EQ(map.bind(zoom, AxisSource::wheel(1, 0.5)), ActionError::table_full);
  EXPECT_EQ(map.bind(pan, AxisSource::gamepad(GamepadAxis::left_x)), ActionError::table_full);
  EXPECT_EQ(map.bind(zoom, AxisSource::wheel(1, 1.0)), ActionError::none);  // bound already
  EXPECT_EQ(map.bind(pan, AxisSource::wheel(0, 32.0)), ActionError::none);  // the last, bound already
  EXPECT_TRUE(map == full);
  // One removed makes room for one.
  ASSERT_EQ(map.unbind(zoom, AxisSource::wheel(1, 1.0)), ActionError::none);
  EXPECT_EQ(map.bind(zoom, AxisSource::wheel(1, 0.5)), ActionError::none);
  EXPECT_EQ(map.bind(zoom, AxisSource::wheel(1, 0.25)), ActionError::table_full);
}

// The frame loop of docs/actions.md, as written there.
namespace docs_snippet {
namespace ti = tovra_input;

struct Actions {
  ti::ActionMap map;  // the intents keep default_bindings
  ti::ActionId select = map.add("select", ti::ActionKind::button).id;
  ti::ActionId dash = map.add("dash", ti::ActionKind::button, {ti::TriggerKind::double_tap, 0.3}).id;
  ti::ActionId zoom = map.add("zoom", ti::ActionKind::axis).id;

  Actions() {
    map.bind(select, ti::Chord::ofButton(ti::MouseButton::left));
    map.bind(dash, ti::Chord::ofKey(ti::Key::left_shift));
    map.bind(zoom, ti::Chord::ofKey(ti::Key::z), ti::AxisDirection::negative);
    map.bind(zoom, ti::Chord::ofKey(ti::Key::x), ti::AxisDirection::positive);
    map.bind(zoom, ti::AxisSource::wheel(1, 0.25));
  }
};

// One frame: the window layer's events, then the actions.
template <class Window, class Game>
void frame(Window& window, ti::InputState& input, const Actions& a, ti::ActionState& actions, Game& game,
           double dt) {
  input.endFrame();
  for (const ti::InputEvent& e : window.poll()) input.handleEvent(e, a.map.intents);
  if (window.lostFocus()) input.releaseAll();
  actions.update(input, a.map, dt);
  if (actions.justPressed(a.select)) game.pick(input.mouse.x, input.mouse.y);
  if (actions.fired(a.dash)) game.dash();
  game.zoom(actions.value(a.zoom) * dt);
  game.fly(input.cameraMoveDir(), dt);  // the intents, as before
}

struct FakeWindow {
  std::vector<ti::InputEvent> events;
  bool focus_lost = false;
  [[nodiscard]] const std::vector<ti::InputEvent>& poll() const { return events; }
  [[nodiscard]] bool lostFocus() const { return focus_lost; }
};
struct FakeGame {
  int picks = 0;
  int dashes = 0;
  double zoomed = 0;
  void pick(double /*x*/, double /*y*/) { ++picks; }
  void dash() { ++dashes; }
  void zoom(double amount) { zoomed += amount; }
  void fly(const std::array<double, 3>& /*dir*/, double /*dt*/) {}
};
}  // namespace docs_snippet

TEST(ActionsDocsTest, DocsSnippetRuns) {
  using docs_snippet::FakeWindow;
  InputState input;
  ActionState actions;
  const docs_snippet::Actions a;
  docs_snippet::FakeGame game;
  FakeWindow window;
  const auto shift = press(Key::left_shift);
  window.events = {InputEvent::mousePress({.button = MouseButton::left}), shift, release(Key::left_shift),
                   shift, press(Key::x)};
  docs_snippet::frame(window, input, a, actions, game, 0.25);
  window.events = {InputEvent::mouseScroll({.y_offset = 2})};
  docs_snippet::frame(window, input, a, actions, game, 0.25);
  EXPECT_EQ(game.picks, 1);
  EXPECT_EQ(game.dashes, 1);
  EXPECT_EQ(game.zoomed, 0.25 + 0.25);  // x held, then x and the wheel's 0.5 clamped to 1
}

}  // namespace
}  // namespace tovra_input
