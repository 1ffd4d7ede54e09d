// Glue from GLFW's input callbacks to an InputState. Takes exactly what the
// callbacks deliver, so it needs no GLFW header and no GLFW library.
//
//   tovra_input::GlfwInput feed(state);
//   glfwSetWindowUserPointer(window, &feed);
//   glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
//     static_cast<tovra_input::GlfwInput*>(glfwGetWindowUserPointer(w))->key(key, scancode, action, mods);
//   });
//   // likewise character, cursorPos, mouseButton, scroll and focus
//
// Gamepads (GlfwGamepads below) come by polling: GLFW 3.3 has no gamepad
// events, only glfwGetGamepadState and glfwSetJoystickCallback.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>

namespace tovra_input {

// GLFWgamepadstate's layout, for std::bit_cast from it: GLFW_PRESS (1) or
// GLFW_RELEASE (0) per button in GLFW_GAMEPAD_BUTTON_* order, then the axes
// in GLFW_GAMEPAD_AXIS_* order, each -1 .. 1 (triggers rest at -1).
struct GlfwGamepadState {
  std::array<unsigned char, gamepad_event_button_count> buttons{};  // GLFW_PRESS or GLFW_RELEASE each
  std::array<float, gamepad_axis_count> axes{};                     // -1 .. 1 each
};

// Glue from GLFW's polled gamepads to Gamepads: each poll is compared with
// the one before, and what changed becomes the same events SDL's glue gives
// (triggers mapped from GLFW's -1 .. 1 to 0 .. 1).
//
// What polling cannot see: a press and release that both fall between two
// polls never reach the state, and a press is dated at the poll that finds
// it. Rumble is not available through GLFW; rumble() is a no-op.
//
//   glfwSetJoystickUserPointer / glfwSetJoystickCallback:
//     if (event == GLFW_CONNECTED && glfwJoystickIsGamepad(jid))
//       pads.connect(jid, glfwGetGamepadName(jid), glfwGetJoystickGUID(jid));
//     else if (event == GLFW_DISCONNECTED) pads.disconnect(jid);
//   each frame, before reading the state:
//     pads.pollAll([](int jid, tovra_input::GlfwGamepadState& s) {
//       GLFWgamepadstate g;
//       if (glfwGetGamepadState(jid, &g) != GLFW_TRUE) return false;
//       s = std::bit_cast<tovra_input::GlfwGamepadState>(g);
//       return true;
//     });
class GlfwGamepads {
 public:
  static constexpr int joystick_count = 16;  // GLFW's joystick ids: 0 .. GLFW_JOYSTICK_LAST

  // The glue keeps a reference to `pads`, which must outlive it.
  explicit GlfwGamepads(Gamepads& pads) noexcept : pads_(&pads) { jid_slot_.fill(no_slot); }
  explicit GlfwGamepads(Gamepads&& pads) = delete;

  // A joystick GLFW reports connected and glfwJoystickIsGamepad accepts:
  // takes a free slot (Gamepads::connect). The family comes from the vendor
  // in `guid` (glfwGetJoystickGUID), `name` is glfwGetGamepadName's; either
  // may be null. Its first poll then reports what is held. False for a
  // joystick id outside 0 .. 15, one already connected, or no free slot.
  bool connect(int jid, const char* name, const char* guid) noexcept;
  // GLFW_DISCONNECTED: releases what the pad held and frees its slot. False
  // for a joystick the glue did not connect.
  bool disconnect(int jid) noexcept;
  // One poll of a connected joystick: every button and axis that differs
  // from the last poll becomes an event. A button byte other than 0 counts as
  // pressed. Values the state refuses (NaN, out of range) are counted there
  // and not retried until they change. False for a joystick not connected.
  bool poll(int jid, const GlfwGamepadState& state) noexcept;
  // Polls every connected joystick: `read(jid, state)` fills the state and
  // returns true (glfwGetGamepadState's GLFW_TRUE), or returns false to skip it.
  template <class Read>
  void pollAll(Read&& read) {
    for (int jid = 0; jid < joystick_count; ++jid) {
      if (jid_slot_[static_cast<std::size_t>(jid)] == no_slot) continue;
      GlfwGamepadState s;
      if (read(jid, s)) poll(jid, s);
    }
  }
  // The window's focus (GlfwInput passes it on when set up with
  // setGamepads). Losing it releases every pad (Gamepads::releaseAll); until
  // it returns, polls keep the glue's picture current but pass nothing on, as
  // SDL holds back pad events without focus. When it returns, axes resume at
  // their current values; a button held throughout needs a fresh press.
  void focus(bool focused) noexcept;

  // The slot of joystick `jid`, or nullopt when the glue has not connected it.
  [[nodiscard]] std::optional<std::uint8_t> slotOf(int jid) const noexcept;
  // Rumble is not available through GLFW 3.3: always false, nothing happens.
  static constexpr bool rumble(std::size_t /*slot*/, float /*low*/, float /*high*/,
                               std::uint32_t /*milliseconds*/) noexcept {
    return false;
  }

  // The family of the pad with GLFW GUID `guid`: from the USB vendor in a
  // bus/vendor/product/version GUID (Linux, macOS, DirectInput), xbox for an
  // XInput GUID, other for anything else, malformed included.
  [[nodiscard]] static GamepadFamily familyFromGuid(std::string_view guid) noexcept;

 private:
  static constexpr std::uint8_t no_slot = 0xFF;

  Gamepads* pads_;
  std::array<std::uint8_t, joystick_count> jid_slot_{};  // slot of each joystick id, or no_slot
  std::array<GlfwGamepadState, gamepad_slots> last_{};   // each slot's last poll, as GLFW gave it
  bool unfocused_ = false;                               // focus was lost and has not come back
};

// Each callback returns true when its event was applied and queued, false
// when it was refused (nothing changes), dropped from a full event list, or
// one of GLFW's own releases after a focus loss (staleReleases counts those).
class GlfwInput {
 public:
  // GLFW_CURSOR_NORMAL, GLFW_CURSOR_HIDDEN and GLFW_CURSOR_DISABLED.
  static constexpr int cursor_normal = 0x00034001;
  static constexpr int cursor_hidden = 0x00034002;
  static constexpr int cursor_disabled = 0x00034003;

  // The glue keeps a reference to `state` and `bindings`, which must outlive
  // it; the application may edit the table in place between events. A
  // temporary cannot be handed in: it would be gone before the first event.
  explicit GlfwInput(InputState& state, const Bindings& bindings = default_bindings) noexcept
      : state_(&state), bindings_(&bindings) {}
  GlfwInput(InputState& state, const Bindings&& bindings) = delete;
  explicit GlfwInput(InputState&& state, const Bindings& bindings = default_bindings) = delete;

  // Passes focus changes on to `pads` too, so a focus loss releases the
  // pads' buttons; nullptr, the default, passes nothing on. `pads` must
  // outlive the glue.
  void setGamepads(GlfwGamepads* pads) noexcept { gamepads_ = pads; }

  // Key callback. Refuses key -1 (GLFW's unknown key: media and vendor keys),
  // any key outside 0..511 and actions other than release, press, repeat.
  // Modifier bits GLFW does not define are dropped. After a focus loss, the
  // releases GLFW sends for keys it thought held are dropped (false) unless
  // the state holds the key, so they undo nothing releaseAll kept.
  bool key(int key, int scancode, int action, int mods) noexcept;
  // Character callback. Code points that are not Unicode scalar values
  // arrive as U+FFFD.
  bool character(unsigned int codepoint) noexcept;
  // Cursor position callback. GLFW reports positions only: the movement is
  // the step from the previous position, and the first position after
  // construction, a focus change or a cursor mode change moves nothing.
  // Refuses NaN, infinities and a step too large to be finite; a refused
  // position is not taken as the previous one.
  bool cursorPos(double x, double y) noexcept;
  // Mouse button callback, at the last cursor position. Refuses buttons
  // outside 0..7 and actions other than release and press. After a focus
  // loss, releases of buttons 0..2 are dropped (false) unless the state holds
  // the button; a release of 3..7 passes when the glue passed down its press.
  bool mouseButton(int button, int action, int mods) noexcept;
  // Scroll callback, at the last cursor position.
  bool scroll(double x_offset, double y_offset) noexcept;
  // Window focus callback. Losing focus releases everything held, since the
  // releases will go to another window; the gamepads too, when set.
  void focus(int focused) noexcept;
  // Call with the mode passed to glfwSetInputMode(window, GLFW_CURSOR, mode).
  // A change of mode makes the next position move nothing, as GLFW jumps the
  // cursor there; values other than the three cursor modes are ignored.
  void cursorMode(int mode) noexcept;
  // GLFW's releases after a focus loss that key and mouseButton dropped so
  // far: what they release was already let go, so they are not refusals.
  [[nodiscard]] std::uint64_t staleReleases() const noexcept { return stale_releases_; }

 private:
  InputState* state_;
  const Bindings* bindings_;
  GlfwGamepads* gamepads_ = nullptr;  // told of focus changes when set
  bool cursor_known_ = false;         // false until a position arrives after start or a focus or mode change
  bool unfocused_ = false;            // focus was lost and has not come back
  std::uint8_t unheld_down_ = 0;      // buttons 3 to 7 pressed and not released, one bit each
  int cursor_mode_ = cursor_normal;
  double cursor_x_ = 0.0;  // last position the state accepted
  double cursor_y_ = 0.0;
  std::uint64_t stale_releases_ = 0;  // releases dropped after a focus loss
};

}  // namespace tovra_input
