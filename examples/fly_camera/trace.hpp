// The --trace line: what the module reports for a frame and where the camera is.
#pragma once

#include <cstdint>
#include <string>

#include <tovra_input/actions.hpp>
#include <tovra_input/fly_camera.hpp>
#include <tovra_input/input.hpp>

namespace example {

// One line: held, pressed and released keys, mods, mouse, buttons,
// characters, intents, cameraMoveDir, the frame's events, the refused and
// dropped counts, the pose and speed factor, then the application's actions
// held and fired this frame, the zoom axis, the field of view and whether
// the help shows. Mouse values, the pose, zoom and fov are printed with 17
// significant digits, so equal lines mean equal values.
struct TracedActions {
  const tovra_input::ActionMap* map = nullptr;      // names the actions
  const tovra_input::ActionState* state = nullptr;  // what they did this frame
  tovra_input::ActionId zoom{};                     // the axis whose value is shown
  double fov = 0.0;                                 // degrees
  bool help = false;                                // the help line shows
};
std::string traceLine(const tovra_input::InputState& input, std::uint64_t refused,
                      const tovra_input::FlyCamera& camera, const TracedActions& actions);

// What the UI holds, for --ui: ` ui_keys=[w] ui_mouse=[right]`.
std::string uiHeldText(const tovra_input::InputState& input);

}  // namespace example
