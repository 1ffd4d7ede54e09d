// Dear ImGui's context and backends for a window layer: its own backend for
// the window library, then OpenGL 3's, undone in the reverse order.
#pragma once

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <stdexcept>
#include <string>

namespace example {

// Creates the context and starts the window library's backend (`start`,
// which `stop` undoes) and OpenGL 3's. Throws std::runtime_error naming the
// backend that failed, leaving no context behind.
template <class Start, class Stop>
void startImGui(const char* library, Start start, Stop stop) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  if (!start()) {
    ImGui::DestroyContext();
    throw std::runtime_error(std::string("cannot start Dear ImGui's ") + library + " backend");
  }
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    stop();
    ImGui::DestroyContext();
    throw std::runtime_error("cannot start Dear ImGui's OpenGL 3 backend");
  }
}

// Stops what startImGui started.
template <class Stop>
void stopImGui(Stop stop) {
  ImGui_ImplOpenGL3_Shutdown();
  stop();
  ImGui::DestroyContext();
}

}  // namespace example
