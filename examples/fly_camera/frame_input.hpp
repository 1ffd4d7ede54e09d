// Where each frame's input comes from: the window's devices, the devices
// with every frame recorded to a file (--record), or a recording played in
// their place (--replay). The frame loop is the same in all three.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tovra_input/input.hpp>
#include <tovra_input/recording.hpp>

namespace example {

class FrameInput {
 public:
  // `record` and `replay` are file paths, at most one of them not empty.
  // Throws std::runtime_error, naming the file and what is wrong, when the
  // recording cannot be created or read. A replay whose file was cut short
  // plays its whole frames, after a line on stderr.
  FrameInput(tovra_input::InputState& input, const tovra_input::Bindings& bindings, const std::string& record,
             const std::string& replay);
  FrameInput(const FrameInput&) = delete;
  FrameInput& operator=(const FrameInput&) = delete;
  FrameInput(FrameInput&&) = delete;
  FrameInput& operator=(FrameInput&&) = delete;
  // Records the last frame.
  ~FrameInput();

  // The state the window layer is to feed: the application's own; a tap the
  // recorder reads from; or, in a replay, one nothing reads.
  [[nodiscard]] tovra_input::InputState& windowState() noexcept { return *window_state_; }

  // Call once the window is open, with its context current: from then on a
  // focus loss is recorded where it falls among the events.
  void watchFocus();

  // Before the window pumps its events: ends the previous frame.
  void beginFrame();
  // After the window pumped them: brings the frame's input into the state
  // and returns the frame's dt, `measured` or, in a replay, the recorded one;
  // empty when the recording has no more frames.
  std::optional<double> frame(double measured);

 private:
  void forwardEvents();  // the tap's events not yet recorded
  void focusLost();

  tovra_input::InputState* input_;
  const tovra_input::Bindings* bindings_;
  tovra_input::InputState* window_state_;
  tovra_input::InputState tap_;  // what the window feeds while recording or replaying
  std::size_t forwarded_ = 0;    // tap events already recorded this frame
  std::unique_ptr<tovra_input::RecordingFile> file_;
  std::unique_ptr<tovra_input::Recorder> recorder_;
  std::optional<double> pending_dt_;  // the recorded frame that has not ended yet
  std::vector<std::uint8_t> recording_;
  std::unique_ptr<tovra_input::Player> player_;
};

}  // namespace example
