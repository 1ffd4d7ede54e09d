// Fuzz target: arbitrary text as a bindings file. Whatever the text, reading
// it either succeeds with a table that writes and reads back to itself, or
// fails with a position in the text (none only for a text over the size cap)
// and leaves the table untouched. Built for libFuzzer with clang, or with a
// small main that replays files. Run with -max_len=65536
// (max_bindings_file_bytes), so that the deepest nesting the cap allows is
// reached.
#include <tovra_input/bindings_file.hpp>
#include <tovra_input/fuzz_main.hpp>  // main, without libFuzzer

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tovra_input::Bindings;

void require(bool ok, const char* what, std::string_view text) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n%.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
  }
}

// A table unlike the defaults, with a chord, so a change shows.
Bindings before() {
  Bindings b;
  b.bind(tovra_input::Chord::ofKey(tovra_input::Key{300}, tovra_input::KeyMods::alt),
         tovra_input::Intent::toggle_pipeline);
  return b;
}

void runOne(std::string_view text) {
  const Bindings original = before();
  Bindings b = original;
  if (const auto error = tovra_input::parseBindings(text, "fuzz.toml", b)) {
    require(b == original, "a refused file changed the table", text);
    const bool too_large = text.size() > tovra_input::max_bindings_file_bytes;
    require(too_large == (error->line == 0), "a place for a text over the cap, or none for one within", text);
    require(too_large || error->column >= 1, "an error without a column", text);
    require(error->file == "fuzz.toml" && !error->what.empty(), "an error without its file or reason", text);
    return;
  }
  const std::string written = tovra_input::formatBindings(b);
  Bindings again = original;
  const auto error = tovra_input::parseBindings(written, "written.toml", again);
  require(!error, "what was written does not read back", written);
  require(again == b, "what was written reads back to another table", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  runOne({reinterpret_cast<const char*>(data), size});
  return 0;
}
