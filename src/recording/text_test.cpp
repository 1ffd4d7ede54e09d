// The text form: exact both ways, hand-written scripts, and its errors by line and column.
#include <tovra_input/recording.hpp>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "session.hpp"

namespace {

// When set, a stream's second read fails (its descriptor closed under it),
// as a disk may fail part way through a file.
bool fail_second_read = false;
int reads_so_far = 0;

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
extern "C" std::size_t fread(void* data, std::size_t size, std::size_t count, std::FILE* stream) {
  using Fread = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);
  static const auto real = reinterpret_cast<Fread>(::dlsym(RTLD_NEXT, "fread"));
  if (fail_second_read && ++reads_so_far == 2) ::close(::fileno(stream));
  return real(data, size, count, stream);
}

namespace tovra_input {
namespace {

using namespace std::string_literals;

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
        .event = InputEvent::mouseMove({.x = 0.1,
                                        .y = test::fromBits(0x8000'0000'0000'0000),
                                        .dx = 5e-324,
                                        .dy = 1.7976931348623157e308})},
       {.kind =
            RecordKind::event,  // subnormals: a program built with -ffast-math flushes them as it computes
        .event = InputEvent::mouseMove({.x = test::fromBits(0x000F'FFFF'FFFF'FFFF),
                                        .y = test::fromBits(0x8000'0000'0000'0001),
                                        .dx = test::fromBits(0x000F'FFFF'FFFF'FFFF),
                                        .dy = test::fromBits(0x8000'0000'0000'0001)})},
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
  EXPECT_NE(text.find("mouse_move 2.225073858507201e-308 -5e-324 2.225073858507201e-308 -5e-324\n"),
            std::string::npos);
  EXPECT_NE(text.find("char_input U+10FFFF\n"), std::string::npos);
  EXPECT_NE(text.find("refused 4294967295\nframe 0.30000000000000004\n"), std::string::npos);
}

TEST(Text, AByteOrderMarkBeforeTheHeaderIsSkipped) {
  const std::string text = std::string(recording_text_header) + "\nkey_press w\nframe 1\n";
  EXPECT_EQ(fromText("\xEF\xBB\xBF" + text), fromText(text));
  Bytes out;
  const auto error = recordingFromText("\xEF\xBB\xBF\xEF\xBB\xBF" + text, out);
  ASSERT_TRUE(error) << "only one, at the start";
  EXPECT_EQ(error->column, 1U);
}

TEST(Text, AHandWrittenScriptPlays) {
  const Bytes bytes = fromText(R"(# W held for two frames, a click, a typed A
tovra_input_recording 1

key_press W scancode=25    # names in any case
mouse_move 10 20 10 20
frame 0.5
mouse_press mouse_right 10 20 mods=ctrl+shift
char_input U+41
focus_loss
frame 0.25
)");
  ASSERT_EQ(summarizeRecording(bytes).frames, 2U);
  Player player(bytes);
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
  EXPECT_FALSE(player.nextFrame(s));
  EXPECT_EQ(player.summary().frames, 2U);
}

// Lines that read, and the line the text form writes for each: comments
// wherever a '#' stands outside a key field, names in any case, one spelling out.
TEST(Text, LinesReadAsTheirCanonicalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"frame 0.1# a comment straight after the number", "frame 0.1"},
      {"focus_loss#", "focus_loss"},
      {"refused 2#window layer", "refused 2"},
      {"max_events 4294967295", "max_events 4294967295"},
      {"max_events 0", "max_events 0"},
      {"refused 1", "refused 1"},
      {"refused 4294967295", "refused 4294967295"},
      {"key_press w scancode=1", "key_press w scancode=1"},
      {"key_press w scancode=0", "key_press w"},
      {"key_press #65", "key_press a"},
      {"key_press #65# the code, then a comment", "key_press a"},
      {"key_press #0 scancode=7#", "key_press #0 scancode=7"},
      {"key_press W mods=SHIFT+Ctrl", "key_press w mods=shift+ctrl"},
      {"key_press w mods=alt scancode=9", "key_press w scancode=9 mods=alt"},
      {"key_release #511 mods=0x40+num_lock+caps_lock", "key_release #511 mods=caps_lock+num_lock+0x40"},
      {"key_repeat w mods=0XC0", "key_repeat w mods=0xC0"},
      {"key_press w mods=0x80+0x40", "key_press w mods=0xC0"},
      {"mouse_press MOUSE_4 1 2 mods=alt#", "mouse_press mouse_4 1 2 mods=alt"},
      {"mouse_move 1 2 3 4#x y dx dy", "mouse_move 1 2 3 4"},
      {"mouse_scroll 0 -1 0.5 1e3\t# wheel", "mouse_scroll 0 -1 0.5 1000"},
      {"char_input U+41#A", "char_input U+0041"},
      {"char_input U+10FFFF", "char_input U+10FFFF"},
      {"char_input U+0", "char_input U+0000"},
      {"char_input U+1F600", "char_input U+1F600"},
  };
  for (const auto& [line, canonical] : cases) {
    SCOPED_TRACE(line);
    const std::string header = std::string(recording_text_header) + "\n";
    const std::string text = toText(fromText(header + line + "\nframe 1\n"));
    EXPECT_EQ(text, header + canonical + "\nframe 1\n");
    // The last line needs no line end.
    EXPECT_EQ(toText(fromText(header + line + "\nframe 1")), text);
  }
}

// A bad text gives one line: where (line:column), the frame, and what is wrong.
struct BadText {
  const char* name;
  const char* text;   // the whole text
  const char* error;  // describe() of the error for a file s.txt
};

// A bad record on line 2, after the header, before a frame line.
struct BadLine {
  const char* line;
  const char* error;  // describe() of the error for a file s.txt
};

void expectError(std::string_view text, std::string_view expected, bool truncated = false) {
  Bytes out{1, 2, 3};
  const auto error = recordingFromText(text, out);
  ASSERT_TRUE(error);
  EXPECT_EQ(describe(*error, "s.txt"), expected);
  EXPECT_EQ(error->truncated, truncated);
  EXPECT_EQ(out, (Bytes{1, 2, 3})) << "nothing written";
}

TEST(Text, BadTextNamesLineAndColumnAndWritesNothing) {
  const BadText cases[] = {
      {"empty", "", R"(s.txt:1:1: frame 1: expected "tovra_input_recording 1" before the first record)"},
      {"no header", "frame 1\n",
       R"(s.txt:1:1: frame 1: expected "tovra_input_recording 1" before the first record)"},
      {"newer version", "tovra_input_recording 3\n",
       "s.txt:1:23: frame 1: text version 3 is not one this reader knows"},
      {"more after the header", "tovra_input_recording 1 2\n",
       R"(s.txt:1:25: frame 1: unexpected "2" after the record)"},
      {"a header without its version", "tovra_input_recording # none\n",
       "s.txt:1:22: frame 1: missing version"},
      {"version 0", "# versions start at 1\ntovra_input_recording 0\n",
       "s.txt:2:23: frame 1: text version 0 is not one this reader knows"},
      {"unknown word", "tovra_input_recording 1\nframe 1\n  jump 3\n",
       R"(s.txt:3:3: frame 2: unknown word "jump")"},
      {"a last line without its line end", "tovra_input_recording 1\nframe 1\njump",
       R"(s.txt:3:1: frame 2: unknown word "jump")"},
      // Each finite, together too large: a focus loss does not end the frame's sums.
      {"movement sum",
       "tovra_input_recording 1\nmouse_move 0 0 1.7976931348623157e308 0\nfocus_loss\n"
       "mouse_move 0 0 1e308 0\nframe 0.1\n",
       "s.txt:4:1: frame 1: mouse movement sum of the frame is not finite"},
      {"scroll sum",
       "tovra_input_recording 1\nframe 0\nmouse_scroll 0 -1e308 0 0\n  mouse_scroll 0 -1e308 0 0\n",
       "s.txt:4:3: frame 2: mouse scroll sum of the frame is not finite"},
  };
  for (const BadText& c : cases) {
    SCOPED_TRACE(c.name);
    expectError(c.text, c.error);
  }
  {
    SCOPED_TRACE("a frame line starts the sums again");
    Bytes bytes;
    EXPECT_FALSE(
        recordingFromText("tovra_input_recording 1\nmouse_move 0 0 1e308 0\nframe 0\n"
                          "mouse_move 0 0 1e308 0\nframe 0\n",
                          bytes));
  }
  SCOPED_TRACE("no frame line at the end");
  expectError("tovra_input_recording 1\nframe 1\nkey_press w\n# the end\n",
              "s.txt:3:1: frame 2: the records from here on have no frame line after them", true);
  SCOPED_TRACE("an unfinished frame of several lines: named at its first record");
  expectError(
      "tovra_input_recording 1\nframe 1\n\n# the next frame\n  key_press w\nmouse_move 1 1 1 1\n"
      "focus_loss\n# the end",
      "s.txt:5:1: frame 2: the records from here on have no frame line after them", true);
}

TEST(Text, BadLinesNameTheFieldAndItsColumn) {
  const std::string long_word(300, 'q');
  const std::string long_line = "key_press " + long_word;
  const std::string long_error =
      R"(s.txt:2:11: frame 1: unknown key ")" + long_word.substr(0, 40) + R"("...)";
  // A long word is cut at the start of a character: a 2-byte and a 4-byte
  // one across the 40th byte are left out whole.
  const std::string two_byte_line = "key_press " + std::string(39, 'q') + "\u00E9tude";
  const std::string two_byte_error =
      R"(s.txt:2:11: frame 1: unknown key ")" + std::string(39, 'q') + R"("...)";
  const std::string four_byte_line = "key_press " + std::string(38, 'q') + "\U0001D11E clef";
  const std::string four_byte_error =
      R"(s.txt:2:11: frame 1: unknown key ")" + std::string(38, 'q') + R"("...)";
  // Up to 40 bytes a word is shown whole; one more and it is cut.
  const std::string forty_line = "key_press " + std::string(40, 'q');
  const std::string forty_error = R"(s.txt:2:11: frame 1: unknown key ")" + std::string(40, 'q') + R"(")";
  const std::string forty_one_line = "key_press " + std::string(41, 'q');
  const std::string forty_one_error =
      R"(s.txt:2:11: frame 1: unknown key ")" + std::string(40, 'q') + R"("...)";
  const BadLine cases[] = {
      // Numbers and missing fields.
      {"mouse_move 1 2x 0 0", R"(s.txt:2:14: frame 1: bad number "2x")"},
      {"mouse_scroll 0 1 5", "s.txt:2:19: frame 1: missing y"},
      {"mouse_move 1 2 3#4", "s.txt:2:17: frame 1: missing dy"},
      {"frame   # soon", "s.txt:2:6: frame 1: missing frame time"},
      {"frame#0.5", "s.txt:2:6: frame 1: missing frame time"},
      {"frame 1e999", R"(s.txt:2:7: frame 1: "1e999" is too large or too small for a double)"},
      {"frame 1e999x", R"(s.txt:2:7: frame 1: bad number "1e999x")"},
      {"max_events 99999999999999999999x", R"(s.txt:2:12: frame 1: bad number "99999999999999999999x")"},
      {"mouse_move 1e-400 0 0 0", R"(s.txt:2:12: frame 1: "1e-400" is too large or too small for a double)"},
      {"frame -0.5", R"(s.txt:2:7: frame 1: frame time must be finite and not negative: "-0.5")"},
      {"frame inf", R"(s.txt:2:7: frame 1: frame time must be finite and not negative: "inf")"},
      {"focus_loss now", R"(s.txt:2:12: frame 1: unexpected "now" after the record)"},
      {"refused 0", "s.txt:2:9: frame 1: refused count must be 1 or more"},
      {"refused 4294967296", R"(s.txt:2:9: frame 1: "4294967296" is above 4294967295)"},
      {"max_events 4294967296", R"(s.txt:2:12: frame 1: "4294967296" is above 4294967295)"},
      {"max_events 99999999999999999999",
       R"(s.txt:2:12: frame 1: "99999999999999999999" is above 4294967295)"},
      // Each number field by name, at its own column.
      {"mouse_move inf 0 0 0", R"(s.txt:2:12: frame 1: mouse position x is not finite: "inf")"},
      {"mouse_move 0 -inf 0 0", R"(s.txt:2:14: frame 1: mouse position y is not finite: "-inf")"},
      {"mouse_move 0 0 nan 0", R"(s.txt:2:16: frame 1: mouse movement dx is not finite: "nan")"},
      {"mouse_move 0 0 0 NaN", R"(s.txt:2:18: frame 1: mouse movement dy is not finite: "NaN")"},
      {"mouse_scroll inf 0 0 0", R"(s.txt:2:14: frame 1: scroll offset x_offset is not finite: "inf")"},
      {"mouse_scroll 0 0 0 nan", R"(s.txt:2:20: frame 1: mouse position y is not finite: "nan")"},
      {"mouse_press mouse_left 0 inf", R"(s.txt:2:26: frame 1: mouse position y is not finite: "inf")"},
      // Keys: names, codes, and what a '#' starts there.
      {"key_press wq", R"(s.txt:2:11: frame 1: unknown key "wq")"},
      {"key_press # the key is missing", "s.txt:2:10: frame 1: missing key"},
      {"key_press ##", "s.txt:2:10: frame 1: missing key"},
      {"key_press ## a comment, not a key code", "s.txt:2:10: frame 1: missing key"},
      {"key_release #512", "s.txt:2:13: frame 1: key code 512 is not below 512"},
      {"key_press #0512", "s.txt:2:11: frame 1: key code 512 is not below 512"},
      {"key_release #600", "s.txt:2:13: frame 1: key code 600 is not below 512"},
      {"key_release #00000000000000000000600", "s.txt:2:13: frame 1: key code 600 is not below 512"},
      {"key_release #99999999999999999999", "s.txt:2:13: frame 1: key code 999999999999... is not below 512"},
      {"key_release #999999999999", "s.txt:2:13: frame 1: key code 999999999999 is not below 512"},
      {"key_release #9999999999999", "s.txt:2:13: frame 1: key code 999999999999... is not below 512"},
      {"key_press #c",
       R"(s.txt:2:11: frame 1: "#c" is not a key name or code (a key code is '#' and one to three digits, below 512))"},
      {"key_press #-1",
       R"(s.txt:2:11: frame 1: "#-1" is not a key name or code (a key code is '#' and one to three digits, below 512))"},
      {"key_press #0087",
       R"(s.txt:2:11: frame 1: "#0087" has more than three digits (a key code is '#' and one to three digits, like #87))"},
      {"key_press #0000",
       R"(s.txt:2:11: frame 1: "#0000" has more than three digits (a key code is '#' and one to three digits, like #0))"},
      {"key_press w scan=3", R"(s.txt:2:13: frame 1: unknown word "scan=3")"},
      {"key_press w scancode=1 scancode=1", "s.txt:2:24: frame 1: scancode given twice"},
      {"key_press w scancode", R"(s.txt:2:13: frame 1: unknown word "scancode")"},
      {"mouse_press mouse_left 1 2 scancode=1", R"(s.txt:2:28: frame 1: unknown word "scancode=1")"},
      {"key_press w scancode=4294967296", R"(s.txt:2:22: frame 1: "4294967296" is above 4294967295)"},
      {"key_press w scancode=-1", R"(s.txt:2:22: frame 1: bad number "-1")"},
      // Modifiers: one spelling each, each once, 0xNN only for bits without a name.
      {"key_press w mods=alt mods=alt", "s.txt:2:22: frame 1: mods given twice"},
      {"key_press w mods=shift+hyper",
       R"(s.txt:2:24: frame 1: unknown modifier "hyper" (the modifiers are shift, ctrl, alt, super, caps_lock and num_lock, and 0xNN for bits without a name))"},
      {"key_press w mods=control",
       R"(s.txt:2:18: frame 1: unknown modifier "control" (the modifiers are shift, ctrl, alt, super, caps_lock and num_lock, and 0xNN for bits without a name))"},
      {"key_press w mods=shift+SHIFT", R"(s.txt:2:24: frame 1: modifier "SHIFT" given twice)"},
      {"key_press w mods=0x40+0x40", R"(s.txt:2:23: frame 1: modifier "0x40" given twice)"},
      {"key_press w mods=shift+",
       R"(s.txt:2:24: frame 1: empty modifier in "shift+" (modifiers are joined by '+', like shift+ctrl))"},
      {"key_press w mods=",
       R"(s.txt:2:18: frame 1: empty modifier in "" (modifiers are joined by '+', like shift+ctrl))"},
      {"key_press w mods=0x00",
       R"(s.txt:2:18: frame 1: modifier bits "0x00" must be bits without a name (0x40, 0x80); the others are written by name)"},
      {"key_press w mods=0x01",
       R"(s.txt:2:18: frame 1: modifier bits "0x01" must be bits without a name (0x40, 0x80); the others are written by name)"},
      {"key_press w mods=0x",
       R"(s.txt:2:18: frame 1: bad modifier bits "0x" (0x and one or two hex digits))"},
      {"key_press w mods=0x040",
       R"(s.txt:2:18: frame 1: bad modifier bits "0x040" (0x and one or two hex digits))"},
      {"key_press w mods=0x0040",
       R"(s.txt:2:18: frame 1: bad modifier bits "0x0040" (0x and one or two hex digits))"},
      {"key_press w mods=0xg0",
       R"(s.txt:2:18: frame 1: bad modifier bits "0xg0" (0x and one or two hex digits))"},
      // Buttons and characters.
      {"mouse_press mouse_9 0 0",
       R"(s.txt:2:13: frame 1: unknown mouse button "mouse_9" (mouse_left, mouse_right, mouse_middle, mouse_4 ... mouse_8))"},
      {"char_input U+D800", R"(s.txt:2:12: frame 1: "U+D800" is not a Unicode scalar value)"},
      {"char_input 65", R"(s.txt:2:12: frame 1: bad code point "65" (U+ and hex digits))"},
      {"char_input U+0000041", R"(s.txt:2:12: frame 1: bad code point "U+0000041" (U+ and hex digits))"},
      {"char_input U+", R"(s.txt:2:12: frame 1: bad code point "U+" (U+ and hex digits))"},
      {"char_input u+41", R"(s.txt:2:12: frame 1: bad code point "u+41" (U+ and hex digits))"},
      {"char_input U+4G", R"(s.txt:2:14: frame 1: bad number "4G")"},
      {"char_input U+110000", R"(s.txt:2:12: frame 1: "U+110000" is not a Unicode scalar value)"},
      {"char_input U+DFFF", R"(s.txt:2:12: frame 1: "U+DFFF" is not a Unicode scalar value)"},
      {"char_input U+41 B", R"(s.txt:2:17: frame 1: unexpected "B" after the record)"},
      // A byte order mark is skipped only at the very start.
      {"\xEF\xBB\xBF"
       "frame 1",
       R"(s.txt:2:1: frame 1: unknown word "\u{FEFF}frame")"},
      // Whatever a bad word holds, the message shows it escaped, on one short line.
      {"key_press a\x1b[31mred", R"(s.txt:2:11: frame 1: unknown key "a\x1B[31mred")"},
      {"jump\x07", R"(s.txt:2:1: frame 1: unknown word "jump\x07")"},
      {long_line.c_str(), long_error.c_str()},
      {two_byte_line.c_str(), two_byte_error.c_str()},
      {four_byte_line.c_str(), four_byte_error.c_str()},
      {forty_line.c_str(), forty_error.c_str()},
      {forty_one_line.c_str(), forty_one_error.c_str()},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line);
    expectError(std::string(recording_text_header) + "\n" + c.line + "\nframe 1\n", c.error);
  }
  SCOPED_TRACE("NUL");
  expectError(std::string(recording_text_header) + "\nkey_press w\0x\nframe 1\n"s,
              R"(s.txt:2:11: frame 1: unknown key "w\x00x")");
}

// A file of either form: binary as it is, text packed, and what cannot be
// read or parsed as one line naming the file.
TEST(Text, LoadingAFileTellsTheFormsApartAndNamesTheFileInErrors) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tovra_text_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder");
  const std::string script = std::string(recording_text_header) + "\nkey_press w\nframe 0.5\n";
  const Bytes binary = fromText(script);
  const auto write = [&](const char* name, std::string_view bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return (dir / name).string();
  };
  const std::string binary_file =
      write("rec.tir", {reinterpret_cast<const char*>(binary.data()), binary.size()});
  const std::string escaped_name = std::string(dir / "new\nline.txt");
  const struct {
    std::string path;
    Bytes bytes;        // what loads, when it does
    std::string error;  // else the error, with DIR for the directory
  } cases[] = {
      {binary_file, binary, ""},
      {write("script.txt", script), binary, ""},
      {write("bom.txt", "\xEF\xBB\xBF" + script), binary, ""},
      // A tab is a blank, not a control byte: the header line is text.
      {write("tab.txt", "tovra_input_recording\t1\r\nkey_press\tw\nframe 0.5\n"), binary, ""},
      {write("junk.tir", "\x89PNG\r\n"), {0x89, 'P', 'N', 'G', '\r', '\n'}, ""},  // the player reports it
      // A DEL is a control byte: a first line that holds one is no text.
      {write("del.tir", "frame 1\x7f\n"), {'f', 'r', 'a', 'm', 'e', ' ', '1', 0x7F, '\n'}, ""},
      {write("empty.tir", ""), {}, ""},
      {write("headless.txt", "key_press w\nframe 0.5\n"),
       {},
       R"(DIR/headless.txt:1:1: frame 1: expected "tovra_input_recording 1" before the first record)"},
      {write("bad.txt", std::string(recording_text_header) + "\nmouse_move inf 0 0 0\n"),
       {},
       R"(DIR/bad.txt:2:12: frame 1: mouse position x is not finite: "inf")"},
      {(dir / "folder").string(), {}, "DIR/folder: cannot read: Is a directory"},
      // A device may never end: refused before it is read.
      {"/dev/zero", {}, "/dev/zero: cannot read: not a regular file"},
      {(dir / "missing.tir").string(), {}, "DIR/missing.tir: cannot read: No such file or directory"},
      {escaped_name,
       {},
       // Appended to a string: GCC 12 -O3 misreads "..." + string as overlapping copies.
       std::string(R"(")") + dir.string() + R"(/new\x0Aline.txt": cannot read: No such file or directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Bytes out{7};
    const auto error = loadRecording(c.path, out);
    if (c.error.empty()) {
      EXPECT_FALSE(error) << *error;
      EXPECT_EQ(Bytes(out.begin() + 1, out.end()), c.bytes);
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(out, Bytes{7}) << "nothing appended";
    std::string expected = c.error;
    if (expected.starts_with("DIR/")) expected.replace(0, 3, dir.string());
    EXPECT_EQ(*error, expected);
  }
  // A block device likewise, where this user may make one (root may).
  if (::mknod((dir / "block").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0) {
    Bytes out{7};
    const auto error = loadRecording((dir / "block").string(), out);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, (dir / "block").string() + ": cannot read: not a regular file");
    EXPECT_EQ(out, Bytes{7}) << "nothing appended";
  }
  fs::remove_all(dir);
}

// The first line tells the forms apart, up to the longest a line may be and
// one byte more: a control byte there makes the file binary, past it not.
TEST(Text, TheFirstLineUpToOneByteTooManyTellsTheForm) {
  const std::string longest(recording_text_line_max, 'y');
  const auto is_text = [](const std::string& s) {
    return isRecordingText({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  EXPECT_TRUE(is_text(longest));
  EXPECT_FALSE(is_text(longest + "\x01"));
  EXPECT_TRUE(is_text(longest + "y\x01"));
  EXPECT_TRUE(is_text(longest + "\n\x01"));
  EXPECT_FALSE(is_text(longest.substr(1) + "\x7f"));
}

// A read that fails part way through a file, in either form, is the file's
// error, and what was read before it is not kept.
TEST(Text, AReadFailingPartWayLeavesTheBytesAsTheyWere) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tovra_read_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Each longer than one read of the loader (64 KiB).
  std::string binary(recording_magic.begin(), recording_magic.end());
  binary.resize(100'000, '\0');
  std::string text = std::string(recording_text_header) + "\n";
  while (text.size() < 100'000) text += "frame 0.5\n";
  for (const auto& [name, bytes] : {std::pair{"rec.tir", binary}, std::pair{"rec.txt", text}}) {
    SCOPED_TRACE(name);
    std::ofstream(dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Bytes out{7};
    fail_second_read = true;
    reads_so_far = 0;
    const auto error = loadRecording((dir / name).string(), out);
    fail_second_read = false;
    ASSERT_EQ(reads_so_far, 2);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, (dir / name).string() + ": cannot read: Bad file descriptor");
    EXPECT_EQ(out, Bytes{7}) << "nothing appended";
  }
  fs::remove_all(dir);
}

// The first line, which tells the forms apart, holds at most 65536 bytes: a
// control byte right after that many is still in it, so the bytes are
// neither form and reading stops there, not at the end of the file.
TEST(Text, AControlByteRightAfterTheLongestFirstLineStopsTheRead) {
  namespace fs = std::filesystem;
  const fs::path path = fs::temp_directory_path() / ("tovra_first_line_" + std::to_string(::getpid()));
  std::string bytes(recording_text_line_max, 'a');
  bytes += '\x01';
  bytes.resize(1 << 20, 'b');
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Bytes out;
  EXPECT_FALSE(readRecordingFile(path.string(), out));
  EXPECT_GT(out.size(), recording_text_line_max);
  EXPECT_LT(out.size(), bytes.size()) << "read to the end";
  fs::remove(path);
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

// Without a sound header there is no record to write: the text is the
// header line of the version the file holds, or of version 1.
TEST(Text, ABinaryWithoutRecordsGivesTheHeaderLineAlone) {
  const Bytes magic(recording_magic.begin(), recording_magic.end());
  const auto with_version = [&](std::uint8_t v) {
    Bytes b = magic;
    b.insert(b.end(), {v, 0, 0, 0});
    return b;
  };
  const struct {
    const char* name;
    Bytes bytes;
    const char* text;
    const char* error;  // empty: none
  } cases[] = {
      {"empty", {}, "tovra_input_recording 1\n", "empty file"},
      {"cut in the header", magic, "tovra_input_recording 1\n", "file ends inside the header"},
      {"version 0", with_version(0), "tovra_input_recording 1\n",
       "format version 0 does not exist (versions start at 1)"},
      {"version 3", with_version(3), "tovra_input_recording 1\n",
       "format version 3 is newer than this reader, which reads up to version 2"},
      {"version 1, no frames", with_version(1), "tovra_input_recording 1\n", ""},
      {"version 2, no frames", with_version(2), "tovra_input_recording 2\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    const auto error = recordingToText(c.bytes, text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(error ? error->what : "", c.error);
  }
}

// Handed on in pieces, the text is the same, whole or cut, and each piece
// ends after a frame line, so a writer never holds more than a piece.
TEST(Text, TheTextHandedOnInPiecesIsTheSameAndEndsAtFrames) {
  const Bytes whole = recordSession(realisticSession(20000));
  for (const Bytes& bytes : {whole, Bytes(whole.begin(), whole.end() - 2)}) {
    std::string text;
    const auto error = recordingToText(bytes, text);
    std::vector<std::string> pieces;
    const auto piece_error =
        recordingToText(bytes, [&](std::string_view piece) { pieces.emplace_back(piece); });
    EXPECT_EQ(piece_error.has_value(), error.has_value());
    ASSERT_GT(pieces.size(), 2U) << "a long recording comes in several pieces";
    std::string joined;
    for (const std::string& piece : pieces) {
      joined += piece;
      EXPECT_LT(piece.size(), std::size_t{1} << 17);
      const std::size_t last_line = piece.rfind('\n', piece.size() - 2);
      EXPECT_EQ(piece.compare(last_line + 1, 6, "frame "), 0) << piece.substr(last_line + 1);
    }
    EXPECT_EQ(joined, text);
  }
}

// A cut inside a frame that spans blocks: the reader has read records of
// it before the cut, and the text leaves every one of them out.
TEST(Text, ACutInsideAFrameLeavesAllOfThatFrameOut) {
  std::vector<Record> session = realisticSession(100);
  for (int i = 0; i < 2000; ++i) {  // several blocks
    session.push_back({.kind = RecordKind::event,
                       .event = InputEvent::mouseMove({.x = 0.5 * i, .y = 7, .dx = 0, .dy = 1})});
  }
  session.push_back({.kind = RecordKind::frame, .dt = 0.5});
  Bytes bytes = recordSession(session);
  const std::string whole = toText(bytes);
  const std::size_t long_frame = whole.rfind("\nframe ", whole.size() - 2);
  const std::size_t before = whole.rfind("\nframe ", long_frame - 1);  // the frame line before it
  const std::string kept = whole.substr(0, whole.find('\n', before + 1) + 1);
  ASSERT_EQ(whole.compare(kept.size(), 19, "mouse_move 0 7 0 1\n"), 0) << "the long frame follows";
  bytes.resize(bytes.size() - 2);
  std::string text;
  const auto error = recordingToText(bytes, text);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->truncated);
  EXPECT_EQ(error->frame, summarizeRecording(bytes).frames + 1);
  EXPECT_EQ(text, kept);
  std::string pieces;
  EXPECT_TRUE(recordingToText(bytes, [&](std::string_view piece) { pieces += piece; }));
  EXPECT_EQ(pieces, kept);
}

// A line holds at most 65536 bytes, its line end not counted.
TEST(Text, ALineLongerThanTheMostIsAFaultAtItsFirstByteTooMany) {
  const std::string header = std::string(recording_text_header) + "\n";
  const std::string longest = "frame 1 #" + std::string(recording_text_line_max - 9, 'c');
  ASSERT_EQ(longest.size(), 65536U);
  EXPECT_EQ(fromText(header + longest + "\n"), fromText(header + "frame 1\n"));
  expectError(header + longest + "c\nframe 1\n", "s.txt:2:65537: frame 1: line is longer than 65536 bytes");
  expectError(std::string(recording_text_line_max + 1, 'y'),
              "s.txt:1:65537: frame 1: line is longer than 65536 bytes");
  expectError("\xEF\xBB\xBF" + header + "frame 1\n" + longest + "cc",
              "s.txt:3:65537: frame 2: line is longer than 65536 bytes");
}

// A writer on a pipe that would go on for ever, read through /dev/fd. It
// gives up after 64 MiB, so that a reader that does not stop by itself still
// ends, and the test sees how much it took.
class EndlessPipe {
 public:
  EndlessPipe(std::string head, std::string repeated) {
    if (::pipe(fds_.data()) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    writer_ = std::thread([this, head = std::move(head), repeated = std::move(repeated)] {
      // A reader that closes its end makes a write fail with EPIPE, not end the process.
      sigset_t broken_pipe;
      sigemptyset(&broken_pipe);
      sigaddset(&broken_pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
      std::string more;
      while (more.size() < 4096) more += repeated;
      std::string_view next = head;
      while (written_ < limit) {
        if (next.empty()) next = more;
        const ssize_t n = ::write(fds_[1], next.data(), next.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written_ += static_cast<std::uint64_t>(n);
        next.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(fds_[1]);
    });
  }
  EndlessPipe(const EndlessPipe&) = delete;
  EndlessPipe& operator=(const EndlessPipe&) = delete;
  ~EndlessPipe() { written(); }

  [[nodiscard]] std::string path() const { return "/dev/fd/" + std::to_string(fds_[0]); }
  // Closes the reading end, so the writer stops, and says how much it wrote.
  std::uint64_t written() {
    if (writer_.joinable()) {
      ::close(fds_[0]);
      writer_.join();
    }
    return written_;
  }

  static constexpr std::uint64_t limit = std::uint64_t{64} << 20;

 private:
  std::array<int, 2> fds_{};
  std::thread writer_;
  std::uint64_t written_ = 0;
};

// `tovra_input_replay verify <(yes)` once grew to 16 GB. A text stream is
// read a line at a time and no further than its first fault, so a reader
// of one that never ends stops by itself, holding little of it.
TEST(Text, AnEndlessStreamIsReadNoFurtherThanItsFirstFault) {
  const std::string header = std::string(recording_text_header) + "\n";
  const struct {
    const char* name;
    std::string head;
    std::string repeated;
    std::string error;  // with PATH for the pipe's name
  } cases[] = {
      {"yes", "", "y\n", R"(PATH:1:1: frame 1: expected "tovra_input_recording 1" before the first record)"},
      {"a bad line, then sound ones", header + "frame 0\n# next\njump\n", "frame 0\n",
       R"(PATH:4:1: frame 2: unknown word "jump")"},
      {"a first line that never ends", "", "y", "PATH:1:65537: frame 1: line is longer than 65536 bytes"},
      {"a comment that never ends", header + "frame 0\n# ", "y",
       "PATH:3:65537: frame 2: line is longer than 65536 bytes"},
  };
  constexpr std::uint64_t most = std::uint64_t{1} << 20;  // a few pieces and what the pipe holds
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      EndlessPipe pipe(c.head, c.repeated);
      std::string expected = c.error;
      expected.replace(0, 4, pipe.path());
      Bytes out{7};
      const auto error = loadRecording(pipe.path(), out);
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, expected);
      EXPECT_EQ(out, Bytes{7}) << "nothing appended";
      EXPECT_LT(pipe.written(), most);
    }
    // As `pack` reads it: the bytes as they are, up to the fault, which they hold.
    EndlessPipe pipe(c.head, c.repeated);
    Bytes bytes;
    EXPECT_FALSE(readRecordingFile(pipe.path(), bytes));
    EXPECT_LT(pipe.written(), most);
    std::string expected = c.error;
    expected.replace(0, 4, "s.txt");
    expectError({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, expected);
  }
  // The magic's first byte, then another: neither form, whatever follows. Left
  // at once, the bytes read handed on, for the player to name.
  EndlessPipe pipe("", "\x89");
  Bytes out;
  EXPECT_FALSE(loadRecording(pipe.path(), out));
  EXPECT_LT(pipe.written(), most);
  const RecordingSummary s = summarizeRecording(out);
  ASSERT_TRUE(s.error);
  EXPECT_EQ(describe(*s.error, "p"), "p: byte 0, frame 1: not a tovra_input recording (wrong magic)");
}

}  // namespace
}  // namespace tovra_input
