// The example's own actions beside the intents: H tapped toggles the help
// line, R held for a second resets the camera, Z and X zoom.
#pragma once

#include <tovra_input/actions.hpp>

namespace example {

inline constexpr double help_tap_seconds = 0.3;    // longest press that counts as a tap of H
inline constexpr double reset_hold_seconds = 1.0;  // R held this long resets
inline constexpr double min_fov = 30.0;            // the narrowest zoom reaches, degrees
inline constexpr double max_fov = 90.0;            // the widest, degrees
inline constexpr double zoom_rate = 40.0;          // degrees per second at full zoom

struct AppActions {
  tovra_input::ActionMap map;           // the intents and the three below, with their default inputs
  tovra_input::ActionId toggle_help{};  // button, tap: shows or hides the help line
  tovra_input::ActionId reset_hold{};   // button, hold: resets the camera
  tovra_input::ActionId zoom{};         // axis: negative widens the view, positive narrows it
};

// The defaults: H, R and Z/X. R moves from the reset_camera intent, which
// keeps only the pad's south button (a bindings file can bind it again), to
// reset_hold, so that a stray press no longer throws the camera back.
AppActions defaultActions();

// The field of view after `dt` seconds of zoom `value` (in [-1, 1]) from
// `fov`, within min_fov .. max_fov.
double zoomedFov(double fov, double value, double dt) noexcept;

}  // namespace example
