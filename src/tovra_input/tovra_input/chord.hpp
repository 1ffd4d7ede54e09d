// How a chord (vocabulary.hpp: a key or mouse button and the modifiers it
// requires) is written and read: `ctrl+r`, `shift+alt+f5`, `mouse_right`.
// Apart from the record, so that bindings.hpp and input.hpp need no <string>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tovra_input/vocabulary.hpp>

namespace tovra_input {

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
