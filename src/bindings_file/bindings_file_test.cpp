#include <tovra_input/bindings_file.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <tovra_input/input.hpp>
#include <tovra_input/names.hpp>
#include <tovra_input/test_chords.hpp>

namespace {

// When set, the next fstat (loadBindings measuring the file) is followed by
// this file growing to grown_size, as if a writer raced the reader.
std::filesystem::path grow_after_fstat;
std::uintmax_t grown_size = 0;

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
extern "C" int fstat(int fd, struct stat* st) noexcept {
  using Fstat = int (*)(int, struct stat*);
  static const auto real = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
  const int result = real(fd, st);
  if (!grow_after_fstat.empty()) {
    std::filesystem::resize_file(grow_after_fstat, grown_size);
    grow_after_fstat.clear();
  }
  return result;
}

namespace tovra_input {
namespace {

// A table unlike the defaults, to show that a refused file leaves it alone.
Bindings sentinel() {
  Bindings b;
  b.bind(chord("ctrl+shift+kp_5"), Intent::toggle_pipeline);
  b.bind(chord("#300"), Intent::camera_move_up);
  return b;
}

// A directory of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("tovra_bindings_" + testName())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  static std::string testName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
  }
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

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
  EXPECT_EQ(b.inputsOf(Intent::camera_orbit), chords({"alt+mouse_left", "mouse_middle"}));
  for (const Intent kept : {Intent::camera_move_back, Intent::camera_move_up, Intent::camera_move_down,
                            Intent::should_close, Intent::toggle_wireframe, Intent::toggle_pipeline}) {
    EXPECT_EQ(b.inputsOf(kept), default_bindings.inputsOf(kept)) << intentName(kept);
  }

  // The loaded table drives the state: Ctrl+R resets, R alone no longer does.
  InputState s;
  s.handleEvent(InputEvent::keyPress({.key = Key::r}), b);
  EXPECT_FALSE(s.reset_camera);
  s.handleEvent(InputEvent::keyPress({.key = Key::left_ctrl, .mods = KeyMods::control}), b);
  s.handleEvent(InputEvent::keyPress({.key = Key::r, .mods = KeyMods::control}), b);
  EXPECT_TRUE(s.reset_camera);
}

TEST(BindingsFile, AnEmptyListUnbinds) {
  Bindings b;
  ASSERT_FALSE(parseBindings("[bindings]\ncamera_orbit = []\nshould_close = []\n", "f.toml", b));
  EXPECT_TRUE(b.inputsOf(Intent::camera_orbit).empty());
  EXPECT_TRUE(b.inputsOf(Intent::should_close).empty());
  InputState s;
  s.handleEvent(InputEvent::keyPress({.key = Key::escape}), b);
  s.handleEvent(InputEvent::mousePress({.button = MouseButton::right}), b);
  EXPECT_FALSE(s.should_close);
  EXPECT_FALSE(s.camera_orbit);
}

TEST(BindingsFile, FilesThatChangeNothingGiveTheDefaults) {
  for (const char* text : {"", "# nothing\n", "[bindings]\n", "bindings = {}\n"}) {
    Bindings b = sentinel();
    const auto error = parseBindings(text, "f.toml", b);
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(b, default_bindings) << text;
  }
  // Other defaults are the base when given.
  Bindings b;
  ASSERT_FALSE(parseBindings("[bindings]\n", "f.toml", b, sentinel()));
  EXPECT_EQ(b, sentinel());
}

TEST(BindingsFile, SavesOnlyTheDifferenceInAStableOrder) {
  EXPECT_EQ(formatBindings(default_bindings),
            "# Inputs that differ from the defaults. An intent not listed keeps its default inputs;\n"
            "# an empty list unbinds it.\n[bindings]\n");
  Bindings b = default_bindings;
  b.unbindAll(Intent::reset_camera);
  b.bind(chord("mouse_middle"), Intent::reset_camera);
  b.bind(chord("super+ctrl+r"), Intent::reset_camera);
  b.bind(chord("#511"), Intent::reset_camera);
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
      EXPECT_EQ(formatBindings(loaded, defaults), text);
    }
  }
}

TEST(BindingsFile, RoundTripsAFullChordListOverChordHeavyDefaults) {
  // The defaults give reset_camera 16 chords; the saved table moves them all to toggle_pipeline, which
  // comes before reset_camera in the file, and adds 16 more: 32 in the end, 48 if bound before clearing.
  Bindings defaults = default_bindings;
  Bindings b = default_bindings;
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(defaults.bind(chord("ctrl+#" + std::to_string(100 + i)), Intent::reset_camera));
    ASSERT_TRUE(b.bind(chord("ctrl+#" + std::to_string(100 + i)), Intent::toggle_pipeline));
    ASSERT_TRUE(b.bind(chord("alt+#" + std::to_string(100 + i)), Intent::toggle_pipeline));
  }
  Bindings loaded;
  const auto error = parseBindings(formatBindings(b, defaults), "f.toml", loaded, defaults);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(loaded, b);
}

TEST(BindingsFile, SavedChangesSurviveNewDefaults) {
  Bindings b = default_bindings;
  b.unbindAll(Intent::reset_camera);
  b.bind(chord("ctrl+r"), Intent::reset_camera);
  const std::string text = formatBindings(b);
  // A later version moves wireframe to F3; the player's file says nothing of it.
  Bindings new_defaults = default_bindings;
  new_defaults.unbindAll(Intent::toggle_wireframe);
  new_defaults.bind(Key::f3, Intent::toggle_wireframe);
  Bindings loaded;
  ASSERT_FALSE(parseBindings(text, "f.toml", loaded, new_defaults));
  EXPECT_EQ(loaded.inputsOf(Intent::toggle_wireframe), chords({"f3"}));
  EXPECT_EQ(loaded.inputsOf(Intent::reset_camera), chords({"ctrl+r"}));
}

TEST(BindingsFile, RefusesEveryErrorWithItsPlaceAndChangesNothing) {
  std::string too_many = "[bindings]\nreset_camera = [";
  // Codes 100 and up: every element is 13 characters wide, so the 33rd starts at 17 + 13 * 32.
  for (std::size_t i = 0; i <= max_chord_bindings; ++i)
    too_many += "\"ctrl+#" + std::to_string(100 + i) + "\", ";
  too_many += "]\n";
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
  std::string text(head);
  while (text.size() + unit.size() + tail.size() <= size) text += unit;
  text.append(size - text.size() - tail.size(), ' ');
  return text.append(tail);
}

// Runs `run` on a thread with `bytes` of stack, as a caller on a small stack.
template <class Run>
void onStackOf(std::size_t bytes, Run run) {
  pthread_attr_t attributes;
  ASSERT_EQ(::pthread_attr_init(&attributes), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread{};
  const auto start = [](void* r) -> void* {
    (*static_cast<Run*>(r))();
    return nullptr;
  };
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
  struct Case {
    std::string_view head, unit, tail;  // repeated unit between head and tail
    std::string message;                // the error at the cap's size
  };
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
    ASSERT_EQ(text.size(), max_bindings_file_bytes) << c.head;
    Bindings b = sentinel();
    const auto error = parseBindings(text, "f.toml", b);
    ASSERT_TRUE(error) << c.head;
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(b, sentinel());

    const auto over =
        parseBindings(deepest(c.head, c.unit, c.tail, max_bindings_file_bytes + 1), "f.toml", b);
    ASSERT_TRUE(over) << c.head;
    EXPECT_EQ(over->message(), "f.toml: larger than 65536 bytes, the most a bindings file may hold");
    EXPECT_EQ(b, sentinel());
  }

  // Whatever stack the caller has.
  std::optional<BindingsFileError> error;
  Bindings b = sentinel();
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
  for (std::size_t i = 0; i < intent_count; ++i) {
    const auto intent = static_cast<Intent>(i);
    for (std::uint16_t code = 0; code < key_code_count; ++code) ASSERT_TRUE(b.bind(Key{code}, intent));
    ASSERT_TRUE(b.bind(MouseButton::left, intent) && b.bind(MouseButton::right, intent) &&
                b.bind(MouseButton::middle, intent));
  }
  std::vector<std::uint16_t> codes(key_code_count);
  for (std::size_t code = 0; code < codes.size(); ++code) codes[code] = static_cast<std::uint16_t>(code);
  std::ranges::stable_sort(codes, std::greater{},
                           [](std::uint16_t code) { return keyText(Key{code}).size(); });
  std::size_t chord_count = 0;
  for (const std::uint16_t code : codes) {
    const auto intent = static_cast<Intent>(chord_count % intent_count);
    if (chord_count < max_chord_bindings && b.bind(Chord::ofKey(Key{code}, chord_mods), intent))
      ++chord_count;
  }
  ASSERT_EQ(chord_count, max_chord_bindings);

  const TempDir dir;
  ASSERT_FALSE(saveBindings(dir / "b.toml", b));
  const auto size = std::filesystem::file_size(dir / "b.toml");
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
  EXPECT_FALSE(std::filesystem::exists(dir / "bindings.toml.tmp"));
  Bindings loaded;
  const auto error = loadBindings(path, loaded);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(loaded, b);

  // Errors name the file as given.
  writeFile(path, "[bindings]\nreset_camera = [\"ctrl+kk\"]\n");
  loaded = sentinel();
  EXPECT_EQ(loadBindings(path, loaded)->message(),
            path.string() + R"(:2:23: unknown key or mouse button "kk" in "ctrl+kk")");
  EXPECT_EQ(loaded, sentinel());

  // A name a terminal would act on is shown escaped, on one line: read or missing.
  const std::string odd = "b\x1b[31mad\nb.toml";
  const auto shown = [&](const std::string& prefix) {
    std::string q(1, '"');
    q.append(path.parent_path().string()).append("/").append(prefix).append(R"(b\x1B[31mad\x0Ab.toml")");
    return q;
  };
  std::filesystem::copy_file(path, dir / odd);
  EXPECT_EQ(loadBindings(dir / odd, loaded)->message(),
            shown("") + R"(:2:23: unknown key or mouse button "kk" in "ctrl+kk")");
  EXPECT_EQ(loadBindings(dir / ("no" + odd), loaded)->message(),
            shown("no") + ": cannot be read: No such file or directory");
  EXPECT_EQ(loaded, sentinel());
}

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
  writeFile(dir / "large.toml", std::string(max_bindings_file_bytes + 1, '\n'));
  writeFile(dir / "largest.toml", std::string(max_bindings_file_bytes, '\n'));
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), {}), 4) << "a temporary left";
}

TEST(BindingsFile, AFileThatGrowsPastTheCapAfterItWasMeasuredIsTooLarge) {
  const TempDir dir;
  const auto path = dir / "b.toml";
  writeFile(path, "[bindings]\nreset_camera = [\"ctrl+r\"]\n");  // valid as measured
  Bindings b = sentinel();
  grow_after_fstat = path;
  grown_size = std::uintmax_t{max_bindings_file_bytes} * 4;
  const auto error = loadBindings(path, b);
  ASSERT_TRUE(grow_after_fstat.empty()) << "loadBindings did not measure the file with fstat";
  EXPECT_EQ(std::filesystem::file_size(path), grown_size);
  ASSERT_TRUE(error);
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / ""), {}), 8) << "a temporary left";
}

}  // namespace
}  // namespace tovra_input
