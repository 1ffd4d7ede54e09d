// The one reader of the binary form, for the player, the summary and the
// text form: it checks the header and every block's checksum first, then
// reads whole frames, each record against the rules handleEvent refuses by,
// and names the first fault. Internal: users go through recording.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <tovra_input/input.hpp>
#include <tovra_input/recording_format.hpp>

#include "blocks.hpp"
#include "records.hpp"

namespace tovra_input::codec {

// A record other than an event, in its place among a chunk's events.
struct Step {
  std::uint32_t before = 0;                  // the chunk's events that come before it
  RecordKind kind = RecordKind::focus_loss;  // focus_loss, max_events, refused or pad_event
  std::uint32_t value = 0;  // max_events: the new limit; refused: the count; pad_event: its index in pads
};

// Where a frame of a chunk ends.
struct FrameEnd {
  std::uint32_t events = 0;  // the chunk's events up to the frame's end
  std::uint32_t steps = 0;   // the chunk's steps up to it
  double dt = 0.0;           // the frame's
};

// Whole frames as the reader hands them over, or the first part of one
// longer than a chunk holds. Allocated once, reused.
struct FrameChunk {
  static constexpr std::size_t event_capacity = 512;
  static constexpr std::size_t step_capacity = 64;
  static constexpr std::size_t frame_capacity = 256;

  // event_capacity slots, the first event_count of them read, in order.
  std::vector<InputEvent> slots = std::vector<InputEvent>(event_capacity, InputEvent::charInput(0));
  std::size_t event_count = 0;
  std::vector<Step> steps;         // the other records, in order among the events
  std::vector<GamepadEvent> pads;  // the gamepad events, each one step's
  std::vector<FrameEnd> frames;    // the whole frames, in order

  FrameChunk() {
    steps.reserve(step_capacity);
    pads.reserve(step_capacity);
    frames.reserve(frame_capacity);
  }
  void clear() noexcept {
    event_count = 0;
    steps.clear();
    pads.clear();
    frames.clear();
  }
  // Hands the records of frame `f` to on_event(const InputEvent&),
  // on_pad(const GamepadEvent&) and on_step(const Step&), in order;
  // f == frames.size() gives those after the last frame's end (a long
  // frame's first part).
  template <class OnEvent, class OnPad, class OnStep>
  void forEach(std::size_t f, OnEvent&& on_event, OnPad&& on_pad, OnStep&& on_step) const {
    const FrameEnd from = f == 0 ? FrameEnd{} : frames[f - 1];
    const FrameEnd to = f < frames.size() ? frames[f]
                                          : FrameEnd{.events = static_cast<std::uint32_t>(event_count),
                                                     .steps = static_cast<std::uint32_t>(steps.size())};
    std::size_t i = from.events;
    for (std::size_t s = from.steps; s < to.steps; ++s) {
      for (; i < steps[s].before; ++i) on_event(slots[i]);
      if (steps[s].kind == RecordKind::pad_event) {
        on_pad(pads[steps[s].value]);
      } else {
        on_step(steps[s]);
      }
    }
    for (; i < to.events; ++i) on_event(slots[i]);
  }
};

// What a call to Reader::next gave.
enum class Got : std::uint8_t {
  frames = 0,  // one or more whole frames
  part = 1,    // the first part of a frame longer than a chunk holds, whose rest follows
  end = 2,     // nothing more: the recording's end, or its first fault (error() says which)
};

class Reader {
 public:
  // Where a reader stands, for reading a stretch again.
  struct Position {
    std::size_t at = header_size;          // next byte to read
    std::size_t block_end = header_size;   // end of the current block's payload
    std::size_t next_block = header_size;  // where the next block begins
    std::uint64_t frames = 0;              // whole frames read
    bool in_frame = false;                 // a record of the running frame was read
    bool done = false;                     // at the end or at a fault
    Context ctx;
    FrameSums sums;  // of the running frame
  };

  // Checks the header and the blocks (lengths and checksums) up to the
  // first fault; the records are read as next() comes to them. `bytes` must
  // outlive the reader; where they change after this, the reader still
  // stays inside them.
  explicit Reader(std::span<const std::uint8_t> bytes);

  // Reads the next records into `chunk` (cleared first): whole frames, as
  // many as it holds, up to the end or a fault, which the next call reports;
  // or, where the next frame is longer than a chunk, its first part. The
  // records of a frame a fault cuts off are never handed over.
  Got next(FrameChunk& chunk) noexcept;

  // The first fault, once next() has come to it.
  [[nodiscard]] const std::optional<ReadError>& error() const noexcept { return error_; }
  // False where the header, a block's length or a checksum has a fault, which
  // next() comes to unless it finds one in a record before it.
  [[nodiscard]] bool framingSound() const noexcept { return !framing_.fault; }
  // The header's format version; 0 where the header has a fault.
  [[nodiscard]] std::uint32_t version() const noexcept { return framing_.version; }

  [[nodiscard]] const Position& position() const noexcept { return pos_; }
  void seek(const Position& p) noexcept { pos_ = p; }

 private:
  // Reads records into the chunk from where the reader stands, moving it on
  // at each whole frame. Strict, it checks every record in full and names a
  // fault; else it leaves the checks a sound recording cannot fail to each
  // frame's end, and where anything is amiss (or it nears the end of the
  // bytes) before a whole frame is read, returns false for a strict pass to
  // read the same records again.
  template <bool strict>
  bool read(FrameChunk& chunk, Got& got) noexcept;
  // Puts back the scancodes and pad slots the records read since the reader last moved on changed.
  void takeBack() noexcept;
  Got endAt(std::size_t at) noexcept;  // at the end of the sound blocks
  Got fail(std::size_t offset, std::uint8_t fault, std::uint64_t value) noexcept;

  std::span<const std::uint8_t> bytes_;
  Framing framing_;
  Position pos_;
  std::optional<ReadError> error_;
  // A key's scancode before a record changed it; at most one a chunk's event.
  struct ScancodeChange {
    std::uint16_t code = 0;
    std::uint32_t scancode = 0;
  };
  std::array<ScancodeChange, FrameChunk::event_capacity> undo_{};
  std::size_t undo_count_ = 0;       // changes since the reader last moved on
  std::uint8_t pads_committed_ = 0;  // the pad slots where the reader last moved on
};

// Reads a whole recording, handing each record to on_event(const InputEvent&),
// on_pad(const GamepadEvent&) or on_step(const Step&) and each frame's end
// to on_frame(double dt), in order. The records after the last frame's end
// belong to a frame the recording's end or a fault cut off. Returns the
// first fault, if any.
// `version`, where given, receives the header's format version (0 where it is bad).
template <class OnEvent, class OnPad, class OnStep, class OnFrame>
std::optional<ReadError> readRecords(std::span<const std::uint8_t> bytes, OnEvent&& on_event, OnPad&& on_pad,
                                     OnStep&& on_step, OnFrame&& on_frame, std::uint32_t* version = nullptr) {
  Reader reader(bytes);
  if (version != nullptr) *version = reader.version();
  FrameChunk chunk;
  for (Got got = reader.next(chunk); got != Got::end; got = reader.next(chunk)) {
    for (std::size_t f = 0; f < chunk.frames.size(); ++f) {
      chunk.forEach(f, on_event, on_pad, on_step);
      on_frame(chunk.frames[f].dt);
    }
    if (got == Got::part) chunk.forEach(chunk.frames.size(), on_event, on_pad, on_step);
  }
  return reader.error();
}

// Counts an event or a step into `s`.
inline void count(RecordingSummary& s, const InputEvent& e) noexcept {
  ++s.events[static_cast<std::size_t>(e.tag())];
}
inline void count(RecordingSummary& s, const GamepadEvent& e) noexcept {
  ++s.pad_events[static_cast<std::size_t>(e.kind) % s.pad_events.size()];
}
inline void count(RecordingSummary& s, const Step& step) noexcept {
  if (step.kind == RecordKind::focus_loss) ++s.focus_losses;
  if (step.kind == RecordKind::max_events) ++s.max_events_changes;
  if (step.kind == RecordKind::refused) s.refused += step.value;
}
// Adds a whole frame that lasted `dt` to `s`.
inline void addFrame(RecordingSummary& s, double dt) noexcept {
  ++s.frames;
  s.duration = exactSum(s.duration, dt);
}

}  // namespace tovra_input::codec
