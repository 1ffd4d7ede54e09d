// Glue from SDL2's game controllers to Gamepads: opens each controller SDL
// reports, closes it when it goes, and turns its button and axis events into
// GamepadEvents. Hand it to Sdl2Input::setGamepads so one event loop feeds
// both, and focus loss releases the pads with the keys:
//
//   tovra_input::Gamepads pads;
//   tovra_input::Sdl2Gamepads pad_feed(pads);
//   feed.setGamepads(&pad_feed);  // feed: the Sdl2Input
//   SDL_Event e;
//   while (SDL_PollEvent(&e)) feed.event(e);
#pragma once

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <tovra_input/gamepad.hpp>

namespace tovra_input {

// GamepadButton at SDL_GameControllerButton `button` (SDL numbers them in
// another order); nullopt for SDL's extra buttons (misc, paddles, touchpad)
// and values outside the enum.
[[nodiscard]] std::optional<GamepadButton> sdl2GamepadButton(int button) noexcept;
// A stick's value from SDL's -32768 .. 32767: -1 .. 1, both ends exact.
[[nodiscard]] constexpr float sdl2StickValue(std::int16_t v) noexcept {
  return v <= -32767 ? -1.0F : static_cast<float>(v) / 32767.0F;
}
// A trigger's value from SDL's 0 .. 32767: 0 .. 1 (a negative value, outside
// SDL's range, reads 0).
[[nodiscard]] constexpr float sdl2TriggerValue(std::int16_t v) noexcept {
  return v <= 0 ? 0.0F : static_cast<float>(v) / 32767.0F;
}
// The label family of SDL_GameControllerType `type`.
[[nodiscard]] GamepadFamily sdl2GamepadFamily(SDL_GameControllerType type) noexcept;

// Each call returns true when its event reached the state (Gamepads'
// handleEvent accepted it), false when it was not for this glue or the state
// refused, dropped or found it stale (Gamepads counts which).
//
// Construction sets SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS to "0", so SDL
// reports Nintendo pads' face buttons by position as the vocabulary has them.
// SDL holds back controller events while the application has no window with
// focus unless SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS is "1".
class Sdl2Gamepads {
 public:
  // The glue keeps a reference to `pads`, which must outlive it.
  explicit Sdl2Gamepads(Gamepads& pads) noexcept;
  explicit Sdl2Gamepads(Gamepads&& pads) = delete;
  Sdl2Gamepads(const Sdl2Gamepads&) = delete;
  Sdl2Gamepads& operator=(const Sdl2Gamepads&) = delete;
  // Closes the controllers it opened, unless SDL's game controller subsystem
  // was shut down first (which closed them).
  ~Sdl2Gamepads();

  // SDL_CONTROLLERDEVICEADDED, _REMOVED, _REMAPPED, SDL_CONTROLLERBUTTONDOWN,
  // _UP and SDL_CONTROLLERAXISMOTION go to the calls below; every other kind
  // returns false.
  bool event(const SDL_Event& e) noexcept;

  // SDL_CONTROLLERDEVICEADDED (`device_index` is its `which`): opens the
  // controller and connects it in a free slot with its family
  // (SDL_GameControllerGetType) and name; anything already held or deflected
  // is passed on. False when it is already open here, SDL cannot open it, or
  // every slot is taken (it is closed again).
  bool added(int device_index) noexcept;
  // SDL_CONTROLLERDEVICEREMOVED: releases what the pad held, frees its slot
  // and closes the controller. False for a controller not open here.
  bool removed(SDL_JoystickID id) noexcept;
  // SDL_CONTROLLERDEVICEREMAPPED: buttons and axes are brought in line with
  // what the new mapping reads (only what differs becomes events). False for
  // a controller not open here.
  bool remapped(SDL_JoystickID id) noexcept;
  // SDL_CONTROLLERBUTTONDOWN and _UP, by position (sdl2GamepadButton).
  // False for SDL's extra buttons and controllers not open here.
  bool button(const SDL_ControllerButtonEvent& e) noexcept;
  // SDL_CONTROLLERAXISMOTION: sticks to -1 .. 1, triggers to 0 .. 1.
  bool axis(const SDL_ControllerAxisEvent& e) noexcept;
  // Sdl2Input calls this on its window's focus changes. Losing focus
  // releases every pad (Gamepads::releaseAll); when it returns, the axes are
  // read again so a stick held still reads where it is. A button held
  // throughout needs a fresh press.
  void focus(bool focused) noexcept;

  // Rumble on the pad in `slot`: motors at `low` and `high` (0 .. 1, the
  // low- and high-frequency motors) for `milliseconds`, replacing any rumble
  // under way; 0, 0 stops it. False, doing nothing, for a free slot, a value
  // outside 0 .. 1 or NaN, or a pad SDL cannot rumble.
  bool rumble(std::size_t slot, float low, float high, std::uint32_t milliseconds) noexcept;
  // True when the pad in `slot` has rumble motors SDL can drive.
  [[nodiscard]] bool canRumble(std::size_t slot) const noexcept;

  // The slot of the controller with instance id `id`; nullopt when not open here.
  [[nodiscard]] std::optional<std::uint8_t> slotOf(SDL_JoystickID id) const noexcept;
  // The controller in `slot`, or nullptr.
  [[nodiscard]] SDL_GameController* controller(std::size_t slot) const noexcept {
    return slot < gamepad_slots ? controllers_[slot] : nullptr;
  }

 private:
  // Events for whatever SDL reads on `slot` that the state does not show
  // yet: the buttons too when `buttons` is set, else only the axes.
  void sync(std::uint8_t slot, bool buttons) noexcept;

  Gamepads* pads_;
  std::array<SDL_GameController*, gamepad_slots> controllers_{};  // open controllers by slot
  std::array<SDL_JoystickID, gamepad_slots> ids_{};               // their instance ids (-1: none)
};

}  // namespace tovra_input
