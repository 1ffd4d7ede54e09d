/*
 * Checks that chord text and chord values convert both ways: parseChord reads text such as
 * "ctrl+r", chordText writes it back, and chordErrorText explains a failed parse. Tables pin the
 * accepted spellings, each refusal with the piece of text it points at, and the message wording.
 * One exhaustive loop sends the valid chords through chordText and then parseChord, so the writer
 * and the reader can't drift apart unnoticed. The tests share no state and can run in any order.
 */
#include <tovra_input/chord.hpp>

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace tovra_input {
namespace {

constexpr KeyMods shift = KeyMods::shift;
constexpr KeyMods ctrl = KeyMods::control;
constexpr KeyMods alt = KeyMods::alt;
constexpr KeyMods super = KeyMods::super;

TEST(ChordText, ReadsModifiersInAnyOrderAndCase) {
  // Numbers in text differ by device: "#300" is the key code itself, while "mouse_8" counts from
  // one and so means MouseButton{7}. A modifier key such as left_shift is accepted as the input
  // when it stands alone.
  const std::pair<std::string_view, Chord> cases[] = {
      {"r", Chord::ofKey(Key::r)},
      {"ctrl+r", Chord::ofKey(Key::r, ctrl)},
      {"shift+alt+f5", Chord::ofKey(Key::f5, shift | alt)},
      {"ALT+Shift+F5", Chord::ofKey(Key::f5, shift | alt)},
      {"super+ctrl+shift+alt+#300", Chord::ofKey(Key{300}, shift | ctrl | alt | super)},
      {"alt+mouse_left", Chord::ofButton(MouseButton::left, alt)},
      {"Ctrl+MOUSE_8", Chord::ofButton(MouseButton{7}, ctrl)},
      {"left_shift", Chord::ofKey(Key::left_shift)},
      {"#0", Chord::ofKey(Key{0})},
  };
  for (const auto& [text, chord] : cases) {
    const ChordParse p = parseChord(text);
    EXPECT_EQ(p.error, ChordError::none) << text;
    EXPECT_EQ(p.chord, chord) << text;
  }
}

TEST(ChordText, RefusesBadTextNamingThePart) {
  struct Case {
    std::string_view text;
    ChordError error;
    // Keeps the case and spaces of the input, as in "SHIFT" or "ctrl ".
    std::string_view part;  // the text at part_begin, part_size
  };
  // What follows the last '+' is the input and the parts before it must be modifiers. So "r+ctrl"
  // fails at "r", and "ctrl" alone is looked up as an input and not found.
  const Case cases[] = {
      {"", ChordError::empty_part, ""},
      {"+", ChordError::empty_part, ""},
      {"+r", ChordError::empty_part, ""},
      {"ctrl+", ChordError::empty_part, ""},
      {"ctrl++r", ChordError::empty_part, ""},
      {"hyper+r", ChordError::unknown_modifier, "hyper"},
      {"caps_lock+r", ChordError::unknown_modifier, "caps_lock"},
      {"control+r", ChordError::unknown_modifier, "control"},
      {"ctrl +r", ChordError::unknown_modifier, "ctrl "},
      {"r+ctrl", ChordError::unknown_modifier, "r"},
      {"ctrl+alt+ctrl+r", ChordError::repeated_modifier, "ctrl"},
      {"shift+SHIFT+r", ChordError::repeated_modifier, "SHIFT"},
      {"ctrl+kk", ChordError::unknown_input, "kk"},
      {"ctrl", ChordError::unknown_input, "ctrl"},
      {"alt+#512", ChordError::unknown_input, "#512"},
      {"alt+mouse_9", ChordError::unknown_input, "mouse_9"},
      {"ctrl+left_shift", ChordError::modifier_key, "left_shift"},
      {"shift+left_shift", ChordError::modifier_key, "left_shift"},
      {"shift+LEFT_SHIFT", ChordError::modifier_key, "LEFT_SHIFT"},
      {"alt+super+right_super", ChordError::modifier_key, "right_super"},
      {"ctrl+#342", ChordError::modifier_key, "#342"},
  };
  for (const Case& c : cases) {
    const ChordParse p = parseChord(c.text);
    EXPECT_EQ(p.error, c.error) << c.text;
    // Must come before substr, which throws when the start lies beyond the end of the text.
    ASSERT_LE(p.part_begin + p.part_size, c.text.size()) << c.text;
    EXPECT_EQ(c.text.substr(p.part_begin, p.part_size), c.part) << c.text;
  }
  // The empty part is located where it is missing.
  EXPECT_EQ(parseChord("ctrl++r").part_begin, 5U);
  // "ctrl+" has five characters, so 5 is the end of the text, still a legal start for an empty
  // substr.
  EXPECT_EQ(parseChord("ctrl+").part_begin, 5U);
}

TEST(ChordText, EveryValidChordRoundTrips) {
  std::size_t checked = 0;
  // Counting up to chord_mods visits each modifier combination only while the four flags fill the
  // lowest bits; the final count relies on 16 of them.
  for (unsigned m = 0; m <= static_cast<unsigned>(chord_mods); ++m) {
    const auto mods = static_cast<KeyMods>(m);
    // One index covers both devices: 0 to 511 are key codes, then 512 to 519 become mouse buttons
    // 0 to 7.
    for (std::size_t code = 0; code < key_code_count + mouse_button_max + 1; ++code) {
      const Chord chord = code < key_code_count ? Chord::ofKey(Key(code), mods)
                                                : Chord::ofButton(MouseButton(code - key_code_count), mods);
      if (code >= 340 && code <= 347 && m != 0) {  // a modifier key takes no modifiers
        EXPECT_FALSE(chord.valid()) << code;
        EXPECT_EQ(chordText(chord), "");
        continue;
      }
      ASSERT_TRUE(chord.valid());
      const std::string text = chordText(chord);
      const ChordParse p = parseChord(text);
      EXPECT_EQ(p.error, ChordError::none) << text;
      EXPECT_EQ(p.chord, chord) << text;
      ++checked;
    }
  }
  // Catches a loop that skips too much: 16 * 520 = 8320 combinations, less 8 modifier keys under
  // 15 non-empty modifier sets, leaves 8200.
  EXPECT_EQ(checked, 16U * 520U - 15U * 8U);
}

TEST(ChordText, WritesTheCanonicalSpelling) {
  // Flags carry no order, so the writer picks it: shift comes before alt here although alt is
  // given first.
  EXPECT_EQ(chordText(Chord::ofKey(Key::f5, alt | shift)), "shift+alt+f5");
  EXPECT_EQ(chordText(Chord::ofKey(Key::r, super | ctrl)), "ctrl+super+r");
  EXPECT_EQ(chordText(Chord::ofKey(Key{255})), "#255");
  EXPECT_EQ(chordText(Chord::ofButton(MouseButton::right)), "mouse_right");
  // Not chords: nothing to write.
  const Chord invalid[] = {Chord::ofKey(Key{512}), Chord::ofButton(MouseButton{8}),
                           Chord::ofKey(Key::r, KeyMods::caps_lock), Chord{ChordInput{2}, 0, {}}};
  // The key code and the button are each one past their last valid value, and caps_lock is a
  // KeyMods value that no chord may carry.
  for (const Chord& c : invalid) {
    EXPECT_FALSE(c.valid());
    EXPECT_EQ(chordText(c), "");
  }
}

// The 'in "..."' clause appears only when the part is shorter than the whole text, so "kk" goes
// without it. Control bytes, quotes and backslashes are escaped.
TEST(ChordText, ErrorMessagesQuoteWhatWasWritten) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"hyper+r", R"(unknown modifier "hyper" in "hyper+r" (the modifiers are shift, ctrl, alt and super))"},
      {"ctrl+ctrl+r", R"(modifier "ctrl" written twice in "ctrl+ctrl+r")"},
      {"kk", R"(unknown key or mouse button "kk")"},
      {"ctrl+left_shift",
       R"(modifier key "left_shift" takes no modifiers in "ctrl+left_shift" (a modifier key is bound alone, like "left_shift"))"},
      {"ctrl+kk", R"(unknown key or mouse button "kk" in "ctrl+kk")"},
      {"shift",
       R"(unknown key or mouse button "shift" (a modifier key alone is left_shift, right_ctrl, ...))"},
      {"alt+ctrl",
       R"(unknown key or mouse button "ctrl" in "alt+ctrl" (a modifier key alone is left_shift, right_ctrl, ...))"},
      {"ctrl+",
       R"(empty name in "ctrl+" (a chord is modifiers and a key or mouse button joined by '+', like "ctrl+r"))"},
      {"a\x1b[2J\"\\", R"(unknown key or mouse button "a\x1B[2J\"\\")"},
  };
  // The parse holds offsets, not characters, so the message needs the same text that was parsed.
  for (const auto& [text, message] : cases) EXPECT_EQ(chordErrorText(parseChord(text), text), message);
  EXPECT_EQ(chordErrorText(parseChord("r"), "r"), "");
  // A parse whose error is no ChordError still gets a line naming the text.
  EXPECT_EQ(chordErrorText({.chord = {}, .error = ChordError{6}, .part_begin = 0, .part_size = 1}, "r"),
            R"(unknown chord error in "r")");
}

}  // namespace
}  // namespace tovra_input
