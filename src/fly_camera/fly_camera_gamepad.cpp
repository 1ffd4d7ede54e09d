/*
 * Turns gamepad axes into the camera's move and look values, first for one pad, then for several
 * by summing the per-pad results.
 */
#include <tovra_input/fly_camera_gamepad.hpp>

#include <algorithm>

namespace tovra_input {

namespace {

double axis(const Gamepad& pad, GamepadAxis a) noexcept { return static_cast<double>(pad.axis(a)); }

double unit(double v) noexcept { return std::clamp(v, -1.0, 1.0); }

}  // namespace

// Opposing triggers subtract: right 0.5 and left 0.2 give up 0.3, and equal pulls cancel.
AnalogInput flyCameraAnalog(const Gamepad& pad) noexcept {
  // A stick's +y is down on both window layers: pushed up, it reads negative.
  return {.move = {.right = axis(pad, GamepadAxis::left_x),
                   .up = axis(pad, GamepadAxis::right_trigger) - axis(pad, GamepadAxis::left_trigger),
                   .forward = -axis(pad, GamepadAxis::left_y)},
          .look = {.yaw = axis(pad, GamepadAxis::right_x), .pitch = -axis(pad, GamepadAxis::right_y)}};
}

AnalogInput flyCameraAnalog(const Gamepads& pads) noexcept {
  AnalogInput sum;
  // A disconnected pad's slot is still visited; its axes read 0, so it adds nothing.
  for (const Gamepad& pad : pads.pads) {
    const AnalogInput one = flyCameraAnalog(pad);
    sum.move.right += one.move.right;
    sum.move.up += one.move.up;
    sum.move.forward += one.move.forward;
    sum.look.yaw += one.look.yaw;
    sum.look.pitch += one.look.pitch;
  }
  // Clamp only after the whole sum: forwards of 1, 1 and -1 give 1, where clamping at each step
  // would give 0.
  return {.move = {.right = unit(sum.move.right), .up = unit(sum.move.up), .forward = unit(sum.move.forward)},
          .look = {.yaw = unit(sum.look.yaw), .pitch = unit(sum.look.pitch)}};
}

}  // namespace tovra_input
