#include "frame_input.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <tovra_input/names.hpp>

namespace example {
namespace {

// The one FrameInput recording focus changes, and the callback it chains to.
FrameInput* focus_watcher = nullptr;
GLFWwindowfocusfun window_focus = nullptr;

}  // namespace

FrameInput::FrameInput(tovra_input::InputState& input, tovra_input::Gamepads& pads,
                       const tovra_input::Bindings& bindings, std::string record, const std::string& replay)
    : input_(&input),
      bindings_(&bindings),
      window_state_(&input),
      pads_(&pads),
      window_pads_(&pads),
      record_path_(std::move(record)) {
  if (!record_path_.empty()) {
    // The window feeds the taps, which never drop an event; each frame their
    // events go through the recorder into the application's state and pads.
    tap_.max_events = std::numeric_limits<std::uint32_t>::max();
    pads_tap_.max_events = std::numeric_limits<std::uint32_t>::max();
    window_state_ = &tap_;
    window_pads_ = &pads_tap_;
  } else if (!replay.empty()) {
    window_state_ = &tap_;  // the devices go nowhere
    window_pads_ = &pads_tap_;
    if (auto error = tovra_input::loadRecording(replay, recording_)) throw std::runtime_error(*error);
    player_ = std::make_unique<tovra_input::Player>(recording_);
    // The player names only framing faults up front; a bad record would
    // surface mid-replay, so the whole recording is checked before the window.
    if (const auto& error = tovra_input::summarizeRecording(recording_).error) {
      if (!error->truncated) throw std::runtime_error(describe(*error, tovra_input::textForMessage(replay)));
      std::fprintf(stderr, "fly_camera: %s (playing the whole frames before it)\n",
                   describe(*error, tovra_input::textForMessage(replay)).c_str());
    }
  }
}

FrameInput::~FrameInput() {
  if (focus_watcher == this) focus_watcher = nullptr;
  finish();
}

void FrameInput::start() {
  if (record_path_.empty()) return;
  try {
    file_ = std::make_unique<tovra_input::RecordingFile>(record_path_);
  } catch (const std::system_error& e) {
    throw std::runtime_error(e.what());
  }
  recorder_ = std::make_unique<tovra_input::Recorder>(*input_, *pads_, *file_);
  // The window layer keeps its GLFW window to itself; its context is current here.
  GLFWwindow* window = glfwGetCurrentContext();
  if (window == nullptr) return;
  focus_watcher = this;
  window_focus = glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
    if (focused == GLFW_FALSE && focus_watcher != nullptr) focus_watcher->focusLost();
    if (window_focus != nullptr) window_focus(w, focused);
  });
}

void FrameInput::forwardEvents() {
  for (; forwarded_ < tap_.events.size(); ++forwarded_)
    recorder_->handleEvent(tap_.events[forwarded_], *bindings_);
  for (; forwarded_pads_ < pads_tap_.events.size(); ++forwarded_pads_)
    recorder_->handlePadEvent(pads_tap_.events[forwarded_pads_]);
}

// Before the window layer releases everything in the tap: the events so far,
// then the focus loss.
void FrameInput::focusLost() {
  forwardEvents();
  recorder_->releaseAll();
}

void FrameInput::endRecordedFrame() {
  if (!recorder_ || !pending_dt_) return;
  recorder_->endFrame(*std::exchange(pending_dt_, std::nullopt));
  ++recorded_frames_;
  if (recorder_->ok() || std::exchange(failure_told_, true)) return;
  // The recorder took the failed frame back: the file holds the ones before it.
  std::fprintf(stderr, "fly_camera: cannot write the recording %s (%s): it stops after frame %llu\n",
               tovra_input::textForMessage(record_path_).c_str(), file_->error().message().c_str(),
               static_cast<unsigned long long>(recorded_frames_ - 1));
}

void FrameInput::beginFrame() {
  if (player_) return;  // the player ends each frame itself
  if (!recorder_) {
    input_->endFrame();
    pads_->endFrame();
    return;
  }
  endRecordedFrame();
  tap_.endFrame();
  pads_tap_.endFrame();
  forwarded_ = 0;
  forwarded_pads_ = 0;
}

std::optional<double> FrameInput::frame(double measured, std::uint64_t refused) {
  if (player_) return player_->nextFrame(*input_, *pads_, *bindings_);
  if (recorder_) {
    forwardEvents();
    for (std::uint64_t fresh = refused - window_refused_; fresh > 0;) {
      const auto some = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(fresh, std::numeric_limits<std::uint32_t>::max()));
      recorder_->refused(some);
      fresh -= some;
    }
    pending_dt_ = measured;
  }
  window_refused_ = refused;
  return measured;
}

std::uint64_t FrameInput::refused() const noexcept { return player_ ? player_->refused() : window_refused_; }

bool FrameInput::finish() {
  endRecordedFrame();
  return !recorder_ || recorder_->ok();
}

}  // namespace example
