// Apart, so that only a program using SDL2 pulls in ImGui's SDL2 backend.
#include <tovra_input/imgui.hpp>

#include <backends/imgui_impl_sdl.h>

namespace tovra_input {

void imguiSdl2Event(const SDL_Event& event) noexcept { ImGui_ImplSDL2_ProcessEvent(&event); }

}  // namespace tovra_input
