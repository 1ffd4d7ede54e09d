#include <tovra_input/glfw.hpp>

#include <cstdint>

namespace tovra_input {
namespace {

KeyMods modsFrom(int mods) noexcept {
  return static_cast<KeyMods>(static_cast<unsigned>(mods) & key_mods_all);
}

// Buttons 3 to 7 have no held state, so they are never held.
bool buttonHeld(const MouseState& m, int button) noexcept {
  switch (button) {
    case static_cast<int>(MouseButton::left): return m.left_pressed;
    case static_cast<int>(MouseButton::right): return m.right_pressed;
    case static_cast<int>(MouseButton::middle): return m.middle_pressed;
    default: return false;
  }
}

// The glue's own bit for a button without a held state; 0 for left, right and middle.
std::uint8_t unheldBit(int button) noexcept {
  if (button <= static_cast<int>(MouseButton::middle)) return 0;
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(button));
}

}  // namespace

bool GlfwInput::key(int key, int scancode, int action, int mods) noexcept {
  if (key < 0 || key >= static_cast<int>(key_code_count)) return false;
  const KeyEventData d{
      .scancode = static_cast<std::uint32_t>(scancode), .key = static_cast<Key>(key), .mods = modsFrom(mods)};
  switch (action) {
    case static_cast<int>(KeyAction::release):
      // GLFW's own releases after a focus loss, with mods 0, for keys releaseAll already let go.
      if (unfocused_ && !state_->keys_pressed.contains(d.key)) {
        ++stale_releases_;
        return false;
      }
      return state_->handleEvent(InputEvent::keyRelease(d), *bindings_);
    case static_cast<int>(KeyAction::press): return state_->handleEvent(InputEvent::keyPress(d), *bindings_);
    case static_cast<int>(KeyAction::repeat):
      return state_->handleEvent(InputEvent::keyRepeat(d), *bindings_);
    default: return false;  // not a GLFW key action
  }
}

bool GlfwInput::character(unsigned int codepoint) noexcept {
  return state_->handleEvent(InputEvent::charInput(static_cast<char32_t>(codepoint)), *bindings_);
}

bool GlfwInput::cursorPos(double x, double y) noexcept {
  const double dx = cursor_known_ ? x - cursor_x_ : 0.0;
  const double dy = cursor_known_ ? y - cursor_y_ : 0.0;
  // The state judges the values; only a position it took is the next step's start.
  const std::uint64_t dropped = state_->dropped_events;
  const bool queued =
      state_->handleEvent(InputEvent::mouseMove({.x = x, .y = y, .dx = dx, .dy = dy}), *bindings_);
  if (queued || state_->dropped_events != dropped) {
    cursor_known_ = true;
    cursor_x_ = x;
    cursor_y_ = y;
  }
  return queued;
}

bool GlfwInput::mouseButton(int button, int action, int mods) noexcept {
  if (button < 0 || button > mouse_button_max) return false;
  MouseButtonData d{.x = state_->mouse.x,
                    .y = state_->mouse.y,
                    .button = static_cast<MouseButton>(button),
                    .mods = modsFrom(mods)};
  const std::uint8_t bit = unheldBit(button);
  switch (action) {
    case static_cast<int>(KeyAction::release):
      if (unfocused_ && !buttonHeld(state_->mouse, button)) {
        // Buttons 3 to 7 live only in the event list, so a press passed down gets its release;
        // GLFW's own release carries mods 0, and the locks stay as releaseAll left them.
        if ((unheld_down_ & bit) == 0) {
          ++stale_releases_;
          return false;
        }
        d.mods = state_->mods;
      }
      unheld_down_ &= static_cast<std::uint8_t>(~bit);
      return state_->handleEvent(InputEvent::mouseRelease(d), *bindings_);
    case static_cast<int>(KeyAction::press):
      unheld_down_ |= bit;
      return state_->handleEvent(InputEvent::mousePress(d), *bindings_);
    default: return false;  // buttons do not repeat
  }
}

bool GlfwInput::scroll(double x_offset, double y_offset) noexcept {
  const MouseScrollData d{
      .x_offset = x_offset, .y_offset = y_offset, .x = state_->mouse.x, .y = state_->mouse.y};
  return state_->handleEvent(InputEvent::mouseScroll(d), *bindings_);
}

void GlfwInput::focus(int focused) noexcept {
  unfocused_ = focused == 0;
  if (unfocused_) state_->releaseAll();
  cursor_known_ = false;
}

void GlfwInput::cursorMode(int mode) noexcept {
  if (mode != cursor_normal && mode != cursor_hidden && mode != cursor_disabled) return;
  if (mode != cursor_mode_) cursor_known_ = false;
  cursor_mode_ = mode;
}

}  // namespace tovra_input
