// Apart from the claims, so that a program using those alone does not pull
// in ImGui's GLFW backend, which needs GLFW's library.
#include <tovra_input/imgui.hpp>

#include <backends/imgui_impl_glfw.h>

namespace tovra_input {

bool ImGuiGlfw::key(int key, int scancode, int action, int mods) noexcept {
  ImGui_ImplGlfw_KeyCallback(window_, key, scancode, action, mods);
  return glue_->key(key, scancode, action, mods);
}

bool ImGuiGlfw::character(unsigned int codepoint) noexcept {
  ImGui_ImplGlfw_CharCallback(window_, codepoint);
  return glue_->character(codepoint);
}

bool ImGuiGlfw::cursorPos(double x, double y) noexcept { return glue_->cursorPos(x, y); }

bool ImGuiGlfw::mouseButton(int button, int action, int mods) noexcept {
  ImGui_ImplGlfw_MouseButtonCallback(window_, button, action, mods);
  return glue_->mouseButton(button, action, mods);
}

bool ImGuiGlfw::scroll(double x_offset, double y_offset) noexcept {
  ImGui_ImplGlfw_ScrollCallback(window_, x_offset, y_offset);
  return glue_->scroll(x_offset, y_offset);
}

void ImGuiGlfw::focus(int focused) noexcept {
  ImGui_ImplGlfw_WindowFocusCallback(window_, focused);
  glue_->focus(focused);
}

void ImGuiGlfw::cursorEnter(int entered) noexcept { ImGui_ImplGlfw_CursorEnterCallback(window_, entered); }

}  // namespace tovra_input
