// summarizeRecording: the reader's pass over a whole recording, counted.
#include <tovra_input/recording_format.hpp>

#include <numeric>

#include "reader.hpp"

namespace tovra_input {

std::uint64_t RecordingSummary::eventCount() const noexcept {
  // The start value sets the type the sum is built in, so it has to be 64 bits wide; a plain 0
  // would sum in int.
  return std::accumulate(events.begin(), events.end(), std::uint64_t{0});
}

std::uint64_t RecordingSummary::padEventCount() const noexcept {
  return std::accumulate(pad_events.begin(), pad_events.end(), std::uint64_t{0});
}

RecordingSummary summarizeRecording(std::span<const std::uint8_t> bytes) {
  RecordingSummary s;
  s.bytes = bytes.size();
  RecordingSummary frame;  // counts of the running frame, added once it ends whole
  // The callbacks fill `s` while the reader runs. On a fault, the frames that ended before it stay
  // counted beside the error.
  s.error = codec::readRecords(
      bytes, [&](const InputEvent& e) { codec::count(frame, e); },
      [&](const GamepadEvent& e) { codec::count(frame, e); },
      [&](const codec::Step& step) { codec::count(frame, step); },
      [&](double dt) {
        for (std::size_t i = 0; i < s.events.size(); ++i) s.events[i] += frame.events[i];
        for (std::size_t i = 0; i < s.pad_events.size(); ++i) s.pad_events[i] += frame.pad_events[i];
        s.focus_losses += frame.focus_losses;
        s.max_events_changes += frame.max_events_changes;
        s.refused += frame.refused;
        codec::addFrame(s, dt);
        // Without the reset, a frame of 3 events and one of 2 would add up to 3 + 5.
        frame = {};
      },
      &s.version);
  return s;
}

}  // namespace tovra_input
