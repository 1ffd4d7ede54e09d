// The recorder and the player: a replay reproduces the live run bit for bit.
#include <tovra_input/fly_camera.hpp>
#include <tovra_input/recording.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <tovra_testing/allocation_counter.hpp>
#include "session.hpp"

namespace tovra_input {
namespace {

using test::realisticSession;

std::string poseBits(const FlyCamera& c) {
  std::string out;
  for (const double v :
       {c.position().x, c.position().y, c.position().z, c.yaw(), c.pitch(), c.speedFactor()}) {
    out += std::to_string(std::bit_cast<std::uint64_t>(v)) + ' ';
  }
  return out;
}

FlyCameraSettings lookAlways() {
  FlyCameraSettings s;
  s.cursor_captured = true;  // every mouse movement turns the camera
  return s;
}

// The state and the camera after each frame.
struct Frames {
  std::vector<std::string> states;
  std::vector<std::string> poses;
  std::vector<double> dts;
};

// Plays `session` as a live application would, recording it into `sink`:
// endFrame(dt), the frame's events and focus losses, then the camera. A
// max_events record stands for the application changing the limit.
Frames runLive(const std::vector<Record>& session, RecordingSink& sink,
               const Bindings& bindings = default_bindings) {
  Frames run;
  InputState input;
  FlyCamera camera({0, 1.7, 8}, 0.0, 0.0, lookAlways());
  Recorder rec(input, sink);
  test::feedSession(rec, input, session, bindings, [&](double dt) {
    camera.update(input, dt);
    run.states.push_back(stateFingerprint(input));
    run.poses.push_back(poseBits(camera));
    run.dts.push_back(dt);
  });
  EXPECT_TRUE(rec.ok());
  return run;
}

Frames replay(std::span<const std::uint8_t> bytes, const Bindings& bindings = default_bindings) {
  Frames run;
  InputState input;
  FlyCamera camera({0, 1.7, 8}, 0.0, 0.0, lookAlways());
  Player player(bytes);
  while (const auto dt = player.nextFrame(input, bindings)) {
    camera.update(input, *dt);
    run.states.push_back(stateFingerprint(input));
    run.poses.push_back(poseBits(camera));
    run.dts.push_back(*dt);
  }
  EXPECT_FALSE(player.summary().error) << player.summary().error->what;
  return run;
}

void expectSameRun(const Frames& live, const Frames& played) {
  ASSERT_EQ(live.states.size(), played.states.size());
  for (std::size_t f = 0; f < live.states.size(); ++f) {
    ASSERT_EQ(live.states[f], played.states[f]) << "state after frame " << f + 1;
    ASSERT_EQ(live.poses[f], played.poses[f]) << "camera after frame " << f + 1;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(live.dts[f]), std::bit_cast<std::uint64_t>(played.dts[f]));
  }
}

// Inserts a max_events change at the start of frame `frame` (1-based).
void setLimitAt(std::vector<Record>& session, std::size_t frame, std::uint32_t limit) {
  std::size_t seen = 1;
  auto at = session.begin();
  while (seen < frame && at != session.end()) {
    if (at->kind == RecordKind::frame) ++seen;
    ++at;
  }
  session.insert(at, Record{.kind = RecordKind::max_events, .max_events = limit});
}

Bindings arrowBindings() {
  Bindings b;
  b.bind(Key::up, Intent::camera_move_forward);
  b.bind(Key::w, Intent::camera_move_left);
  b.bind(Key::space, Intent::reset_camera);
  b.bind(MouseButton::left, Intent::camera_orbit);
  return b;
}

// Frames around and past the most events and steps the player reads ahead
// at once, with focus losses, limit changes and refusals among their events.
std::vector<Record> longFrames() {
  const std::vector<Record> source = realisticSession(8000, 11);
  std::vector<Record> events;
  std::copy_if(source.begin(), source.end(), std::back_inserter(events),
               [](const Record& r) { return r.kind == RecordKind::event; });
  std::vector<Record> session;
  auto next = events.begin();
  const std::size_t sizes[] = {3, 1500, 0, 700, 513, 512, 511, 2, 1100, 256, 256, 300};
  for (const std::size_t size : sizes) {
    for (std::size_t i = 0; i < size && next != events.end(); ++i) {
      session.push_back(*next++);
      if (size == 1500 && i % 17 == 0)
        session.push_back({.kind = RecordKind::focus_loss});  // 89 in one frame
      if (size == 1100 && i % 300 == 0) {
        session.push_back(
            {.kind = RecordKind::max_events, .max_events = static_cast<std::uint32_t>(200 + i)});
        session.push_back({.kind = RecordKind::refused, .refused = 2});
      }
    }
    session.push_back({.kind = RecordKind::frame, .dt = 1.0 / 60});
  }
  return session;
}

struct ReplayCase {
  const char* name;
  std::function<std::vector<Record>()> session;
  Bindings bindings = default_bindings;
  std::uint64_t limit_changes = 0;  // the max_events records it holds, each one recorded
  std::uint64_t refused = 0;        // the inputs its refused records count
};

// A player keeps a view of its bytes, so a temporary buffer must not compile.
static_assert(std::is_constructible_v<Player, const std::vector<std::uint8_t>&>);
static_assert(!std::is_constructible_v<Player, std::vector<std::uint8_t>>);

TEST(Replay, EqualsTheLiveRunAfterEveryFrame) {
  const ReplayCase cases[] = {
      {"realistic session", [] { return realisticSession(5000); }},
      {"event limit changes: full lists drop events",
       [] {
         auto s = realisticSession(3000, 7);
         setLimitAt(s, 3, 2);
         setLimitAt(s, 40, 0);
         setLimitAt(s, 90, 300);
         return s;
       },
       default_bindings, 3},
      {"other bindings, played with the same", [] { return realisticSession(2000, 3); }, arrowBindings()},
      {"frames longer than the player reads at once", longFrames, default_bindings, 4, 8},
      {"a button event that moves in one coordinate only",
       [] {
         // Each press or release shares one coordinate with the place before it.
         const auto button = [](bool press, double x, double y) {
           const MouseButtonData d{.x = x, .y = y, .button = MouseButton::left};
           return Record{.kind = RecordKind::event,
                         .event = press ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d)};
         };
         return std::vector<Record>{button(true, 10, 20),
                                    button(false, 10, 30),
                                    {.kind = RecordKind::frame, .dt = 1.0 / 60},
                                    button(true, 40, 30),
                                    button(false, 40, 30),
                                    button(true, 40, 50),
                                    {.kind = RecordKind::frame, .dt = 1.0 / 60}};
       }},
  };
  for (const ReplayCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBuffer buffer;
    const Frames live = runLive(c.session(), buffer, c.bindings);
    expectSameRun(live, replay(buffer.bytes, c.bindings));
    const RecordingSummary s = summarizeRecording(buffer.bytes);
    EXPECT_EQ(s.max_events_changes, c.limit_changes);
    EXPECT_EQ(s.refused, c.refused);
  }
}

// A limit changed after a frame's last event, or in a frame without any, is
// recorded with that frame: the state after it holds the new limit.
TEST(Recorder, ALimitChangedAfterTheEventsOfAFrameIsRecordedWithIt) {
  RecordingBuffer buffer;
  InputState input;
  std::vector<std::string> live;  // the state as each frame ends
  {
    Recorder rec(input, buffer);
    ASSERT_TRUE(rec.handleEvent(InputEvent::keyPress({.key = Key::w})));
    for (const std::uint32_t limit : {7U, 9U}) {  // after the first frame's event, then in a frame of none
      input.max_events = limit;
      live.push_back(stateFingerprint(input));
      ASSERT_TRUE(rec.endFrame(0.5));
    }
  }
  Player player(buffer.bytes);
  InputState played;
  for (const std::uint32_t limit : {7U, 9U}) {
    ASSERT_TRUE(player.nextFrame(played));
    EXPECT_EQ(played.max_events, limit);
    EXPECT_EQ(stateFingerprint(played), live[limit == 7U ? 0 : 1]);
  }
  EXPECT_FALSE(player.nextFrame(played));
  EXPECT_EQ(player.summary().max_events_changes, 2U);
}

TEST(Recorder, RecordsDroppedEventsAndCountsRefusedOnes) {
  RecordingBuffer buffer;
  InputState input;
  std::string live;
  {
    Recorder rec(input, buffer);
    input.max_events = 1;
    EXPECT_TRUE(rec.handleEvent(InputEvent::keyPress({.key = Key::w})));
    EXPECT_FALSE(rec.handleEvent(InputEvent::keyPress({.key = Key::a})));               // dropped
    EXPECT_FALSE(rec.handleEvent(InputEvent::keyPress({.key = Key(600)})));             // refused
    EXPECT_FALSE(rec.handleEvent(InputEvent::mouseMove({.x = std::nan(""), .y = 1})));  // refused
    EXPECT_FALSE(rec.handleEvent(InputEvent::mousePress({.button = MouseButton(9)})));  // refused
    rec.refused(2);  // two the window layer refused
    live = stateFingerprint(input);
    ASSERT_TRUE(rec.endFrame(0.5));
    ASSERT_TRUE(rec.endFrame(0.5));  // none refused
    rec.refused();
    rec.refused(std::numeric_limits<std::uint32_t>::max());  // past what one record holds
    ASSERT_TRUE(rec.endFrame(0.5));
    rec.refused();  // after the last frame: not written
  }
  const RecordingSummary s = summarizeRecording(buffer.bytes);
  ASSERT_FALSE(s.error);
  EXPECT_EQ(s.frames, 3U);
  EXPECT_EQ(s.eventCount(), 2U);
  EXPECT_EQ(s.max_events_changes, 1U);
  EXPECT_EQ(s.refused, std::uint64_t{5} + 1 + std::numeric_limits<std::uint32_t>::max());
  InputState played;
  Player player(buffer.bytes);
  EXPECT_EQ(player.refused(), 0U);
  ASSERT_EQ(player.nextFrame(played), 0.5);
  EXPECT_EQ(stateFingerprint(played), live);
  EXPECT_EQ(played.dropped_events, 1U);
  EXPECT_EQ(player.refused(), 5U) << "the frame's count, once it played";
  ASSERT_TRUE(player.nextFrame(played));
  EXPECT_EQ(player.refused(), 5U);
  ASSERT_TRUE(player.nextFrame(played));
  EXPECT_EQ(player.refused(), s.refused);
  EXPECT_FALSE(player.nextFrame(played));
}

TEST(Recorder, RefusesABadFrameTimeAndChangesNothing) {
  RecordingBuffer buffer;
  InputState input;
  Recorder rec(input, buffer);
  rec.handleEvent(InputEvent::keyPress({.key = Key::w}));
  // -5e-324 too: flushed to zero (-ffast-math), it would compare as not negative.
  for (const double dt : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), test::fromBits(0x8000'0000'0000'0001)}) {
    EXPECT_FALSE(rec.endFrame(dt)) << dt;
    EXPECT_TRUE(input.keys_just_pressed.contains(Key::w)) << "the frame went on";
  }
  ASSERT_TRUE(rec.endFrame(0.25));
  ASSERT_TRUE(rec.endFrame(test::fromBits(0x8000'0000'0000'0000))) << "-0.0 is not negative";
  const RecordingSummary s = summarizeRecording(buffer.bytes);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.frames, 2U);
  EXPECT_EQ(s.duration, 0.25);
}

// A sink like a disk with `room` bytes free: it takes what fits, then fails.
class ShortSink final : public RecordingSink {
 public:
  ShortSink(std::size_t room, bool can_truncate) : room_(room), can_truncate_(can_truncate) {}
  std::vector<std::uint8_t> bytes;
  bool append(std::span<const std::uint8_t> data) noexcept override {
    const std::size_t fits = std::min(data.size(), room_ - bytes.size());
    bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(fits));
    return fits == data.size();
  }
  bool truncate(std::uint64_t size) noexcept override {
    if (!can_truncate_) return false;
    bytes.resize(static_cast<std::size_t>(size));
    return true;
  }

 private:
  std::size_t room_;
  bool can_truncate_;
};

TEST(Recorder, AFailingSinkEndsTheRecordingAtItsLastWholeFrame) {
  // Frames far longer than a block, so that a write fails inside a frame
  // whose first blocks are in.
  std::vector<Record> session;
  for (int frame = 0; frame < 20; ++frame) {
    for (int i = 0; i < 700; ++i) {
      session.push_back({.kind = RecordKind::event,
                         .event = InputEvent::mouseMove({.x = i + 0.5, .y = 0.5, .dx = 1, .dy = 1})});
    }
    session.push_back({.kind = RecordKind::frame, .dt = 0.5});
  }
  std::uint64_t frames = 0;
  for (const bool can_truncate : {true, false}) {
    SCOPED_TRACE(can_truncate ? "a sink that can take bytes back" : "one that cannot");
    ShortSink sink(50000, can_truncate);
    InputState input;
    {
      Recorder rec(input, sink);
      test::feedSession(rec, input, session);
      EXPECT_FALSE(rec.ok());
    }
    const RecordingSummary s = summarizeRecording(sink.bytes);
    EXPECT_GT(s.frames, 0U);
    EXPECT_LT(s.frames, 20U);
    if (can_truncate) {
      EXPECT_FALSE(s.error) << "the failed frame's blocks were taken back";
      frames = s.frames;
    } else {
      ASSERT_TRUE(s.error);
      EXPECT_TRUE(s.error->truncated);
      EXPECT_EQ(s.frames, frames) << "the whole frames before the failure still play";
    }
  }
}

// A recorder destroyed inside a frame that has begun to reach the sink
// takes it back: only whole frames remain.
TEST(Recorder, DestroyedInsideAFrameLeavesOnlyWholeFrames) {
  const auto path =
      std::filesystem::temp_directory_path() / ("tovra_recording_test_cut_" + std::to_string(::getpid()));
  const auto read_file = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}};
  };
  RecordingBuffer buffer;
  std::vector<std::uint8_t> whole;
  for (const bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "RecordingFile" : "RecordingBuffer");
    std::optional<RecordingFile> file;
    if (to_file) file.emplace(path.string());
    const auto bytes = [&] { return to_file ? read_file() : buffer.bytes; };
    InputState input;
    {
      RecordingSink* const sink = to_file ? static_cast<RecordingSink*>(&*file) : &buffer;
      Recorder rec(input, *sink);
      test::feedSession(rec, input, realisticSession(300));
      whole = bytes();
      for (int i = 0; i < 2000; ++i)  // several blocks' worth
        rec.handleEvent(InputEvent::mouseMove({.x = 0.5 * i, .y = 0.5, .dx = 0, .dy = 1}));
      ASSERT_GT(bytes().size(), whole.size() + 4096) << "the frame has begun to reach the sink";
    }
    EXPECT_EQ(bytes(), whole);
    EXPECT_FALSE(summarizeRecording(bytes()).error);
  }
  std::filesystem::remove(path);
}

TEST(Recorder, LongFramesSpanBlocksAndAllocateNothingPerFrame) {
  // A sink that keeps only a count, so any allocation is the recorder's.
  class CountingSink final : public RecordingSink {
   public:
    std::size_t size = 0;
    bool append(std::span<const std::uint8_t> data) noexcept override {
      size += data.size();
      return true;
    }
  };
  CountingSink sink;
  InputState input;
  input.events.reserve(input.max_events);
  Recorder rec(input, sink);
  const std::size_t before = test::allocationCount();
  for (int frame = 0; frame < 3; ++frame) {
    for (int i = 0; i < 5000; ++i) {             // far past max_events: most are dropped, all recorded
      const double x = (i * 7919) % 1000 + 0.1;  // not a multiple of 1/256: eight-byte doubles
      rec.handleEvent(InputEvent::mouseMove({.x = x, .y = -x, .dx = 0.1, .dy = 0.1}));
    }
    rec.endFrame(1.0 / 60);
  }
  EXPECT_EQ(test::allocationCount(), before);
  EXPECT_GT(sink.size, 3U * 5000 * 30) << "every event written, dropped or not";
}

// What the recorder relies on when it takes a frame back: after a truncate,
// the next append lands at the new end, with no gap of zeros before it.
TEST(RecordingSinks, AppendAfterATruncateLandsAtTheNewEnd) {
  const auto path =
      std::filesystem::temp_directory_path() / ("tovra_recording_sink_" + std::to_string(::getpid()));
  using Bytes = std::vector<std::uint8_t>;
  for (const bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "RecordingFile" : "RecordingBuffer");
    RecordingBuffer buffer;
    std::optional<RecordingFile> file;
    if (to_file) file.emplace(path.string());
    RecordingSink* const sink = to_file ? static_cast<RecordingSink*>(&*file) : &buffer;
    const auto bytes = [&] {
      if (!to_file) return buffer.bytes;
      std::ifstream in(path, std::ios::binary);
      return Bytes{std::istreambuf_iterator<char>(in), {}};
    };
    ASSERT_TRUE(sink->append(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(sink->truncate(3));
    ASSERT_TRUE(sink->append(Bytes{9, 10}));
    EXPECT_EQ(bytes(), (Bytes{1, 2, 3, 9, 10}));
    ASSERT_TRUE(sink->truncate(0));
    ASSERT_TRUE(sink->append(Bytes{11}));
    ASSERT_TRUE(sink->truncate(1));  // where it is already
    ASSERT_TRUE(sink->append(Bytes{12}));
    EXPECT_EQ(bytes(), (Bytes{11, 12}));
  }
  std::filesystem::remove(path);
}

// A full disk is named as such, not as a failure of some other kind.
TEST(RecordingFile, AFullDiskIsReportedAsSuch) {
  RecordingFile file("/dev/full");
  EXPECT_FALSE(file.error()) << "nothing written yet";
  InputState input;
  Recorder rec(input, file);  // the header fails already
  rec.handleEvent(InputEvent::keyPress({.key = Key::w}));
  rec.endFrame(0.5);
  EXPECT_FALSE(rec.ok());
  EXPECT_EQ(file.error(), std::errc::no_space_on_device);
  EXPECT_EQ(file.error().message(), "No space left on device");
}

// The reason kept is the first failure's, not a later one's.
TEST(RecordingFile, KeepsTheReasonOfTheFirstAppendThatFailed) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const auto path =
      std::filesystem::temp_directory_path() / ("tovra_recording_first_error_" + std::to_string(::getpid()));
  {
    RecordingFile file(path.string());
    const std::vector<std::uint8_t> byte{1};
    ASSERT_TRUE(file.append(byte));
    // Its descriptor, found by the file it names, swapped under it: first
    // for a full device, then for one open only to read.
    int fd = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      if (std::filesystem::read_symlink(entry.path(), ignored) == path)
        fd = std::stoi(entry.path().filename());
    }
    ASSERT_GE(fd, 0);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::dup2(full, fd), fd);
    ::close(full);
    EXPECT_FALSE(file.append(byte));
    EXPECT_EQ(file.error(), std::errc::no_space_on_device);
    const int read_only = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::dup2(read_only, fd), fd);
    ::close(read_only);
    EXPECT_FALSE(file.append(byte));
    EXPECT_EQ(file.error(), std::errc::no_space_on_device);
  }
  std::filesystem::remove(path);
}

TEST(Recorder, AFileCutWhileRecordingReadsBackItsWholeFrames) {
  const auto path =
      std::filesystem::temp_directory_path() / ("tovra_recording_test_" + std::to_string(::getpid()));
  const auto read_back = [&] {
    std::ifstream in(path, std::ios::binary);
    return summarizeRecording(std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}});
  };
  InputState input;
  RecordingFile file(path.string());
  Recorder rec(input, file);
  std::uint64_t frames = 0;
  for (const Record& r : realisticSession(300)) {
    if (r.kind == RecordKind::frame) {
      rec.endFrame(r.dt);
      ++frames;
    }
    if (r.kind == RecordKind::event) rec.handleEvent(r.event);
  }
  // No more endFrame: as if the process died here, in the middle of a frame.
  RecordingSummary s = read_back();
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.frames, frames);
  // A long frame has begun to reach the file: it reads as cut short, the frames before it whole.
  for (int i = 0; i < 2000; ++i)
    rec.handleEvent(InputEvent::mouseMove({.x = 0.5 * i, .y = 0.5, .dx = 0, .dy = 1}));
  s = read_back();
  ASSERT_TRUE(s.error);
  EXPECT_TRUE(s.error->truncated);
  EXPECT_EQ(s.frames, frames);
  std::filesystem::remove(path);
}

TEST(RecordingFile, ThrowsWhenItCannotCreateTheFile) {
  // The name is shown escaped: a terminal acts on nothing in the message.
  try {
    const RecordingFile file("/nonexistent-dir/a\x1b[2Jb\n.tir");
    ADD_FAILURE() << "created";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_STREQ(e.what(),
                 R"("/nonexistent-dir/a\x1B[2Jb\x0A.tir": cannot create: No such file or directory)");
  }
}

// A recording goes where every file written goes: a symlink (here a dangling
// one) stays, and the file it names is created.
TEST(RecordingFile, WritesThroughASymlink) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("tovra_recording_link_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  std::filesystem::create_symlink("session.tir", dir / "link.tir");
  {
    RecordingFile file((dir / "link.tir").string());
    InputState input;
    Recorder rec(input, file);
    rec.endFrame(0.5);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.tir"));
  std::ifstream in(dir / "session.tir", std::ios::binary);
  const RecordingSummary s =
      summarizeRecording(std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), {}});
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.frames, 1U);
  std::filesystem::remove_all(dir);
}

// Why handleEvent would refuse an event, by kind and field; empty exactly
// where the state applies it.
TEST(Recording, RefusalReasonNamesWhatTheStateRefuses) {
  // Out of the optimiser's sight, for a build with -ffast-math.
  const double inf = test::fromBits(0x7FF0'0000'0000'0000);
  const double nan = test::fromBits(0x7FF8'0000'0000'0000);
  const auto key_of = [](unsigned code) {
    return InputEvent::keyRelease({.scancode = 3, .key = static_cast<Key>(code)});
  };
  const auto button_at = [](unsigned b, double x, double y) {
    return InputEvent::mouseRelease({.x = x, .y = y, .button = static_cast<MouseButton>(b)});
  };
  const auto move_to = [](double x, double y, double dx, double dy) {
    return InputEvent::mouseMove({.x = x, .y = y, .dx = dx, .dy = dy});
  };
  const auto scroll_by = [](double xo, double yo, double x, double y) {
    return InputEvent::mouseScroll({.x_offset = xo, .y_offset = yo, .x = x, .y = y});
  };
  const struct {
    const char* name;
    InputEvent event;
    std::string_view reason;
  } cases[] = {
      {"key code 0", key_of(0), ""},
      {"key code 511", key_of(511), ""},
      {"key code 512", key_of(512), "key code is 512 or more"},
      {"button 7", button_at(7, 1, 2), ""},
      {"button 8", button_at(8, 1, 2), "mouse button is above 7"},
      {"button 8 at an infinite x", button_at(8, inf, 2), "mouse button is above 7"},
      {"button at an infinite x", button_at(0, inf, 2), "mouse position is not finite"},
      {"button at a NaN y", button_at(2, 1, nan), "mouse position is not finite"},
      {"move", move_to(1e308, -1e308, 5e-324, -0.0), ""},
      {"move to an infinite x", move_to(inf, 0, 0, 0), "mouse movement is not finite"},
      {"move to a NaN y", move_to(0, nan, 0, 0), "mouse movement is not finite"},
      {"move by an infinite dx", move_to(0, 0, -inf, 0), "mouse movement is not finite"},
      {"move by a NaN dy", move_to(0, 0, 0, nan), "mouse movement is not finite"},
      {"scroll", scroll_by(-1, 1, 0, 0), ""},
      {"scroll by an infinite x_offset", scroll_by(inf, 0, 0, 0), "mouse scroll is not finite"},
      {"scroll by a NaN y_offset", scroll_by(0, nan, 0, 0), "mouse scroll is not finite"},
      {"scroll at an infinite x", scroll_by(0, 0, -inf, 0), "mouse scroll is not finite"},
      {"scroll at a NaN y", scroll_by(0, 0, 0, nan), "mouse scroll is not finite"},
      {"code point U+10FFFF", InputEvent::charInput(0x10FFFF), ""},
      {"code point U+E000", InputEvent::charInput(0xE000), ""},
      // An event holds no other code point: charInput makes one U+FFFD.
      {"a surrogate, made U+FFFD", InputEvent::charInput(0xD800), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusalReason(c.event), c.reason);
    InputState state;
    EXPECT_EQ(state.handleEvent(c.event, default_bindings), c.reason.empty());
  }
}

}  // namespace
}  // namespace tovra_input
