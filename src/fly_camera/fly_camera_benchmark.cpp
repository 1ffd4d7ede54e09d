// FlyCamera::update per frame: moving and looking by keys and mouse, by a
// gamepad's sticks (analog input from the core's pad state), and idle.
#include <tovra_input/fly_camera.hpp>
#include <tovra_input/fly_camera_gamepad.hpp>

#include <benchmark/benchmark.h>

namespace {

using tovra_input::FlyCamera;
using tovra_input::GamepadAxis;
using tovra_input::GamepadEvent;
using tovra_input::InputState;

// Diagonal movement, a mouse drag and a wheel notch every frame: every branch of update.
// cppcheck-suppress constParameterCallback ; the loop over state needs it mutable
void updateMovingAndLooking(benchmark::State& state) {
  FlyCamera camera({0.0, 1.7, 8.0});
  InputState in;
  in.camera_move_forward = true;
  in.camera_move_right = true;
  in.camera_orbit = true;
  in.mouse.dx = 3.0;
  in.mouse.dy = -1.5;
  for (auto _ : state) {
    in.mouse.scroll_y = -in.mouse.scroll_y + (in.mouse.scroll_y == 0.0 ? 1.0 : 0.0);
    benchmark::DoNotOptimize(camera.update(in, 1.0 / 144));
  }
  benchmark::DoNotOptimize(camera.position());
}
BENCHMARK(updateMovingAndLooking);

// Both sticks part way and a trigger, read from a pad every frame: the analog
// path of update (combining, shortening, turn rates) and the helper.
// cppcheck-suppress constParameterCallback
void updateAnalogFromPad(benchmark::State& state) {
  FlyCamera camera({0.0, 1.7, 8.0});
  tovra_input::Gamepads pads;
  pads.connect(tovra_input::GamepadFamily::xbox, "pad");
  pads.handleEvent(GamepadEvent::axisMoved(0, GamepadAxis::left_x, 0.6F));
  pads.handleEvent(GamepadEvent::axisMoved(0, GamepadAxis::left_y, -0.9F));
  pads.handleEvent(GamepadEvent::axisMoved(0, GamepadAxis::right_x, 0.3F));
  pads.handleEvent(GamepadEvent::axisMoved(0, GamepadAxis::right_y, 0.2F));
  pads.handleEvent(GamepadEvent::axisMoved(0, GamepadAxis::right_trigger, 0.5F));
  const InputState in;
  for (auto _ : state) {
    benchmark::DoNotOptimize(camera.update(in, 1.0 / 144, tovra_input::flyCameraAnalog(pads)));
  }
  benchmark::DoNotOptimize(camera.position());
}
BENCHMARK(updateAnalogFromPad);

// No key, no mouse: the common case of a camera at rest.
// cppcheck-suppress constParameterCallback
void updateIdle(benchmark::State& state) {
  FlyCamera camera;
  const InputState in;
  for (auto _ : state) benchmark::DoNotOptimize(camera.update(in, 1.0 / 144));
}
BENCHMARK(updateIdle);

}  // namespace
