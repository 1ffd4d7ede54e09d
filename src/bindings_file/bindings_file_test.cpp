/*
 * Tests reading and writing bindings files in two forms: a Bindings table of intents, and an
 * ActionMap that adds an application's own actions. Text goes through parseBindings and
 * formatBindings in memory, or through loadBindings and saveBindings on real files. Targets
 * usually start out unlike the defaults, from sentinel() or changed(), so a successful read shows
 * that it started from the defaults, and a refused one shows that it left the target alone. Errors
 * are mostly compared as whole messages, place included, so wording and columns are part of what
 * is pinned. The replaced fstat shares grow_after_fstat and grown_size with one test, which must
 * set both just before it loads.
 */
#include <tovra_input/bindings_file.hpp>
#include <tovra_input/gamepad.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <tovra_input/input.hpp>
#include <tovra_input/names.hpp>
#include <tovra_testing/test_chords.hpp>

namespace {

// When set, the next fstat (loadBindings measuring the file) is followed by
// this file growing to grown_size, as if a writer raced the reader.
std::filesystem::path grow_after_fstat;
// In bytes, and read only while grow_after_fstat names a file. Set it along with the path: left at
// 0, the hook would cut the file to nothing instead of growing it.
std::uintmax_t grown_size = 0;

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
extern "C" int fstat(int fd, struct stat* st) noexcept {
  using Fstat = int (*)(int, struct stat*);
  // RTLD_NEXT finds the next definition of fstat after this one in the search order, the C
  // library's. Calling fstat by name here would call this function again without end. The static
  // keeps the address, so the lookup is done once.
  static const auto real = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
  // The real measurement comes first, so st holds the old size while a read that follows meets the
  // grown file. Growing first would put the new size in st, and there would be no race left to
  // test.
  const int result = real(fd, st);
  if (!grow_after_fstat.empty()) {
    // The path must name an existing file: resize_file throws on failure, and an exception leaving
    // this noexcept function ends the process.
    std::filesystem::resize_file(grow_after_fstat, grown_size);
    // Emptying the path makes the hook act once, so later fstat calls pass straight through. It is
    // also the test's evidence that the file was measured with fstat at all.
    grow_after_fstat.clear();
  }
  return result;
}

namespace tovra_input {
namespace {

// A table unlike the defaults, to show that a refused file leaves it alone.
Bindings sentinel() {
  // One entry has modifiers and the other is a bare key given by its code, so a reader that
  // disturbs either sort of entry fails the comparison with a fresh sentinel(). The table also
  // serves as a second set of defaults, since it differs from default_bindings.
  Bindings b;
  b.bind(chord("ctrl+shift+kp_5"), Intent::toggle_pipeline);
  b.bind(chord("#300"), Intent::camera_move_up);
  return b;
}

// A directory of its own for each test, removed afterwards.
class TempDir {
 public:
  // The name comes from the running test alone, for example
  // tovra_bindings_BindingsFile_SavesSafely, so a test holds one TempDir at a time: a second would
  // clear the first one's files. Whatever an aborted run left is removed first, as tests count the
  // entries; remove_all takes a missing directory as nothing to do.
  TempDir() : path_(std::filesystem::temp_directory_path() / ("tovra_bindings_" + testName())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // Copies are ruled out because the destructor deletes the directory: the first copy to go would
  // remove it under the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The overload with an error code is used because a destructor must not throw: with the
    // throwing one, a directory that cannot be removed would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // An empty name gives the directory itself with a trailing separator, which the tests use both
  // as a path that is a directory and for iterating over the entries.
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  // current_test_info() is null when no test is running, so a TempDir may be made only inside a
  // test body, not as a global.
  static std::string testName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
  }
  std::filesystem::path path_;
};

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened gives
// an empty string, so comparing it with expected text fails instead of throwing.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement, and the next line can already load the file. A failed write is not
// reported here; it shows in the checks that follow.
void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Starts from sentinel() to tell loading over the defaults apart from merging into the old
// contents: the sentinel's inputs for camera_move_up and toggle_pipeline must be gone afterwards,
// replaced by the default ones.
TEST(BindingsFile, LoadsOverTheDefaults) {
  Bindings b = sentinel();
  const auto error = parseBindings(R"(# rebinds
[bindings]
camera_move_forward = ["w", "up"]
reset_camera = ["ctrl+r"]
camera_orbit = ['Mouse_Middle', "alt+mouse_left"]
)",
                                   "f.toml", b);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(b.inputsOf(Intent::camera_move_forward), chords({"w", "up"}));
  EXPECT_EQ(b.inputsOf(Intent::reset_camera), chords({"ctrl+r"}));
  // The file lists the bare button first and spells it Mouse_Middle. The table gives the chord
  // with a modifier first, so written order is not kept here, and letter case does not matter.
  EXPECT_EQ(b.inputsOf(Intent::camera_orbit), chords({"alt+mouse_left", "mouse_middle"}));
  for (const Intent kept : {Intent::camera_move_back, Intent::camera_move_up, Intent::camera_move_down,
                            Intent::should_close, Intent::toggle_wireframe, Intent::toggle_pipeline}) {
    EXPECT_EQ(b.inputsOf(kept), default_bindings.inputsOf(kept)) << intentName(kept);
  }

  // The loaded table drives the state: Ctrl+R resets, R alone no longer does.
  InputState s;
  // The bare R goes first, while reset_camera is still false in a fresh state. After the Ctrl+R
  // press the flag is set, and a check that R alone does nothing would prove nothing.
  s.handleEvent(InputEvent::keyPress({.key = Key::r}), b);
  EXPECT_FALSE(s.reset_camera);
  s.handleEvent(InputEvent::keyPress({.key = Key::left_ctrl, .mods = KeyMods::control}), b);
  s.handleEvent(InputEvent::keyPress({.key = Key::r, .mods = KeyMods::control}), b);
  EXPECT_TRUE(s.reset_camera);
}

// An empty list is not the same as an intent left out: left out keeps the default inputs, empty
// means none. The presses after the load check that the difference reaches InputState and not just
// the table.
TEST(BindingsFile, AnEmptyListUnbinds) {
  Bindings b;
  ASSERT_FALSE(parseBindings("[bindings]\ncamera_orbit = []\nshould_close = []\n", "f.toml", b));
  EXPECT_TRUE(b.inputsOf(Intent::camera_orbit).empty());
  EXPECT_TRUE(b.inputsOf(Intent::should_close).empty());
  InputState s;
  // Escape is a default input of should_close, so this press would set the flag if the empty list
  // had been taken for an intent not listed.
  s.handleEvent(InputEvent::keyPress({.key = Key::escape}), b);
  s.handleEvent(InputEvent::mousePress({.button = MouseButton::right}), b);
  EXPECT_FALSE(s.should_close);
  EXPECT_FALSE(s.camera_orbit);
}

// No text, a comment alone, an empty table under a header and an empty inline table must all come
// to the same result. The sentinel contents have to disappear in each case, so success with
// nothing listed still overwrites the target.
TEST(BindingsFile, FilesThatChangeNothingGiveTheDefaults) {
  for (const char* text : {"", "# nothing\n", "[bindings]\n", "bindings = {}\n"}) {
    Bindings b = sentinel();
    const auto error = parseBindings(text, "f.toml", b);
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(b, default_bindings) << text;
  }
  // Other defaults are the base when given.
  Bindings b;
  // The last argument replaces default_bindings as the base, so the same empty table now yields
  // the sentinel.
  ASSERT_FALSE(parseBindings("[bindings]\n", "f.toml", b, sentinel()));
  EXPECT_EQ(b, sentinel());
}

TEST(BindingsFile, SavesOnlyTheDifferenceInAStableOrder) {
  // With no difference the comment and the [bindings] header are still written, so the result is a
  // complete file that loads back to the defaults.
  EXPECT_EQ(formatBindings(default_bindings),
            "# Inputs that differ from the defaults. An intent not listed keeps its default inputs;\n"
            "# an empty list unbinds it.\n[bindings]\n");
  Bindings b = default_bindings;
  b.unbindAll(Intent::reset_camera);
  // Bound as button, chord, key, but written as chord, key, button, with ctrl before super though
  // it was given as super+ctrl. The text depends on what is bound, not on the order of binding, so
  // equal tables save to equal files.
  b.bind(chord("mouse_middle"), Intent::reset_camera);
  b.bind(chord("super+ctrl+r"), Intent::reset_camera);
  b.bind(chord("#511"), Intent::reset_camera);
  // Adding one input makes the whole list of that intent appear, the default w included, because a
  // listed intent gets exactly what is written. The intents come out in their enumeration order,
  // not in the order changed here.
  b.bind(chord("up"), Intent::camera_move_forward);
  b.unbindAll(Intent::toggle_wireframe);
  b.bind(chord("alt+shift+f5"), Intent::toggle_pipeline);
  b.unbindAll(Intent::toggle_pipeline);  // and back to none: differs from F2
  EXPECT_EQ(formatBindings(b),
            "# Inputs that differ from the defaults. An intent not listed keeps its default inputs;\n"
            "# an empty list unbinds it.\n[bindings]\n"
            "camera_move_forward = [\"w\", \"up\"]\n"
            "toggle_wireframe = []\n"
            "toggle_pipeline = []\n"
            "reset_camera = [\"ctrl+super+r\", \"#511\", \"mouse_middle\"]\n");
}

// Writes several tables against two sets of defaults and reads each back with the same defaults.
// The sentinel as defaults matters: a table lacking its chords must then be written with those
// intents listed, or reading would bring the chords back.
TEST(BindingsFile, RoundTrips) {
  std::vector<Bindings> tables{default_bindings, Bindings{}, sentinel()};
  Bindings mixed = default_bindings;
  mixed.bind(chord("shift+alt+f5"), Intent::camera_move_up);
  mixed.bind(chord("ctrl+mouse_left"), Intent::camera_orbit);
  mixed.bind(chord("#0"), Intent::should_close);
  mixed.bind(chord("super+#511"), Intent::should_close);
  mixed.unbindAll(Intent::camera_move_back);
  tables.push_back(mixed);
  Bindings full;
  // Fills the chord list to its limit of 32. code % 15 + 1 runs through 1 to 15, the non-empty
  // combinations of the four modifiers; without the + 1, code 0 would have no modifier and would
  // not count as a chord with modifiers. code % 11 spreads them over the eleven intents. Code 31,
  // for example, gets modifiers 2 and intent 9.
  for (std::uint16_t code = 0; code < max_chord_bindings; ++code) {
    full.bind(Chord::ofKey(Key{code}, static_cast<KeyMods>(code % 15 + 1)), static_cast<Intent>(code % 11));
  }
  tables.push_back(full);

  for (const Bindings& defaults : {default_bindings, sentinel()}) {
    for (const Bindings& table : tables) {
      const std::string text = formatBindings(table, defaults);
      Bindings loaded;
      const auto error = parseBindings(text, "f.toml", loaded, defaults);
      ASSERT_FALSE(error) << error->message() << "\n" << text;
      EXPECT_EQ(loaded, table) << text;
      // Writing the loaded table again must give the same text, which also catches a form that
      // reads correctly but is not the one the writer settles on.
      EXPECT_EQ(formatBindings(loaded, defaults), text);
    }
  }
}

TEST(BindingsFile, RoundTripsAFullChordListOverChordHeavyDefaults) {
  // The defaults give reset_camera 16 chords; the saved table moves them all to toggle_pipeline, which
  // comes before reset_camera in the file, and adds 16 more: 32 in the end, 48 if bound before clearing.
  Bindings defaults = default_bindings;
  // Built beside the defaults instead of from them, so the 16 chords of reset_camera are absent in
  // b. The file then has to name both intents: one to take the chords, the other to give them up.
  Bindings b = default_bindings;
  for (int i = 0; i < 16; ++i) {
    // The binds are asserted because the test needs exact counts: codes 100 to 115 give 16 chords
    // with ctrl and 16 with alt, filling the limit of 32 in b. One silent refusal would leave room
    // and hide a wrong order.
    ASSERT_TRUE(defaults.bind(chord("ctrl+#" + std::to_string(100 + i)), Intent::reset_camera));
    ASSERT_TRUE(b.bind(chord("ctrl+#" + std::to_string(100 + i)), Intent::toggle_pipeline));
    ASSERT_TRUE(b.bind(chord("alt+#" + std::to_string(100 + i)), Intent::toggle_pipeline));
  }
  Bindings loaded;
  // Passes only if the named intents are cleared before anything is bound. With the 16 default
  // chords of reset_camera still in place, the list would be full after 16 of the 32 for
  // toggle_pipeline, and the 17th would be refused.
  const auto error = parseBindings(formatBindings(b, defaults), "f.toml", loaded, defaults);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(loaded, b);
}

TEST(BindingsFile, SavedChangesSurviveNewDefaults) {
  Bindings b = default_bindings;
  b.unbindAll(Intent::reset_camera);
  b.bind(chord("ctrl+r"), Intent::reset_camera);
  // The text names reset_camera alone, since toggle_wireframe still equals the defaults it is
  // written against. That omission is what lets a later default through.
  const std::string text = formatBindings(b);
  // A later version moves wireframe to F3; the player's file says nothing of it.
  Bindings new_defaults = default_bindings;
  new_defaults.unbindAll(Intent::toggle_wireframe);
  new_defaults.bind(Key::f3, Intent::toggle_wireframe);
  Bindings loaded;
  // Read against the new defaults, not those it was saved with: an intent left out follows the new
  // ones, while the one listed keeps the player's choice.
  ASSERT_FALSE(parseBindings(text, "f.toml", loaded, new_defaults));
  EXPECT_EQ(loaded.inputsOf(Intent::toggle_wireframe), chords({"f3"}));
  EXPECT_EQ(loaded.inputsOf(Intent::reset_camera), chords({"ctrl+r"}));
}

TEST(BindingsFile, RefusesEveryErrorWithItsPlaceAndChangesNothing) {
  std::string too_many = "[bindings]\nreset_camera = [";
  // Codes 100 and up: every element is 13 characters wide, so the 33rd starts at 17 + 13 * 32.
  for (std::size_t i = 0; i <= max_chord_bindings; ++i)
    too_many += "\"ctrl+#" + std::to_string(100 + i) + "\", ";
  // The loop above includes its upper bound, so there are 33 elements, #100 to #132. The list is
  // legal until the last, which makes 17 + 416 = 433 the expected column and ctrl+#132 the chord
  // refused.
  too_many += "]\n";
  // Places count from 1 and point as closely as the text allows. In reset_camera = ["ctrl+kk"] the
  // opening quote is column 17 and the text starts at 18, so kk, five characters on, is at 23. A
  // string with an escape falls back to the quote, 17, because offsets in the decoded text no
  // longer match the file.
  const std::pair<std::string, std::string_view> cases[] = {
      {"[bindings\n", "f.toml:1:10: Error while parsing table header: expected ']', saw '\\n'"},
      {"[bindings]\nreset_camera = [\"r\" \"t\"]\n",
       "f.toml:2:21: Error while parsing array: expected comma or closing ']', saw '\"'"},
      {"[bindingz]\n", R"(f.toml:1:2: unknown table "bindingz" (a bindings file holds only [bindings]))"},
      {"bindings = 3\n", "f.toml:1:12: expected [bindings] to be a table, not an integer"},
      {"[bindings]\ncamera_move_forward = [\"up\"]\ncamera_fly = [\"w\"]\n",
       "f.toml:3:1: unknown intent \"camera_fly\" (the intents are camera_move_forward, camera_move_back, "
       "camera_move_left, camera_move_right, camera_move_up, camera_move_down, camera_orbit, should_close, "
       "toggle_wireframe, toggle_pipeline, reset_camera)"},
      {"[bindings]\nreset_camera = []\nReset_Camera = []\n",
       "f.toml:3:1: reset_camera is named twice (first at line 2)"},
      {"[bindings]\nreset_camera = \"r\"\n",
       R"(f.toml:2:16: expected a list of inputs for reset_camera, like ["w", "ctrl+r"], not a string)"},
      {"[bindings.reset_camera]\n",
       R"(f.toml:1:1: expected a list of inputs for reset_camera, like ["w", "ctrl+r"], not a table)"},
      {"[bindings]\nreset_camera = [\"r\", 5]\n",
       "f.toml:2:22: expected an input name in quotes, not an integer"},
      {"[bindings]\nreset_camera = [[\"r\"]]\n", "f.toml:2:17: expected an input name in quotes, not a list"},
      {"[bindings]\nreset_camera = [\"ctrl+kk\"]\n",
       R"(f.toml:2:23: unknown key or mouse button "kk" in "ctrl+kk")"},
      {"[bindings]\nreset_camera = ['r', 'hyper+r']\n",
       R"(f.toml:2:23: unknown modifier "hyper" in "hyper+r" (the modifiers are shift, ctrl, alt and super))"},
      {"[bindings]\nreset_camera = [\"caps_lock+r\"]\n",
       R"(f.toml:2:18: unknown modifier "caps_lock" in "caps_lock+r" (the modifiers are shift, ctrl, alt and super))"},
      {"[bindings]\nreset_camera = [\"alt+ALT+r\"]\n",
       R"(f.toml:2:22: modifier "ALT" written twice in "alt+ALT+r")"},
      {"[bindings]\nreset_camera = [\"ctrl+\"]\n",
       R"(f.toml:2:23: empty name in "ctrl+" (a chord is modifiers and a key or mouse button joined by '+', like "ctrl+r"))"},
      // Escapes: the place inside the string is not the place in the text; the string's start is.
      {"[bindings]\nreset_camera = [\"ctrl+\\u006Bk\"]\n",
       R"(f.toml:2:17: unknown key or mouse button "kk" in "ctrl+kk")"},
      {"[bindings]\ncamera_move_forward = [\"w\", \"up\", \"#87\"]\n",
       R"(f.toml:2:35: "#87" lists w a second time for camera_move_forward)"},
      {"[bindings]\nreset_camera = [\"ctrl+r\", \"CTRL+R\"]\n",
       R"(f.toml:2:27: "CTRL+R" lists ctrl+r a second time for reset_camera)"},
      {"[bindings]\nreset_camera = [\"ctrl+left_shift\"]\n",
       R"(f.toml:2:23: modifier key "left_shift" takes no modifiers in "ctrl+left_shift" (a modifier key is bound alone, like "left_shift"))"},
      {"[bindings]\nreset_camera = [\"mouse_4\"]\n",
       "f.toml:2:17: cannot bind mouse_4 to reset_camera: only mouse_left, mouse_right and mouse_middle can "
       "be bound"},
      {too_many,
       "f.toml:2:433: cannot bind ctrl+#132 to reset_camera: a table holds at most 32 chords with modifiers"},
      // The first error in the text is the one reported, whatever order the names sort in: on lines, and
      // in one inline table.
      {"[bindings]\nreset_camera = [\"x+r\"]\ncamera_orbit = [\"y+r\"]\n",
       R"(f.toml:2:18: unknown modifier "x" in "x+r" (the modifiers are shift, ctrl, alt and super))"},
      {"bindings = {toggle_wireframe = [\"f1\"], reset_camera = [\"x+r\"], camera_orbit = [\"y+r\"]}\n",
       R"(f.toml:1:57: unknown modifier "x" in "x+r" (the modifiers are shift, ctrl, alt and super))"},
      // The only text outside strings that is not ASCII, a byte order mark, is not a column either.
      {"\xEF\xBB\xBF"
       "bindings = {reset_camera = [\"ctrl+kk\"]}\n",
       R"(f.toml:1:35: unknown key or mouse button "kk" in "ctrl+kk")"},
      {std::string(max_bindings_file_bytes + 1, '#'),
       "f.toml: larger than 65536 bytes, the most a bindings file may hold"},
      // Control characters are shown escaped.
      {"[bindings]\nreset_camera = [\"\\u001b[2J\"]\n",
       R"(f.toml:2:17: unknown key or mouse button "\x1B[2J")"},
  };
  for (const auto& [text, message] : cases) {
    // A new sentinel for each case, so that one wrongly changed table fails its own case and not
    // those after it.
    Bindings b = sentinel();
    const auto error = parseBindings(text, "f.toml", b);
    ASSERT_TRUE(error) << text;
    EXPECT_EQ(error->message(), message) << text;
    EXPECT_EQ(b, sentinel()) << "changed by a refused file:\n" << text;
  }
}

// `head`, then `unit` as often as fits, then `tail`, padded with blanks before
// the tail to exactly `size` bytes: the deepest nesting of its kind a file of
// that size holds.
std::string deepest(std::string_view head, std::string_view unit, std::string_view tail, std::size_t size) {
  // With an empty head, unit "a." and tail "a = 1\n" at 65536 bytes, the unit goes in 32765 times
  // for 65530 bytes, and the tail fills the rest exactly. At 65537 the same count fits and one
  // blank is added. The unit must not be empty, or the loop would not end.
  std::string text(head);
  while (text.size() + unit.size() + tail.size() <= size) text += unit;
  // head and tail together must not exceed size, or this unsigned difference would wrap to a huge
  // count. Blanks are chosen because TOML allows them around the dots of a key and between values,
  // so padding does not change what the text means.
  text.append(size - text.size() - tail.size(), ' ');
  return text.append(tail);
}

// Runs `run` on a thread with `bytes` of stack, as a caller on a small stack.
template <class Run>
void onStackOf(std::size_t bytes, Run run) {
  // An ASSERT that fails here returns from this helper, not from the test. Callers therefore check
  // afterwards that `run` left its result.
  pthread_attr_t attributes;
  ASSERT_EQ(::pthread_attr_init(&attributes), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread{};
  // The lambda captures nothing, so it converts to the plain function pointer pthread_create
  // takes; `run` travels through the void pointer instead.
  const auto start = [](void* r) -> void* {
    (*static_cast<Run*>(r))();
    return nullptr;
  };
  // The thread is given the address of the parameter `run`, which lives on this function's stack.
  // The join that follows must stay: returning earlier would leave the thread with a dangling
  // pointer, and the captures by reference with it.
  ASSERT_EQ(::pthread_create(&thread, &attributes, start, &run), 0);
  ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attributes);
}

TEST(BindingsFile, TheDeepestNestingsTheSizeCapAllowsAreReadSafely) {
  // toml++ recurses once a level of nesting, parsing and freeing; a dotted key of the cap's size is 32767
  // levels. Below, the text of each case at exactly the cap, then one byte over. Two of them once hid a deep
  // key from a scan before parsing: a multi-line string closed by four quotes, and a backslash-newline in a
  // multi-line string (the line after it must still count).
  const std::string not_a_list =
      R"(expected a list of inputs for camera_orbit, like ["w", "ctrl+r"], not a table)";
  // The views point at string literals, so they outlive the table. The message is for the text at
  // exactly the cap; one byte more gives the same size error for each case.
  struct Case {
    std::string_view head, unit, tail;  // repeated unit between head and tail
    std::string message;                // the error at the cap's size
  };
  // Dotted keys and headers parse at full depth and are refused for what they name. Nested values
  // meet toml++'s limit of 256 levels, which fixes the column: the first value is at 5 and each
  // level adds its unit, so 5 + 256 * 5 = 1285 for "{a = " and 5 + 256 = 261 for "[". Four closing
  // quotes leave one quote in the string, hence the name mouse_right\".
  const Case cases[] = {
      {"", "a.", "a = 1\n", R"(f.toml:1:1: unknown table "a" (a bindings file holds only [bindings]))"},
      {"[", "a.", "a]\n", R"(f.toml:1:2: unknown table "a" (a bindings file holds only [bindings]))"},
      {"[[", "a.", "a]]\n", R"(f.toml:1:3: unknown table "a" (a bindings file holds only [bindings]))"},
      {"x = {", "a.", "a = 1}\n", R"(f.toml:1:1: unknown table "x" (a bindings file holds only [bindings]))"},
      {"[bindings]\ncamera_orbit.", "a.", "a = 1\n", "f.toml:2:1: " + not_a_list},
      {"a = ", "{a = ", "",
       "f.toml:1:1285: Error while parsing value: exceeded maximum nested value depth of 256 "
       "(TOML_MAX_NESTED_VALUES)"},
      {"a = ", "[", "",
       "f.toml:1:261: Error while parsing value: exceeded maximum nested value depth of 256 "
       "(TOML_MAX_NESTED_VALUES)"},
      {R"(bindings = {camera_orbit = ["""mouse_right""""], )", "a.", "a = 1}\n",
       R"(f.toml:1:29: unknown key or mouse button "mouse_right\"")"},
      {"[bindings]\nreset_camera = [\"\"\"\\\n  r\"\"\"]\ncamera_orbit.", "a.", "a = 1\n",
       "f.toml:4:1: " + not_a_list},
  };
  for (const Case& c : cases) {
    const std::string text = deepest(c.head, c.unit, c.tail, max_bindings_file_bytes);
    // Guards the test itself: a text short of the cap would nest less deeply than a real file can,
    // and pass without having tried the limit.
    ASSERT_EQ(text.size(), max_bindings_file_bytes) << c.head;
    Bindings b = sentinel();
    const auto error = parseBindings(text, "f.toml", b);
    ASSERT_TRUE(error) << c.head;
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(b, sentinel());

    // One byte over the cap, the size error must replace the case's own message. Since `b` has
    // been left as the sentinel, it can be used for this second read.
    const auto over =
        parseBindings(deepest(c.head, c.unit, c.tail, max_bindings_file_bytes + 1), "f.toml", b);
    ASSERT_TRUE(over) << c.head;
    EXPECT_EQ(over->message(), "f.toml: larger than 65536 bytes, the most a bindings file may hold");
    EXPECT_EQ(b, sentinel());
  }

  // Whatever stack the caller has.
  std::optional<BindingsFileError> error;
  Bindings b = sentinel();
  // 256 KiB for over 32000 levels is about 8 bytes a level, too little for recursion on the
  // caller's stack, so the reader has to bring its own. The text at the cap is the dotted key
  // under camera_orbit, whose parsing goes to full depth. The error comes out through the capture
  // and is checked once the thread has been joined.
  onStackOf(std::size_t{256} << 10U, [&] {
    error = parseBindings(deepest("[bindings]\ncamera_orbit.", "a.", "a = 1\n", max_bindings_file_bytes),
                          "f.toml", b);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "f.toml:2:1: " + not_a_list);
  EXPECT_EQ(b, sentinel());
}

TEST(BindingsFile, TheLargestTableSavedLoadsBack) {
  // Every key and bindable button on every intent, and a full chord list of the longest names with all
  // four modifiers: the largest file saveBindings writes, which the size cap must admit.
  Bindings b;
  // Binds are asserted one by one because the point is the maximum: a refused key would make the
  // file smaller than the worst case and the size check below weaker.
  for (std::size_t i = 0; i < intent_count; ++i) {
    const auto intent = static_cast<Intent>(i);
    for (std::uint16_t code = 0; code < key_code_count; ++code) ASSERT_TRUE(b.bind(Key{code}, intent));
    ASSERT_TRUE(b.bind(MouseButton::left, intent) && b.bind(MouseButton::right, intent) &&
                b.bind(MouseButton::middle, intent));
  }
  std::vector<std::uint16_t> codes(key_code_count);
  for (std::size_t code = 0; code < codes.size(); ++code) codes[code] = static_cast<std::uint16_t>(code);
  // Longest names first, so the 32 chords taken below make the longest text. The projection gives
  // the length to compare by and std::greater puts the largest in front; keys with names of equal
  // length stay in code order.
  std::ranges::stable_sort(codes, std::greater{},
                           [](std::uint16_t code) { return keyText(Key{code}).size(); });
  std::size_t chord_count = 0;
  // Goes through all the codes, not the first 32, since keys such as left_shift refuse modifiers.
  // The count rises only on a successful bind, and it also picks the intent, so the chords go
  // round the intents in turn. Once it reaches 32 the && stops further binding.
  for (const std::uint16_t code : codes) {
    const auto intent = static_cast<Intent>(chord_count % intent_count);
    if (chord_count < max_chord_bindings && b.bind(Chord::ofKey(Key{code}, chord_mods), intent))
      ++chord_count;
  }
  ASSERT_EQ(chord_count, max_chord_bindings);

  const TempDir dir;
  ASSERT_FALSE(saveBindings(dir / "b.toml", b));
  const auto size = std::filesystem::file_size(dir / "b.toml");
  // The lower bound, 32768 bytes, keeps the test meaningful: a table that came out small would say
  // nothing about whether the cap leaves room for the largest one.
  EXPECT_GT(size, max_bindings_file_bytes / 2);
  EXPECT_LE(size, max_bindings_file_bytes);
  Bindings loaded;
  const auto error = loadBindings(dir / "b.toml", loaded);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(loaded, b);
}

TEST(BindingsFile, LoadsAndSavesRealFiles) {
  const TempDir dir;
  const auto path = dir / "bindings.toml";
  Bindings b = default_bindings;
  b.bind(chord("ctrl+mouse_right"), Intent::reset_camera);
  ASSERT_FALSE(saveBindings(path, b));
  EXPECT_EQ(readFile(path), formatBindings(b));
  // The save succeeded, so nothing may be left behind under the name a plain temporary would have.
  EXPECT_FALSE(std::filesystem::exists(dir / "bindings.toml.tmp"));
  Bindings loaded;
  const auto error = loadBindings(path, loaded);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(loaded, b);

  // Errors name the file as given.
  writeFile(path, "[bindings]\nreset_camera = [\"ctrl+kk\"]\n");
  // Put back to the sentinel because the load above succeeded and replaced it; the refused loads
  // that follow must leave exactly this.
  loaded = sentinel();
  EXPECT_EQ(loadBindings(path, loaded)->message(),
            path.string() + R"(:2:23: unknown key or mouse button "kk" in "ctrl+kk")");
  EXPECT_EQ(loaded, sentinel());

  // A name a terminal would act on is shown escaped, on one line: read or missing.
  const std::string odd = "b\x1b[31mad\nb.toml";
  // Builds the path as the message should show it: the whole of it in quotes, with \x1B and \x0A
  // in place of the two control characters. An ordinary path, as in the error above, is shown
  // without quotes.
  const auto shown = [&](const std::string& prefix) {
    std::string q(1, '"');
    q.append(path.parent_path().string()).append("/").append(prefix).append(R"(b\x1B[31mad\x0Ab.toml")");
    return q;
  };
  // Copied while the file holds the refused ctrl+kk line, so the same error is expected under the
  // odd name. The second load uses a name that does not exist and checks the escaping on the path
  // where nothing could be read.
  std::filesystem::copy_file(path, dir / odd);
  EXPECT_EQ(loadBindings(dir / odd, loaded)->message(),
            shown("") + R"(:2:23: unknown key or mouse button "kk" in "ctrl+kk")");
  EXPECT_EQ(loadBindings(dir / ("no" + odd), loaded)->message(),
            shown("no") + ": cannot be read: No such file or directory");
  EXPECT_EQ(loaded, sentinel());
}

// Covers failures outside the text: these errors have no line or column, just the file and a
// reason, and leave the table alone as a syntax error does.
TEST(BindingsFile, FilesThatCannotBeReadOrWrittenAreErrors) {
  const TempDir dir;
  Bindings b = sentinel();
  const auto missing = loadBindings(dir / "missing.toml", b);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message(),
            (dir / "missing.toml").string() + ": cannot be read: No such file or directory");
  EXPECT_EQ(b, sentinel());

  // Only a regular file of at most max_bindings_file_bytes is read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Newlines are valid TOML with nothing in it, so size is the sole difference between this file
  // and the next: 65537 bytes is refused, 65536 loads and gives the defaults.
  writeFile(dir / "large.toml", std::string(max_bindings_file_bytes + 1, '\n'));
  writeFile(dir / "largest.toml", std::string(max_bindings_file_bytes, '\n'));
  // Each would trouble a reader that simply opened and read: a pipe without a writer blocks, and
  // /dev/zero never ends. The kind of file therefore has to be checked before reading, and a test
  // that hangs here points at that check.
  const std::pair<std::filesystem::path, std::string> unreadable[] = {
      {dir / "", "cannot be read: is a directory"},
      {dir / "fifo", "cannot be read: not a regular file"},
      {"/dev/zero", "cannot be read: not a regular file"},
      {dir / "large.toml", "larger than 65536 bytes, the most a bindings file may hold"},
  };
  for (const auto& [path, what] : unreadable) {
    const auto error = loadBindings(path, b);
    ASSERT_TRUE(error) << path;
    EXPECT_EQ(error->message(), path.string() + ": " + what);
    EXPECT_EQ(b, sentinel());
  }
  EXPECT_FALSE(loadBindings(dir / "largest.toml", b));
  EXPECT_EQ(b, default_bindings);
  // The load at the cap succeeded and put the defaults in; the saves below are to write something
  // that differs from them.
  b = sentinel();

  EXPECT_TRUE(saveBindings(dir / "no_such_dir" / "b.toml", b));

  // A save that fails leaves the old file whole: here the temporary's name (the file's and 7 more
  // characters) is too long.
  const auto path = dir / std::string(250, 'b');
  writeFile(path, "[bindings]\n");
  const auto error = saveBindings(path, b);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), path.string() + ": cannot be written: File name too long");
  EXPECT_EQ(readFile(path), "[bindings]\n");
  // The four are fifo, large.toml, largest.toml and the file with the long name. A temporary
  // forgotten by the failed save would make five.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), {}), 4) << "a temporary left";
}

TEST(BindingsFile, AFileThatGrowsPastTheCapAfterItWasMeasuredIsTooLarge) {
  const TempDir dir;
  const auto path = dir / "b.toml";
  writeFile(path, "[bindings]\nreset_camera = [\"ctrl+r\"]\n");  // valid as measured
  Bindings b = sentinel();
  // Armed last, after the file is written, because the hook acts on the next fstat in the program,
  // whoever calls it. A call in between would use it up before loadBindings measures.
  grow_after_fstat = path;
  grown_size = std::uintmax_t{max_bindings_file_bytes} * 4;
  const auto error = loadBindings(path, b);
  // An empty path shows that the hook ran during the load. Without this check a loader measuring
  // in another way would read the small, valid file, and the later failures would not say why.
  ASSERT_TRUE(grow_after_fstat.empty()) << "loadBindings did not measure the file with fstat";
  EXPECT_EQ(std::filesystem::file_size(path), grown_size);
  ASSERT_TRUE(error);
  // The file measured 37 bytes and then grew to 262144. The size error shows that the amount read
  // is limited as well, and not just the size reported before reading.
  EXPECT_EQ(error->message(), path.string() + ": larger than 65536 bytes, the most a bindings file may hold");
  EXPECT_EQ(b, sentinel());
}

TEST(BindingsFile, SavesSafely) {
  const TempDir dir;
  Bindings b = default_bindings;
  b.bind(chord("ctrl+mouse_right"), Intent::reset_camera);
  const std::string text = formatBindings(b);

  // A link planted at the name a fixed temporary would have is not followed.
  const auto path = dir / "b.toml";
  writeFile(dir / "victim", "victim\n");
  // If the save opened this fixed name for writing, it would go through the link and overwrite
  // victim. The directory at the similar name cannot be opened as a file either, yet the save must
  // find a way and succeed.
  std::filesystem::create_symlink(dir / "victim", dir / "b.toml.tmp");
  std::filesystem::create_directory(dir / "b.toml.tmp2");
  ASSERT_FALSE(saveBindings(path, b));
  EXPECT_EQ(readFile(path), text);
  EXPECT_EQ(readFile(dir / "victim"), "victim\n");

  // The file keeps its permission bits.
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  ASSERT_FALSE(saveBindings(path, Bindings{}));
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(readFile(path), formatBindings(Bindings{}));

  // A symlink stays one, and the file it leads to (through a relative link) gets the text.
  std::filesystem::create_directory(dir / "real");
  writeFile(dir / "real" / "b.toml", "");
  // A relative target counts from the link's own directory, so this leads to real/b.toml.
  // dir/b.toml exists as well: resolving against the wrong directory would write there, and
  // real/b.toml would stay empty. The second link makes a chain of two that has to be followed to
  // its end.
  std::filesystem::create_symlink("b.toml", dir / "real" / "link.toml");
  std::filesystem::create_symlink(dir / "real" / "link.toml", dir / "link.toml");
  ASSERT_FALSE(saveBindings(dir / "link.toml", b));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.toml"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "real" / "link.toml"));
  EXPECT_EQ(readFile(dir / "real" / "b.toml"), text);

  // A directory is left alone; a pipe is written directly, and one nobody reads is an error, not a wait.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "directory");
  const std::pair<std::filesystem::path, std::string_view> refused[] = {
      {dir / "fifo", "no process reads the pipe"},
      {dir / "directory", "Is a directory"},
  };
  for (const auto& [target, what] : refused) {
    const auto error = saveBindings(target, b);
    ASSERT_TRUE(error) << target;
    EXPECT_EQ(error->message(), target.string() + ": cannot be written: " + std::string(what));
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "directory"));
  // The eight are victim, b.toml.tmp, b.toml.tmp2, b.toml, real, link.toml, fifo and directory.
  // The iterator does not descend, so the two entries in real are not counted.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), {}), 8) << "a temporary left";
}

// The application's actions: a button with a press trigger and a chord, one
// with a timed trigger, a 1D axis and a 2D axis with keys and a source each.
struct App {
  ActionMap map;
  // Zero until app() fills them in. Intents take ids 0 to 10, so the application's actions get 11,
  // 12, 13 and 14 in the order they are added; a 0 left here would mean the first intent.
  ActionId select = 0, help = 0, zoom = 0, look = 0;
};

App app() {
  App a;
  ActionMap& m = a.map;
  // The order of the add calls fixes the ids and, with them, the order of lines in a saved file
  // and of names in the unknown-action message. Adding an action in between changes all of these.
  a.select = m.add("select", ActionKind::button).id;
  a.help = m.add("toggle_help", ActionKind::button, {.kind = TriggerKind::tap, .seconds = 0.25}).id;
  a.zoom = m.add("zoom", ActionKind::axis).id;
  a.look = m.add("look", ActionKind::axis_2d).id;
  // Checks every bind, since a default silently refused would make later comparisons pass or fail
  // for the wrong reason. The message names the input, as the failure is reported at this shared
  // line.
  const auto bind = [&](ActionId id, std::string_view input, AxisDirection d = AxisDirection::positive) {
    EXPECT_EQ(m.bind(id, chord(input), d), ActionError::none) << input;
  };
  bind(a.select, "mouse_left");
  bind(a.select, "ctrl+e");
  bind(a.help, "f1");
  bind(a.zoom, "minus", AxisDirection::negative);
  bind(a.zoom, "equal");
  // Axis 1 is the vertical wheel, wheel_y in a file, and 0.5 its scale. The 2D source for `look`
  // further down uses axis 0 and is written as the single field mouse.
  EXPECT_EQ(m.bind(a.zoom, AxisSource::wheel(1, 0.5)), ActionError::none);
  bind(a.look, "i", AxisDirection::positive_y);
  bind(a.look, "k", AxisDirection::negative_y);
  bind(a.look, "j", AxisDirection::negative);
  bind(a.look, "l");
  EXPECT_EQ(m.bind(a.look, AxisSource::mouseMotion(0, 0.002)), ActionError::none);
  return a;
}

// The defaults with a change, to show that a refused file leaves the map alone.
ActionMap changed() {
  // `a` lends its ids to the copy, which holds the same actions. The changes touch a chord, a
  // source, a trigger and the intents, so a refused file that altered one of these parts would
  // show in the comparison.
  const App a = app();
  ActionMap m = a.map;
  EXPECT_EQ(m.bind(a.select, chord("alt+#300")), ActionError::none);
  EXPECT_EQ(m.bind(a.zoom, AxisSource::mouseMotion(1, -3.0)), ActionError::none);
  EXPECT_EQ(m.setTrigger(a.help, {.kind = TriggerKind::hold, .seconds = 1.0}), ActionError::none);
  m.intents = sentinel();
  return m;
}

TEST(ActionsFile, LoadsEachFormOverTheDefaults) {
  const App a = app();
  // Starts from changed() while a.map is the base, so what changed() added, such as the hold
  // trigger and the extra mouse source, must not survive the load.
  ActionMap m = changed();
  const auto error = parseBindings(R"([bindings]
camera_move_forward = ["w", "up"]
select = ["mouse_right", "ctrl+shift+e"]
toggle_help = { inputs = ["h"], trigger = "double_tap", seconds = 0.5 }
zoom = { negative = ["kp_subtract"], positive = ["kp_add", "mouse_middle"], wheel_y = [0.5, -2], mouse_x = 1 }
look = { up = ["up"], right = ["right"], mouse = 0.004 }
reset_camera = { inputs = ["ctrl+r"] }
)",
                                   "f.toml", m, a.map);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(m.count, a.map.count);
  EXPECT_EQ(m.intents.inputsOf(Intent::camera_move_forward), chords({"w", "up"}));
  EXPECT_EQ(m.intents.inputsOf(Intent::reset_camera), chords({"ctrl+r"}));
  EXPECT_EQ(m.intents.inputsOf(Intent::should_close), default_bindings.inputsOf(Intent::should_close));
  EXPECT_EQ(m.inputsOf(a.select), chords({"ctrl+shift+e", "mouse_right"}));
  // The plain list form carries no trigger, so `select` keeps its default one. toggle_help below
  // uses the table form to set both trigger and time.
  EXPECT_EQ(m.triggers[a.select], Trigger{});
  EXPECT_EQ(m.inputsOf(a.help), chords({"h"}));
  EXPECT_EQ(m.triggers[a.help], (Trigger{.kind = TriggerKind::double_tap, .seconds = 0.5}));
  EXPECT_EQ(m.inputsOf(a.zoom, AxisDirection::negative), chords({"kp_subtract"}));
  EXPECT_EQ(m.inputsOf(a.zoom, AxisDirection::positive), chords({"kp_add", "mouse_middle"}));
  // Grouped by field, mouse before wheel; a field's list in its order.
  EXPECT_EQ(m.sourcesOf(a.zoom), (std::vector{AxisSource::mouseMotion(0, 1.0), AxisSource::wheel(1, 0.5),
                                              AxisSource::wheel(1, -2.0)}));
  EXPECT_EQ(m.inputsOf(a.look, AxisDirection::positive_y), chords({"up"}));
  EXPECT_EQ(m.inputsOf(a.look, AxisDirection::positive), chords({"right"}));
  EXPECT_TRUE(m.inputsOf(a.look, AxisDirection::negative_y).empty());  // named: exactly what is written
  EXPECT_TRUE(m.inputsOf(a.look, AxisDirection::negative).empty());
  EXPECT_EQ(m.sourcesOf(a.look), std::vector{AxisSource::mouseMotion(0, 0.004)});

  // The loaded map drives the actions: up pushes look's y up, the wheel zooms out at -2 + 0.5.
  InputState input;
  ActionState state;
  input.handleEvent(InputEvent::keyPress({.key = Key::up}), m.intents);
  // Both wheel_y scales apply to the same scroll and add up: 0.25 * 0.5 + 0.25 * -2 = 0.125 - 0.5
  // = -0.375. The mouse source on `zoom` adds nothing, as the mouse has not moved.
  input.handleEvent(InputEvent::mouseScroll({.x_offset = 0.0, .y_offset = 0.25}), m.intents);
  ASSERT_TRUE(state.update(input, m, 0.0));
  EXPECT_EQ(state.vector(a.look), (std::array{0.0, 1.0}));
  EXPECT_EQ(state.value(a.zoom), -0.375);
  // The up key is bound both to this intent and to the action `look`; one press has to drive the
  // two, neither taking it from the other.
  EXPECT_TRUE(input.camera_move_forward);
}

TEST(ActionsFile, TriggerFieldsNotWrittenStayTheDefaults) {
  const App a = app();
  // The trigger's kind and its seconds fall back separately. toggle_help defaults to tap with
  // 0.25, so naming HOLD alone gives hold with 0.25, and Seconds = 2 alone gives tap with 2.0.
  // `select` defaults to 0 seconds. Case, the order of the fields and an integer for the time make
  // no difference.
  const std::pair<std::string_view, Trigger> cases[] = {
      {R"(toggle_help = ["h"])", {.kind = TriggerKind::tap, .seconds = 0.25}},
      {R"(toggle_help = { inputs = ["h"] })", {.kind = TriggerKind::tap, .seconds = 0.25}},
      {R"(toggle_help = { inputs = ["h"], trigger = "HOLD" })", {.kind = TriggerKind::hold, .seconds = 0.25}},
      {R"(toggle_help = { inputs = ["h"], Seconds = 2 })", {.kind = TriggerKind::tap, .seconds = 2.0}},
      {R"(select = { inputs = ["h"], trigger = "release" })", {.kind = TriggerKind::release, .seconds = 0.0}},
      {R"(select = { inputs = ["h"], seconds = 0.0, trigger = "Double_Tap" })",
       {.kind = TriggerKind::double_tap, .seconds = 0.0}},
  };
  for (const auto& [line, trigger] : cases) {
    ActionMap m = a.map;
    const auto error = parseBindings("[bindings]\n" + std::string(line), "f.toml", m, a.map);
    ASSERT_FALSE(error) << error->message();
    const ActionId id = line.starts_with("select") ? a.select : a.help;
    EXPECT_EQ(m.triggers[id], trigger) << line;
    EXPECT_EQ(m.inputsOf(id), chords({"h"})) << line;
  }
}

// Texts the intents' overload reads: the ActionMap overloads read them to the
// same intents. An intent a file names gets exactly what is listed, so it
// loses its default pad button too.
TEST(ActionsFile, FilesOfIntentsLoadUnchanged) {
  // Finds which intents a text names, as a set of action bits; an intent's action id is its own
  // number. The search is for the name in lower case and a space, so the texts below must write a
  // blank after each intent name or it will be missed.
  const auto named = [](std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    ActionMask bits = 0;
    for (std::size_t i = 0; i < intent_count; ++i) {
      if (lower.find(std::string(intentName(Intent(i))) + " ") != std::string::npos)
        bits |= actionBit(ActionId(i));
    }
    return bits;
  };
  // The pad buttons of the actions `text` names are the file's alone.
  const auto drop_named = [](auto& pad_buttons, ActionMask names) {
    // Each entry of pad_buttons is a set of actions, one bit per action. Clearing the named bits
    // in all of them drops the default pad buttons of those intents and leaves other actions on
    // the same button untouched.
    std::ranges::transform(pad_buttons, pad_buttons.begin(), [names](ActionMask m) { return m & ~names; });
  };
  // Between them: nothing, an empty table, lists with one emptied, an inline table with mixed case
  // and a key given as #82, and literal strings beside quoted ones.
  const std::string_view texts[] = {
      "",
      "[bindings]\n",
      "[bindings]\ncamera_move_forward = [\"w\", \"up\"]\nreset_camera = [\"ctrl+r\"]\ncamera_orbit = []\n",
      "bindings = { RESET_camera = [\"CTRL+R\", \"#82\"], camera_move_up = [ \"e\" , \"kp_8\" ] }\n",
      "[bindings]\ntoggle_pipeline = ['mouse_middle', \"super+alt+#511\"]\nshould_close = []\n",
  };
  const App a = app();
  for (const std::string_view text : texts) {
    Bindings b;
    ASSERT_FALSE(parseBindings(text, "f.toml", b)) << text;
    // Against a map without application actions, the whole map is the intents' table.
    ActionMap m = changed();
    // m comes in with the application's actions but the defaults have none, and the result must
    // have none either: which actions exist is decided by the defaults, not by what the target
    // held.
    const auto error = parseBindings(text, "f.toml", m, ActionMap{});
    ASSERT_FALSE(error) << error->message();
    ActionMap expected;
    expected.intents = b;
    drop_named(expected.pad_buttons, named(text));
    EXPECT_EQ(m, expected) << text;
    // And against one with, its actions keep their defaults.
    ActionMap with = changed();
    ASSERT_FALSE(parseBindings(text, "f.toml", with, a.map));
    // The expected map is rebuilt from a.map, whose pad buttons are still the defaults, so the
    // named bits have to be dropped again here.
    expected = a.map;
    expected.intents = b;
    drop_named(expected.pad_buttons, named(text));
    EXPECT_EQ(with, expected) << text;
  }
}

TEST(ActionsFile, SavesOnlyTheDifferenceInTheShortestForm) {
  const App a = app();
  const std::string header =
      "# Bindings that differ from the defaults. An action not listed keeps its default bindings;\n"
      "# one listed gets exactly those written (an empty list unbinds it).\n[bindings]\n";
  EXPECT_EQ(formatBindings(a.map, a.map), header);
  ActionMap m = a.map;
  m.intents.bind(Key::up, Intent::camera_move_forward);
  ASSERT_EQ(m.bind(a.select, chord("shift+ctrl+mouse_right")), ActionError::none);
  // The kind stays tap and just the time changes, so the line has seconds but no trigger. The
  // inputs are written all the same, because a button's table must have them to be read back.
  ASSERT_EQ(m.setTrigger(a.help, {.kind = TriggerKind::tap, .seconds = 1.0}), ActionError::none);
  // Removes keys and sources alike, so what follows is everything `zoom` has. No negative field is
  // written since that side is empty, and mouse_x comes before wheel_y though it was bound after
  // it; the two wheel scales keep their order in one list.
  m.unbindAll(a.zoom);
  ASSERT_EQ(m.bind(a.zoom, AxisSource::wheel(1, 0.5)), ActionError::none);
  ASSERT_EQ(m.bind(a.zoom, AxisSource::wheel(1, -1e-300)), ActionError::none);
  ASSERT_EQ(m.bind(a.zoom, AxisSource::mouseMotion(0, 3.0)), ActionError::none);
  ASSERT_EQ(m.bind(a.zoom, chord("#0"), AxisDirection::positive), ActionError::none);
  // An axis with nothing bound is written as {}, the counterpart of [] for a button. Leaving the
  // line out would bring the default bindings back.
  m.unbindAll(a.look);
  EXPECT_EQ(formatBindings(m, a.map),
            header +
                "camera_move_forward = [\"w\", \"up\"]\n"
                "select = [\"ctrl+e\", \"mouse_left\", \"shift+ctrl+mouse_right\"]\n"
                "toggle_help = { inputs = [\"f1\"], seconds = 1.0 }\n"
                "zoom = { positive = [\"#0\"], mouse_x = 3.0, wheel_y = [0.5, -1e-300] }\n"
                "look = {}\n");
  // The opposite split: `select` changes its kind and keeps 0 seconds, so the time is left out,
  // while toggle_help changes both and lists both. A trigger that differs forces the table form
  // even though the inputs of `select` are the defaults.
  ActionMap n = a.map;
  ASSERT_EQ(n.setTrigger(a.select, {.kind = TriggerKind::hold, .seconds = 0.0}), ActionError::none);
  ASSERT_EQ(n.setTrigger(a.help, {.kind = TriggerKind::press, .seconds = 0.0}), ActionError::none);
  n.unbindAll(a.help);
  EXPECT_EQ(formatBindings(n, a.map),
            header +
                "select = { inputs = [\"ctrl+e\", \"mouse_left\"], trigger = \"hold\" }\n"
                "toggle_help = { inputs = [], trigger = \"press\", seconds = 0.0 }\n");
}

// `map` with its sources grouped by action, then by kind and axis, each
// group in the order bound: what a loaded map keeps.
ActionMap grouped(ActionMap map) {
  // Sorts just the first source_count entries, the ones in use. It must be stable: sources that
  // agree in action, kind and axis stay in the order bound, which is the order a field's list
  // keeps in a file.
  std::stable_sort(map.sources.begin(), map.sources.begin() + map.source_count,
                   [](const ActionSource& x, const ActionSource& y) {
                     return std::tuple{x.action, x.source.kind, x.source.axis} <
                            std::tuple{y.action, y.source.kind, y.source.axis};
                   });
  return map;
}

TEST(ActionsFile, RandomMapsRoundTrip) {
  // A fixed seed, so a failing round fails again on the next run and can be looked into.
  std::mt19937_64 random(7);
  // A number from 0 to n - 1; n must not be 0, as it divides.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // Scales and times whose text is hard to write back exactly, and arbitrary finite doubles.
  const double hard[] = {0.0,
                         -0.0,
                         0.1,
                         1.0,
                         -2.5,
                         1e-300,
                         5e-324,
                         2.2250738585072014e-308,
                         1.7976931348623157e308,
                         123456789012345678.0,
                         1e22,
                         9007199254740993.0};
  // Half the time a number from the list, otherwise 64 random bits taken as a double. Infinities
  // and NaNs are drawn again, since a scale must be finite; they are one pattern in 2048, so the
  // loop seldom repeats.
  const auto number = [&] {
    if (pick(2) == 0) return hard[pick(std::size(hard))];
    for (;;) {
      const auto v = std::bit_cast<double>(random());
      if (isFinite(v)) return v;
    }
  };
  const ActionMap defaults[] = {app().map, changed()};
  for (int round = 0; round < 300; ++round) {
    const ActionMap& base = defaults[pick(2)];
    ActionMap m = base;
    // Draws the number of changes, 0 to 11, once in the loop's first part. Drawn in the condition,
    // it would be a new limit on every pass.
    for (int change = 0, changes = static_cast<int>(pick(12)); change < changes; ++change) {
      const auto id = static_cast<ActionId>(pick(m.count));
      // Ids below intent_count are intents and are handled as buttons here. The kind then sets how
      // many directions may be drawn: one for a button, two for an axis, four for a 2D axis.
      const ActionKind kind = id < intent_count ? ActionKind::button : m.kinds[id];
      const std::size_t lanes = kind == ActionKind::button ? 1 : kind == ActionKind::axis ? 2 : 4;
      switch (pick(4)) {
        case 0: m.unbindAll(id); break;
        case 1: {
          // Modifiers are drawn for buttons alone, one time in three, because an axis refuses a
          // chord that has them. 1 + pick(15) stays within 1 to 15 and so never means no modifier.
          const Chord c = pick(4) == 0 ? Chord::ofButton(MouseButton(pick(3)))
                                       : Chord::ofKey(Key(pick(key_code_count)),
                                                      kind == ActionKind::button && pick(3) == 0
                                                          ? static_cast<KeyMods>(1 + pick(15))
                                                          : KeyMods::none);
          (void)m.bind(id, c, static_cast<AxisDirection>(pick(lanes)));  // may be refused: a modifier key
          break;
        }
        case 2:
          if (kind != ActionKind::button) {
            // A 1D axis may take either component of wheel or mouse, a 2D axis takes both at once
            // and is bound with axis 0. The same holds for a pad: 2 * pick(2) is 0 or 2, the x
            // axis that stands for a whole stick.
            const auto axis = static_cast<std::uint8_t>(kind == ActionKind::axis ? pick(2) : 0);
            const double scale = number();
            // A pad's: any axis of a 1D axis, a whole stick (left_x or right_x) of a 2D one.
            const auto pad_axis = static_cast<GamepadAxis>(kind == ActionKind::axis ? pick(6) : 2 * pick(2));
            const AxisSource sources[] = {AxisSource::wheel(axis, scale),
                                          AxisSource::mouseMotion(axis, scale),
                                          AxisSource::gamepad(pad_axis, scale)};
            // Can be asserted because the list never fills: the base has at most 3 sources and 11
            // changes add at most one each, so 14 against a limit of 32.
            ASSERT_EQ(m.bind(id, sources[pick(3)]), ActionError::none);
          } else {
            ASSERT_EQ(m.bind(id, static_cast<GamepadButton>(pick(gamepad_button_count))), ActionError::none);
          }
          break;
        default:
          if (id >= intent_count && kind == ActionKind::button) {
            // The absolute value is taken because a trigger's time may not be negative. Intents
            // are kept out by the condition above, as they fire on press and take no trigger.
            const Trigger t{.kind = static_cast<TriggerKind>(pick(trigger_kind_count)),
                            .seconds = std::abs(number())};
            ASSERT_EQ(m.setTrigger(id, t), ActionError::none);
          }
      }
    }
    const std::string text = formatBindings(m, base);
    ActionMap loaded = changed();
    const auto error = parseBindings(text, "f.toml", loaded, base);
    ASSERT_FALSE(error) << error->message() << "\n" << text;
    // Compared with the grouped map, not with m: binding at random mixes the sources, and a file,
    // which has one list per field, cannot keep the order between fields.
    ASSERT_EQ(loaded, grouped(m)) << text;
    EXPECT_EQ(formatBindings(loaded, base), text);
  }
}

TEST(ActionsFile, SavedChangesSurviveNewDefaults) {
  const App a = app();
  ActionMap m = a.map;
  m.unbindAll(a.select);
  ASSERT_EQ(m.bind(a.select, chord("mouse_right")), ActionError::none);
  ASSERT_EQ(m.setTrigger(a.help, {.kind = TriggerKind::hold, .seconds = 0.25}), ActionError::none);
  // Records just the mouse_right list and, for toggle_help, its inputs and the kind hold. The time
  // of 0.25 equals the default of the moment and is left out.
  const std::string text = formatBindings(m, a.map);
  // A later version zooms with the mouse too and gives help a longer tap; the file said nothing of either.
  ActionMap newer = a.map;
  ASSERT_EQ(newer.bind(a.zoom, AxisSource::mouseMotion(1, 0.01)), ActionError::none);
  ASSERT_EQ(newer.setTrigger(a.help, {.kind = TriggerKind::tap, .seconds = 0.5}), ActionError::none);
  ActionMap loaded;
  ASSERT_FALSE(parseBindings(text, "f.toml", loaded, newer));
  // `zoom` is not in the file and so takes the newer defaults whole, mouse source included. That
  // source was bound after the wheel but is listed before it, because loading groups the sources.
  EXPECT_EQ(loaded.sourcesOf(a.zoom),
            (std::vector{AxisSource::mouseMotion(1, 0.01), AxisSource::wheel(1, 0.5)}));
  EXPECT_EQ(loaded.inputsOf(a.select), chords({"mouse_right"}));
  // The two parts come from different places: hold from the file and 0.5 from the newer defaults.
  // A file that had written the unchanged 0.25 would have held the old time in place.
  EXPECT_EQ(loaded.triggers[a.help], (Trigger{.kind = TriggerKind::hold, .seconds = 0.5}));
}

TEST(ActionsFile, GamepadButtonsSticksAndTriggers) {
  App a = app();
  const ActionId throttle = a.map.add("throttle", ActionKind::axis).id;
  // throttle has to follow `look` directly; it is added after app() has returned, so the ids
  // stored in App stay valid.
  ASSERT_EQ(throttle, a.look + 1);
  ActionMap m = a.map;
  const auto error = parseBindings(R"([bindings]
select = ["mouse_left", "PAD_South", "pad_right_trigger"]
reset_camera = ["r", "pad_north"]
zoom = { negative = ["minus"], right_stick_y = -1, left_trigger = [0.5, 1] }
look = { right_stick = 2.5, left_stick = 1 }
throttle = { right_trigger = 1, left_trigger = -1 }
)",
                                   "f.toml", m, a.map);
  ASSERT_FALSE(error) << error->message();
  // PAD_South is read without regard to case, and a trigger may serve as a button here, whereas in
  // the axis tables below the same trigger is an analog source with a scale.
  EXPECT_EQ(m.padButtonsOf(a.select), (std::vector{GamepadButton::south, GamepadButton::right_trigger}));
  EXPECT_EQ(m.padButtonsOf(static_cast<ActionId>(Intent::reset_camera)), std::vector{GamepadButton::north});
  // This intent is not named and keeps its default start button, while reset_camera above, which
  // is named, has exactly the north button written for it.
  EXPECT_EQ(m.padButtonsOf(static_cast<ActionId>(Intent::should_close)), std::vector{GamepadButton::start});
  EXPECT_EQ(m.sourcesOf(a.zoom), (std::vector{AxisSource::gamepad(GamepadAxis::right_y, -1.0),
                                              AxisSource::gamepad(GamepadAxis::left_trigger, 0.5),
                                              AxisSource::gamepad(GamepadAxis::left_trigger, 1.0)}));
  // A whole stick is held as a source on its x axis. The file gives the right stick first, but the
  // left comes first in the result, following the order of the pad's axes.
  EXPECT_EQ(m.sourcesOf(a.look), (std::vector{AxisSource::gamepad(GamepadAxis::left_x, 1.0),
                                              AxisSource::gamepad(GamepadAxis::right_x, 2.5)}));
  // Saved as the difference, pad buttons after the keys; loads back the same.
  const std::string text = formatBindings(m, a.map);
  EXPECT_NE(text.find("select = [\"mouse_left\", \"pad_south\", \"pad_right_trigger\"]\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("reset_camera = [\"r\", \"pad_north\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("throttle = { left_trigger = -1.0, right_trigger = 1.0 }\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("should_close"), std::string::npos) << text;
  ActionMap loaded = a.map;
  ASSERT_FALSE(parseBindings(text, "f.toml", loaded, a.map));
  // m can be compared directly, without grouped(), because it was itself loaded and its sources
  // are already in the order a file gives.
  EXPECT_EQ(loaded, m);
  // Unbinding the default pad button is a difference too.
  ActionMap n = a.map;
  // Escape stays bound, so the line still lists it. The missing pad button is told by its absence
  // from the list, which works because a listed intent loses its default pad buttons.
  ASSERT_EQ(n.unbind(static_cast<ActionId>(Intent::should_close), GamepadButton::start), ActionError::none);
  EXPECT_NE(formatBindings(n, a.map).find("should_close = [\"escape\"]\n"), std::string::npos)
      << formatBindings(n, a.map);

  const std::string pad_buttons =
      "pad_south, pad_east, pad_west, pad_north, pad_left_bumper, pad_right_bumper, pad_back, pad_start, "
      "pad_guide, pad_left_stick, pad_right_stick, pad_dpad_up, pad_dpad_right, pad_dpad_down, "
      "pad_dpad_left, "
      "pad_left_trigger and pad_right_trigger";
  // An unknown pad button is placed at the quote of its string, column 11 in the first case,
  // whereas the unknown key "pad" is placed at its text, column 12. The prefix pad_ decides which
  // of the two messages applies.
  const std::pair<std::string, std::string> cases[] = {
      {R"(select = ["pad_souht"])",
       R"(f.toml:2:11: unknown gamepad button "pad_souht" (the gamepad buttons are )" + pad_buttons + ")"},
      // The prefix alone names no button; without the underscore it is no pad name at all.
      {R"(select = ["x", "PAD_"])",
       R"(f.toml:2:16: unknown gamepad button "PAD_" (the gamepad buttons are )" + pad_buttons + ")"},
      {R"(select = ["pad"])", R"(f.toml:2:12: unknown key or mouse button "pad")"},
      {R"(select = ["pad_south", "Pad_South"])",
       R"(f.toml:2:24: "Pad_South" lists pad_south a second time for select)"},
      {R"(zoom = { negative = ["pad_east"] })",
       "f.toml:2:22: cannot bind pad_east to zoom: an axis takes keys and mouse buttons; a pad drives it "
       "through its sticks and triggers"},
      {"look = { left_stick_x = 1 }",
       "f.toml:2:10: look, a 2D axis, has no left_stick_x: left_stick_x is a field of axes (its fields are "
       "up, "
       "down, left, right, mouse, wheel, left_stick and right_stick)"},
      {"zoom = { left_stick = 1 }",
       "f.toml:2:10: zoom, an axis, has no left_stick: left_stick is a field of 2D axes (its fields are "
       "negative, positive, mouse_x, mouse_y, wheel_x, wheel_y, left_stick_x, left_stick_y, right_stick_x, "
       "right_stick_y, left_trigger and right_trigger)"},
      {"zoom = { left_trigger = nan }",
       "f.toml:2:25: the scale of zoom.left_trigger must be finite, not nan"},
  };
  for (const auto& [body, message] : cases) {
    ActionMap kept = changed();
    const ActionMap before = kept;
    const auto refused = parseBindings("[bindings]\n" + body, "f.toml", kept, a.map);
    ASSERT_TRUE(refused) << body;
    EXPECT_EQ(refused->message(), message);
    EXPECT_EQ(kept, before);
  }
  // Key code 0 after a pad button is a key of its own, not the pad button a second time.
  ActionMap zero = a.map;
  ASSERT_FALSE(parseBindings("[bindings]\nselect = [\"pad_south\", \"#0\"]\n", "f.toml", zero, a.map));
  EXPECT_EQ(zero.inputsOf(a.select), chords({"#0"}));
  EXPECT_EQ(zero.padButtonsOf(a.select), std::vector{GamepadButton::south});
  // A Bindings table has no pad buttons: refused rather than dropped.
  Bindings b = default_bindings;
  // The table form of the reader has nowhere to keep a pad button. Ignoring it would lose a
  // binding without a word, so the file is refused.
  const auto refused = parseBindings("[bindings]\nreset_camera = [\"pad_south\"]", "f.toml", b);
  ASSERT_TRUE(refused);
  EXPECT_EQ(
      refused->message(),
      "f.toml:2:17: cannot bind pad_south here: gamepad buttons are bound through an ActionMap, a Bindings "
      "table holds keys and mouse buttons");
}

// Defaults whose sources were bound out of the file's order load, from an
// empty file as from one with an empty table, grouped as a saved file
// would give them, so what is written reads back the same.
TEST(ActionsFile, AnyFileGroupsTheSourcesAsASaveWrites) {
  App a = app();
  // The sources of `zoom` are now bound as wheel, left trigger, mouse, while a file's order is
  // mouse, wheel, pad. Even the empty text must give the second order, or a map would change its
  // order merely by being saved and loaded.
  ASSERT_EQ(a.map.bind(a.zoom, AxisSource::gamepad(GamepadAxis::left_trigger, -1.0)), ActionError::none);
  ASSERT_EQ(a.map.bind(a.zoom, AxisSource::mouseMotion(0, 1.0)), ActionError::none);
  for (const std::string_view text : {"", "[bindings]\n", "[bindings]\nselect = [\"x\"]\n"}) {
    ActionMap m = changed();
    ASSERT_FALSE(parseBindings(text, "f.toml", m, a.map)) << text;
    EXPECT_EQ(m.sourcesOf(a.zoom), (std::vector{AxisSource::mouseMotion(0, 1.0), AxisSource::wheel(1, 0.5),
                                                AxisSource::gamepad(GamepadAxis::left_trigger, -1.0)}))
        << text;
    ActionMap again = changed();
    ASSERT_FALSE(parseBindings(formatBindings(m, a.map), "f.toml", again, a.map));
    EXPECT_EQ(again, m) << text;
  }
}

// More sources on one axis than a sort keeps in order by chance: each
// axis's sources stay in the order bound, read from the defaults as from a
// saved file, and write back the same.
TEST(ActionsFile, ManySourcesOnOneAxisKeepTheirOrder) {
  // An unchanged map to write the difference against; compared with its own defaults the full map
  // would give a file without any sources in it.
  const App base = app();
  App a = app();
  std::vector<AxisSource> zoom_wheel{AxisSource::wheel(1, 0.5)};
  for (int i = 0; i < 24; ++i) {
    // 7 and 24 share no factor, so the 24 scales are all different: 1, 8, 15, 22, 5 and so on.
    // They have to differ, as a file may not list a scale twice in one field, and being out of
    // order they reveal a sort by value.
    zoom_wheel.push_back(AxisSource::wheel(1, (i * 7) % 24 + 1));  // 1 to 24, out of order
    ASSERT_EQ(a.map.bind(a.zoom, zoom_wheel.back()), ActionError::none);
    // Another action's sources between them, for the grouping to move.
    if (i % 6 == 0) {
      // Happens for i = 0, 6, 12 and 18. With these four the map holds 25 sources on the wheel for
      // `zoom` and 5 for `look`, 30 in all, within the limit of 32.
      ASSERT_EQ(a.map.bind(a.look, AxisSource::wheel(0, i + 1.0)), ActionError::none);
    }
  }
  ASSERT_EQ(a.map.sourcesOf(a.zoom), zoom_wheel);
  const std::vector<AxisSource> look = a.map.sourcesOf(a.look);

  ActionMap from_defaults = changed();
  // An empty file takes the sources straight from the defaults; the read further down takes them
  // from written lists. The two ways must agree on the order.
  ASSERT_FALSE(parseBindings("", "f.toml", from_defaults, a.map));
  EXPECT_EQ(from_defaults.sourcesOf(a.zoom), zoom_wheel);
  EXPECT_EQ(from_defaults.sourcesOf(a.look), look);

  const std::string text = formatBindings(a.map, base.map);
  ActionMap from_file = changed();
  ASSERT_FALSE(parseBindings(text, "f.toml", from_file, base.map));
  EXPECT_EQ(from_file.sourcesOf(a.zoom), zoom_wheel) << text;
  EXPECT_EQ(from_file.sourcesOf(a.look), look) << text;
  EXPECT_EQ(formatBindings(from_file, base.map), text);
}

TEST(ActionsFile, RefusesEveryErrorWithItsPlaceAndChangesNothing) {
  const std::string button_fields = "(its fields are inputs, trigger and seconds)";
  const std::string axis_fields =
      "(its fields are negative, positive, mouse_x, mouse_y, wheel_x, wheel_y, left_stick_x, left_stick_y, "
      "right_stick_x, right_stick_y, left_trigger and right_trigger)";
  const std::string axis_2d_fields =
      "(its fields are up, down, left, right, mouse, wheel, left_stick and right_stick)";
  const std::string bad_time = "the seconds of toggle_help must be finite and 0 or more, not ";
  // 33 chords on select: each element 13 characters wide, the 33rd at 11 + 13 * 32.
  std::string chords_over = "select = [";
  // 33 chords, #100 to #132. `select` is named, so its default ctrl+e is cleared and does not
  // count: the first 32 fit and the last is refused, at column 11 + 416 = 427.
  for (int i = 0; i <= 32; ++i) chords_over += "\"ctrl+#" + std::to_string(100 + i) + "\", ";
  chords_over += "]";
  // 31 scales on zoom with look's one: 32 sources, then one more. Each 5 wide, the 32nd at 21 + 5 * 31.
  std::string sources_over = "zoom = { wheel_x = [";
  // Runs to 31 inclusive, for 32 scales. Naming `zoom` drops its default wheel source, while
  // `look` keeps its one, so 31 fit and the 32nd is refused, at column 21 + 155 = 176.
  for (int i = 0; i <= 31; ++i) sources_over += std::to_string(100 + i) + ", ";
  sources_over += "] }";
  const std::pair<std::string, std::string> cases[] = {
      // Names.
      {"select = []\nteleport = [\"t\"]",
       R"(f.toml:3:1: unknown action "teleport" (the actions are camera_move_forward, camera_move_back, )"
       "camera_move_left, camera_move_right, camera_move_up, camera_move_down, camera_orbit, should_close, "
       "toggle_wireframe, toggle_pipeline, reset_camera, select, toggle_help, zoom and look)"},
      {"zoom = {}\nZoom = {}", "f.toml:3:1: zoom is named twice (first at line 2)"},
      {"zoom = { wheel_y = 1, Wheel_Y = 2 }", "f.toml:2:23: zoom.wheel_y is named twice (first at 2:10)"},
      // Fields.
      {R"(reset_camera = { inputs = ["r"], trigger = "tap" })",
       "f.toml:2:34: reset_camera, an intent, has no trigger: an intent fires on press (its fields are "
       "inputs)"},
      {"reset_camera = { seconds = 1, inputs = [] }",
       "f.toml:2:18: reset_camera, an intent, has no seconds: an intent fires on press (its fields are "
       "inputs)"},
      {"zoom = { trigger = \"tap\" }",
       "f.toml:2:10: zoom, an axis, has no trigger: trigger is a field of button actions " + axis_fields},
      {"select = { inputs = [], negative = [\"a\"] }",
       "f.toml:2:25: select, a button action, has no negative: negative is a field of axes " + button_fields},
      {"zoom = { up = [\"a\"] }",
       "f.toml:2:10: zoom, an axis, has no up: up is a field of 2D axes " + axis_fields},
      {"look = { mouse_x = 1 }",
       "f.toml:2:10: look, a 2D axis, has no mouse_x: mouse_x is a field of axes " + axis_2d_fields},
      {"select = { inputs = [], triger = \"tap\" }",
       R"(f.toml:2:25: unknown field "triger" for select, a button action )" + button_fields},
      {"[bindings.look]\nmouse = 1\nscroll = 2",
       R"(f.toml:4:1: unknown field "scroll" for look, a 2D axis )" + axis_2d_fields},
      {"toggle_help = { trigger = \"tap\" }",
       "f.toml:2:15: expected inputs = [...] in the table of toggle_help, the inputs it gets"},
      // Values of the wrong type. An intent takes no trigger, so no table is offered.
      {"reset_camera = \"r\"",
       R"(f.toml:2:16: expected a list of inputs for reset_camera, like ["w", "ctrl+r"], not a string)"},
      {"select = \"e\"",
       R"(f.toml:2:10: expected a list of inputs for select, like ["w", "ctrl+r"], or a table with its trigger, )"
       R"(like { inputs = ["h"], trigger = "tap", seconds = 0.25 }, not a string)"},
      {"zoom = [\"a\"]",
       R"(f.toml:2:8: expected a table for zoom, an axis, like { negative = ["minus"], positive = ["equal"], )"
       R"(wheel_y = 0.5 }, not a list)"},
      {"look = 1",
       R"(f.toml:2:8: expected a table for look, a 2D axis, like { up = ["i"], down = ["k"], left = ["j"], )"
       R"(right = ["l"], mouse = 0.002 }, not an integer)"},
      {"reset_camera = { inputs = \"r\" }",
       R"(f.toml:2:27: expected a list of inputs for reset_camera.inputs, like ["w", "ctrl+r"], not a string)"},
      {"look = { up = [\"i\", 3] }", "f.toml:2:21: expected an input name in quotes, not an integer"},
      // Triggers and times.
      {R"(toggle_help = { inputs = ["h"], trigger = "tapp" })",
       R"(f.toml:2:43: unknown trigger "tapp" for toggle_help (the triggers are press, release, tap, hold and double_tap))"},
      {"toggle_help = { inputs = [\"h\"], trigger = 2 }",
       R"(f.toml:2:43: expected a trigger for toggle_help in quotes, like "tap", not an integer)"},
      {"toggle_help = { inputs = [], seconds = -0.5 }", "f.toml:2:40: " + bad_time + "-0.5"},
      {"toggle_help = { inputs = [], seconds = -1 }", "f.toml:2:40: " + bad_time + "-1.0"},
      {"toggle_help = { inputs = [], seconds = nan }", "f.toml:2:40: " + bad_time + "nan"},
      {"toggle_help = { inputs = [], seconds = -inf }", "f.toml:2:40: " + bad_time + "-inf"},
      {"toggle_help = { inputs = [], seconds = +inf }", "f.toml:2:40: " + bad_time + "inf"},
      {"toggle_help = { inputs = [], seconds = \"0.5\" }",
       "f.toml:2:40: expected the seconds of toggle_help as a number, like 0.25, not a string"},
      {"toggle_help = { inputs = [], seconds = [0.5] }",
       "f.toml:2:40: expected the seconds of toggle_help as a number, like 0.25, not a list"},
      // Scales.
      {"zoom = { wheel_y = inf }", "f.toml:2:20: the scale of zoom.wheel_y must be finite, not inf"},
      {"look = { wheel = [1, -nan] }", "f.toml:2:22: the scale of look.wheel must be finite, not nan"},
      {"zoom = { mouse_x = true }",
       "f.toml:2:20: expected a scale for zoom.mouse_x, a number like 0.5 or a list of them, not a boolean"},
      {"zoom = { wheel_y = 1979-05-27 }",
       "f.toml:2:20: expected a scale for zoom.wheel_y, a number like 0.5 or a list of them, not a date or "
       "time"},
      {"zoom = { wheel_y = 07:32:00 }",
       "f.toml:2:20: expected a scale for zoom.wheel_y, a number like 0.5 or a list of them, not a date or "
       "time"},
      {"zoom = { wheel_y = 1979-05-27T07:32:00Z }",
       "f.toml:2:20: expected a scale for zoom.wheel_y, a number like 0.5 or a list of them, not a date or "
       "time"},
      {"zoom = { mouse_x = [0.5, \"1\"] }",
       "f.toml:2:26: expected a scale for zoom.mouse_x, a number like 0.5, not a string"},
      {"zoom = { mouse_y = [0.5, 2, 0.50] }", "f.toml:2:29: zoom.mouse_y lists 0.5 a second time"},
      // Inputs.
      {R"(zoom = { negative = ["a", "A"] })", R"(f.toml:2:27: "A" lists a a second time for zoom.negative)"},
      {"select = [\"ctrl+kk\"]", R"(f.toml:2:17: unknown key or mouse button "kk" in "ctrl+kk")"},
      {"select = []\nzoom = { positive = [\"equal\"], negative = [\"ctrl+minus\"] }",
       "f.toml:3:44: cannot bind ctrl+minus to zoom: an axis takes keys and mouse buttons without modifiers"},
      {"look = { left = [\"mouse_4\"] }",
       "f.toml:2:18: cannot bind mouse_4 to look: only mouse_left, mouse_right and mouse_middle can be "
       "bound"},
      {chords_over,
       "f.toml:2:427: cannot bind ctrl+#132 to select: the application's actions hold at most 32 chords with "
       "modifiers"},
      {sources_over,
       "f.toml:2:176: cannot bind another source to zoom: the axes hold at most 32 analog sources"},
  };
  const App a = app();
  for (const auto& [body, message] : cases) {
    const std::string text = "[bindings]\n" + body + "\n";
    ActionMap m = changed();
    const auto error = parseBindings(text, "f.toml", m, a.map);
    ASSERT_TRUE(error) << text;
    EXPECT_EQ(error->message(), message) << text;
    // changed() builds the same map every time, so a newly made one stands for the state before
    // the read.
    EXPECT_EQ(m, changed()) << "changed by a refused file:\n" << text;
  }
}

// An action name: `letter` then the number.
std::string numbered(char letter, int i) {
  std::string name(1, letter);  // not "a" + ...: GCC 12's -Wrestrict misfires on that at -O2
  return name += std::to_string(i);
}

// The list names 24 actions: all of them when there are no more, else the
// first 24 and how many are left out.
TEST(ActionsFile, AnUnknownActionNamesTheFirstOnes) {
  // Stops at a10, the 22nd name: eleven intents and a0 to a10. Each case adds its own ending.
  const std::string intents =
      R"(f.toml:2:1: unknown action "b" (the actions are camera_move_forward, camera_move_back, )"
      "camera_move_left, camera_move_right, camera_move_up, camera_move_down, camera_orbit, should_close, "
      "toggle_wireframe, toggle_pipeline, reset_camera, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10";
  // The first number counts the intents too: 23 actions are eleven intents and a0 to a11. 24 is
  // the most that is listed in full; with 25 the ending becomes "1 more", and at max_actions, 64,
  // there are 40 left out.
  const std::pair<std::size_t, std::string> cases[] = {
      {23, intents + " and a11)"},
      {24, intents + ", a11 and a12)"},
      {25, intents + ", a11, a12 and 1 more)"},
      {max_actions, intents + ", a11, a12 and 40 more)"},
  };
  for (const auto& [count, message] : cases) {
    ActionMap m;
    // m.count starts at eleven, for the intents, while i counts the added actions from 0.
    for (int i = 0; m.count < count; ++i)
      ASSERT_EQ(m.add(numbered('a', i), ActionKind::button).error, ActionError::none);
    ActionMap loaded;
    const auto error = parseBindings("[bindings]\nb = []\n", "f.toml", loaded, m);
    ASSERT_TRUE(error) << count;
    EXPECT_EQ(error->message(), message) << count;
  }
  // The last one is known all the same.
  ActionMap m;
  for (int i = 0; m.count < max_actions; ++i)
    ASSERT_EQ(m.add(numbered('a', i), ActionKind::button).error, ActionError::none);
  ActionMap loaded;
  // The last action added is a52, with id 11 + 52 = 63. It is missing from the shortened list in
  // the message, yet it must be found by name, here in upper case.
  ASSERT_FALSE(parseBindings("[bindings]\nA52 = [\"ctrl+b\"]\n", "f.toml", loaded, m));
  EXPECT_EQ(loaded.inputsOf(63), chords({"ctrl+b"}));
}

TEST(ActionsFile, LoadsAndSavesRealFilesWithinTheCap) {
  const TempDir dir;
  const App a = app();
  const auto path = dir / "bindings.toml";
  ActionMap m = a.map;
  ASSERT_EQ(m.setTrigger(a.select, {.kind = TriggerKind::double_tap, .seconds = 0.3}), ActionError::none);
  // Bound after the mouse source `look` already has, which is also the order a file gives, so the
  // loaded map can be compared with m as it stands.
  ASSERT_EQ(m.bind(a.look, AxisSource::wheel(0, -1.0)), ActionError::none);
  ASSERT_FALSE(saveBindings(path, m, a.map));
  EXPECT_EQ(readFile(path), formatBindings(m, a.map));
  ActionMap loaded = changed();
  const auto error = loadBindings(path, loaded, a.map);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(loaded, m);

  // Read as the intents' files are: the same cap, the same errors without a line, the same big stack.
  writeFile(dir / "large.toml", std::string(max_bindings_file_bytes + 1, '\n'));
  const std::pair<std::filesystem::path, std::string> unreadable[] = {
      {dir / "", "cannot be read: is a directory"},
      {dir / "large.toml", "larger than 65536 bytes, the most a bindings file may hold"},
      {dir / "missing.toml", "cannot be read: No such file or directory"},
  };
  for (const auto& [file, what] : unreadable) {
    loaded = changed();
    const auto refused = loadBindings(file, loaded, a.map);
    ASSERT_TRUE(refused) << file;
    EXPECT_EQ(refused->message(), file.string() + ": " + what);
    EXPECT_EQ(loaded, changed());
  }
  EXPECT_EQ(saveBindings(dir / "no_such_dir" / "b.toml", m, a.map)->message(),
            (dir / "no_such_dir" / "b.toml").string() + ": cannot be written: No such file or directory");

  // A map whose file would be over the cap, every key on each of 20 more button actions, is not saved: the
  // file would not load. The old file stays.
  ActionMap more = a.map;
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(more.add(numbered('b', i), ActionKind::button).error, ActionError::none);
  // Every new action gets every key, while `more`, the defaults it is written against, has the
  // same actions without any. Each of the 20 is therefore a difference and writes its full list.
  ActionMap heavy = more;
  for (ActionId id = a.look + 1; id < heavy.count; ++id) {
    for (std::uint16_t code = 0; code < key_code_count; ++code)
      ASSERT_EQ(heavy.bind(id, Chord::ofKey(Key{code})), ActionError::none);
  }
  const std::string too_long = formatBindings(heavy, more);
  ASSERT_GT(too_long.size(), max_bindings_file_bytes);
  const auto unsaved = saveBindings(path, heavy, more);
  ASSERT_TRUE(unsaved);
  EXPECT_EQ(unsaved->message(), path.string() + ": cannot be written: " + std::to_string(too_long.size()) +
                                    " bytes, more than the 65536 a bindings file may hold");
  EXPECT_EQ(readFile(path), formatBindings(m, a.map));

  // A map whose file is exactly the cap is saved, and loads back. Keys are
  // added while the text grows by `, "name"` each, leaving at the end no
  // gap too small for one more.
  ActionMap full = more;
  // One key on each new action first, so that each has its line, brackets included, before the
  // counting starts. From then on another key adds exactly its name, two quotes, a comma and a
  // blank.
  for (ActionId id = a.look + 1; id < full.count; ++id)
    ASSERT_EQ(full.bind(id, Chord::ofKey(Key::a)), ActionError::none);
  std::size_t size = formatBindings(full, more).size();
  for (ActionId id = a.look + 1; id < full.count && size < max_bindings_file_bytes; ++id) {
    for (std::uint16_t code = 0; code < key_code_count && size < max_bindings_file_bytes; ++code) {
      const Chord key = Chord::ofKey(Key{code});
      const std::size_t grows = keyText(Key{code}).size() + 4;
      const std::size_t left = max_bindings_file_bytes - size;
      // A key is taken if it fills the gap exactly or leaves at least 5 bytes, the cost of a
      // one-letter name. With 10 bytes left, a six-letter name costs 10 and ends the search, a
      // one-letter name costs 5 and leaves 5, and a two-letter name would leave 4, which nothing
      // fits, so it is passed over. Written as a sum because a difference of unsigned sizes could
      // wrap.
      if ((grows != left && grows + 5 > left) || full.isBound(id, key)) continue;
      // size follows successful binds alone, so it stays the length of the text without formatting
      // the map again for each key.
      if (full.bind(id, key) == ActionError::none) size += grows;
    }
  }
  const std::string exact = formatBindings(full, more);
  // Checks the running count against the real text. If the cost per key were wrong or the gap
  // could not be filled, the save below would not test the limit itself.
  ASSERT_EQ(exact.size(), max_bindings_file_bytes);
  const auto saved = saveBindings(path, full, more);
  ASSERT_FALSE(saved) << saved->message();
  EXPECT_EQ(readFile(path), exact);
  loaded = changed();
  const auto reloaded = loadBindings(path, loaded, more);
  ASSERT_FALSE(reloaded) << reloaded->message();
  EXPECT_EQ(loaded, full);

  std::optional<BindingsFileError> deep;
  loaded = changed();
  // The deep key lies under `zoom`, so the text parses to full depth and is then refused for its
  // first field, a, at column 6, right after "zoom.". The small stack shows that the ActionMap
  // reader does not lean on its caller's stack either.
  onStackOf(std::size_t{256} << 10U, [&] {
    deep = parseBindings(deepest("[bindings]\nzoom.", "a.", "a = 1\n", max_bindings_file_bytes), "f.toml",
                         loaded, a.map);
  });
  ASSERT_TRUE(deep);
  EXPECT_EQ(
      deep->message(),
      R"(f.toml:2:6: unknown field "a" for zoom, an axis )" +
          std::string("(its fields are negative, positive, mouse_x, mouse_y, wheel_x, wheel_y, left_stick_x, "
                      "left_stick_y, right_stick_x, right_stick_y, left_trigger and right_trigger)"));
  EXPECT_EQ(loaded, changed());
}

}  // namespace
}  // namespace tovra_input
