// What recording adds to event intake, and how fast a recording decodes and
// replays, on the realistic session; bytes per event as a counter.
#include <tovra_input/recording.hpp>

#include <vector>

#include <benchmark/benchmark.h>

#include "session.hpp"

namespace {

using tovra_input::InputState;
using tovra_input::Record;
using tovra_input::RecordKind;

constexpr std::size_t session_events = 100000;

const std::vector<Record>& session() {
  static const std::vector<Record> s = tovra_input::test::realisticSession(session_events);
  return s;
}

// Keeps nothing, so the figures are the recorder's own work.
class NullSink final : public tovra_input::RecordingSink {
 public:
  std::size_t size = 0;
  bool append(std::span<const std::uint8_t> bytes) noexcept override {
    size += bytes.size();
    return true;
  }
};

// The session's frames through `frame(dt)`, `event(e)` and `focusLoss()`.
template <class Frame, class Event, class FocusLoss>
void feed(Frame frame, Event event, FocusLoss focus_loss) {
  for (const Record& r : session()) {
    if (r.kind == RecordKind::event) event(r.event);
    if (r.kind == RecordKind::focus_loss) focus_loss();
    if (r.kind == RecordKind::frame) frame(r.dt);
  }
}

// Intake without a recorder: endFrame and handleEvent, per event.
void intake(benchmark::State& state) {
  InputState input;
  input.events.reserve(input.max_events);
  for (auto _ : state) {
    feed([&](double) { input.endFrame(); }, [&](const tovra_input::InputEvent& e) { input.handleEvent(e); },
         [&] { input.releaseAll(); });
    benchmark::DoNotOptimize(input.events.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(session_events));
}
BENCHMARK(intake);

// The same through a Recorder, encoding and writing every frame.
void recordedIntake(benchmark::State& state) {
  InputState input;
  input.events.reserve(input.max_events);
  NullSink sink;
  tovra_input::Recorder rec(input, sink);
  for (auto _ : state) {
    feed([&](double dt) { rec.endFrame(dt); }, [&](const tovra_input::InputEvent& e) { rec.handleEvent(e); },
         [&] { rec.releaseAll(); });
    benchmark::DoNotOptimize(input.events.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(session_events));
}
BENCHMARK(recordedIntake);

// A Player checks the whole recording, then plays it into a state.
void decodeAndReplay(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = tovra_input::test::recordSession(session());
  InputState input;
  input.events.reserve(input.max_events);
  for (auto _ : state) {
    tovra_input::Player player(bytes);
    while (player.nextFrame(input)) benchmark::DoNotOptimize(input.events.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(session_events));
  state.counters["bytes_per_event"] = static_cast<double>(bytes.size()) / session_events;
}
BENCHMARK(decodeAndReplay);

// Only the check: checksums and every record, nothing applied.
void verify(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = tovra_input::test::recordSession(session());
  for (auto _ : state) benchmark::DoNotOptimize(tovra_input::summarizeRecording(bytes).frames);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(session_events));
}
BENCHMARK(verify);

}  // namespace
