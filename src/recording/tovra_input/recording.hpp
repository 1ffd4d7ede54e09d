// Record an input session and play it back, frame for frame and bit for bit.
//
//   tovra_input::InputState input;
//   tovra_input::RecordingFile file("session.tir");   // throws if it cannot be created
//   tovra_input::Recorder rec(input, file);
//   while (!input.should_close) {
//     for (const auto& e : window.poll()) rec.handleEvent(e);   // instead of input.handleEvent(e)
//     if (window.lostFocus()) rec.releaseAll();
//     const double dt = clock.tick();
//     camera.update(input, dt);
//     rec.endFrame(dt);                        // instead of input.endFrame(): this frame lasted dt
//   }
//
// and later, into a fresh state:
//
//   tovra_input::Player player(bytes);          // checks every block's checksum first
//   while (const auto dt = player.nextFrame(input)) camera.update(input, *dt);
//
// With gamepads, the recorder is made with them too and their events go
// through it (rec.handlePadEvent(e) instead of pads.handleEvent(e));
// releaseAll and endFrame then act on both, and player.nextFrame(input, pads)
// plays both back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>
#include <tovra_input/recording_format.hpp>
#include <tovra_input/recording_text.hpp>

namespace tovra_input {

namespace codec {
class Encoder;
class Reader;
struct FrameChunk;
}  // namespace codec

// Appends to a file, handing each block to the system as it comes, so a
// process killed mid-recording leaves every complete frame on disk.
class RecordingFile final : public RecordingSink {
 public:
  // Creates or empties `path` in place as openForStream (<tovra_input/files.hpp>)
  // does: a symlink's target, a new file with 0666 less the umask, a device or
  // a pipe as it is. Throws std::system_error when it cannot, its what()
  // `PATH: cannot create: REASON` with the name escaped as textForMessage does.
  explicit RecordingFile(const std::string& path);
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;
  RecordingFile(RecordingFile&&) = delete;
  RecordingFile& operator=(RecordingFile&&) = delete;
  ~RecordingFile() override;

  bool append(std::span<const std::uint8_t> bytes) noexcept override;
  bool truncate(std::uint64_t size) noexcept override;

  // Why the first append that failed did (a full disk, say); empty while none has.
  [[nodiscard]] std::error_code error() const noexcept { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::error_code error_;
};

// Collects the recording in memory, for tests and for converting.
class RecordingBuffer final : public RecordingSink {
 public:
  std::vector<std::uint8_t> bytes;  // everything appended so far

  bool append(std::span<const std::uint8_t> data) noexcept override;
  bool truncate(std::uint64_t size) noexcept override;
};

// Forwards to an InputState and records what it applied: every event
// handleEvent applied (also those dropped from a full list), each focus loss,
// each change of max_events and each frame with its dt; of the inputs refused
// (by handleEvent or, through refused(), by the window layer), each frame's
// count, so that a replay can report the same. Bindings and the
// application's own writes to the state (camera_speed, flags it clears) are
// not recorded: play with the same bindings.
//
// Each frame is written when endFrame ends it; what comes after the last
// endFrame is not kept. Memory stays bounded: a frame of more than about
// 4 KiB is written in several blocks as it goes, and where it does not end
// (the recorder is destroyed first, or a write fails) they are taken back
// from the sink (RecordingFile and RecordingBuffer can; with a sink that
// cannot, a reader plays the whole frames before them and reports the rest
// as cut short).
class Recorder {
 public:
  // Records what happens to `state`, which should be fresh (default values,
  // nothing held), from here on; its first frame begins now. Writes the
  // header to `sink` now; both must outlive the recorder. Allocates its block
  // buffer (about 4 KiB) here, once.
  Recorder(InputState& state, RecordingSink& sink);
  // Records `pads` beside `state` (both fresh), in a version 2 recording;
  // all three must outlive the recorder.
  Recorder(InputState& state, Gamepads& pads, RecordingSink& sink);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  Recorder(Recorder&&) = delete;
  Recorder& operator=(Recorder&&) = delete;
  ~Recorder();

  // state.handleEvent(event, bindings), recorded; a refused event only counts
  // as one refused input.
  bool handleEvent(const InputEvent& event, const Bindings& bindings = default_bindings) noexcept;
  // Counts `count` inputs the window layer refused before they became events
  // (a key it has no code for, say). The frame's count is written with it.
  void refused(std::uint32_t count = 1) noexcept;
  // pads.handleEvent(event), recorded where it changed anything (applied,
  // dropped from a full list or stale); a refused event only counts as one
  // refused input. Refuses (false, nothing recorded or counted) every event
  // on a recorder made without pads.
  bool handlePadEvent(const GamepadEvent& event) noexcept;
  // state.releaseAll() and, with pads, pads.releaseAll(): recorded as one focus loss.
  void releaseAll() noexcept;
  // Ends the frame, which lasted `dt` seconds: writes it, then calls
  // state.endFrame() and, with pads, pads.endFrame(). Returns false and
  // changes nothing when dt is negative or not finite.
  bool endFrame(double dt) noexcept;

  // False once the sink failed to write; the recording then ends at its last
  // complete frame and nothing more is written.
  [[nodiscard]] bool ok() const noexcept;

 private:
  void noteMaxEvents() noexcept;

  InputState* state_;
  Gamepads* pads_ = nullptr;  // recorded beside the state, where given
  std::unique_ptr<codec::Encoder> encoder_;
  std::uint32_t max_events_;   // the limit as last recorded
  std::uint32_t refused_ = 0;  // refused inputs of this frame, not yet written
};

// Plays a binary recording into an InputState, and its gamepad events into
// a Gamepads where one is given: each frame is endFrame, then its events,
// gamepad events, focus losses and max_events changes in order. It checks the
// header and every block's checksum before the first frame, then each
// frame's records as it reads them: a frame is applied only once it has been
// read whole and sound, so a frame with a fault in it (or one the file cuts
// short) is not applied at all, and the frames before it were.
class Player {
 public:
  // `bytes` must outlive the player and stay unchanged (changed bytes may
  // play wrong, but are never read out of bounds). Allocates its frame
  // buffers (about 40 KiB) here, once.
  explicit Player(std::span<const std::uint8_t> bytes);
  // A temporary buffer would be gone before the first frame.
  explicit Player(std::vector<std::uint8_t>&& bytes) = delete;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  Player(Player&&) = delete;
  Player& operator=(Player&&) = delete;
  ~Player();

  // What the frames played so far hold (frames, events by kind, focus
  // losses, max_events changes, refused inputs, duration) and the
  // recording's size; `error` is the first fault: known from the start where
  // the header, a block's length or a checksum is damaged (or the file is
  // cut inside a block), else once nextFrame has come to it. After the last
  // frame it all equals what summarizeRecording gives.
  [[nodiscard]] const RecordingSummary& summary() const noexcept { return summary_; }

  // Plays the next frame into `state` (which started default-constructed) and
  // returns its dt; empty after the last whole frame, or where the next frame
  // has a fault, and then `state` is left as it was. Gamepad records are
  // read and checked, and not applied.
  std::optional<double> nextFrame(InputState& state, const Bindings& bindings = default_bindings) noexcept;
  // The same, with the frame's gamepad events applied to `pads` (which
  // started default-constructed, with the settings and max_events the
  // session had) through Gamepads::handleEvent, its focus losses through
  // releaseAll and its start through endFrame, as the recorder did.
  std::optional<double> nextFrame(InputState& state, Gamepads& pads,
                                  const Bindings& bindings = default_bindings) noexcept;
  // Frames played so far.
  [[nodiscard]] std::uint64_t played() const noexcept { return summary_.frames; }
  // Inputs refused in the frames played so far, as the recording counted them.
  [[nodiscard]] std::uint64_t refused() const noexcept { return summary_.refused; }

 private:
  // `Pads` is Gamepads, or a stand-in that drops pad events (defined in player.cpp).
  template <class Pads>
  std::optional<double> play(InputState& state, Pads& pads, const Bindings& bindings) noexcept;
  template <class Pads>
  std::optional<double> longFrame(InputState& state, Pads& pads, const Bindings& bindings) noexcept;
  // Applies frame `frame` of `chunk` (its first part, past its last frame) and counts it.
  template <class Pads>
  void apply(const codec::FrameChunk& chunk, std::size_t frame, InputState& state, Pads& pads,
             const Bindings& bindings) noexcept;
  std::optional<double> stop() noexcept;

  std::unique_ptr<codec::Reader> reader_;
  std::unique_ptr<codec::FrameChunk> chunk_;  // whole frames read ahead, or a long one's first part
  std::unique_ptr<codec::FrameChunk> rest_;   // the later parts of a long frame
  std::size_t next_ = 0;                      // the frame of chunk_ to play next
  RecordingSummary summary_;
};

// Every field of `state` as text, doubles by their bits and the queued
// events in full: two states are identical exactly when their fingerprints
// are equal. For checking that a replay matches its live run.
std::string stateFingerprint(const InputState& state);
// The same for every pad slot, the queued gamepad events, max_events and
// the dropped and stale counts; not the refusals, which changed nothing and
// which a recording only counts (Player::refused).
std::string stateFingerprint(const Gamepads& g);

}  // namespace tovra_input
