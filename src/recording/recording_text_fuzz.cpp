// Fuzz target: arbitrary bytes as the text form. Text that packs must play
// and come back through binary as the same recording.
#include <algorithm>
#include <string_view>

#include <tovra_testing/fuzz_main.hpp>
#include "fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> packed{0xAB};
  const auto error = tovra_input::recordingFromText({reinterpret_cast<const char*>(data), size}, packed);
  if (error) {
    tovra_input::fuzz::require(packed.size() == 1, "a fault left bytes behind");
    tovra_input::fuzz::require(error->line >= 1 && error->column >= 1, "a fault without its place");
    // One short line a terminal shows as it is, whatever the text held.
    tovra_input::fuzz::require(error->what.size() <= 400, "a fault message too long for one line");
    tovra_input::fuzz::require(
        std::none_of(error->what.begin(), error->what.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
        "a control character in a fault message");
    return 0;
  }
  packed.erase(packed.begin());
  tovra_input::fuzz::require(!tovra_input::summarizeRecording(packed).error,
                             "packed text does not read back");
  tovra_input::fuzz::checkBinary(packed);
  return 0;
}
