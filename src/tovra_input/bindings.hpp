// Bindings: which keys and mouse buttons drive which intent flags of the
// input state. A plain table the application may copy, edit and swap between
// events; default_bindings is the stock layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <tovra_input/vocabulary.hpp>

namespace tovra_input {

// The flags that bindings can drive, one per intent field of InputState.
enum class Intent : std::uint8_t {
  camera_move_forward = 0,
  camera_move_back = 1,
  camera_move_left = 2,
  camera_move_right = 3,
  camera_move_up = 4,
  camera_move_down = 5,
  camera_orbit = 6,      // the last intent that follows held inputs
  should_close = 7,      // set by a press, never cleared by the module
  toggle_wireframe = 8,  // one-shot: set by a press, cleared by endFrame
  toggle_pipeline = 9,   // one-shot
  reset_camera = 10,     // one-shot
};
inline constexpr std::size_t intent_count = 11;

// A set of intents: bit i stands for Intent i.
using IntentMask = std::uint16_t;

constexpr IntentMask intentBit(Intent intent) noexcept {
  return static_cast<IntentMask>(1U << static_cast<unsigned>(intent));
}
// Intents that stay on while a bound input is held: the six moves and orbit.
inline constexpr IntentMask held_intents = 0x007F;
// Intents a press sets and endFrame clears.
inline constexpr IntentMask one_shot_intents = 0x0700;

// The table is indexed by the input, so an event finds all the intents it
// drives with one load: keys[code] for a key, buttons[number] for a button.
struct Bindings {
  std::array<IntentMask, key_code_count> keys{};           // intents each key code drives
  std::array<IntentMask, mouse_button_max + 1> buttons{};  // intents each button drives

  // Binds `key` to `intent`. False, changing nothing, for a code from 512 up
  // or a value that is none of the eleven intents.
  constexpr bool bind(Key key, Intent intent) noexcept {
    if (!isKeyCode(key) || !isIntent(intent)) return false;
    keys[static_cast<std::size_t>(key)] |= intentBit(intent);
    return true;
  }
  // Binds `button` to `intent`. Only left, right and middle have a held state
  // to follow, so other buttons are refused, as is a value that is none of
  // the eleven intents: false, nothing changed.
  constexpr bool bind(MouseButton button, Intent intent) noexcept {
    if (static_cast<std::uint8_t>(button) > static_cast<std::uint8_t>(MouseButton::middle)) return false;
    if (!isIntent(intent)) return false;
    buttons[static_cast<std::size_t>(button)] |= intentBit(intent);
    return true;
  }

  static constexpr bool isIntent(Intent intent) noexcept {
    return static_cast<std::size_t>(intent) < intent_count;
  }
};

// W/S/A/D move, E and Space up, Q and Left Ctrl down, Escape closes, F1
// toggles wireframe, F2 the pipeline, R resets the camera, the right mouse
// button orbits.
constexpr Bindings makeDefaultBindings() noexcept {
  Bindings b;
  b.bind(Key::w, Intent::camera_move_forward);
  b.bind(Key::s, Intent::camera_move_back);
  b.bind(Key::a, Intent::camera_move_left);
  b.bind(Key::d, Intent::camera_move_right);
  b.bind(Key::e, Intent::camera_move_up);
  b.bind(Key::space, Intent::camera_move_up);
  b.bind(Key::q, Intent::camera_move_down);
  b.bind(Key::left_ctrl, Intent::camera_move_down);
  b.bind(Key::escape, Intent::should_close);
  b.bind(Key::f1, Intent::toggle_wireframe);
  b.bind(Key::f2, Intent::toggle_pipeline);
  b.bind(Key::r, Intent::reset_camera);
  b.bind(MouseButton::right, Intent::camera_orbit);
  return b;
}
inline constexpr Bindings default_bindings = makeDefaultBindings();

}  // namespace tovra_input
