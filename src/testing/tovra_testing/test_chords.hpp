// For tests: chords from their text, failing the test on a typo.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <tovra_input/chord.hpp>

namespace tovra_input {

inline Chord chord(std::string_view text) {
  const ChordParse p = parseChord(text);
  EXPECT_EQ(p.error, ChordError::none) << text;
  return p.chord;
}

inline std::vector<Chord> chords(std::initializer_list<std::string_view> texts) {
  std::vector<Chord> out;
  std::ranges::transform(texts, std::back_inserter(out), chord);
  return out;
}

}  // namespace tovra_input
