// For tests: the shortest UTF-8 form of a code point, written independently
// of the module's decoder, so a test can check one against the other.
#pragma once

#include <cstdint>
#include <string>

namespace tovra_input::test {

inline std::string encodeUtf8(char32_t cp) {
  const auto byte = [](std::uint32_t b) { return static_cast<char>(b); };
  const std::uint32_t c = cp;
  if (c < 0x80) return {byte(c)};
  if (c < 0x800) return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
  if (c < 0x10000) return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
  return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
          byte(0x80 | (c & 0x3F))};
}

}  // namespace tovra_input::test
