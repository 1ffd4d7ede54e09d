/*
 * Turns an action map into text, one line for each action, built up in a single string with no
 * state kept between calls. bindingsList walks the actions by index and asks directionsOf which
 * directions to look up for the action's kind. Each chord found there is written by name, with
 * what keyLabel makes of it in brackets when that is not empty. Pad buttons, analog sources and
 * the trigger are appended after the chords, in that order.
 */
#include "bindings_list.hpp"

#include <array>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include <tovra_input/chord.hpp>
#include <tovra_input/names.hpp>

namespace example {

namespace {

using tovra_input::ActionId;
using tovra_input::ActionKind;
using tovra_input::AxisDirection;
using tovra_input::Chord;

constexpr std::array<DirectionName, 2> axis_directions{
    {{AxisDirection::negative, "negative"}, {AxisDirection::positive, "positive"}}};
constexpr std::array<DirectionName, 4> axis_2d_directions{{{AxisDirection::positive_y, "up"},
                                                           {AxisDirection::negative_y, "down"},
                                                           {AxisDirection::negative, "left"},
                                                           {AxisDirection::positive, "right"}}};
// A button's chords are looked up under positive; the empty word keeps bindingsList from printing
// a direction before them.
constexpr std::array<DirectionName, 1> button_directions{{{AxisDirection::positive, ""}}};

// `mouse_x 0.5`, `wheel_y 0.25`; `mouse 0.002` on a 2D axis; `left_stick 1`,
// `right_trigger 1`: as the bindings file names them.
std::string sourceText(const tovra_input::AxisSource& source, bool two_d) {
  std::string text;
  if (source.kind == tovra_input::AxisSourceKind::gamepad_stick ||
      source.kind == tovra_input::AxisSourceKind::gamepad_trigger) {
    // For pad sources the axis number is a GamepadAxis; for the mouse and wheel below, 0 is x and
    // anything else y.
    const auto axis = static_cast<tovra_input::GamepadAxis>(source.axis);
    text = two_d ? tovra_input::gamepadStickName(axis) : tovra_input::gamepadAxisName(axis);
  } else {
    text = source.kind == tovra_input::AxisSourceKind::wheel ? "wheel" : "mouse";
    if (!two_d) text += source.axis == 0 ? "_x" : "_y";
  }
  char scale[32];
  // %g drops trailing zeros, so a scale of 1.0 is written as 1 and 0.25 stays 0.25.
  std::snprintf(scale, sizeof scale, " %g", source.scale);
  return text + scale;
}

}  // namespace

std::string keyLabel(const Chord& chord, const KeyLabels& labels) {
  // The bound also covers an empty table: with size 0 every code is out of range, so no key gets a
  // label.
  if (chord.input != tovra_input::ChordInput::key || chord.code >= labels.size()) return {};
  std::string key = labels[chord.code];
  if (key.empty()) return {};
  // Letters as keycaps show them; other labels (digits, punctuation, letters
  // outside ASCII) as the window system gives them.
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
  std::string text;
  for (const tovra_input::NamedModifier& m : tovra_input::modifier_names) {
    if (!tovra_input::hasMods(chord.mods, m.flag)) continue;
    // Works on ASCII names that start with a lowercase letter: "ctrl" becomes "Ctrl". The order of
    // modifier_names sets the order of the prefixes.
    text += static_cast<char>(m.name[0] - 'a' + 'A');  // Shift, Ctrl, Alt, Super
    text += m.name.substr(1);
    text += '+';
  }
  return text + key;
}

std::span<const DirectionName> directionsOf(ActionKind kind) noexcept {
  // The spans view the constexpr arrays above, which last for the whole program, so callers may
  // keep them.
  if (kind == ActionKind::button) return button_directions;
  if (kind == ActionKind::axis) return axis_directions;
  if (kind == ActionKind::axis_2d) return axis_2d_directions;
  return {};
}

std::string bindingsList(const tovra_input::ActionMap& actions, const KeyLabels& labels,
                         std::optional<tovra_input::GamepadFamily> pad_family) {
  std::string out;
  for (std::size_t i = 0; i < actions.count && i < tovra_input::max_actions; ++i) {
    const auto id = static_cast<ActionId>(i);
    const ActionKind kind = actions.kinds[i];
    out += actions.actionName(id);
    out += ':';
    // A space before the first input and a comma before each later one, switched by add through
    // its reference capture; an action without inputs ends at the colon unless a trigger follows.
    const char* separator = " ";
    const auto add = [&](std::string_view word, const std::string& text) {
      out += separator;
      if (!word.empty()) out.append(word).append(" ");
      out += text;
      separator = ", ";
    };
    for (const auto& [direction, word] : directionsOf(kind)) {
      for (const Chord& chord : actions.inputsOf(id, direction)) {
        std::string text = tovra_input::chordText(chord);
        if (const std::string l = keyLabel(chord, labels); !l.empty()) text += " [" + l + "]";
        add(word, text);
      }
    }
    for (const tovra_input::GamepadButton button : actions.padButtonsOf(id)) {
      std::string text(tovra_input::gamepadButtonName(button));
      if (pad_family)
        text.append(" [").append(tovra_input::gamepadButtonLabel(button, *pad_family)).append("]");
      add({}, text);
    }
    for (const tovra_input::AxisSource& source : actions.sourcesOf(id))
      add({}, sourceText(source, kind == ActionKind::axis_2d));
    if (const tovra_input::Trigger& t = actions.triggers[i];
        kind == ActionKind::button && t.kind != tovra_input::TriggerKind::press) {
      const auto k = static_cast<std::size_t>(t.kind);
      // A kind past the name table is shown as "?" instead of indexing beyond it.
      const std::string_view name =
          k < tovra_input::trigger_kind_count ? tovra_input::trigger_kind_names[k] : "?";
      char trigger[64];
      // The precision passes the name's length, since a string_view need not end in a null; hold
      // with 1.0 seconds gives " (hold 1s)".
      std::snprintf(trigger, sizeof trigger, " (%.*s %gs)", static_cast<int>(name.size()), name.data(),
                    t.seconds);
      out += trigger;
    }
    out += '\n';
  }
  return out;
}

}  // namespace example
