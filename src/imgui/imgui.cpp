/*
 * Hands ImGui's capture flags to an InputState as claims.
 */
#include <tovra_input/imgui.hpp>

#include <imgui.h>

namespace tovra_input {

UiClaims imguiClaims(const ImGuiIO& io) noexcept {
  return {.mouse = io.WantCaptureMouse, .keyboard = io.WantCaptureKeyboard, .text = io.WantTextInput};
}

// Call after ImGui::NewFrame, which refreshes the flags, and before the state's endFrame.
void applyImGuiClaims(InputState& state, const Bindings& bindings) noexcept {
  state.applyClaims(imguiClaims(ImGui::GetIO()), bindings);
}

}  // namespace tovra_input
