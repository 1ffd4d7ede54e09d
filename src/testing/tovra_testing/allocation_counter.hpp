// Counts every global operator new in the test process, to show that code
// under test allocates nothing.
#pragma once

#include <cstddef>

namespace tovra_input::test {

// Allocations through operator new since the process started.
std::size_t allocationCount() noexcept;

}  // namespace tovra_input::test
