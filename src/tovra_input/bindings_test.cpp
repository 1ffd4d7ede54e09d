#include <tovra_input/bindings.hpp>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <tovra_input/input.hpp>
#include <tovra_input/names.hpp>
#include <tovra_testing/test_chords.hpp>

namespace tovra_input {
namespace {

// The intent flags that are on, by name.
std::string intentsOn(const InputState& s) {
  const bool flags[] = {s.camera_move_forward, s.camera_move_back, s.camera_move_left, s.camera_move_right,
                        s.camera_move_up,      s.camera_move_down, s.camera_orbit,     s.should_close,
                        s.toggle_wireframe,    s.toggle_pipeline,  s.reset_camera};
  std::string on;
  for (std::size_t i = 0; i < intent_count; ++i) {
    if (!flags[i]) continue;
    if (!on.empty()) on += ' ';
    on += intentName(static_cast<Intent>(i));
  }
  return on;
}

// Plays steps on a state the way a window system reports them: "+name"
// presses a key or button, "-name" releases it, "=name" repeats a held key,
// "|" ends the frame. Events
// carry the modifiers held before the event (as X11 reports them) or after
// it (as Windows and SDL do), plus caps lock when `caps_lock` is set: the
// outcome must not depend on either.
class Player {
 public:
  Player(const Bindings& bindings, bool mods_after, bool caps_lock)
      : bindings_(bindings),
        mods_after_(mods_after),
        locks_(caps_lock ? KeyMods::caps_lock : KeyMods::none) {}

  void step(std::string_view step) {
    if (step == "|") {
      state.endFrame();
      return;
    }
    const bool down = step[0] != '-';
    const Chord input = chord(step.substr(1));
    const KeyMods before = held_mods_;
    if (step[0] == '=') {
      const KeyEventData d{.key = Key(input.code), .mods = held_mods_ | locks_};
      ASSERT_TRUE(state.handleEvent(InputEvent::keyRepeat(d), bindings_));
    } else if (input.input == ChordInput::key) {
      const auto code = input.code;
      if (code >= 340 && code <= 347) {
        held_modifier_keys_[code - 340] = down;
        held_mods_ = KeyMods::none;
        for (unsigned i = 0; i < 8; ++i) {
          if (held_modifier_keys_[i]) held_mods_ = held_mods_ | static_cast<KeyMods>(1U << (i % 4));
        }
      }
      const KeyEventData d{.key = Key(code), .mods = (mods_after_ ? held_mods_ : before) | locks_};
      ASSERT_TRUE(state.handleEvent(down ? InputEvent::keyPress(d) : InputEvent::keyRelease(d), bindings_));
    } else {
      const MouseButtonData d{.button = MouseButton(input.code), .mods = held_mods_ | locks_};
      ASSERT_TRUE(
          state.handleEvent(down ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d), bindings_));
    }
  }

  InputState state;

 private:
  const Bindings& bindings_;
  bool mods_after_;
  KeyMods locks_;
  std::array<bool, 8> held_modifier_keys_{};
  KeyMods held_mods_ = KeyMods::none;
};

struct Step {
  std::string_view action;  // for Player::step
  std::string_view on;      // every intent on afterwards, by name, in Intent order
};

struct Case {
  std::string_view name;
  std::vector<std::pair<std::string_view, Intent>> bound;  // chord text and intent, over an empty table
  std::vector<Step> steps;
};

// Plays `c` over its table in each of the four ways Player can report events.
void expectSteps(const Case& c) {
  Bindings b;
  for (const auto& [text, intent] : c.bound) ASSERT_TRUE(b.bind(chord(text), intent)) << text;
  for (const bool mods_after : {false, true}) {
    for (const bool caps_lock : {false, true}) {
      Player p(b, mods_after, caps_lock);
      std::string played;
      for (const Step& s : c.steps) {
        p.step(s.action);
        played += ' ';
        played += s.action;
        EXPECT_EQ(intentsOn(p.state), s.on)
            << c.name << " after" << played << (mods_after ? ", mods after" : "")
            << (caps_lock ? ", caps lock" : "");
      }
    }
  }
}

TEST(Chords, FollowTheRules) {
  const Case cases[] = {
      {"a chord fires only with exactly its modifiers",
       {{"ctrl+r", Intent::reset_camera}},
       {{"+r", ""},
        {"-r", ""},
        {"+left_ctrl", ""},
        {"+r", "reset_camera"},
        {"-r", "reset_camera"},
        {"|", ""},
        {"+left_shift", ""},
        {"+r", ""},
        {"-r", ""},
        {"-left_shift", ""},
        {"+r", "reset_camera"}}},
      {"the most specific binding wins",
       {{"r", Intent::toggle_wireframe}, {"ctrl+r", Intent::reset_camera}},
       {{"+r", "toggle_wireframe"},
        {"-r", "toggle_wireframe"},
        {"|", ""},
        {"+right_ctrl", ""},
        {"+r", "reset_camera"},
        {"-r", "reset_camera"},
        {"-right_ctrl", "reset_camera"},
        {"|", ""},
        {"+left_alt", ""},
        {"+r", "toggle_wireframe"}}},
      {"plain movement ignores modifiers",
       {{"w", Intent::camera_move_forward}, {"left_shift", Intent::camera_move_down}},
       {{"+left_shift", "camera_move_down"},
        {"+w", "camera_move_forward camera_move_down"},
        {"+left_alt", "camera_move_forward camera_move_down"},
        {"-left_shift", "camera_move_forward"},
        {"-w", ""}}},
      {"a held chord ends when its modifier is released first",
       {{"alt+mouse_left", Intent::camera_orbit}},
       {{"+left_alt", ""},
        {"+mouse_left", "camera_orbit"},
        {"-left_alt", ""},
        {"+left_alt", ""},
        {"-mouse_left", ""},
        {"+mouse_left", "camera_orbit"},
        {"+left_shift", ""},
        {"-left_shift", ""},
        {"-mouse_left", ""}}},
      {"a held chord ends when its key is released first",
       {{"shift+w", Intent::camera_move_up}, {"w", Intent::camera_move_forward}},
       {{"+left_shift", ""},
        {"+w", "camera_move_up"},
        {"-w", ""},
        {"+w", "camera_move_up"},
        {"-left_shift", ""},
        {"-w", ""},
        {"+w", "camera_move_forward"}}},
      {"a plain binding held through a modifier stays on",
       {{"w", Intent::camera_move_forward}, {"ctrl+w", Intent::reset_camera}},
       {{"+w", "camera_move_forward"},
        {"+left_ctrl", "camera_move_forward"},
        {"-left_ctrl", "camera_move_forward"},
        {"+left_ctrl", "camera_move_forward"},
        {"-w", ""},
        {"+w", "reset_camera"},
        {"-left_ctrl", "reset_camera"},
        {"|", ""},
        {"-w", ""}}},
      {"either twin of a modifier holds it",
       {{"super+e", Intent::camera_move_up}},
       {{"+left_super", ""},
        {"+right_super", ""},
        {"+e", "camera_move_up"},
        {"-left_super", "camera_move_up"},
        {"-right_super", ""}}},
      {"buttons follow the same rules",
       {{"mouse_right", Intent::camera_orbit}, {"ctrl+mouse_right", Intent::toggle_pipeline}},
       {{"+mouse_right", "camera_orbit"},
        {"-mouse_right", ""},
        {"+left_ctrl", ""},
        {"+mouse_right", "toggle_pipeline"},
        {"-left_ctrl", "toggle_pipeline"},
        {"-mouse_right", "toggle_pipeline"},
        {"+left_alt", "toggle_pipeline"},
        {"+mouse_right", "camera_orbit toggle_pipeline"}}},
      // What keeps a held intent on is read again at each event: W, down as
      // ctrl+w, still holds its plain binding's intent once Up turned it on.
      {"a held input keeps on what it is bound to plainly",
       {{"w", Intent::camera_move_forward},
        {"ctrl+w", Intent::camera_move_back},
        {"up", Intent::camera_move_forward}},
       {{"+left_ctrl", ""},
        {"+w", "camera_move_back"},
        {"+up", "camera_move_forward camera_move_back"},
        {"-up", "camera_move_forward camera_move_back"},
        {"-left_ctrl", "camera_move_forward"},
        {"-w", ""}}},
      // Menu (348) sits just past the eight modifier keys: it is a key like
      // any other, never shift, pressed or released.
      {"menu is no modifier",
       {{"menu", Intent::toggle_wireframe},
        {"shift+menu", Intent::reset_camera},
        {"shift+w", Intent::camera_move_up}},
       {{"+menu", "toggle_wireframe"},
        {"-menu", "toggle_wireframe"},
        {"|", ""},
        {"+left_shift", ""},
        {"+w", "camera_move_up"},
        {"+menu", "camera_move_up reset_camera"},
        {"-menu", "camera_move_up reset_camera"},
        {"|", "camera_move_up"},
        {"+menu", "camera_move_up reset_camera"},
        {"-left_shift", "reset_camera"}}},
      // A held modifier key repeats on some systems: still held.
      {"a modifier's repeat keeps it held",
       {{"shift+w", Intent::camera_move_up}, {"ctrl+mouse_left", Intent::camera_orbit}},
       {{"+left_shift", ""},
        {"+w", "camera_move_up"},
        {"=left_shift", "camera_move_up"},
        {"=w", "camera_move_up"},
        {"-w", ""},
        {"-left_shift", ""},
        {"+right_ctrl", ""},
        {"+mouse_left", "camera_orbit"},
        {"=right_ctrl", "camera_orbit"},
        {"-right_ctrl", ""}}},
  };
  for (const Case& c : cases) expectSteps(c);
}

// Releasing one twin of a modifier while the other is held keeps the
// modifier held, whichever twin goes first, for each of the four.
TEST(Chords, EitherTwinHoldsItsModifier) {
  for (const std::string m : {"shift", "ctrl", "alt", "super"}) {
    const std::string left = "left_" + m;
    const std::string right = "right_" + m;
    for (const bool right_first : {false, true}) {
      const std::string& first = right_first ? right : left;  // released first
      const std::string& last = right_first ? left : right;
      const std::string chorded = m + "+w";
      const std::string press_left = "+" + left;
      const std::string press_right = "+" + right;
      const std::string release_first = "-" + first;
      const std::string release_last = "-" + last;
      expectSteps({chorded,
                   {{chorded, Intent::camera_move_up}},
                   {{press_left, ""},
                    {press_right, ""},
                    {"+w", "camera_move_up"},
                    {release_first, "camera_move_up"},
                    {release_last, ""},
                    {"-w", ""}}});
    }
  }
}

// A chord on each of the three main buttons keeps its held intent on
// through other keys' events, until the button or the modifier goes up.
TEST(Chords, AChordOnEachMainButtonStaysHeld) {
  for (const std::string button : {"mouse_left", "mouse_right", "mouse_middle"}) {
    const std::string chorded = "ctrl+" + button;
    const std::string press = "+" + button;
    const std::string release = "-" + button;
    expectSteps({chorded,
                 {{chorded, Intent::camera_move_down}},
                 {{"+left_ctrl", ""},
                  {press, "camera_move_down"},
                  {"+x", "camera_move_down"},
                  {"-x", "camera_move_down"},
                  {release, ""},
                  {press, "camera_move_down"},
                  {"-left_ctrl", ""},
                  {release, ""}}});
  }
}

TEST(Chords, BindKeepsOneSortedCopyOfEachChord) {
  Bindings b;
  EXPECT_TRUE(b.bind(chord("shift+f5"), Intent::reset_camera));
  EXPECT_TRUE(b.bind(chord("ctrl+r"), Intent::reset_camera));
  EXPECT_TRUE(b.bind(chord("ctrl+r"), Intent::reset_camera));
  EXPECT_TRUE(b.bind(chord("r"), Intent::reset_camera));
  EXPECT_TRUE(b.bind(chord("mouse_middle"), Intent::reset_camera));
  EXPECT_TRUE(b.bind(chord("ctrl+r"), Intent::toggle_wireframe));
  EXPECT_EQ(b.chord_count, 3);
  const std::vector<Chord> expected{chord("r"), chord("ctrl+r"), chord("shift+f5"), chord("mouse_middle")};
  EXPECT_EQ(b.inputsOf(Intent::reset_camera), expected);
  EXPECT_EQ(b.inputsOf(Intent::toggle_wireframe), std::vector<Chord>{chord("ctrl+r")});
  EXPECT_TRUE(b.inputsOf(Intent(intent_count)).empty());

  // The same bindings made in another order are the same table.
  Bindings c;
  for (const char* text : {"mouse_middle", "r", "ctrl+r", "shift+f5"})
    c.bind(chord(text), Intent::reset_camera);
  c.bind(chord("ctrl+r"), Intent::toggle_wireframe);
  EXPECT_EQ(b, c);
}

TEST(Chords, BindRefusesWhatTheTableCannotHold) {
  Bindings b;
  const Bindings empty;
  const std::pair<Chord, Intent> refused[] = {
      {Chord::ofKey(Key{512}, KeyMods::control), Intent::reset_camera},
      {Chord::ofKey(Key::r, KeyMods::caps_lock), Intent::reset_camera},
      {Chord::ofKey(Key::r, KeyMods::control | KeyMods::num_lock), Intent::reset_camera},
      {Chord::ofButton(MouseButton{3}, KeyMods::control), Intent::reset_camera},
      {Chord::ofButton(MouseButton{3}), Intent::reset_camera},
      {Chord::ofKey(Key::r, KeyMods::control), Intent(intent_count)},
      {Chord{ChordInput{2}, 1, KeyMods::control}, Intent::reset_camera},
      // A modifier key's own event counts it: these could never fire as written.
      {Chord::ofKey(Key::left_shift, KeyMods::control), Intent::reset_camera},
      {Chord::ofKey(Key::left_shift, KeyMods::shift), Intent::reset_camera},
      {Chord::ofKey(Key::left_ctrl, KeyMods::alt), Intent::reset_camera},
      {Chord::ofKey(Key{347}, KeyMods::super | KeyMods::shift), Intent::reset_camera},
  };
  for (const auto& [c, intent] : refused) {
    EXPECT_FALSE(b.bind(c, intent)) << chordText(c);
    EXPECT_EQ(b, empty);
  }
  for (std::uint16_t code = 0; code < max_chord_bindings; ++code) {
    ASSERT_TRUE(b.bind(Chord::ofKey(Key{code}, KeyMods::alt), Intent::reset_camera));
  }
  const Bindings full = b;
  EXPECT_FALSE(b.bind(Chord::ofKey(Key::z, KeyMods::alt), Intent::reset_camera));
  EXPECT_TRUE(b.bind(Chord::ofKey(Key{0}, KeyMods::alt), Intent::reset_camera)) << "already there";
  EXPECT_TRUE(b.bind(Chord::ofKey(Key::z), Intent::reset_camera)) << "plain bindings are not chords";
  b.keys[static_cast<std::size_t>(Key::z)] = 0;
  EXPECT_EQ(b, full);
}

// inputsOf reads the whole table, fields written directly included: every
// key code, all eight buttons, the chords in use.
TEST(Chords, InputsOfListsEveryEntryInChordOrder) {
  Bindings b;
  const IntentMask reset = intentBit(Intent::reset_camera);
  b.keys[0] = b.keys[511] = b.keys[static_cast<std::size_t>(Key::r)] = reset;
  b.keys[static_cast<std::size_t>(Key::w)] = intentBit(Intent::toggle_wireframe);
  for (const std::size_t button : {0U, 3U, 7U}) b.buttons[button] = reset;
  ASSERT_TRUE(b.bind(chord("alt+mouse_middle"), Intent::reset_camera));
  ASSERT_TRUE(b.bind(chord("ctrl+r"), Intent::reset_camera));
  ASSERT_TRUE(b.bind(chord("ctrl+w"), Intent::toggle_wireframe));
  EXPECT_EQ(b.inputsOf(Intent::reset_camera),
            chords({"#0", "r", "ctrl+r", "#511", "mouse_left", "alt+mouse_middle", "mouse_4", "mouse_8"}));
  EXPECT_EQ(b.inputsOf(Intent::toggle_wireframe), chords({"w", "ctrl+w"}));
}

TEST(Chords, UnbindAllRemovesPlainAndChordsOfOneIntentOnly) {
  Bindings b = default_bindings;
  b.bind(chord("ctrl+r"), Intent::reset_camera);
  b.bind(chord("ctrl+w"), Intent::toggle_wireframe);
  b.bind(chord("alt+mouse_right"), Intent::reset_camera);
  b.unbindAll(Intent::reset_camera);
  EXPECT_TRUE(b.inputsOf(Intent::reset_camera).empty());
  EXPECT_EQ(b.inputsOf(Intent::toggle_wireframe), (std::vector<Chord>{chord("ctrl+w"), chord("f1")}));
  EXPECT_EQ(b.inputsOf(Intent::camera_orbit), std::vector<Chord>{chord("mouse_right")});
  // Nothing marks R or the right button as chorded any more: alt+mouse_right is plain orbit again.
  InputState s;
  s.handleEvent(InputEvent::mousePress({.button = MouseButton::right, .mods = KeyMods::alt}), b);
  EXPECT_TRUE(s.camera_orbit);
  s.handleEvent(InputEvent::keyPress({.key = Key::r, .mods = KeyMods::control}), b);
  EXPECT_FALSE(s.reset_camera);

  Bindings expected = default_bindings;
  expected.keys[static_cast<std::size_t>(Key::r)] = 0;
  expected.bind(chord("ctrl+w"), Intent::toggle_wireframe);
  EXPECT_EQ(b, expected);
}

}  // namespace
}  // namespace tovra_input
