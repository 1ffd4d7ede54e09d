#include <tovra_input/glfw.hpp>

#include <bit>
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

// A poll of a pad at rest: nothing pressed, sticks centred, triggers at GLFW's -1.
constexpr GlfwGamepadState rest_poll{.buttons = {}, .axes = {0.0F, 0.0F, 0.0F, 0.0F, -1.0F, -1.0F}};

// The value of a hex digit, or -1.
constexpr int hexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compared by their bits, so a NaN the state refused is not sent again every poll.
bool sameBits(float a, float b) noexcept {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// GLFW's axis value as the state's: triggers from -1 .. 1 to 0 .. 1.
float fromGlfw(GamepadAxis axis, float v) noexcept {
  return isTrigger(axis) ? static_cast<float>((static_cast<double>(v) + 1.0) / 2.0) : v;
}

}  // namespace

bool GlfwGamepads::connect(int jid, const char* name, const char* guid) noexcept {
  if (jid < 0 || jid >= joystick_count || jid_slot_[static_cast<std::size_t>(jid)] != no_slot) return false;
  const GamepadFamily family = guid != nullptr ? familyFromGuid(guid) : GamepadFamily::other;
  const std::optional<std::uint8_t> slot = pads_->connect(family, name != nullptr ? name : "");
  if (!slot) return false;
  jid_slot_[static_cast<std::size_t>(jid)] = *slot;
  last_[*slot] = rest_poll;
  return true;
}

bool GlfwGamepads::disconnect(int jid) noexcept {
  const std::optional<std::uint8_t> slot = slotOf(jid);
  if (!slot) return false;
  jid_slot_[static_cast<std::size_t>(jid)] = no_slot;
  return pads_->handleEvent(GamepadEvent::disconnected(*slot));
}

bool GlfwGamepads::poll(int jid, const GlfwGamepadState& state) noexcept {
  const std::optional<std::uint8_t> slot = slotOf(jid);
  if (!slot) return false;
  GlfwGamepadState& last = last_[*slot];
  if (!unfocused_) {
    for (std::size_t i = 0; i < state.buttons.size(); ++i) {
      const bool down = state.buttons[i] != 0;
      if (down == (last.buttons[i] != 0)) continue;
      const auto b = static_cast<GamepadButton>(i);
      pads_->handleEvent(down ? GamepadEvent::buttonDown(*slot, b) : GamepadEvent::buttonUp(*slot, b));
    }
    for (std::size_t i = 0; i < state.axes.size(); ++i) {
      if (sameBits(state.axes[i], last.axes[i])) continue;
      const auto a = static_cast<GamepadAxis>(i);
      pads_->handleEvent(GamepadEvent::axisMoved(*slot, a, fromGlfw(a, state.axes[i])));
    }
  }
  last = state;
  return true;
}

void GlfwGamepads::focus(bool focused) noexcept {
  if (!focused && !unfocused_) pads_->releaseAll();
  // The state's axes read 0 since the loss: the next poll sends every axis that is not at rest.
  if (focused && unfocused_) {
    for (GlfwGamepadState& last : last_) last.axes = rest_poll.axes;
  }
  unfocused_ = !focused;
}

std::optional<std::uint8_t> GlfwGamepads::slotOf(int jid) const noexcept {
  if (jid < 0 || jid >= joystick_count) return std::nullopt;
  const std::uint8_t slot = jid_slot_[static_cast<std::size_t>(jid)];
  if (slot == no_slot) return std::nullopt;
  return slot;
}

GamepadFamily GlfwGamepads::familyFromGuid(std::string_view guid) noexcept {
  // GLFW's XInput GUIDs start with "xinput" in hex.
  if (guid.starts_with("78696e707574")) return GamepadFamily::xbox;
  // Otherwise bus, vendor, product and version as little-endian 16-bit numbers, each followed by 0000.
  if (guid.size() != 32) return GamepadFamily::other;
  int vendor = 0;
  for (const std::size_t i : {10U, 11U, 8U, 9U}) {
    const int d = hexDigit(guid[i]);
    if (d < 0) return GamepadFamily::other;
    vendor = vendor * 16 + d;
  }
  return gamepadFamilyFromVendor(static_cast<std::uint16_t>(vendor));
}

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
  if (gamepads_ != nullptr) gamepads_->focus(!unfocused_);
  cursor_known_ = false;
}

void GlfwInput::cursorMode(int mode) noexcept {
  if (mode != cursor_normal && mode != cursor_hidden && mode != cursor_disabled) return;
  if (mode != cursor_mode_) cursor_known_ = false;
  cursor_mode_ = mode;
}

}  // namespace tovra_input
