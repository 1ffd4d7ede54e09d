#include <tovra_input/names.hpp>

#include <tovra_input/input.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <tovra_testing/utf8_encode.hpp>

namespace tovra_input {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

TEST(KeyNames, EveryCodeRoundTripsByNameOrNumber) {
  std::size_t named = 0;
  for (std::size_t code = 0; code < key_code_count; ++code) {
    const Key key{static_cast<std::uint16_t>(code)};
    // Appended rather than "#" + ...: GCC 12 gives a false -Wrestrict on that at -O2.
    std::string number{"#"};
    number += std::to_string(code);
    EXPECT_EQ(keyFromName(number), key) << number;
    EXPECT_EQ(keyFromName(keyText(key)), key) << keyText(key);
    const std::string_view name = keyName(key);
    EXPECT_EQ(keyText(key), name.empty() ? number : std::string(name));
    if (name.empty()) continue;
    ++named;
    EXPECT_EQ(keyFromName(name), key) << name;
    EXPECT_EQ(keyFromName(upper(name)), key) << name;
  }
  EXPECT_EQ(named, named_keys.size());
  for (const NamedKey& k : named_keys) EXPECT_EQ(keyName(k.key), k.name);
}

TEST(KeyNames, TheModulesKeysKeepTheirMemberNames) {
  const std::pair<Key, std::string_view> keys[] = {
      {Key::w, "w"},
      {Key::space, "space"},
      {Key::left_shift, "left_shift"},
      {Key::left_ctrl, "left_ctrl"},
      {Key::right_alt, "right_alt"},
      {Key::up, "up"},
      {Key::right, "right"},
      {Key::f12, "f12"},
      {Key::escape, "escape"},
  };
  for (const auto& [key, name] : keys) EXPECT_EQ(keyName(key), name);
  EXPECT_EQ(keyFromName("Left_Shift"), Key::left_shift);
  EXPECT_EQ(keyFromName("KP_5"), Key{325});
  EXPECT_EQ(keyFromName("grave_accent"), Key{96});
  EXPECT_EQ(keyFromName("#087"), Key::w);
  EXPECT_EQ(keyFromName("#0"), Key{0});
}

TEST(KeyNames, UnnamedCodesHaveNoName) {
  for (const int code : {0, 31, 33, 58, 97, 160, 163, 255, 270, 349, 511, 512, 65535}) {
    EXPECT_EQ(keyName(Key(code)), "") << code;
  }
}

TEST(KeyNames, RefusesWhatIsNoKey) {
  const char* const bad[] = {
      "",         "#",          "#512",      "#999", "#1000", "#0001",        "#-1",        "#+1",
      "# 1",      "#1 ",        "#1a",       "#x20", " w",    "w ",           "ww",         "##1",
      "1#",       "left-shift", "leftshift", "ctrl", "shift", "left_control", "mouse_left", "camera_orbit",
      "\xc3\xa9", "f26",        "kp_10",
  };
  for (const char* name : bad) EXPECT_EQ(keyFromName(name), std::nullopt) << '"' << name << '"';
  EXPECT_EQ(keyFromName(std::string_view("w\0", 2)), std::nullopt);
}

// keyNamed reads what keyFromName reads, at compile time: every name of the
// table in lower and upper case, and every code written `#NNN`.
consteval bool everyKeyIsNamedAtCompileTime() {
  for (const NamedKey& k : named_keys) {
    std::array<char, 16> upper_name{};
    for (std::size_t i = 0; i < k.name.size(); ++i) {
      const char c = k.name[i];
      upper_name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (keyNamed(k.name) != k.key || keyNamed({upper_name.data(), k.name.size()}) != k.key) return false;
  }
  for (std::size_t code = 0; code < key_code_count; ++code) {
    const std::array<char, 4> number{'#', static_cast<char>('0' + code / 100),
                                     static_cast<char>('0' + code / 10 % 10),
                                     static_cast<char>('0' + code % 10)};
    if (keyNamed({number.data(), number.size()}) != Key(code)) return false;
  }
  return true;
}
static_assert(everyKeyIsNamedAtCompileTime());

TEST(KeyNamed, NamesKeysTheEnumerationDoesNotAtCompileTime) {
  constexpr Key g = keyNamed("g");
  static_assert(g == Key{71});
  constexpr std::pair<Key, std::string_view> keys[] = {
      {keyNamed("g"), "g"},
      {keyNamed("KP_Enter"), "kp_enter"},
      {keyNamed("grave_accent"), "grave_accent"},
      {keyNamed("#400"), ""},
      {keyNamed("#071"), "g"},
      {keyNamed("Left_Shift"), "left_shift"},
      {keyNamed("world_1"), "world_1"},
      {keyNamed("0"), "0"},
  };
  for (const auto& [key, name] : keys) {
    EXPECT_EQ(keyName(key), name);
    if (!name.empty()) {
      EXPECT_EQ(keyFromName(name), key);
    }
  }
  EXPECT_EQ(keyNamed("left_shift"), Key::left_shift);
  EXPECT_EQ(keyNamed("#400"), Key{400});
}

TEST(MouseButtonNames, RoundTripAndRefusals) {
  for (std::uint8_t b = 0; b <= mouse_button_max; ++b) {
    const std::string_view name = mouseButtonName(MouseButton{b});
    ASSERT_FALSE(name.empty()) << int{b};
    EXPECT_EQ(mouseButtonFromName(name), MouseButton{b});
    EXPECT_EQ(mouseButtonFromName(upper(name)), MouseButton{b});
  }
  const std::string_view names[] = {"mouse_left", "mouse_right", "mouse_middle", "mouse_4",
                                    "mouse_5",    "mouse_6",     "mouse_7",      "mouse_8"};
  for (std::uint8_t b = 0; b <= mouse_button_max; ++b) EXPECT_EQ(mouseButtonName(MouseButton{b}), names[b]);
  EXPECT_EQ(mouseButtonName(MouseButton{8}), "");
  EXPECT_EQ(mouseButtonName(MouseButton{255}), "");
  for (const char* name : {"", "mouse_", "mouse_1", "mouse_3", "mouse_9", "left", "mouse left", "#1"}) {
    EXPECT_EQ(mouseButtonFromName(name), std::nullopt) << name;
  }
}

// Each intent's name must select the InputState field of that name: a
// file's `camera_orbit` has to drive camera_orbit.
TEST(IntentNames, EachNameDrivesItsField) {
  const std::pair<std::string_view, bool InputState::*> fields[] = {
      {"camera_move_forward", &InputState::camera_move_forward},
      {"camera_move_back", &InputState::camera_move_back},
      {"camera_move_left", &InputState::camera_move_left},
      {"camera_move_right", &InputState::camera_move_right},
      {"camera_move_up", &InputState::camera_move_up},
      {"camera_move_down", &InputState::camera_move_down},
      {"camera_orbit", &InputState::camera_orbit},
      {"should_close", &InputState::should_close},
      {"toggle_wireframe", &InputState::toggle_wireframe},
      {"toggle_pipeline", &InputState::toggle_pipeline},
      {"reset_camera", &InputState::reset_camera},
  };
  ASSERT_EQ(std::size(fields), intent_count);
  for (const auto& [name, field] : fields) {
    const std::optional<Intent> intent = intentFromName(name);
    ASSERT_TRUE(intent.has_value()) << name;
    EXPECT_EQ(intentName(*intent), name);
    EXPECT_EQ(intentFromName(upper(name)), intent);
    Bindings b;
    ASSERT_TRUE(b.bind(Key{71}, *intent));
    InputState s;
    s.handleEvent(InputEvent::keyPress({.key = Key{71}}), b);
    EXPECT_TRUE(s.*field) << name;
  }
  EXPECT_EQ(intentName(Intent(intent_count)), "");
  EXPECT_EQ(intentName(Intent(255)), "");
  for (const char* name : {"", "camera", "camera_move_forward ", "camera-orbit", "0"}) {
    EXPECT_EQ(intentFromName(name), std::nullopt) << name;
  }
}

// One spelling of every modifier flag, for chords and recordings alike.
TEST(ModifierNames, EveryFlagRoundTripsAndUnnamedBitsShowInHex) {
  unsigned all = 0;
  for (const NamedModifier& m : modifier_names) {
    EXPECT_EQ(modifierFromName(m.name), m.flag) << m.name;
    EXPECT_EQ(modifierFromName(upper(m.name)), m.flag) << m.name;
    EXPECT_EQ(modifiersText(m.flag), m.name);
    all |= static_cast<unsigned>(m.flag);
  }
  EXPECT_EQ(all, key_mods_all) << "every defined flag has a name";
  const std::pair<KeyMods, std::string_view> texts[] = {
      {KeyMods::none, ""},
      {KeyMods::super | KeyMods::shift, "shift+super"},
      {KeyMods(0x3F), "shift+ctrl+alt+super+caps_lock+num_lock"},
      {KeyMods(0x40), "0x40"},
      {KeyMods(0xD2), "ctrl+caps_lock+0xC0"},
  };
  for (const auto& [mods, text] : texts) EXPECT_EQ(modifiersText(mods), text);
  for (const char* name : {"", "control", "ctl", "shift ", "caps", "0x01", "left_shift", "shift+alt"}) {
    EXPECT_EQ(modifierFromName(name), std::nullopt) << name;
  }
}

// Whatever a file holds, the quoted text leaves the terminal nothing to act on.
TEST(QuoteForMessage, EscapesWhatATerminalWouldActOn) {
  const struct {
    std::string_view text;
    std::string_view quoted;
  } cases[] = {
      {"w", R"("w")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\x1B[31m", R"("\x1B[31m")"},
      {"\x7F", R"("\x7F")"},
      {"\xC2\x9B"
       "31m",
       R"("\u{009B}31m")"},  // CSI as a C1 control
      {"\xE2\x80\xAE"
       "abc",
       R"("\u{202E}abc")"},                      // right-to-left override
      {"\xE2\x81\xA6x", R"("\u{2066}x")"},       // left-to-right isolate
      {"\xD8\x9Cx", R"("\u{061C}x")"},           // Arabic letter mark
      {"a\xE2\x80\x8B", R"("a\u{200B}")"},       // zero width space
      {"a\xE2\x80\x8D", R"("a\u{200D}")"},       // zero width joiner
      {"a\xE2\x80\xA8z", R"("a\u{2028}z")"},     // line separator
      {"a\xE2\x80\xA9z", R"("a\u{2029}z")"},     // paragraph separator
      {"\xEF\xBB\xBFz", R"("\u{FEFF}z")"},       // byte order mark
      {"a\xF3\xA0\x80\x81", R"("a\u{E0001}")"},  // language tag
      {"a\xF3\xA0\x81\xBF", R"("a\u{E007F}")"},  // cancel tag
      {"a\xE2\x81\xA0", R"("a\u{2060}")"},       // word joiner
      {"a\xC2\xAD", R"("a\u{00AD}")"},           // soft hyphen
      {"a\xEF\xB8\x8F", R"("a\u{FE0F}")"},       // variation selector
      {"a\xE3\x85\xA4", R"("a\u{3164}")"},       // Hangul filler
      {"\xD8\x80"
       "1",
       R"("\u{0600}1")"},                        // Arabic number sign
      {"a\xEF\xBF\xB9", R"("a\u{FFF9}")"},       // interlinear annotation anchor
      {"a\xF0\x9D\x85\xB3", R"("a\u{1D173}")"},  // musical symbol begin beam
      {"a\xF3\xA0\x84\x80", R"("a\u{E0100}")"},  // variation selector 17
      {"\xE2\x80\x8A\xE2\x80\xAF\xC2\xA0\xF3\xA1\x80\x80",
       "\"\xE2\x80\x8A\xE2\x80\xAF\xC2\xA0\xF3\xA1\x80\x80\""},  // hair space, U+202F, no-break space,
                                                                 // U+E1000 stay
      {"\x9B", R"("\x9B")"},                                     // a lone continuation byte
      {"\xE2\x80", R"("\xE2\x80")"},                             // a sequence cut short
      {"\xC0\xAF", R"("\xC0\xAF")"},                             // an overlong slash
      {"\xC3\xA9\xEF\xBF\xBD", "\"\xC3\xA9\xEF\xBF\xBD\""},      // é and a real U+FFFD stay
      // The edges of well-formed UTF-8: the first and last of each lead byte's range.
      {"\xC1\xBF", R"("\xC1\xBF")"},                  // overlong, C1 leads nothing
      {"\xC1\x81", R"("\xC1\x81")"},                  // an overlong A
      {"\xC2\x80", R"("\u{0080}")"},                  // the first two-byte code point
      {"\xDF\xBFz", "\"\xDF\xBFz\""},                 // U+07FF
      {"\xE0\x9F\xBF", R"("\xE0\x9F\xBF")"},          // overlong
      {"\xE0\xA0\x80", "\"\xE0\xA0\x80\""},           // U+0800
      {"\xED\x9F\xBF", "\"\xED\x9F\xBF\""},           // U+D7FF, below the surrogates
      {"\xED\xA0\x80", R"("\xED\xA0\x80")"},          // a surrogate
      {"\xEF\xBF\xBF", "\"\xEF\xBF\xBF\""},           // U+FFFF
      {"\xF0\x8F\xBF\xBF", R"("\xF0\x8F\xBF\xBF")"},  // overlong
      {"\xF0\x90\x80\x80", "\"\xF0\x90\x80\x80\""},   // U+10000
      {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},   // U+10FFFF
      {"\xF4\x90\x80\x80", R"("\xF4\x90\x80\x80")"},  // past U+10FFFF
      {"\xF5\x80\x80\x80", R"("\xF5\x80\x80\x80")"},  // F5 leads nothing
      {"\xE2\x80z", R"("\xE2\x80z")"},                // cut short by an ASCII byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteForMessage(c.text), c.quoted) << c.quoted;
    // Bare where nothing needs escaping but quotes and backslashes, else the same quoted form.
    // Appended, not "\"" + string: GCC 12 -O3 takes that for overlapping copies.
    const bool bare = c.quoted == std::string("\"").append(c.text).append("\"") || c.text == "a\"b\\c";
    EXPECT_EQ(textForMessage(c.text), bare ? std::string(c.text) : c.quoted) << c.quoted;
  }
}

// Each hidden range escaped from its first code point to its last, and the
// code points just outside it left as they are (unless a neighbour range or
// DEL takes them).
TEST(QuoteForMessage, HiddenRangesEndWhereTheySay) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  const Range hidden[] = {
      {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
      {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
      {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  const auto escaped = [](char32_t cp) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), R"("\u{%04X}")", static_cast<unsigned>(cp));
    return std::string(text.data());
  };
  const auto inside = [&hidden](char32_t cp) {
    return std::any_of(std::begin(hidden), std::end(hidden),
                       [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
  };
  for (const Range& r : hidden) {
    for (const char32_t cp : {r.first, r.last})
      EXPECT_EQ(quoteForMessage(test::encodeUtf8(cp)), escaped(cp)) << std::hex << static_cast<unsigned>(cp);
    for (const char32_t cp : {r.first - 1, r.last + 1}) {
      std::string want = R"("\x7F")";
      if (cp != 0x7F)
        want = inside(cp) ? escaped(cp) : std::string("\"").append(test::encodeUtf8(cp)).append("\"");
      EXPECT_EQ(quoteForMessage(test::encodeUtf8(cp)), want) << std::hex << static_cast<unsigned>(cp);
    }
  }
  // The C0 controls end at 0x1F; the space is text.
  EXPECT_EQ(quoteForMessage("\x1F "), R"("\x1F ")");
  EXPECT_EQ(quoteForMessage(std::string_view("\0a", 2)), R"("\x00a")");
}

}  // namespace
}  // namespace tovra_input
