// A free-flying camera driven by an InputState.
//
//   tovra_input::FlyCamera camera({0.0, 1.7, 8.0});
//   // each frame, after the window layer's events:
//   camera.update(input, dt);
//   renderer.draw(camera.viewMatrix());
//
// Analog input (a gamepad's sticks and triggers, or anything else) comes as
// plain values in an AnalogInput beside the InputState; for a Gamepad,
// <tovra_input/fly_camera_gamepad.hpp> fills one.
//
// Right-handed, Y up. Yaw 0 and pitch 0 look along -Z; positive yaw turns
// right, positive pitch looks up. Angles are in radians.
//
// The camera's arithmetic is compiled without -ffast-math and without fused
// multiply-adds whatever the including project sets, so the same inputs give
// the same pose, bit for bit, in every build with the same C library
// (subnormal values aside: an executable linked with -ffast-math flushes them
// to zero). Its refusals hold in every build too.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <string_view>

#include <tovra_input/input.hpp>

namespace tovra_input {

// How the camera answers input. FlyCameraSettings::invalidReason() says what,
// if anything, is out of range; FlyCamera refuses such settings.
struct FlyCameraSettings {
  double speed_factor = 1.0;  // multiplies camera_speed at start and after a reset; within the bounds
  double min_speed_factor = 1.0 / 64;  // the wheel's lower bound for the factor; above 0
  double max_speed_factor = 64.0;      // the wheel's upper bound; at least min_speed_factor
  double wheel_factor = 1.25;          // factor per wheel notch up (down divides); above 0
  double mouse_sensitivity = 0.0025;   // radians of turn per pixel of mouse movement; 0 or more
  bool invert_y = false;               // moving the mouse up looks down
  bool cursor_captured = false;        // look with every mouse movement, not only while orbiting
  // Largest |pitch|, radians; 0 up to below pi/2. 89 degrees, as an exact
  // hexadecimal literal that no build's arithmetic can round differently.
  double pitch_limit = 0x1.8da7e39bae2a4p+0;
  double max_step = 0.25;          // longest time one update moves or turns for, seconds; above 0
  double analog_yaw_rate = 2.5;    // radians per second of turn at full analog deflection; 0 or more
  double analog_pitch_rate = 2.0;  // radians per second of tilt at full analog deflection; 0 or more
  bool analog_invert_y = false;    // positive analog pitch looks down (invert_y is the mouse's alone)

  // Empty when every field is in range, else which field is not and why.
  [[nodiscard]] std::string_view invalidReason() const noexcept;
};

// One frame's analog movement, as fractions of full speed along the camera's
// own axes: each from -1 to 1 (beyond is clamped), and a vector longer than
// 1 is shortened to length 1, so a diagonal is never faster than straight.
struct AnalogMove {
  double right = 0.0;    // positive moves right, negative left
  double up = 0.0;       // positive moves up, negative down
  double forward = 0.0;  // positive moves forward, negative back
};

// One frame's analog look, as fractions of the turn rates: each from -1 to 1
// (beyond is clamped).
struct AnalogLook {
  double yaw = 0.0;    // of analog_yaw_rate; positive turns right
  double pitch = 0.0;  // of analog_pitch_rate; positive looks up
};

// What an analog device asks of the camera this frame. All zeros, the
// default, is no analog input at all.
struct AnalogInput {
  AnalogMove move{};  // movement, scaled like the keys' by speed and dt
  AnalogLook look{};  // turn rates, scaled by dt (unlike the mouse)
};

class FlyCamera {
 public:
  // Throws std::invalid_argument, naming the field, for settings that
  // invalidReason() rejects or a position, yaw or pitch that is not finite.
  // Yaw is brought into (-pi, pi] and pitch into the pitch limit; that pose
  // and settings.speed_factor are what reset_camera restores.
  explicit FlyCamera(glm::dvec3 position = {}, double yaw = 0.0, double pitch = 0.0,
                     const FlyCameraSettings& settings = {});

  // One frame of `dt` seconds. In order: reset_camera restores the start pose
  // and speed factor (and ends the frame's update); the wheel scales the
  // speed factor by wheel_factor per notch within its bounds; while
  // camera_orbit is held, or always with cursor_captured, the mouse turns
  // the camera (pixels times mouse_sensitivity, never times dt); then
  // analog.look turns it by analog_yaw_rate and analog_pitch_rate times dt;
  // then cameraMoveDir() plus analog.move, shortened to length 1 when longer,
  // moves it along its own right, up and forward axes by camera_speed times
  // the speed factor times dt. dt is cut to max_step for both.
  //
  // Of the mouse it reads only dx, dy and scroll_y. Returns false and changes
  // nothing when dt is negative or not finite, when camera_speed is negative
  // or not finite, when mouse.dx, mouse.dy or mouse.scroll_y is not finite,
  // when a value of `analog` is not finite, or when the new pose would not be
  // finite. With the default `analog`, every step is as without it, bit for bit.
  bool update(const InputState& input, double dt, const AnalogInput& analog = {}) noexcept;

  // New settings at run time (a settings panel's sensitivity or invert-y):
  // the pose stays, brought within the new pitch limit as the start pitch
  // is, and the speed factor within the new bounds; settings.speed_factor
  // is what a reset restores from now on. Returns false and changes nothing
  // for settings invalidReason() rejects.
  bool setSettings(const FlyCameraSettings& settings) noexcept;

  [[nodiscard]] glm::dvec3 position() const noexcept { return position_; }
  [[nodiscard]] double yaw() const noexcept { return yaw_; }      // in (-pi, pi]
  [[nodiscard]] double pitch() const noexcept { return pitch_; }  // within the pitch limit
  [[nodiscard]] double speedFactor() const noexcept { return speed_factor_; }
  [[nodiscard]] const FlyCameraSettings& settings() const noexcept { return settings_; }

  // The camera's unit axes: (sin yaw cos pitch, sin pitch, -cos yaw cos pitch),
  // (cos yaw, 0, sin yaw) and their cross product.
  [[nodiscard]] glm::dvec3 forward() const noexcept;
  [[nodiscard]] glm::dvec3 right() const noexcept;
  [[nodiscard]] glm::dvec3 up() const noexcept;

  // World to view for OpenGL: glm::lookAt from the position along forward(),
  // with +Y up. Its entries are floats: computed in double, then rounded, so
  // a position whose distance along a camera axis passes float's largest
  // value (about 3.4e38) gives an infinite translation entry.
  [[nodiscard]] glm::mat4 viewMatrix() const noexcept;

 private:
  FlyCameraSettings settings_;
  glm::dvec3 start_position_;
  double start_yaw_;
  double start_pitch_;
  glm::dvec3 position_;
  double yaw_;
  double pitch_;
  double speed_factor_;
};

}  // namespace tovra_input
