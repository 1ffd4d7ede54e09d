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

#include <tovra_input/input.hpp>

namespace tovra_input {

// Each callback returns true when its event was applied and queued, false
// when it was refused (nothing changes) or dropped from a full event list.
class GlfwInput {
 public:
  // `state` and `bindings` must outlive this object.
  explicit GlfwInput(InputState& state, const Bindings& bindings = default_bindings) noexcept
      : state_(&state), bindings_(&bindings) {}

  // Key callback. Refuses key -1 (GLFW's unknown key: media and vendor keys),
  // any key outside 0..511 and actions other than release, press, repeat.
  // Modifier bits GLFW does not define are dropped.
  bool key(int key, int scancode, int action, int mods) noexcept;
  // Character callback. Code points that are not Unicode scalar values
  // arrive as U+FFFD.
  bool character(unsigned int codepoint) noexcept;
  // Cursor position callback. GLFW reports positions only: the movement is
  // the step from the previous position, and the first position after
  // construction or a focus change moves nothing. Refuses NaN and infinities.
  bool cursorPos(double x, double y) noexcept;
  // Mouse button callback, at the last cursor position. Refuses buttons
  // outside 0..7 and actions other than release and press.
  bool mouseButton(int button, int action, int mods) noexcept;
  // Scroll callback, at the last cursor position.
  bool scroll(double x_offset, double y_offset) noexcept;
  // Window focus callback. Losing focus releases everything held, since the
  // releases will go to another window.
  void focus(int focused) noexcept;

 private:
  InputState* state_;
  const Bindings* bindings_;
  bool cursor_known_ = false;  // false until a position arrives after start or a focus change
  double cursor_x_ = 0.0;      // last position GLFW reported
  double cursor_y_ = 0.0;
};

}  // namespace tovra_input
