#include <tovra_input/utf8.hpp>

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <tovra_testing/utf8_encode.hpp>

namespace tovra_input {
namespace {

using test::encodeUtf8;

TEST(Utf8, EveryScalarValueRoundTrips) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (!isScalarValue(cp)) continue;
    const std::string bytes = encodeUtf8(cp);
    const Utf8Step step = decodeUtf8(bytes);
    ASSERT_EQ(step.codepoint, cp) << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(step.length, bytes.size()) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// A step over `bytes` consumes at least one byte and no more than it has,
// and what it accepts is a scalar value in its one shortest form.
testing::AssertionResult wellFormedStep(const std::string& bytes) {
  const Utf8Step step = decodeUtf8(bytes);
  const auto failure = [&] { return testing::AssertionFailure() << testing::PrintToString(bytes); };
  if (step.length < 1 || step.length > bytes.size()) return failure() << " consumed " << step.length;
  const bool refused = step.codepoint == replacement_character && bytes.compare(0, 3, "\xEF\xBF\xBD") != 0;
  if (refused) return testing::AssertionSuccess();
  if (!isScalarValue(step.codepoint) || encodeUtf8(step.codepoint) != bytes.substr(0, step.length)) {
    return failure() << " gave U+" << std::hex << static_cast<std::uint32_t>(step.codepoint);
  }
  return testing::AssertionSuccess();
}

// Every sequence of one to three bytes, and every four-byte one after a lead
// of four with a boundary case last: no overlong form, surrogate or value
// past U+10FFFF gets through.
TEST(Utf8, AcceptsOnlyShortestFormsOfScalarValues) {
  for (unsigned a = 0; a < 256; ++a) {
    ASSERT_TRUE(wellFormedStep(std::string(1, static_cast<char>(a))));
    for (unsigned b = 0; b < 256; ++b) {
      std::string bytes{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_TRUE(wellFormedStep(bytes));
      if (a < 0xE0) continue;  // a third byte matters only after a lead of three or four
      for (unsigned c = 0; c < 256; ++c) {
        bytes.resize(2);
        bytes += static_cast<char>(c);
        ASSERT_TRUE(wellFormedStep(bytes));
        if (a < 0xF0 || a > 0xF4) continue;
        for (const unsigned d : {0x00U, 0x7FU, 0x80U, 0xBFU, 0xC0U, 0xFFU}) {
          ASSERT_TRUE(wellFormedStep(bytes + static_cast<char>(d)));
        }
      }
    }
  }
}

}  // namespace
}  // namespace tovra_input
