#include "frame_input.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace example {
namespace {

// The one FrameInput recording focus changes, and the callback it chains to.
FrameInput* focus_watcher = nullptr;
GLFWwindowfocusfun window_focus = nullptr;

}  // namespace

FrameInput::FrameInput(tovra_input::InputState& input, const tovra_input::Bindings& bindings,
                       const std::string& record, const std::string& replay)
    : input_(&input), bindings_(&bindings), window_state_(&input) {
  if (!record.empty()) {
    // The window feeds the tap, which never drops an event; each frame its
    // events go through the recorder into the application's state.
    tap_.max_events = std::numeric_limits<std::uint32_t>::max();
    window_state_ = &tap_;
    try {
      file_ = std::make_unique<tovra_input::RecordingFile>(record);
    } catch (const std::system_error& e) {
      throw std::runtime_error(e.what());
    }
    recorder_ = std::make_unique<tovra_input::Recorder>(input, *file_);
  } else if (!replay.empty()) {
    window_state_ = &tap_;  // the devices go nowhere
    std::ifstream in(replay, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + replay);
    recording_.assign(std::istreambuf_iterator<char>(in), {});
    player_ = std::make_unique<tovra_input::Player>(recording_);
    if (const auto& error = player_->summary().error) {
      if (!error->truncated) throw std::runtime_error(describe(*error, replay));
      std::fprintf(stderr, "fly_camera: %s (playing the whole frames before it)\n",
                   describe(*error, replay).c_str());
    }
  }
}

FrameInput::~FrameInput() {
  if (focus_watcher == this) focus_watcher = nullptr;
  if (recorder_ && pending_dt_) recorder_->endFrame(*pending_dt_);
}

void FrameInput::watchFocus() {
  if (!recorder_) return;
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
}

// Before the window layer releases everything in the tap: the events so far,
// then the focus loss.
void FrameInput::focusLost() {
  forwardEvents();
  recorder_->releaseAll();
}

void FrameInput::beginFrame() {
  if (player_) return;  // the player ends each frame itself
  if (!recorder_) {
    input_->endFrame();
    return;
  }
  if (pending_dt_) recorder_->endFrame(*pending_dt_);
  pending_dt_.reset();
  tap_.endFrame();
  forwarded_ = 0;
}

std::optional<double> FrameInput::frame(double measured) {
  if (player_) return player_->nextFrame(*input_, *bindings_);
  if (recorder_) {
    forwardEvents();
    pending_dt_ = measured;
  }
  return measured;
}

}  // namespace example
