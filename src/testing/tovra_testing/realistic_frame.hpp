// The frame of play the benchmarks feed: the core's intake and the
// recording's record and replay measure the same stream.
#pragma once

#include <vector>

#include <tovra_input/input.hpp>

namespace tovra_input::test {

// 256 events as a frame of play brings them: 60% moves, 20% key presses and
// releases (bound and unbound keys, holds overlapping), 10% button presses
// and releases, 5% scrolls, 5% characters, shuffled with a fixed seed.
std::vector<InputEvent> realisticFrame();

}  // namespace tovra_input::test
