/*
 * Converts between chord text such as "ctrl+r" and Chord values. parseChord reads modifiers up to
 * the last '+' and a key or mouse button after it; on failure it returns an error kind and the
 * position of the offending part. chordErrorText turns that into a message and needs the same text
 * that was parsed, since the result holds only offsets. chordText goes the other way.
 */
#include <tovra_input/chord.hpp>

#include <algorithm>
#include <array>
#include <optional>

#include <tovra_input/names.hpp>

namespace tovra_input {
namespace {

ChordParse failed(ChordError error, std::size_t begin, std::size_t size) noexcept {
  return {.chord = {}, .error = error, .part_begin = begin, .part_size = size};
}

}  // namespace

ChordParse parseChord(std::string_view text) noexcept {
  KeyMods mods = KeyMods::none;
  std::size_t begin = 0;
  for (;;) {
    // For "ctrl+r" the first pass finds '+' at 4 and takes "ctrl"; the second starts at 5, finds
    // none and takes "r" as the input.
    const std::size_t plus = text.find('+', begin);
    const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
    const std::string_view part = text.substr(begin, end - begin);
    // Catches empty text, a leading or doubled '+', and a trailing one: "ctrl+" fails at offset 5.
    // begin never exceeds the text size, so substr cannot throw in this noexcept function.
    if (part.empty()) return failed(ChordError::empty_part, begin, 0);
    if (plus == std::string_view::npos) {
      if (const auto key = keyFromName(part)) {
        // A modifier key is accepted only as the whole chord.
        if (mods != KeyMods::none && isModifierKey(*key)) {
          return failed(ChordError::modifier_key, begin, part.size());
        }
        return {.chord = Chord::ofKey(*key, mods)};
      }
      if (const auto button = mouseButtonFromName(part)) return {.chord = Chord::ofButton(*button, mods)};
      return failed(ChordError::unknown_input, begin, part.size());
    }
    const auto flag = modifierFromName(part);
    if (!flag || !hasMods(chord_mods, *flag)) return failed(ChordError::unknown_modifier, begin, part.size());
    // In "ctrl+ctrl+r" the second "ctrl" is reported, at offset 5 with size 4.
    if (hasMods(mods, *flag)) return failed(ChordError::repeated_modifier, begin, part.size());
    mods = mods | *flag;
    begin = plus + 1;
  }
}

std::string chordText(const Chord& chord) {
  if (!chord.valid()) return {};
  std::string text = modifiersText(chord.mods);
  if (!text.empty()) text += '+';
  if (chord.input == ChordInput::mouse_button) {
    text += mouseButtonName(MouseButton(chord.code));
  } else {
    text += keyText(Key(chord.code));
  }
  return text;
}

std::string chordErrorText(const ChordParse& parse, std::string_view text) {
  const std::string part =
      quoteForMessage(text.substr(std::min(parse.part_begin, text.size()), parse.part_size));
  const std::string in = " in " + quoteForMessage(text);
  switch (parse.error) {
    case ChordError::none: return {};
    case ChordError::empty_part:
      return "empty name" + in +
             " (a chord is modifiers and a key or mouse button joined by '+', like \"ctrl+r\")";
    case ChordError::unknown_modifier:
      return "unknown modifier " + part + in + " (the modifiers are shift, ctrl, alt and super)";
    case ChordError::repeated_modifier: return "modifier " + part + " written twice" + in;
    case ChordError::modifier_key:
      return "modifier key " + part + " takes no modifiers" + in + " (a modifier key is bound alone, like " +
             part + ")";
    case ChordError::unknown_input: {
      std::string message = "unknown key or mouse button " + part;
      // When the part is the whole text, quoting the text as well would only repeat it.
      if (parse.part_size != text.size()) message += in;
      if (modifierFromName(text.substr(parse.part_begin, parse.part_size))) {
        message += " (a modifier key alone is left_shift, right_ctrl, ...)";
      }
      return message;
    }
  }
  // Reached only by a value outside the enumerators handled above.
  return "unknown chord error" + in;
}

}  // namespace tovra_input
