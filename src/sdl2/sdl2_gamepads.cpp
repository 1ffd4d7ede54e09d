/*
 * Keeps the slots of a Gamepads in step with the controllers SDL2 reports. Each SDL event enters
 * through event(): an added device is opened and given a slot by pads_, and later events find that
 * slot from the joystick's instance id and are handed to pads_ as GamepadEvents. controllers_ and
 * ids_ share the slot index and are set and cleared together. Where events alone are not enough,
 * sync() reads SDL's current state and sends only the differences.
 */
#include <tovra_input/sdl2_gamepads.hpp>
#include <tovra_input/vocabulary.hpp>

#include <SDL.h>
#include <SDL_hints.h>
#include <SDL_version.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace tovra_input {
namespace {

// GamepadButton at each SDL_GameControllerButton below SDL_CONTROLLER_BUTTON_MISC1.
constexpr std::array<GamepadButton, gamepad_event_button_count> from_sdl{
    GamepadButton::south,       GamepadButton::east,         GamepadButton::west,
    GamepadButton::north,       GamepadButton::back,         GamepadButton::guide,
    GamepadButton::start,       GamepadButton::left_stick,   GamepadButton::right_stick,
    GamepadButton::left_bumper, GamepadButton::right_bumper, GamepadButton::dpad_up,
    GamepadButton::dpad_down,   GamepadButton::dpad_left,    GamepadButton::dpad_right,
};

// A motor's strength from 0 .. 1; false for anything else, NaN included.
bool motor(float v, Uint16& out) noexcept {
  // NaN tested on its bits: -ffast-math folds the comparisons' NaN case away.
  if (!isFinite(static_cast<double>(v)) || !(v >= 0.0F && v <= 1.0F)) return false;
  // Rounds to the nearest of SDL's 65536 strengths: 0.5 gives 32767.5, which lround takes to
  // 32768. The range check keeps 1.0, at 65535, the largest value cast.
  out = static_cast<Uint16>(std::lround(static_cast<double>(v) * 65535.0));
  return true;
}

// The state's value for SDL's reading `v` of `axis`.
float fromSdl(GamepadAxis axis, Sint16 v) noexcept {
  return isTrigger(axis) ? sdl2TriggerValue(v) : sdl2StickValue(v);
}

}  // namespace

std::optional<GamepadButton> sdl2GamepadButton(int button) noexcept {
  // The sign is tested while the number is still an int; cast first, -1 would become a huge index.
  // The table has 15 entries, so 14 (d-pad right) converts and 15 does not.
  if (button < 0 || button >= static_cast<int>(from_sdl.size())) return std::nullopt;
  return from_sdl[static_cast<std::size_t>(button)];
}

GamepadFamily sdl2GamepadFamily(SDL_GameControllerType type) noexcept {
  switch (type) {
    case SDL_CONTROLLER_TYPE_XBOX360:
    case SDL_CONTROLLER_TYPE_XBOXONE: return GamepadFamily::xbox;
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5: return GamepadFamily::playstation;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
#if SDL_VERSION_ATLEAST(2, 24, 0)
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
#endif
      return GamepadFamily::nintendo;
    default: return GamepadFamily::other;
  }
}

Sdl2Gamepads::Sdl2Gamepads(Gamepads& pads) noexcept : pads_(&pads) {
  // -1 marks a free slot. SDL's instance ids are never negative, so it cannot clash with an open
  // controller.
  ids_.fill(-1);
  // With "0" SDL reports buttons by position, not by printed label, which from_sdl relies on: the
  // lower button of a Nintendo pad must arrive as A to become south.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
}

Sdl2Gamepads::~Sdl2Gamepads() {
  // SDL_QuitSubSystem closed and freed them already.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
  for (SDL_GameController* c : controllers_) {
    if (c != nullptr) SDL_GameControllerClose(c);
  }
}

bool Sdl2Gamepads::event(const SDL_Event& e) noexcept {
  switch (e.type) {
    // `which` is a device index here, but an instance id in the removed and remapped events, so
    // the two must not be swapped.
    case SDL_CONTROLLERDEVICEADDED: return added(e.cdevice.which);
    case SDL_CONTROLLERDEVICEREMOVED: return removed(e.cdevice.which);
    case SDL_CONTROLLERDEVICEREMAPPED: return remapped(e.cdevice.which);
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: return button(e.cbutton);
    case SDL_CONTROLLERAXISMOTION: return axis(e.caxis);
    default: return false;
  }
}

bool Sdl2Gamepads::added(int device_index) noexcept {
  // SDL reports the controllers present at start-up too; one may already be open here.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  // A bad index gives a negative id. Without the slotOf() test a controller reported twice would
  // take a second slot.
  if (id < 0 || slotOf(id)) return false;
  SDL_GameController* c = SDL_GameControllerOpen(device_index);
  if (c == nullptr) return false;
  const char* name = SDL_GameControllerName(c);
  const std::optional<std::uint8_t> slot =
      pads_->connect(sdl2GamepadFamily(SDL_GameControllerGetType(c)), name != nullptr ? name : "");
  // No slot was given, so nothing would keep the handle; it is closed here to balance the open.
  if (!slot) {
    SDL_GameControllerClose(c);
    return false;
  }
  controllers_[*slot] = c;
  ids_[*slot] = id;
  // Must follow the two assignments, as sync() reads controllers_. It picks up buttons already
  // held and axes already moved when the controller was opened.
  sync(*slot, true);
  return true;
}

bool Sdl2Gamepads::removed(SDL_JoystickID id) noexcept {
  const std::optional<std::uint8_t> slot = slotOf(id);
  if (!slot) return false;
  SDL_GameControllerClose(controllers_[*slot]);
  controllers_[*slot] = nullptr;
  ids_[*slot] = -1;
  // The SDL handle is gone before pads_ hears of it, so rumble() on this slot already fails. A
  // second removal with the same id finds no slot and returns false.
  return pads_->handleEvent(GamepadEvent::disconnected(*slot));
}

bool Sdl2Gamepads::remapped(SDL_JoystickID id) noexcept {
  const std::optional<std::uint8_t> slot = slotOf(id);
  if (!slot) return false;
  // A new mapping can give the same physical button another meaning, so what pads_ holds may no
  // longer match SDL's answer.
  sync(*slot, true);
  return true;
}

bool Sdl2Gamepads::button(const SDL_ControllerButtonEvent& e) noexcept {
  const std::optional<std::uint8_t> slot = slotOf(e.which);
  const std::optional<GamepadButton> b = sdl2GamepadButton(e.button);
  if (!slot || !b) return false;
  switch (e.type) {
    case SDL_CONTROLLERBUTTONDOWN: return pads_->handleEvent(GamepadEvent::buttonDown(*slot, *b));
    case SDL_CONTROLLERBUTTONUP: return pads_->handleEvent(GamepadEvent::buttonUp(*slot, *b));
    default: return false;  // not a button event
  }
}

bool Sdl2Gamepads::axis(const SDL_ControllerAxisEvent& e) noexcept {
  const std::optional<std::uint8_t> slot = slotOf(e.which);
  if (!slot || e.type != SDL_CONTROLLERAXISMOTION || e.axis >= gamepad_axis_count) return false;
  // The cast needs GamepadAxis to number the axes as SDL does; the test asserts this at compile
  // time.
  const auto a = static_cast<GamepadAxis>(e.axis);
  return pads_->handleEvent(GamepadEvent::axisMoved(*slot, a, fromSdl(a, e.value)));
}

void Sdl2Gamepads::focus(bool focused) noexcept {
  if (!focused) {
    pads_->releaseAll();
    return;
  }
  // A stick held still sends no motion event, so axes are read afresh. Buttons are left out: one
  // still down from before makes no new press here.
  for (std::uint8_t slot = 0; slot < gamepad_slots; ++slot) {
    if (controllers_[slot] != nullptr) sync(slot, false);
  }
}

// The slot must hold an open controller; the callers see to that.
void Sdl2Gamepads::sync(std::uint8_t slot, bool buttons) noexcept {
  SDL_GameController* c = controllers_[slot];
  const Gamepad& pad = pads_->pads[slot];
  if (buttons) {
    for (std::size_t i = 0; i < from_sdl.size(); ++i) {
      const bool down = SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(i)) != 0;
      if (down == pad.held.contains(from_sdl[i])) continue;
      pads_->handleEvent(down ? GamepadEvent::buttonDown(slot, from_sdl[i])
                              : GamepadEvent::buttonUp(slot, from_sdl[i]));
    }
  }
  for (std::size_t i = 0; i < gamepad_axis_count; ++i) {
    const auto a = static_cast<GamepadAxis>(i);
    const float v = fromSdl(a, SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(i)));
    if (v != pad.raw[i]) pads_->handleEvent(GamepadEvent::axisMoved(slot, a, v));
  }
}

bool Sdl2Gamepads::rumble(std::size_t slot, float low, float high, std::uint32_t milliseconds) noexcept {
  Uint16 lo = 0;
  Uint16 hi = 0;
  // Everything is checked before SDL is asked to rumble, so one bad strength stops both motors.
  if (!canRumble(slot) || !motor(low, lo) || !motor(high, hi)) return false;
  return SDL_GameControllerRumble(controllers_[slot], lo, hi, milliseconds) == 0;
}

bool Sdl2Gamepads::canRumble(std::size_t slot) const noexcept {
  // The order matters: the bound guards the array access, and the null test keeps an empty slot
  // from reaching SDL.
  return slot < gamepad_slots && controllers_[slot] != nullptr &&
         SDL_GameControllerHasRumble(controllers_[slot]) == SDL_TRUE;
}

std::optional<std::uint8_t> Sdl2Gamepads::slotOf(SDL_JoystickID id) const noexcept {
  // Free slots hold -1, so without this an id of -1 would match one and lead to a null controller.
  if (id < 0) return std::nullopt;
  for (std::uint8_t slot = 0; slot < gamepad_slots; ++slot) {
    if (ids_[slot] == id) return slot;
  }
  return std::nullopt;
}

}  // namespace tovra_input
