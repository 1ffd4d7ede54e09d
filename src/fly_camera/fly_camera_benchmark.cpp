// FlyCamera::update per frame: moving and looking, and idle.
#include <tovra_input/fly_camera.hpp>

#include <benchmark/benchmark.h>

namespace {

using tovra_input::FlyCamera;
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

// No key, no mouse: the common case of a camera at rest.
// cppcheck-suppress constParameterCallback
void updateIdle(benchmark::State& state) {
  FlyCamera camera;
  const InputState in;
  for (auto _ : state) benchmark::DoNotOptimize(camera.update(in, 1.0 / 144));
}
BENCHMARK(updateIdle);

}  // namespace
