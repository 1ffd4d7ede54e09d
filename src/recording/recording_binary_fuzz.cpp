// Fuzz target: arbitrary bytes as a binary recording. Whatever reads back
// must play, and survive the trip through the text form unchanged. Each
// input runs twice: as it is, and with its blocks' checksums made right, so
// the fuzzer reaches the records behind them.
#include <zlib.h>

#include <tovra_input/fuzz_main.hpp>
#include "fuzz_checks.hpp"

namespace {

// Rewrites the checksum of every whole block, walking the documented layout.
std::vector<std::uint8_t> withRightChecksums(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  for (std::size_t at = 12; at + 2 <= bytes.size();) {
    const std::size_t length = bytes[at] | static_cast<std::size_t>(bytes[at + 1]) << 8;
    if (bytes.size() - at < 2 + length + 4) break;
    const auto sum = static_cast<std::uint32_t>(crc32_z(0, &bytes[at], 2 + length));
    for (std::size_t i = 0; i < 4; ++i)
      bytes[at + 2 + length + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    at += 2 + length + 4;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovra_input::fuzz::checkBinary({data, size});
  tovra_input::fuzz::checkBinary(withRightChecksums(data, size));
  return 0;
}
