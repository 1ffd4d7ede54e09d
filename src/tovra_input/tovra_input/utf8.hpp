// Decoding UTF-8 one code point at a time, never reading past the text.
#pragma once

#include <cstddef>
#include <string_view>

#include <tovra_input/input.hpp>

namespace tovra_input {

// One decoded code point and the bytes it took.
struct Utf8Step {
  char32_t codepoint = replacement_character;  // the code point, or U+FFFD for an ill-formed sequence
  std::size_t length = 0;                      // bytes consumed; 0 only for empty input
};

// Decodes the code point at the start of `text`, reading no byte past its
// end. A byte that cannot start a sequence, an overlong form, a surrogate, a
// value above U+10FFFF or a sequence cut short gives U+FFFD and consumes the
// longest prefix that could still have begun a valid sequence (at least one
// byte), as Unicode recommends, so the next step resynchronises.
constexpr Utf8Step decodeUtf8(std::string_view text) noexcept {
  if (text.empty()) return {replacement_character, 0};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // Unicode's table of well-formed sequences: the lead byte fixes the length
  // and the range of the second byte; later bytes are 80..BF.
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0FU;
    if (lead == 0xE0) low = 0xA0;   // below is overlong
    if (lead == 0xED) high = 0x9F;  // above is a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07U;
    if (lead == 0xF0) low = 0x90;   // below is overlong
    if (lead == 0xF4) high = 0x8F;  // above is past U+10FFFF
  } else {
    return {replacement_character, 1};  // a continuation byte, C0, C1 or F5..FF
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size() || byte(i) < low || byte(i) > high) return {replacement_character, i};
    cp = (cp << 6U) | (byte(i) & 0x3FU);
    low = 0x80;
    high = 0xBF;
  }
  return {cp, length};
}

}  // namespace tovra_input
