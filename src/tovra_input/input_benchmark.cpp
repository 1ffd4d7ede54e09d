// Event intake, the frame boundary and cameraMoveDir, per call.
#include <tovra_input/input.hpp>

#include <vector>

#include <benchmark/benchmark.h>

namespace {

using tovra_input::InputEvent;
using tovra_input::InputState;
using tovra_input::Key;
using tovra_input::MouseButton;

// A frame of 256 mixed events: keys (some bound), moves, buttons, scrolls, characters.
std::vector<InputEvent> mixedFrame() {
  std::vector<InputEvent> events;
  for (int i = 0; i < 32; ++i) {
    const auto key = Key(i % 2 == 0 ? 87 : 60 + i);
    const double x = i;
    events.push_back(InputEvent::keyPress({.key = key}));
    events.push_back(InputEvent::mouseMove({.x = x, .y = x, .dx = 1, .dy = -1}));
    events.push_back(InputEvent::keyRepeat({.key = key}));
    events.push_back(InputEvent::mousePress({.x = x, .y = x, .button = MouseButton(i % 8)}));
    events.push_back(InputEvent::mouseScroll({.x_offset = 0, .y_offset = 1, .x = x, .y = x}));
    events.push_back(InputEvent::mouseRelease({.x = x, .y = x, .button = MouseButton(i % 8)}));
    events.push_back(InputEvent::charInput(char32_t(0x61 + i)));
    events.push_back(InputEvent::keyRelease({.key = key}));
  }
  return events;
}

// Event intake: a frame boundary plus 256 events, counted per event.
void handleEventFrame(benchmark::State& state) {
  const std::vector<InputEvent> frame = mixedFrame();
  InputState is;
  for (auto _ : state) {
    is.endFrame();
    for (const InputEvent& e : frame) is.handleEvent(e);
    benchmark::DoNotOptimize(is.events.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(handleEventFrame);

// cppcheck-suppress constParameterCallback ; the loop over state needs it mutable
void endFrame(benchmark::State& state) {
  InputState is;
  for (auto _ : state) {
    is.endFrame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(endFrame);

// cppcheck-suppress constParameterCallback
void cameraMoveDir(benchmark::State& state) {
  constexpr bool InputState::*flags[] = {&InputState::camera_move_forward, &InputState::camera_move_back,
                                         &InputState::camera_move_left,    &InputState::camera_move_right,
                                         &InputState::camera_move_up,      &InputState::camera_move_down};
  InputState is;
  unsigned bits = 0;
  for (auto _ : state) {
    for (unsigned i = 0; i < 6; ++i) is.*flags[i] = ((bits >> i) & 1U) != 0;
    benchmark::DoNotOptimize(is.cameraMoveDir());
    bits = (bits + 1) % 64;
  }
}
BENCHMARK(cameraMoveDir);

}  // namespace
