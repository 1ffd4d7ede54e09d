// Where each frame's input comes from: the window's devices, the devices
// with every frame recorded to a file (--record), or a recording played in
// their place (--replay). The frame loop is the same in all three.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>
#include <tovra_input/recording.hpp>

namespace example {

class FrameInput {
 public:
  // `record` and `replay` are file paths, at most one of them not empty.
  // Throws std::runtime_error, naming the file and what is wrong, when the
  // recording to replay cannot be read. A replay whose file was cut short
  // plays its whole frames, after a line on stderr.
  FrameInput(tovra_input::InputState& input, tovra_input::Gamepads& pads,
             const tovra_input::Bindings& bindings, std::string record, const std::string& replay);
  FrameInput(const FrameInput&) = delete;
  FrameInput& operator=(const FrameInput&) = delete;
  FrameInput(FrameInput&&) = delete;
  FrameInput& operator=(FrameInput&&) = delete;
  // Records the last frame, unless finish() did.
  ~FrameInput();

  // The state the window layer is to feed: the application's own; a tap the
  // recorder reads from; or, in a replay, one nothing reads.
  [[nodiscard]] tovra_input::InputState& windowState() noexcept { return *window_state_; }
  // The same for the gamepads: the application's own, a tap, or one nothing reads.
  [[nodiscard]] tovra_input::Gamepads& windowPads() noexcept { return *window_pads_; }

  // Call once the window is open, with its context current. Creates the
  // recording only now, so that a window that cannot open leaves the file
  // as it was (throws std::runtime_error when it cannot be created); from
  // then on a focus loss is recorded where it falls among the events.
  void start();

  // Before the window pumps its events: ends the previous frame.
  void beginFrame();
  // After the window pumped them: brings the frame's input into the state
  // and returns the frame's dt, `measured` or, in a replay, the recorded one;
  // empty when the recording has no more frames. `refused` is the window
  // layer's count of inputs it refused so far; a recording keeps it.
  std::optional<double> frame(double measured, std::uint64_t refused);
  // True while recording or replaying: a recording holds one dt a frame,
  // which its replay gives the actions and the camera alike, so every frame
  // period is a frame of its own, idle or not.
  [[nodiscard]] bool paced() const noexcept { return recorder_ != nullptr || player_ != nullptr; }
  // Inputs refused so far, as the trace shows them: the window layer's
  // count, or in a replay the one the recording kept.
  [[nodiscard]] std::uint64_t refused() const noexcept;

  // Records the last frame. False when the recording could not be written
  // whole; that was said on stderr, naming the file, as it happened, and
  // the session went on unrecorded.
  bool finish();

 private:
  void forwardEvents();  // the tap's events not yet recorded
  void focusLost();
  void endRecordedFrame();  // the pending frame, and a line on stderr once the recording failed

  tovra_input::InputState* input_;
  const tovra_input::Bindings* bindings_;
  tovra_input::InputState* window_state_;
  tovra_input::Gamepads* pads_;
  tovra_input::Gamepads* window_pads_;
  tovra_input::InputState tap_;     // what the window feeds while recording or replaying
  tovra_input::Gamepads pads_tap_;  // the same for the gamepads
  std::size_t forwarded_ = 0;       // tap events already recorded this frame
  std::size_t forwarded_pads_ = 0;  // pad tap events likewise
  std::string record_path_;
  std::uint64_t window_refused_ = 0;  // the window layer's count at the last frame
  std::uint64_t recorded_frames_ = 0;
  bool failure_told_ = false;
  std::unique_ptr<tovra_input::RecordingFile> file_;
  std::unique_ptr<tovra_input::Recorder> recorder_;
  std::optional<double> pending_dt_;  // the recorded frame that has not ended yet
  std::vector<std::uint8_t> recording_;
  std::unique_ptr<tovra_input::Player> player_;
};

}  // namespace example
