// The --trace line: what the module reports for a frame and where the camera is.
#pragma once

#include <cstdint>
#include <string>

#include <tovra_input/fly_camera.hpp>
#include <tovra_input/input.hpp>

namespace example {

// One line: held, pressed and released keys, mods, mouse, buttons,
// characters, intents, cameraMoveDir, the frame's events, the refused and
// dropped counts, then the pose and speed factor. Mouse values and the pose
// are printed with 17 significant digits, so equal lines mean equal values.
std::string traceLine(const tovra_input::InputState& input, std::uint64_t refused,
                      const tovra_input::FlyCamera& camera);

}  // namespace example
