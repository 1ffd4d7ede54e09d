// Exits 0 only when the installed SDL2 glue behaves.
#include <tovra_input/sdl2.hpp>

#include <cstdio>

int main() {
  tovra_input::InputState is;
  tovra_input::Sdl2Input feed{is};
  SDL_Event e{};
  e.key.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_W;
  if (!feed.event(e) || !is.camera_move_forward) {
    std::printf("consumer_sdl2: SDL's W did not move the camera forward\n");
    return 1;
  }
  return 0;
}
