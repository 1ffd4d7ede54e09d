#include <tovra_input/sdl2.hpp>

#include <SDL_version.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include <tovra_input/sdl2_gamepads.hpp>
#include <tovra_input/utf8.hpp>

namespace tovra_input {
namespace {

// Buttons 3 to 7 have no held state, so they are never held.
bool buttonHeld(const MouseState& m, MouseButton button) noexcept {
  switch (button) {
    case MouseButton::left: return m.left_pressed;
    case MouseButton::right: return m.right_pressed;
    case MouseButton::middle: return m.middle_pressed;
  }
  return false;
}

// The glue's own bit for a button without a held state; 0 for left, right and middle.
std::uint8_t unheldBit(MouseButton button) noexcept {
  if (button == MouseButton::left || button == MouseButton::right || button == MouseButton::middle) return 0;
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(button));
}

}  // namespace

bool Sdl2Input::event(const SDL_Event& e) noexcept {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return key(e.key);
    case SDL_TEXTINPUT: return text(e.text);
    case SDL_MOUSEMOTION: return motion(e.motion);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return mouseButton(e.button);
    case SDL_MOUSEWHEEL: return wheel(e.wheel);
    case SDL_WINDOWEVENT: return window(e.window);
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: return gamepads_ != nullptr && gamepads_->event(e);
    default: return false;
  }
}

bool Sdl2Input::key(const SDL_KeyboardEvent& e) noexcept {
  if (!ours(e.windowID)) return false;
  // Read as a number: a pushed event may hold a value that no SDL_Scancode has.
  static_assert(sizeof(SDL_Scancode) == sizeof(std::int32_t));
  std::int32_t scancode = 0;
  std::memcpy(&scancode, &e.keysym.scancode, sizeof scancode);
  const std::optional<Key> k = sdl2Key(scancode);
  if (!k) return false;
  const KeyEventData d{
      .scancode = static_cast<std::uint32_t>(scancode), .key = *k, .mods = sdl2Mods(e.keysym.mod)};
  switch (e.type) {
    case SDL_KEYDOWN:
      return state_->handleEvent(e.repeat != 0 ? InputEvent::keyRepeat(d) : InputEvent::keyPress(d),
                                 *bindings_);
    case SDL_KEYUP:
      // A late key-up for a key releaseAll already let go.
      if (unfocused_ && !state_->keys_pressed.contains(d.key)) {
        ++stale_releases_;
        return false;
      }
      return state_->handleEvent(InputEvent::keyRelease(d), *bindings_);
    default: return false;  // not a key event
  }
}

bool Sdl2Input::text(const SDL_TextInputEvent& e) noexcept {
  if (e.type != SDL_TEXTINPUT || !ours(e.windowID)) return false;
  // SDL ends the text with a NUL when it fits; a full buffer may have none.
  const char* end = std::find(std::begin(e.text), std::end(e.text), '\0');
  std::string_view rest(std::begin(e.text), static_cast<std::size_t>(end - std::begin(e.text)));
  if (rest.empty()) return false;
  bool all_queued = true;
  while (!rest.empty()) {
    const Utf8Step step = decodeUtf8(rest);
    all_queued = state_->handleEvent(InputEvent::charInput(step.codepoint), *bindings_) && all_queued;
    rest.remove_prefix(step.length);
  }
  return all_queued;
}

bool Sdl2Input::motion(const SDL_MouseMotionEvent& e) noexcept {
  if (e.type != SDL_MOUSEMOTION || !ours(e.windowID)) return false;
  const MouseMoveData d{.x = static_cast<double>(e.x),
                        .y = static_cast<double>(e.y),
                        .dx = static_cast<double>(e.xrel),
                        .dy = static_cast<double>(e.yrel)};
  return state_->handleEvent(InputEvent::mouseMove(d), *bindings_);
}

bool Sdl2Input::mouseButton(const SDL_MouseButtonEvent& e) noexcept {
  const std::optional<MouseButton> button = sdl2Button(e.button);
  if (!button || !ours(e.windowID)) return false;
  const std::uint8_t bit = unheldBit(*button);
  const MouseButtonData d{
      .x = static_cast<double>(e.x), .y = static_cast<double>(e.y), .button = *button, .mods = state_->mods};
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      unheld_down_ |= bit;
      return state_->handleEvent(InputEvent::mousePress(d), *bindings_);
    case SDL_MOUSEBUTTONUP:
      // SDL keeps buttons down across a focus loss; their release comes when the user lets go.
      // Buttons 3 to 7 live only in the event list, so a press passed down gets its release.
      if (unfocused_ && !buttonHeld(state_->mouse, *button) && (unheld_down_ & bit) == 0) {
        ++stale_releases_;
        return false;
      }
      unheld_down_ &= static_cast<std::uint8_t>(~bit);
      return state_->handleEvent(InputEvent::mouseRelease(d), *bindings_);
    default: return false;  // not a button event
  }
}

bool Sdl2Input::wheel(const SDL_MouseWheelEvent& e) noexcept {
  if (e.type != SDL_MOUSEWHEEL || !ours(e.windowID)) return false;
  if (e.direction != SDL_MOUSEWHEEL_NORMAL && e.direction != SDL_MOUSEWHEEL_FLIPPED) return false;
#if SDL_VERSION_ATLEAST(2, 0, 18)
  double x = e.preciseX;
  double y = e.preciseY;
#else
  double x = e.x;
  double y = e.y;
#endif
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
    x = -x;
    y = -y;
  }
  // A still axis is +0.0, as GLFW gives it, never the -0.0 a sign flip makes.
  MouseScrollData d{.x_offset = x == 0.0 ? 0.0 : -x,
                    .y_offset = y == 0.0 ? 0.0 : y,
                    .x = state_->mouse.x,
                    .y = state_->mouse.y};
#if SDL_VERSION_ATLEAST(2, 26, 0)
  d.x = e.mouseX;
  d.y = e.mouseY;
#endif
  return state_->handleEvent(InputEvent::mouseScroll(d), *bindings_);
}

bool Sdl2Input::window(const SDL_WindowEvent& e) noexcept {
  if (e.type != SDL_WINDOWEVENT || !ours(e.windowID)) return false;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
      unfocused_ = true;
      state_->releaseAll();
      if (gamepads_ != nullptr) gamepads_->focus(false);
      return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      unfocused_ = false;
      if (gamepads_ != nullptr) gamepads_->focus(true);
      return false;
    default: return false;
  }
}

}  // namespace tovra_input
