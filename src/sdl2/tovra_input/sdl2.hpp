// Glue from SDL2's events to an InputState, giving the state that GLFW's
// glue gives for the same keystrokes.
//
//   tovra_input::Sdl2Input feed(state);
//   SDL_Event e;
//   while (SDL_PollEvent(&e)) feed.event(e);
#pragma once

#include <SDL_events.h>

#include <cstdint>

#include <tovra_input/input.hpp>
#include <tovra_input/sdl2_codes.hpp>

namespace tovra_input {

class Sdl2Gamepads;

// Each call returns true when its event was applied and queued, false when it
// was refused (nothing changes), carries no input, or was dropped from a full
// event list (the state still follows it; dropped_events counts it).
class Sdl2Input {
 public:
  // The glue keeps a reference to `state` and `bindings`, which must outlive
  // it; the application may edit the table in place between events. A
  // temporary cannot be handed in: it would be gone before the first event.
  explicit Sdl2Input(InputState& state, const Bindings& bindings = default_bindings) noexcept
      : state_(&state), bindings_(&bindings) {}
  Sdl2Input(InputState& state, const Bindings&& bindings) = delete;
  explicit Sdl2Input(InputState&& state, const Bindings& bindings = default_bindings) = delete;

  // Ties the glue to one window (SDL_GetWindowID): events of other windows
  // are then refused (false), so another window's focus loss or keys leave
  // the state alone. Events with windowID 0, which SDL sends when no window
  // has the pointer or the keyboard, still count. 0, the default, takes
  // every window's events.
  void setWindowId(std::uint32_t window_id) noexcept { window_id_ = window_id; }
  [[nodiscard]] std::uint32_t windowId() const noexcept { return window_id_; }

  // Passes game controller events (Sdl2Gamepads::event) and this window's
  // focus changes on to `pads`, so one event loop feeds both and a focus loss
  // releases the pads' buttons with the keys. nullptr, the default, leaves
  // controller events alone. `pads` must outlive the glue.
  void setGamepads(Sdl2Gamepads* pads) noexcept { gamepads_ = pads; }

  // Any event SDL_PollEvent gives: key, text, mouse and window events go to
  // the calls below, game controller events to the gamepads when set; every
  // other kind is left alone and returns false.
  bool event(const SDL_Event& e) noexcept;

  // SDL_KEYDOWN (a repeat when `repeat` is set) and SDL_KEYUP, by physical
  // position (sdl2Key). Refuses scancodes without a GLFW counterpart. After a
  // focus loss, key-ups for keys the state does not hold are dropped (false).
  bool key(const SDL_KeyboardEvent& e) noexcept;
  // SDL_TEXTINPUT: one character per code point of its UTF-8, up to the first
  // NUL or the end of the buffer, never past it. An ill-formed or cut-short
  // sequence arrives as U+FFFD. True when every character was queued; false
  // for empty text.
  bool text(const SDL_TextInputEvent& e) noexcept;
  // SDL_MOUSEMOTION: the position is `x`, `y`; the movement is SDL's `xrel`,
  // `yrel`, so relative mouse mode moves the camera too. SDL itself reports
  // no movement for the first position after the pointer enters the window.
  bool motion(const SDL_MouseMotionEvent& e) noexcept;
  // SDL_MOUSEBUTTONDOWN and SDL_MOUSEBUTTONUP, renumbered as GLFW numbers the
  // buttons (sdl2Button), with the modifiers of the latest key event. Refuses
  // button 0 and buttons past 8. After a focus loss, releases of left, right
  // and middle are dropped (false) unless the state holds the button; a
  // release of X1 and up passes when the glue passed down its press.
  bool mouseButton(const SDL_MouseButtonEvent& e) noexcept;
  // SDL_MOUSEWHEEL: the precise amounts, un-flipped when SDL marks them
  // SDL_MOUSEWHEEL_FLIPPED. Horizontal amounts are positive to the left, as
  // GLFW reports them (SDL's are positive to the right); an amount of zero is
  // +0.0. At the position SDL gives with it (2.26 on), else the last one.
  // Refuses NaN, infinities and a direction other than SDL_MOUSEWHEEL_NORMAL
  // and SDL_MOUSEWHEEL_FLIPPED.
  bool wheel(const SDL_MouseWheelEvent& e) noexcept;
  // SDL_WINDOWEVENT_FOCUS_LOST releases everything held, since the releases
  // will go to another window. SDL sends a key-up for each held key just
  // before it (SDL_ResetKeyboard), which leaves the same state; the mouse
  // buttons, which SDL does not reset, are released here.
  // With gamepads set, they hear of both changes (Sdl2Gamepads::focus).
  // SDL_WINDOWEVENT_FOCUS_GAINED ends the time after a focus loss; it and the
  // other window events (the pointer entering or leaving) change no state: a
  // button held while the pointer leaves stays held until SDL reports its
  // release.
  bool window(const SDL_WindowEvent& e) noexcept;

  // Releases key and mouseButton dropped after a focus loss so far: what
  // they release was already let go, so they are not refusals.
  [[nodiscard]] std::uint64_t staleReleases() const noexcept { return stale_releases_; }

 private:
  // Whether an event of window `window_id` is for this glue.
  [[nodiscard]] bool ours(std::uint32_t window_id) const noexcept {
    return window_id_ == 0 || window_id == 0 || window_id == window_id_;
  }

  InputState* state_;
  const Bindings* bindings_;
  Sdl2Gamepads* gamepads_ = nullptr;  // controller events and focus changes go here when set
  std::uint32_t window_id_ = 0;       // 0: every window
  std::uint8_t unheld_down_ = 0;      // buttons 3 to 7 pressed and not released, one bit each
  bool unfocused_ = false;            // focus was lost and has not come back
  std::uint64_t stale_releases_ = 0;  // releases dropped after a focus loss
};

}  // namespace tovra_input
