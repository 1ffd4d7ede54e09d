// The text form: exact both ways, hand-written scripts, and its errors by line and column.
#include <tovra_input/recording.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session.hpp"

namespace tovra_input {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::realisticSession;
using test::recordSession;

std::string toText(const Bytes& bytes) {
  std::string text;
  const auto error = recordingToText(bytes, text);
  EXPECT_FALSE(error) << error->what;
  return text;
}

Bytes fromText(std::string_view text) {
  Bytes bytes;
  const auto error = recordingFromText(text, bytes);
  EXPECT_FALSE(error) << describe(*error, "text");
  return bytes;
}

TEST(Text, BinaryToTextAndBackIsExact) {
  std::vector<Record> session = realisticSession(3000, 5);
  // Values the text must carry to the last bit, and a dropped-event limit.
  session.insert(
      session.begin(),
      {{.kind = RecordKind::max_events, .max_events = 3},
       {.kind = RecordKind::event,
        .event = InputEvent::mouseMove({.x = 0.1, .y = -0.0, .dx = 5e-324, .dy = 1.7976931348623157e308})},
       {.kind = RecordKind::event,
        .event = InputEvent::keyPress(
            {.scancode = 4000000000U, .key = Key(511), .mods = KeyMods::shift | KeyMods(0xC0)})},
       {.kind = RecordKind::event,
        .event = InputEvent::mousePress({.x = 9007199254740993.0, .button = MouseButton(7)})},
       {.kind = RecordKind::event, .event = InputEvent::charInput(U'\U0010FFFF')},
       {.kind = RecordKind::refused, .refused = 4294967295U},
       {.kind = RecordKind::frame, .dt = 0.1 + 0.2}});
  const Bytes binary = recordSession(session);
  const std::string text = toText(binary);
  EXPECT_EQ(fromText(text), binary);
  EXPECT_EQ(toText(fromText(text)), text);
  EXPECT_NE(text.find("key_press #511 scancode=4000000000 mods=shift+0xC0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mouse_move 0.1 -0 5e-324 1.7976931348623157e+308\n"), std::string::npos);
  EXPECT_NE(text.find("char_input U+10FFFF\n"), std::string::npos);
  EXPECT_NE(text.find("refused 4294967295\nframe 0.30000000000000004\n"), std::string::npos);
}

TEST(Text, AHandWrittenScriptPlays) {
  const Bytes bytes = fromText(R"(# W held for two frames, a click, a typed A
tovra_input_recording 1

key_press W scancode=25    # names in any case
mouse_move 10 20 10 20
frame 0.5
mouse_press mouse_right 10 20 mods=control+shift
char_input U+41
focus_loss
frame 0.25
)");
  Player player(bytes);
  ASSERT_EQ(player.summary().frames, 2U);
  InputState s;
  ASSERT_EQ(player.nextFrame(s), 0.5);
  EXPECT_TRUE(s.keys_pressed.contains(Key::w));
  EXPECT_TRUE(s.camera_move_forward);
  EXPECT_EQ(s.mouse.dx, 10.0);
  ASSERT_EQ(player.nextFrame(s), 0.25);
  EXPECT_TRUE(s.keys_just_released.contains(Key::w)) << "focus loss released it";
  EXPECT_FALSE(s.mouse.right_pressed);
  ASSERT_EQ(s.events.size(), 2U);
  EXPECT_EQ(*s.events[1].codepoint(), U'A');
  EXPECT_EQ(s.events[0].mouseButtonData()->mods, KeyMods::control | KeyMods::shift);
}

struct BadText {
  const char* name;
  const char* text;
  const char* what;
  std::uint32_t line;
  std::uint32_t column;
  std::uint64_t frame;
};

TEST(Text, BadTextNamesLineAndColumnAndWritesNothing) {
  const BadText cases[] = {
      {"empty", "", "expected 'tovra_input_recording 1'", 1, 1, 1},
      {"no header", "frame 1\n", "expected 'tovra_input_recording 1'", 1, 1, 1},
      {"newer version", "tovra_input_recording 2\n", "text version 2", 1, 23, 1},
      {"unknown word", "tovra_input_recording 1\nframe 1\n  jump 3\n", "unknown word 'jump'", 3, 3, 2},
      {"bad number", "tovra_input_recording 1\nmouse_move 1 2x 0 0\n", "bad number '2x'", 2, 14, 1},
      {"missing field", "tovra_input_recording 1\nmouse_scroll 0 1 5\n", "missing y", 2, 19, 1},
      {"missing frame time", "tovra_input_recording 1\nframe   # soon\n", "missing frame time", 2, 6, 1},
      {"unknown key", "tovra_input_recording 1\nkey_press wq\n", "unknown key 'wq'", 2, 11, 1},
      {"key code 512 or more", "tovra_input_recording 1\nkey_release #600\n", "key code 600 is not below 512",
       2, 13, 1},
      {"unknown button", "tovra_input_recording 1\nmouse_press mouse_9 0 0\n", "unknown mouse button", 2, 13,
       1},
      {"NaN", "tovra_input_recording 1\nmouse_move nan 0 0 0\n", "not finite", 2, 1, 1},
      {"infinite scroll", "tovra_input_recording 1\nmouse_scroll inf 0 0 0\n", "not finite", 2, 1, 1},
      {"negative frame time", "tovra_input_recording 1\nframe -0.5\n", "frame time must be finite", 2, 7, 1},
      {"unknown option", "tovra_input_recording 1\nkey_press w scan=3\n", "unknown word 'scan=3'", 2, 13, 1},
      {"option twice", "tovra_input_recording 1\nkey_press w mods=alt mods=alt\n", "mods given twice", 2, 22,
       1},
      {"bad modifier", "tovra_input_recording 1\nkey_press w mods=shift+hyper\n", "unknown modifier 'hyper'",
       2, 24, 1},
      {"surrogate", "tovra_input_recording 1\nchar_input U+D800\n", "not a Unicode scalar value", 2, 12, 1},
      {"scancode too large", "tovra_input_recording 1\nkey_press w scancode=4294967296\n", "bad number", 2,
       22, 1},
      {"extra word", "tovra_input_recording 1\nfocus_loss now\n", "unexpected 'now'", 2, 12, 1},
      {"refused none", "tovra_input_recording 1\nrefused 0\n", "refused count must be 1 or more", 2, 9, 1},
      {"refused too many", "tovra_input_recording 1\nrefused 4294967296\n", "bad number", 2, 9, 1},
      {"no frame line at the end", "tovra_input_recording 1\nframe 1\nkey_press w\n# the end\n",
       "no frame line after them", 3, 1, 2},
  };
  for (const BadText& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out{1, 2, 3};
    const auto error = recordingFromText(c.text, out);
    ASSERT_TRUE(error);
    EXPECT_NE(error->what.find(c.what), std::string::npos) << error->what;
    EXPECT_EQ(error->line, c.line);
    EXPECT_EQ(error->column, c.column);
    EXPECT_EQ(error->frame, c.frame);
    EXPECT_EQ(out, (Bytes{1, 2, 3})) << "nothing written";
    const std::string line = describe(*error, "s.txt");
    EXPECT_EQ(line.rfind("s.txt:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": frame ", 0),
              0U)
        << line;
  }
}

TEST(Text, ADamagedBinaryGivesTheTextOfItsWholeFrames) {
  Bytes bytes = recordSession(realisticSession(100));
  const std::string whole = toText(bytes);
  bytes.resize(bytes.size() - 2);
  std::string text;
  const auto error = recordingToText(bytes, text);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->truncated);
  const std::size_t last_frame = whole.rfind("\nframe ");
  const std::size_t kept_frame = whole.rfind("\nframe ", last_frame - 1);
  EXPECT_EQ(text, whole.substr(0, whole.find('\n', kept_frame + 1) + 1));
}

}  // namespace
}  // namespace tovra_input
