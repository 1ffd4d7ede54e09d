// Dear ImGui over the view: every event goes to ImGui through its own
// backends, untouched, and to the core; after ImGui::NewFrame, what ImGui
// wants (WantCaptureMouse, WantCaptureKeyboard, WantTextInput) becomes the
// frame's claims. The window layer's callbacks are installed once, by the
// application, and each calls both sides: ImGui's backends are initialised
// with install_callbacks = false, so no side chains over the other.
//
//   ImGui_ImplGlfw_InitForOpenGL(window, false);
//   tovra_input::GlfwInput glue(input, map.intents);
//   tovra_input::ImGuiGlfw both(window, glue);  // its key(), mouseButton(), ... from the GLFW callbacks
//   each frame: input.endFrame(); glfwPollEvents();
//               ImGui_ImplOpenGL3_NewFrame(); ImGui_ImplGlfw_NewFrame(); ImGui::NewFrame();
//               tovra_input::applyImGuiClaims(input, map.intents);
//               actions.update(input, map, dt); ... widgets ...; ImGui::Render();
#pragma once

#include <tovra_input/bindings.hpp>
#include <tovra_input/glfw.hpp>
#include <tovra_input/input.hpp>

struct ImGuiIO;
struct GLFWwindow;
union SDL_Event;

namespace tovra_input {

// What ImGui wants of this frame's input: read after ImGui::NewFrame, which
// works it out from the frame's events.
UiClaims imguiClaims(const ImGuiIO& io) noexcept;

// After ImGui::NewFrame: the current context's claims given to `state` (see
// InputState::applyClaims). Before NewFrame they would be the last frame's.
void applyImGuiClaims(InputState& state, const Bindings& bindings = default_bindings) noexcept;

// GLFW's callbacks to both sides: ImGui's GLFW backend, then the core's
// glue; each returns what the glue returns. Which side comes first does not
// matter: neither reads the other, and the claims come after NewFrame.
// Dear ImGui 1.86's backend reads the cursor's position and the buttons
// held in ImGui_ImplGlfw_NewFrame; cursorPos goes to the glue alone.
class ImGuiGlfw {
 public:
  // `window` is the one ImGui_ImplGlfw_Init* was given; `glue` must outlive this.
  ImGuiGlfw(GLFWwindow* window, GlfwInput& glue) noexcept : window_(window), glue_(&glue) {}
  ImGuiGlfw(GLFWwindow* window, GlfwInput&& glue) = delete;

  bool key(int key, int scancode, int action, int mods) noexcept;
  bool character(unsigned int codepoint) noexcept;
  bool cursorPos(double x, double y) noexcept;
  bool mouseButton(int button, int action, int mods) noexcept;
  bool scroll(double x_offset, double y_offset) noexcept;
  void focus(int focused) noexcept;
  void cursorEnter(int entered) noexcept;

 private:
  GLFWwindow* window_;
  GlfwInput* glue_;
};

// SDL2: the event to ImGui's SDL2 backend (ImGui_ImplSDL2_ProcessEvent).
void imguiSdl2Event(const SDL_Event& event) noexcept;

// SDL2's events to both sides: ImGui's backend, then `glue` (a
// tovra_input::Sdl2Input of tovra::sdl2, which this target does not link).
template <class Sdl2Glue>
bool forwardSdl2Event(const SDL_Event& event, Sdl2Glue& glue) noexcept {
  imguiSdl2Event(event);
  return glue.event(event);
}

}  // namespace tovra_input
