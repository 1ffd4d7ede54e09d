// Glue from GLFW's input callbacks to an InputState. Takes exactly what the
// callbacks deliver, so it needs no GLFW header and no GLFW library.
//
//   tovra_input::GlfwInput feed(state);
//   glfwSetWindowUserPointer(window, &feed);
//   glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
//     static_cast<tovra_input::GlfwInput*>(glfwGetWindowUserPointer(w))->key(key, scancode, action, mods);
//   });
//   // likewise character, cursorPos, mouseButton, scroll and focus
#pragma once

#include <cstdint>

#include <tovra_input/input.hpp>

namespace tovra_input {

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
  // releases will go to another window.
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
  bool cursor_known_ = false;     // false until a position arrives after start or a focus or mode change
  bool unfocused_ = false;        // focus was lost and has not come back
  std::uint8_t unheld_down_ = 0;  // buttons 3 to 7 pressed and not released, one bit each
  int cursor_mode_ = cursor_normal;
  double cursor_x_ = 0.0;  // last position the state accepted
  double cursor_y_ = 0.0;
  std::uint64_t stale_releases_ = 0;  // releases dropped after a focus loss
};

}  // namespace tovra_input
