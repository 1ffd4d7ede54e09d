// What a recording holds, how a damaged one is reported, and a check of a
// whole recording. docs/recording-format.md describes the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>

namespace tovra_input {

// The first eight bytes of every recording. The high byte and the line ends
// catch a file that went through a text-mode copy.
inline constexpr std::array<std::uint8_t, 8> recording_magic{0x89, 'T', 'I', 'R', '\r', '\n', 0x1A, '\n'};
// The newest format version this library reads and writes: 2 adds gamepad
// records. A recorder that records no gamepads writes version 1, which every
// reader reads; a reader of version 1 alone refuses a version 2 file at its
// header, before it plays anything.
inline constexpr std::uint32_t recording_version = 2;
// The version of recordings without gamepad records.
inline constexpr std::uint32_t recording_version_without_pads = 1;

// Where a recording's bytes go. The recorder appends the header, then one
// block per frame (longer frames take several blocks). Where a frame does not
// end (the recorder is destroyed inside it, or a write fails), it cuts the
// sink back to the end of the frame before.
class RecordingSink {
 public:
  RecordingSink() = default;
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;
  RecordingSink(RecordingSink&&) = delete;
  RecordingSink& operator=(RecordingSink&&) = delete;
  virtual ~RecordingSink() = default;

  // Appends all of `bytes`; false when that failed (part of them may be in).
  virtual bool append(std::span<const std::uint8_t> bytes) noexcept = 0;
  // Keeps only the first `size` bytes this sink was given; false when it
  // cannot take bytes back (the default, as a pipe cannot). A reader still
  // plays every whole frame before bytes left behind.
  virtual bool truncate(std::uint64_t size) noexcept {
    static_cast<void>(size);
    return false;
  }
};

// One step of a recording.
enum class RecordKind : std::uint8_t {
  event = 0,       // an event the state applied (queued, or dropped from a full list)
  focus_loss = 1,  // InputState::releaseAll
  max_events = 2,  // InputState::max_events took a new value
  frame = 3,       // the end of a frame, with the time it lasted
  refused = 4,     // inputs the window layer or handleEvent refused in this frame: a count
  pad_event = 5,   // an event Gamepads::handleEvent applied (version 2 on)
};

struct Record {
  RecordKind kind = RecordKind::frame;          // which step
  InputEvent event = InputEvent::charInput(0);  // for event
  double dt = 0.0;                              // for frame: seconds, finite and not negative
  std::uint32_t max_events = 0;                 // for max_events: the new limit
  std::uint32_t refused = 0;                    // for refused: how many, 1 or more
  GamepadEvent pad{};                           // for pad_event
};

// Why a recording (binary or text) could not be read in full. Everything
// before `frame` is sound.
struct ReadError {
  std::string what;          // what is wrong, e.g. "checksum mismatch"
  std::uint64_t offset = 0;  // binary form: byte offset of the fault
  std::uint32_t line = 0;    // text form: 1-based line, 0 for the binary form
  std::uint32_t column = 0;  // text form: 1-based column
  std::uint64_t frame = 0;   // 1-based frame the fault lies in
  bool truncated = false;    // the data ends inside a frame; nothing in it is corrupt
};

// One line: "FILE: byte 120, frame 3: what" or "FILE:4:9: frame 3: what".
std::string describe(const ReadError& error, std::string_view file);

// What a check of a whole recording found.
struct RecordingSummary {
  std::uint64_t frames = 0;                   // complete frames
  std::array<std::uint64_t, 8> events{};      // events of the complete frames, by InputEventTag
  std::uint64_t focus_losses = 0;             // in the complete frames
  std::uint64_t max_events_changes = 0;       // in the complete frames
  std::uint64_t refused = 0;                  // inputs refused in the complete frames
  std::array<std::uint64_t, 5> pad_events{};  // gamepad events of the complete frames, by GamepadEventKind
  double duration = 0.0;                      // seconds: the frames' dt added up
  std::uint64_t bytes = 0;                    // size of the binary form
  std::optional<ReadError> error;             // the first fault; none for a sound recording

  std::uint32_t version = 0;  // the header's format version; 0 where it is bad

  [[nodiscard]] std::uint64_t eventCount() const noexcept;
  [[nodiscard]] std::uint64_t padEventCount() const noexcept;
};

// Reads a whole binary recording without applying it: checksums, record
// kinds and every event against the rules handleEvent refuses by.
RecordingSummary summarizeRecording(std::span<const std::uint8_t> bytes);

// Empty when `event` is one handleEvent applies; else why it refuses it.
std::string_view refusalReason(const InputEvent& event) noexcept;

}  // namespace tovra_input
