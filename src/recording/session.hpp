// Made-up input sessions, for the tests and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <tovra_input/recording.hpp>

namespace tovra_input::test {

// About `events` events in frames of 0 to 7: 60% mouse moves at whole-number
// positions (as X reports them, dx and dy the step from the last position),
// 20% key presses and releases, 10% button presses and releases, 5% wheel
// notches, 5% characters. Frames last 1/60 s, every 50th 1/30 s; every 400th
// frame loses focus. Ends with a frame record.
std::vector<Record> realisticSession(std::size_t events, std::uint32_t seed = 1);

// realisticSession(events, seed) with two pads beside it, their events
// before each frame's end: pad 0 connects soon, pad 1 now and then; each
// frame 0 to 4 events a connected pad: 60% axis moves (values as SDL's glue
// makes them, now and then an end, -0.0, a subnormal, or 1.5, which the
// state refuses), 37% button presses and releases (one in eight stale), 3%
// a disconnect, holding what it held. Every 97th frame loses focus.
std::vector<Record> padSession(std::size_t events, std::uint32_t seed = 1);

// The frame stream: the core benchmark's realistic frame (256 events) over
// and over. Its frame `n` (from 1) lasts 1/60 s, every 50th 1/30 s, and every
// 100th loses focus after its events.
struct StreamFrame {
  double dt = 0.0;          // seconds
  bool focus_loss = false;  // releaseAll after the events
};
StreamFrame streamFrame(std::size_t n);
// The first `frames` frames of the frame stream.
std::vector<Record> frameStream(std::size_t frames);

// Feeds `session` to `rec` as a live application would: a frame's events and
// focus losses (a max_events record stands for the application setting
// input.max_events), then `after_frame(dt)`, then rec.endFrame(dt).
void feedSession(Recorder& rec, InputState& input, const std::vector<Record>& session,
                 const Bindings& bindings = default_bindings,
                 const std::function<void(double)>& after_frame = {});

// The double with these bits, made out of the caller's sight: under
// -ffast-math a -0.0 the optimiser sees may become +0.0, and arithmetic on
// constants is done at compile time, where subnormals are not flushed.
double fromBits(std::uint64_t bits);

// `session` recorded by a Recorder.
std::vector<std::uint8_t> recordSession(const std::vector<Record>& session);
// `session` recorded by a Recorder with pads (version 2).
std::vector<std::uint8_t> recordPadSession(const std::vector<Record>& session);

}  // namespace tovra_input::test
