// The fly camera's default gamepad bindings: a pad's filtered sticks and
// triggers as the camera's AnalogInput.
//
//   camera.update(input, dt, tovra_input::flyCameraAnalog(gamepads));
//
// The left stick moves (up forward, right right), the right stick looks (up
// looks up, right turns right), the right trigger moves up and the left
// trigger down. The filtered axes are read, so a stick inside its deadzone
// moves and turns nothing.
#pragma once

#include <tovra_input/fly_camera.hpp>
#include <tovra_input/gamepad.hpp>

namespace tovra_input {

// One pad's axes as the camera's input; all zeros for a slot with no pad,
// whose axes the core keeps at 0.
[[nodiscard]] AnalogInput flyCameraAnalog(const Gamepad& pad) noexcept;

// Every connected pad's, added and each value clamped to -1 .. 1: any pad
// flies the camera, and two together no faster than one.
[[nodiscard]] AnalogInput flyCameraAnalog(const Gamepads& pads) noexcept;

}  // namespace tovra_input
