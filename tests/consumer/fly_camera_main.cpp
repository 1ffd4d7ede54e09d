// Exits 0 only when the installed camera flies forward along -Z.
#include <tovra_input/fly_camera.hpp>

#include <cstdio>

int main() {
  tovra_input::FlyCamera camera;
  tovra_input::InputState is;
  is.camera_move_forward = true;
  if (!camera.update(is, 0.125) || camera.position().z != -0.125) {
    std::printf("consumer_fly_camera: W held for 0.125 s did not move the camera 0.125 along -Z\n");
    return 1;
  }
  return 0;
}
