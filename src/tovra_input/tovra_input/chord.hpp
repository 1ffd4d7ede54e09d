// A chord: a key or mouse button and the modifiers it requires, and how one
// is written (`ctrl+r`, `shift+alt+f5`, `mouse_right`).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tovra_input/vocabulary.hpp>

namespace tovra_input {

// The modifiers a chord can require. Caps and num lock are states, never
// part of a chord.
inline constexpr KeyMods chord_mods = KeyMods::shift | KeyMods::control | KeyMods::alt | KeyMods::super;

// What a chord's code numbers.
enum class ChordInput : std::uint8_t {
  key = 0,
  mouse_button = 1,
};

// A key or mouse button and the modifiers it requires. With modifiers it
// fires only while exactly those of shift, ctrl, alt and super are held;
// without, it is a plain binding, which fires whatever modifiers are held
// unless a chord of the same input matched them. Ordered keys first, then
// buttons, by code, then by modifiers: the order files are written in.
struct Chord {
  ChordInput input = ChordInput::key;  // a key or a mouse button
  std::uint16_t code = 0;              // the Key's or MouseButton's value
  KeyMods mods{};                      // required modifiers, within chord_mods

  static constexpr Chord ofKey(Key key, KeyMods mods = KeyMods::none) noexcept {
    return {ChordInput::key, static_cast<std::uint16_t>(key), mods};
  }
  static constexpr Chord ofButton(MouseButton button, KeyMods mods = KeyMods::none) noexcept {
    return {ChordInput::mouse_button, static_cast<std::uint16_t>(button), mods};
  }

  // True for a key below 512 or a button up to 7, with modifiers only from
  // chord_mods and none on a modifier key: a modifier key's own event counts
  // it as held, so `ctrl+left_shift` could never fire as written and
  // `shift+left_shift` would fire on a bare Left Shift. A modifier key is
  // bound alone, by its own name.
  [[nodiscard]] constexpr bool valid() const noexcept {
    const std::size_t codes = input == ChordInput::key            ? key_code_count
                              : input == ChordInput::mouse_button ? mouse_button_max + 1
                                                                  : 0;
    const bool modified_modifier_key =
        input == ChordInput::key && mods != KeyMods::none && isModifierKey(Key(code));
    return code < codes && (mods & chord_mods) == mods && !modified_modifier_key;
  }

  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
  friend constexpr auto operator<=>(const Chord&, const Chord&) noexcept = default;
};

// What is wrong with a chord's text.
enum class ChordError : std::uint8_t {
  none = 0,
  empty_part = 1,         // nothing before, between or after a '+'
  unknown_modifier = 2,   // a part before the last is not shift, ctrl, alt or super
  repeated_modifier = 3,  // a modifier written twice
  unknown_input = 4,      // the last part is no key or mouse button name
  modifier_key = 5,       // the input is a modifier key (left_shift, ...) and modifiers are written
};

// The outcome of reading a chord: the chord, or the error and the part of the
// text it concerns.
struct ChordParse {
  Chord chord;                          // when error is none
  ChordError error = ChordError::none;  // what is wrong
  std::size_t part_begin = 0;           // offset of the faulty part in the text
  std::size_t part_size = 0;            // its length (0 for an empty part)
};

// Reads a chord written as modifiers and an input joined by '+': `ctrl+r`,
// `shift+alt+f5`, `alt+mouse_left`, `r`. The input is the last part: a key
// name or `#NNN` (keyFromName) or a mouse button name. The modifiers are
// shift, ctrl, alt and super, in any order, each at most once. Every name is
// read in any ASCII case; no spaces. `left_shift` alone is the key itself,
// and a modifier key takes no modifiers (see Chord::valid).
ChordParse parseChord(std::string_view text) noexcept;

// The chord's text as parseChord reads it: lower case, modifiers in the order
// shift, ctrl, alt, super, then the input's name (`#NNN` for an unnamed key).
// Empty for a chord that is not valid().
std::string chordText(const Chord& chord);

// A message for a failed parse of `text`: `unknown modifier "hyper" in
// "hyper+r" (...)`. Empty when parse.error is none.
std::string chordErrorText(const ChordParse& parse, std::string_view text);

}  // namespace tovra_input
