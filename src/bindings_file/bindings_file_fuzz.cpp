// Fuzz target: arbitrary text as a bindings file, read for the intents alone
// and for a fixed application's actions. Whatever the text, reading it
// either succeeds with a table (a map) that writes and reads back to itself,
// or fails with a position in the text (none only for a text over the size
// cap) and leaves the table untouched; a text the intents' reader takes, the
// actions' reader takes to the same intents. Built for libFuzzer with clang, or with a
// small main that replays files. Run with -max_len=65536
// (max_bindings_file_bytes), so that the deepest nesting the cap allows is
// reached.
#include <tovra_input/bindings_file.hpp>
#include <tovra_testing/fuzz_main.hpp>  // main, without libFuzzer

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tovra_input::ActionId;
using tovra_input::ActionKind;
using tovra_input::ActionMap;
using tovra_input::AxisDirection;
using tovra_input::AxisSource;
using tovra_input::Bindings;
using tovra_input::Chord;
using tovra_input::Key;

void require(bool ok, const char* what, std::string_view text) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n%.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
  }
}

// A table unlike the defaults, with a chord, so a change shows.
Bindings before() {
  Bindings b;
  b.bind(tovra_input::Chord::ofKey(tovra_input::Key{300}, tovra_input::KeyMods::alt),
         tovra_input::Intent::toggle_pipeline);
  return b;
}

// An application's actions: two of each kind, with keys, a chord, pad
// buttons, sources and a timed trigger bound. Its intents are the stock
// ones, with their pad buttons.
ActionMap actionDefaults() {
  ActionMap m;
  const ActionId select = m.add("select", ActionKind::button).id;
  const ActionId help = m.add("toggle_help", ActionKind::button, {tovra_input::TriggerKind::tap, 0.25}).id;
  const ActionId zoom = m.add("zoom", ActionKind::axis).id;
  const ActionId steer = m.add("steer", ActionKind::axis).id;
  const ActionId look = m.add("look", ActionKind::axis_2d).id;
  const ActionId pan = m.add("pan", ActionKind::axis_2d).id;
  m.bind(select, Chord::ofButton(tovra_input::MouseButton::left));
  m.bind(select, Chord::ofKey(Key::e, tovra_input::KeyMods::control));
  m.bind(help, Chord::ofKey(Key::f1));
  m.bind(zoom, Chord::ofKey(Key::q), AxisDirection::negative);
  m.bind(zoom, Chord::ofKey(Key::z));
  m.bind(zoom, AxisSource::wheel(1, 0.5));
  m.bind(steer, AxisSource::mouseMotion(0, -0.01));
  m.bind(look, Chord::ofKey(Key::up), AxisDirection::positive_y);
  m.bind(look, AxisSource::mouseMotion(0, 0.002));
  m.bind(pan, Chord::ofButton(tovra_input::MouseButton::middle), AxisDirection::negative);
  m.bind(select, tovra_input::GamepadButton::east);
  m.bind(look, AxisSource::gamepad(tovra_input::GamepadAxis::right_x, 2.0));
  m.bind(zoom, AxisSource::gamepad(tovra_input::GamepadAxis::left_trigger, -1.0));
  return m;
}

// The defaults with a change, so a change by a refused file shows.
ActionMap actionsBefore(const ActionMap& defaults) {
  ActionMap m = defaults;
  m.intents = before();
  m.bind(*m.actionFromName("select"), Chord::ofKey(Key{300}, tovra_input::KeyMods::alt));
  m.bind(*m.actionFromName("pan"), AxisSource::wheel(0, 3.0));
  return m;
}

void requirePlace(const tovra_input::BindingsFileError& error, std::string_view text) {
  const bool too_large = text.size() > tovra_input::max_bindings_file_bytes;
  require(too_large == (error.line == 0), "a place for a text over the cap, or none for one within", text);
  require(too_large || error.column >= 1, "an error without a column", text);
  require(error.file == "fuzz.toml" && !error.what.empty(), "an error without its file or reason", text);
}

void runOne(std::string_view text) {
  static const ActionMap defaults = actionDefaults();
  static const ActionMap actions_before = actionsBefore(defaults);
  ActionMap m = actions_before;
  if (const auto error = tovra_input::parseBindings(text, "fuzz.toml", m, defaults)) {
    require(m == actions_before, "a refused file changed the map", text);
    requirePlace(*error, text);
  } else {
    require(m.count == defaults.count && m.kinds == defaults.kinds && m.names == defaults.names,
            "the file changed which actions there are", text);
    const std::string written = tovra_input::formatBindings(m, defaults);
    ActionMap again = actions_before;
    const auto error_again = tovra_input::parseBindings(written, "written.toml", again, defaults);
    require(!error_again, "what was written for the actions does not read back", written);
    require(again == m, "what was written reads back to another map", written);
    require(tovra_input::formatBindings(again, defaults) == written, "a map read back writes another text",
            written);
  }

  const Bindings original = before();
  Bindings b = original;
  if (const auto error = tovra_input::parseBindings(text, "fuzz.toml", b)) {
    require(b == original, "a refused file changed the table", text);
    requirePlace(*error, text);
    return;
  }
  const std::string written = tovra_input::formatBindings(b);
  Bindings again = original;
  const auto error = tovra_input::parseBindings(written, "written.toml", again);
  require(!error, "what was written does not read back", written);
  require(again == b, "what was written reads back to another table", written);
  // A file of intents means the same to the actions' reader.
  ActionMap over = actions_before;
  require(!tovra_input::parseBindings(text, "fuzz.toml", over, defaults), "the actions' reader refuses it",
          text);
  require(over.intents == b, "the actions' reader reads other intents", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runOne({reinterpret_cast<const char*>(data), size});
  return 0;
}
