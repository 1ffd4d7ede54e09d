// Fuzz target: arbitrary bytes as a binary recording. Whatever reads back
// must play, and survive the trip through the text form unchanged. Each
// input runs twice: as it is, and with its blocks' checksums made right, so
// the fuzzer reaches the records behind them.
#include <tovra_testing/fuzz_main.hpp>
#include "fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tovra_input::fuzz::checkBinary({data, size});
  tovra_input::fuzz::checkBinary(tovra_input::fuzz::withRightChecksums({data, size}));
  return 0;
}
