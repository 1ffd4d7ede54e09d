// Test support: SDL's virtual controller, which its game controller layer
// treats as a physical one, attached for each test and driven through SDL's
// event pump into the glue and a pad state. Shared by the glue's own tests
// and the session test that flies a camera and records it.
#pragma once

#include <tovra_input/sdl2.hpp>
#include <tovra_input/sdl2_gamepads.hpp>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

namespace tovra_input::virtual_pad {

using B = GamepadButton;
using A = GamepadAxis;

// What reaches the virtual device's motors.
struct Motors {
  int calls = 0;
  Uint16 low = 0;
  Uint16 high = 0;
};

inline int SDLCALL rumbleReached(void* userdata, Uint16 low, Uint16 high) {
  auto* m = static_cast<Motors*>(userdata);
  ++m->calls;
  m->low = low;
  m->high = high;
  return 0;
}

// A virtual controller with the standard layout's buttons and axes, in SDL's order.
inline SDL_VirtualJoystickDesc padDesc(const char* name) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = static_cast<Uint16>(gamepad_event_button_count);
  desc.button_mask = (1U << gamepad_event_button_count) - 1;  // A .. d-pad right
  desc.axis_mask = (1U << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.name = name;
  return desc;
}

class VirtualPad : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No window here; set anyway, as SDL drops controller events without focus otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    feed.setGamepads(&glue);
    SDL_VirtualJoystickDesc desc = padDesc("Virtual pad");
    desc.userdata = &motors;
    desc.Rumble = rumbleReached;
    device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    // The test's own handle, to set the device's state; triggers rest at SDL's minimum.
    joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    setAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    setAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    ASSERT_TRUE(pumpUntil([&] { return pads.pads[0].connected; })) << "the controller never arrived";
    endFrame();
  }

  void TearDown() override {
    if (joystick != nullptr) SDL_JoystickClose(joystick);
    if (attached()) SDL_JoystickDetachVirtual(deviceIndex());
    // Whatever the detach reports is read here, so no test sees another's events.
    pumpUntil([&] { return !pads.pads[0].connected; });
  }

  [[nodiscard]] bool attached() const { return deviceIndex() >= 0; }
  // The device's index now: indices move as devices come and go.
  [[nodiscard]] int deviceIndex() const {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickIsVirtual(i) == SDL_TRUE && SDL_JoystickGetDeviceInstanceID(i) == instance()) return i;
    }
    return -1;
  }
  [[nodiscard]] SDL_JoystickID instance() const { return SDL_JoystickInstanceID(joystick); }

  void setButton(SDL_GameControllerButton b, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0), 0) << SDL_GetError();
  }
  void setAxis(SDL_GameControllerAxis a, Sint16 v) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, a, v), 0) << SDL_GetError();
  }
  // SDL takes a virtual device's state only on its joystick update.
  static void update() { SDL_JoystickUpdate(); }

  // Feeds SDL's events to the glue until `done` holds, waiting for events
  // rather than for time; false when five seconds pass first.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    SDL_Event e;
    while (true) {
      while (SDL_PollEvent(&e) != 0) feed.event(e);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (SDL_WaitEventTimeout(&e, 10) != 0) feed.event(e);
    }
  }
  // Feeds every event SDL has now.
  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) feed.event(e);
  }
  // Ends a frame of the pads and the state; a test that reads a frame in
  // between (a camera, a recorder) does so here.
  virtual void endFrame() {
    pads.endFrame();
    state.endFrame();
  }

  [[nodiscard]] const Gamepad& pad() const { return pads.pads[0]; }
  [[nodiscard]] double stickLength() const {
    return std::hypot(pad().axis(A::left_x), pad().axis(A::left_y));
  }

  InputState state;
  Gamepads pads;
  Sdl2Gamepads glue{pads};
  Sdl2Input feed{state};
  Motors motors;
  int device = -1;
  SDL_Joystick* joystick = nullptr;
};

}  // namespace tovra_input::virtual_pad
