// What recording adds to event intake, and how fast a recording decodes and
// replays, on two streams: "frames", the core benchmark's realistic frame of
// 256 events over and over, and "random", frames of 0 to 7 events of random
// kinds (harder: a branch mispredicted on nearly every event). Bytes per
// event as a counter.
#include <tovra_input/recording.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <tovra_input/realistic_frame.hpp>
#include "session.hpp"

namespace {

using tovra_input::InputEvent;
using tovra_input::InputState;
using tovra_input::Record;
using tovra_input::RecordKind;

// A session as an application meets it: per frame its events, maybe a focus
// loss, and its dt. Frames may share events, so the frame stream stays in
// cache as it does in the core benchmark.
struct Session {
  struct Frame {
    std::size_t first = 0;  // into events
    std::size_t count = 0;
    bool focus_loss = false;  // after the events
    double dt = 0.0;
  };
  std::vector<InputEvent> events;
  std::vector<Frame> frames;
  std::size_t event_count = 0;      // events over all frames
  std::vector<std::uint8_t> bytes;  // the session recorded

  template <class OnFrame, class OnEvent, class OnFocusLoss>
  void feed(OnFrame on_frame, OnEvent on_event, OnFocusLoss on_focus_loss) const {
    for (const Frame& f : frames) {
      for (const InputEvent& e : std::span(events).subspan(f.first, f.count)) on_event(e);
      if (f.focus_loss) on_focus_loss();
      on_frame(f.dt);
    }
  }
};

// Keeps nothing, so the figures are the recorder's own work.
class NullSink final : public tovra_input::RecordingSink {
 public:
  std::size_t size = 0;
  bool append(std::span<const std::uint8_t> bytes) noexcept override {
    size += bytes.size();
    return true;
  }
};

void record(Session& s) {
  tovra_input::RecordingBuffer buffer;
  InputState input;
  tovra_input::Recorder rec(input, buffer);
  s.feed([&](double dt) { rec.endFrame(dt); }, [&](const InputEvent& e) { rec.handleEvent(e); },
         [&] { rec.releaseAll(); });
  s.bytes = std::move(buffer.bytes);
}

constexpr std::size_t session_events = 100000;

const Session& frameSession() {
  static const Session s = [] {
    Session out;
    out.events = tovra_input::test::realisticFrame();
    for (std::size_t n = 1; out.event_count < session_events; ++n) {
      const tovra_input::test::StreamFrame f = tovra_input::test::streamFrame(n);
      out.frames.push_back({.count = out.events.size(), .focus_loss = f.focus_loss, .dt = f.dt});
      out.event_count += out.events.size();
    }
    record(out);
    return out;
  }();
  return s;
}

const Session& randomSession() {
  static const Session s = [] {
    Session out;
    Session::Frame frame{};
    for (const Record& r : tovra_input::test::realisticSession(session_events)) {
      if (r.kind == RecordKind::event) out.events.push_back(r.event);
      if (r.kind == RecordKind::focus_loss) frame.focus_loss = true;
      if (r.kind == RecordKind::frame) {
        frame.count = out.events.size() - frame.first;
        frame.dt = r.dt;
        out.frames.push_back(frame);
        frame = {.first = out.events.size()};
      }
    }
    out.event_count = out.events.size();
    record(out);
    return out;
  }();
  return s;
}

const Session& session(const benchmark::State& state) {
  return state.range(0) == 0 ? frameSession() : randomSession();
}

void perEvent(benchmark::State& state, const Session& s) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.event_count));
  state.counters["bytes_per_event"] =
      static_cast<double>(s.bytes.size()) / static_cast<double>(s.event_count);
}

// Names the streams in the report: /0 is the frame stream, /1 the random one.
void streams(benchmark::internal::Benchmark* b) { b->ArgName("random")->Arg(0)->Arg(1); }

// Intake without a recorder: endFrame and handleEvent, per event.
void intake(benchmark::State& state) {
  const Session& s = session(state);
  InputState input;
  input.events.reserve(input.max_events);
  for (auto _ : state) {
    s.feed([&](double) { input.endFrame(); }, [&](const InputEvent& e) { input.handleEvent(e); },
           [&] { input.releaseAll(); });
    benchmark::DoNotOptimize(input.events.data());
  }
  perEvent(state, s);
}
BENCHMARK(intake)->Apply(streams);

// The same through a Recorder, encoding and writing every frame.
void recordedIntake(benchmark::State& state) {
  const Session& s = session(state);
  InputState input;
  input.events.reserve(input.max_events);
  NullSink sink;
  tovra_input::Recorder rec(input, sink);
  for (auto _ : state) {
    s.feed([&](double dt) { rec.endFrame(dt); }, [&](const InputEvent& e) { rec.handleEvent(e); },
           [&] { rec.releaseAll(); });
    benchmark::DoNotOptimize(input.events.data());
  }
  perEvent(state, s);
}
BENCHMARK(recordedIntake)->Apply(streams);

// A Player checks the whole recording, then plays it into a state.
void decodeAndReplay(benchmark::State& state) {
  const Session& s = session(state);
  InputState input;
  input.events.reserve(input.max_events);
  for (auto _ : state) {
    tovra_input::Player player(s.bytes);
    while (player.nextFrame(input)) benchmark::DoNotOptimize(input.events.data());
  }
  perEvent(state, s);
}
BENCHMARK(decodeAndReplay)->Apply(streams);

// Only the check: checksums and every record, nothing applied.
void verify(benchmark::State& state) {
  const Session& s = session(state);
  for (auto _ : state) benchmark::DoNotOptimize(tovra_input::summarizeRecording(s.bytes).frames);
  perEvent(state, s);
}
BENCHMARK(verify)->Apply(streams);

}  // namespace
