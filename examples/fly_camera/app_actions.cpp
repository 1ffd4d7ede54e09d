/*
 * Builds the example's action map by adding three actions to the map's own defaults and binding
 * their inputs, and computes the field of view as zoom changes it.
 */
#include "app_actions.hpp"

#include <algorithm>

namespace example {

namespace ti = tovra_input;

AppActions defaultActions() {
  AppActions a;
  a.toggle_help =
      a.map.add("toggle_help", ti::ActionKind::button, {ti::TriggerKind::tap, help_tap_seconds}).id;
  a.reset_hold =
      a.map.add("reset_hold", ti::ActionKind::button, {ti::TriggerKind::hold, reset_hold_seconds}).id;
  a.zoom = a.map.add("zoom", ti::ActionKind::axis).id;
  // R leaves reset_camera for reset_hold; the pad's south still resets at once.
  const auto reset = static_cast<ti::ActionId>(ti::Intent::reset_camera);
  // Has to come before the bind below, which then leaves south as the intent's one input.
  a.map.unbindAll(reset);
  a.map.bind(reset, ti::GamepadButton::south);
  a.map.bind(a.toggle_help, ti::Chord::ofKey(ti::Key{'H'}));
  a.map.bind(a.reset_hold, ti::Chord::ofKey(ti::Key::r));
  a.map.bind(a.zoom, ti::Chord::ofKey(ti::Key::z), ti::AxisDirection::negative);
  a.map.bind(a.zoom, ti::Chord::ofKey(ti::Key::x), ti::AxisDirection::positive);
  return a;
}

double zoomedFov(double fov, double value, double dt) noexcept {
  // At value 1 for 0.5 s, 60 degrees becomes 40; another 0.5 s would give 20 and stops at 30.
  return std::clamp(fov - zoom_rate * value * dt, min_fov, max_fov);
}

}  // namespace example
