#include <tovra_input/glfw.hpp>

#include <cmath>
#include <cstdint>

namespace tovra_input {
namespace {

KeyMods modsFrom(int mods) noexcept {
  return static_cast<KeyMods>(static_cast<unsigned>(mods) & key_mods_all);
}

}  // namespace

bool GlfwInput::key(int key, int scancode, int action, int mods) noexcept {
  if (key < 0 || key >= static_cast<int>(KeySet::size)) return false;
  const KeyEventData d{
      .scancode = static_cast<std::uint32_t>(scancode), .key = static_cast<Key>(key), .mods = modsFrom(mods)};
  switch (action) {
    case static_cast<int>(KeyAction::release):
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
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const double dx = cursor_known_ ? x - cursor_x_ : 0.0;
  const double dy = cursor_known_ ? y - cursor_y_ : 0.0;
  cursor_known_ = true;
  cursor_x_ = x;
  cursor_y_ = y;
  return state_->handleEvent(InputEvent::mouseMove({.x = x, .y = y, .dx = dx, .dy = dy}), *bindings_);
}

bool GlfwInput::mouseButton(int button, int action, int mods) noexcept {
  if (button < 0 || button > mouse_button_max) return false;
  const MouseButtonData d{.x = state_->mouse.x,
                          .y = state_->mouse.y,
                          .button = static_cast<MouseButton>(button),
                          .mods = modsFrom(mods)};
  switch (action) {
    case static_cast<int>(KeyAction::release):
      return state_->handleEvent(InputEvent::mouseRelease(d), *bindings_);
    case static_cast<int>(KeyAction::press):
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
  if (focused == 0) state_->releaseAll();
  cursor_known_ = false;
}

}  // namespace tovra_input
