#include "bindings_list.hpp"

#include <cstddef>
#include <string>

#include <tovra_input/chord.hpp>
#include <tovra_input/names.hpp>

namespace example {

namespace {

using tovra_input::Chord;

// `Ctrl+Z` for ctrl+w on AZERTY; empty for a button or a key without a label.
std::string label(const Chord& chord, const KeyLabels& labels) {
  if (chord.input != tovra_input::ChordInput::key || chord.code >= labels.size()) return {};
  std::string key = labels[chord.code];
  if (key.empty()) return {};
  // Letters as keycaps show them; other labels (digits, punctuation, letters
  // outside ASCII) as the window system gives them.
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
  std::string text;
  for (const tovra_input::NamedModifier& m : tovra_input::modifier_names) {
    if (!tovra_input::hasMods(chord.mods, m.flag)) continue;
    text += static_cast<char>(m.name[0] - 'a' + 'A');  // Shift, Ctrl, Alt, Super
    text += m.name.substr(1);
    text += '+';
  }
  return text + key;
}

}  // namespace

std::string bindingsList(const tovra_input::Bindings& bindings, const KeyLabels& labels) {
  std::string out;
  for (std::size_t i = 0; i < tovra_input::intent_count; ++i) {
    const auto intent = static_cast<tovra_input::Intent>(i);
    out += tovra_input::intentName(intent);
    out += ':';
    const char* separator = " ";
    for (const Chord& chord : bindings.inputsOf(intent)) {
      out += separator;
      out += tovra_input::chordText(chord);
      if (const std::string l = label(chord, labels); !l.empty()) out += " [" + l + "]";
      separator = ", ";
    }
    out += '\n';
  }
  return out;
}

}  // namespace example
