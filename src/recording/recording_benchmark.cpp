// What recording adds to event intake, and how fast a recording decodes and
// replays, on two streams: "frames", the core benchmark's realistic frame of
// 256 events over and over, and "random", frames of 0 to 7 events of random
// kinds (harder: a branch mispredicted on nearly every event). Bytes per
// event as a counter. The replay's baseline: the same session as fixed
// 24-byte records read back with fread, the way a widely used C game library
// stores its automation events (mouse values as floats, so it carries
// less than a recording); and, apart, the checksum pass a player makes
// before it plays.
#include <tovra_input/recording.hpp>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <tovra_testing/realistic_frame.hpp>
#include "blocks.hpp"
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
  state.counters["events"] = static_cast<double>(s.event_count);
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

// A Player plays the whole recording into a state.
[[gnu::noinline]] void replayRecording(std::span<const std::uint8_t> bytes, InputState& input) {
  tovra_input::Player player(bytes);
  while (player.nextFrame(input)) benchmark::DoNotOptimize(input.events.data());
}

void decodeAndReplay(benchmark::State& state) {
  const Session& s = session(state);
  InputState input;
  input.events.reserve(input.max_events);
  for (auto _ : state) replayRecording(s.bytes, input);
  perEvent(state, s);
}
BENCHMARK(decodeAndReplay)->Apply(streams);

// A fixed record: the frame it belongs to, its kind and four 32-bit values.
struct FixedRecord {
  std::uint32_t frame = 0;          // 1-based
  std::uint32_t type = 0;           // an InputEventTag, or focus_loss_type
  std::array<std::int32_t, 4> p{};  // ints, and mouse values as float bits
};
static_assert(sizeof(FixedRecord) == 24);
constexpr std::uint32_t focus_loss_type = 8;

std::int32_t fromFloat(double v) noexcept { return std::bit_cast<std::int32_t>(static_cast<float>(v)); }
double toFloat(std::int32_t v) noexcept { return std::bit_cast<float>(v); }

// The session as fixed records: one per event and one per focus loss.
std::vector<FixedRecord> fixedRecords(const Session& s) {
  std::vector<FixedRecord> out;
  std::uint32_t frame = 0;
  s.feed([&](double) { ++frame; },
         [&](const InputEvent& e) {
           FixedRecord r{.frame = frame + 1, .type = static_cast<std::uint32_t>(e.tag())};
           if (const auto* k = e.keyData()) {
             r.p = {static_cast<std::int32_t>(k->key), static_cast<std::int32_t>(k->scancode),
                    static_cast<std::int32_t>(k->mods), 0};
           } else if (const auto* m = e.mouseMoveData()) {
             r.p = {fromFloat(m->x), fromFloat(m->y), fromFloat(m->dx), fromFloat(m->dy)};
           } else if (const auto* b = e.mouseButtonData()) {
             r.p = {static_cast<std::int32_t>(b->button), static_cast<std::int32_t>(b->mods), fromFloat(b->x),
                    fromFloat(b->y)};
           } else if (const auto* sc = e.mouseScrollData()) {
             r.p = {fromFloat(sc->x_offset), fromFloat(sc->y_offset), fromFloat(sc->x), fromFloat(sc->y)};
           } else {
             r.p = {static_cast<std::int32_t>(*e.codepoint()), 0, 0, 0};
           }
           out.push_back(r);
         },
         [&] { out.push_back({.frame = frame + 1, .type = focus_loss_type}); });
  return out;
}

void applyFixed(InputState& input, const FixedRecord& r) noexcept {
  using tovra_input::InputEventTag;
  using tovra_input::KeyMods;
  const auto mods = [](std::int32_t v) { return static_cast<KeyMods>(v); };
  switch (static_cast<InputEventTag>(r.type)) {
    case InputEventTag::key_press:
    case InputEventTag::key_release:
    case InputEventTag::key_repeat: {
      const tovra_input::KeyEventData d{.scancode = static_cast<std::uint32_t>(r.p[1]),
                                        .key = static_cast<tovra_input::Key>(r.p[0]),
                                        .mods = mods(r.p[2])};
      input.handleEvent(r.type == 0   ? InputEvent::keyPress(d)
                        : r.type == 1 ? InputEvent::keyRelease(d)
                                      : InputEvent::keyRepeat(d));
      return;
    }
    case InputEventTag::mouse_move:
      input.handleEvent(InputEvent::mouseMove(
          {.x = toFloat(r.p[0]), .y = toFloat(r.p[1]), .dx = toFloat(r.p[2]), .dy = toFloat(r.p[3])}));
      return;
    case InputEventTag::mouse_press:
    case InputEventTag::mouse_release: {
      const tovra_input::MouseButtonData d{.x = toFloat(r.p[2]),
                                           .y = toFloat(r.p[3]),
                                           .button = static_cast<tovra_input::MouseButton>(r.p[0]),
                                           .mods = mods(r.p[1])};
      input.handleEvent(r.type == 4 ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d));
      return;
    }
    case InputEventTag::mouse_scroll:
      input.handleEvent(InputEvent::mouseScroll({.x_offset = toFloat(r.p[0]),
                                                 .y_offset = toFloat(r.p[1]),
                                                 .x = toFloat(r.p[2]),
                                                 .y = toFloat(r.p[3])}));
      return;
    case InputEventTag::char_input:
      input.handleEvent(InputEvent::charInput(static_cast<char32_t>(r.p[0])));
      return;
  }
  if (r.type == focus_loss_type) input.releaseAll();
}

// The baseline: the file of fixed records read whole with fread (from
// memory, so no system call is counted, into a buffer allocated once
// outside the timing), then each frame's records applied to the state.
[[gnu::noinline]] void replayFixed(std::span<FixedRecord> file_bytes, std::span<FixedRecord> loaded,
                                   std::uint32_t frames, InputState& input) {
  std::FILE* file = ::fmemopen(file_bytes.data(), file_bytes.size_bytes(), "rb");
  const std::size_t count = std::fread(loaded.data(), sizeof(FixedRecord), loaded.size(), file);
  std::fclose(file);
  std::size_t i = 0;
  for (std::uint32_t frame = 1; frame <= frames; ++frame) {
    input.endFrame();
    for (; i < count && loaded[i].frame == frame; ++i) applyFixed(input, loaded[i]);
    benchmark::DoNotOptimize(input.events.data());
  }
}

void fixedRecordReplay(benchmark::State& state) {
  const Session& s = session(state);
  std::vector<FixedRecord> file_bytes = fixedRecords(s);
  std::vector<FixedRecord> loaded(file_bytes.size());
  InputState input;
  input.events.reserve(input.max_events);
  for (auto _ : state) replayFixed(file_bytes, loaded, static_cast<std::uint32_t>(s.frames.size()), input);
  perEvent(state, s);
  state.counters["bytes_per_event"] =
      static_cast<double>(file_bytes.size() * sizeof(FixedRecord)) / static_cast<double>(s.event_count);
}
BENCHMARK(fixedRecordReplay)->Apply(streams);

// The checksums alone: the header and every block's length and CRC-32, the
// pass a player makes before it plays anything.
void checksums(benchmark::State& state) {
  const Session& s = session(state);
  for (auto _ : state) benchmark::DoNotOptimize(tovra_input::codec::checkFraming(s.bytes).sound_end);
  perEvent(state, s);
}
BENCHMARK(checksums)->Apply(streams);

// Only the check: checksums and every record, nothing applied.
void verify(benchmark::State& state) {
  const Session& s = session(state);
  for (auto _ : state) benchmark::DoNotOptimize(tovra_input::summarizeRecording(s.bytes).frames);
  perEvent(state, s);
}
BENCHMARK(verify)->Apply(streams);

}  // namespace
