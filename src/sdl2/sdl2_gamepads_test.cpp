// The SDL gamepad glue's conversions and refusals; what needs a controller is
// in the virtual-controller test.
#include <tovra_input/sdl2.hpp>
#include <tovra_input/sdl2_gamepads.hpp>

#include <cstdint>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace tovra_input {
namespace {

TEST(Sdl2Gamepads, ButtonsConvertFromSdlsOrderToPositions) {
  // Pairs go by SDL's enumerators, so two swapped entries in the position-indexed table would fail
  // here.
  const std::pair<SDL_GameControllerButton, GamepadButton> cases[] = {
      {SDL_CONTROLLER_BUTTON_A, GamepadButton::south},
      {SDL_CONTROLLER_BUTTON_B, GamepadButton::east},
      {SDL_CONTROLLER_BUTTON_X, GamepadButton::west},
      {SDL_CONTROLLER_BUTTON_Y, GamepadButton::north},
      {SDL_CONTROLLER_BUTTON_BACK, GamepadButton::back},
      {SDL_CONTROLLER_BUTTON_GUIDE, GamepadButton::guide},
      {SDL_CONTROLLER_BUTTON_START, GamepadButton::start},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadButton::left_stick},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GamepadButton::right_stick},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::left_bumper},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::right_bumper},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::dpad_up},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::dpad_down},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::dpad_left},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::dpad_right},
  };
  for (const auto& [sdl, ours] : cases) EXPECT_EQ(sdl2GamepadButton(sdl), ours) << sdl;
  // Both sides of the table's range: -1 lies just below, MISC1 is the first number past its end,
  // and 255 is the most an event's 8-bit button field can carry.
  for (const int other :
       {-1, static_cast<int>(SDL_CONTROLLER_BUTTON_MISC1), static_cast<int>(SDL_CONTROLLER_BUTTON_PADDLE1),
        static_cast<int>(SDL_CONTROLLER_BUTTON_TOUCHPAD), 255}) {
    EXPECT_EQ(sdl2GamepadButton(other), std::nullopt) << other;
  }
}

TEST(Sdl2Gamepads, AxesAndFamiliesConvert) {
  // The glue casts between SDL's axis numbers and GamepadAxis with no table, so a renumbering on
  // either side must stop the build.
  static_assert(static_cast<int>(GamepadAxis::left_x) == SDL_CONTROLLER_AXIS_LEFTX);
  static_assert(static_cast<int>(GamepadAxis::left_y) == SDL_CONTROLLER_AXIS_LEFTY);
  static_assert(static_cast<int>(GamepadAxis::right_x) == SDL_CONTROLLER_AXIS_RIGHTX);
  static_assert(static_cast<int>(GamepadAxis::right_y) == SDL_CONTROLLER_AXIS_RIGHTY);
  static_assert(static_cast<int>(GamepadAxis::left_trigger) == SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  static_assert(static_cast<int>(GamepadAxis::right_trigger) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  // The glue uses this count both to refuse axis events and to loop over SDL's axes; a smaller one
  // would drop axes, a larger one would ask SDL for axes it lacks.
  static_assert(gamepad_axis_count == SDL_CONTROLLER_AXIS_MAX);
  static_assert(static_cast<int>(GamepadButton::south) == SDL_CONTROLLER_BUTTON_A);
  static_assert(static_cast<int>(GamepadButton::north) == SDL_CONTROLLER_BUTTON_Y);

  // A signed 16-bit reading reaches one step further down than up, so -32768 and -32767 must both
  // give -1. 16384 gives 16384/32767, just over a half.
  const std::pair<std::int16_t, float> sticks[] = {
      {-32768, -1.0F}, {-32767, -1.0F}, {0, 0.0F}, {32767, 1.0F}, {16384, 16384.0F / 32767.0F}};
  for (const auto& [v, want] : sticks) EXPECT_EQ(sdl2StickValue(v), want) << v;
  // Triggers rest at 0 and have no negative side, so a reading such as -5 must give 0, not a small
  // negative value.
  const std::pair<std::int16_t, float> triggers[] = {{0, 0.0F}, {32767, 1.0F}, {-5, 0.0F}, {-32768, 0.0F}};
  for (const auto& [v, want] : triggers) EXPECT_EQ(sdl2TriggerValue(v), want) << v;

  // The last three types have no case of their own and land in the default, other.
  const std::pair<SDL_GameControllerType, GamepadFamily> families[] = {
      {SDL_CONTROLLER_TYPE_XBOX360, GamepadFamily::xbox},
      {SDL_CONTROLLER_TYPE_XBOXONE, GamepadFamily::xbox},
      {SDL_CONTROLLER_TYPE_PS3, GamepadFamily::playstation},
      {SDL_CONTROLLER_TYPE_PS4, GamepadFamily::playstation},
      {SDL_CONTROLLER_TYPE_PS5, GamepadFamily::playstation},
      {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, GamepadFamily::nintendo},
      {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR, GamepadFamily::nintendo},
      {SDL_CONTROLLER_TYPE_VIRTUAL, GamepadFamily::other},
      {SDL_CONTROLLER_TYPE_UNKNOWN, GamepadFamily::other},
      {SDL_CONTROLLER_TYPE_GOOGLE_STADIA, GamepadFamily::other},
  };
  for (const auto& [type, family] : families) EXPECT_EQ(sdl2GamepadFamily(type), family) << type;
}

TEST(Sdl2Gamepads, EventsOfControllersItDidNotOpenAreLeftAlone) {
  // No SDL_Init: nothing is open, and the glue asks SDL for nothing it has not got.
  Gamepads pads;
  // Slot 0 is connected in pads but not opened by the glue, so an event wrongly matched to it
  // would leave a trace.
  ASSERT_TRUE(pads.connect(GamepadFamily::xbox, "someone else's"));
  // Ends the frame so that whatever connect() recorded does not count in the empty-list check
  // below.
  pads.endFrame();
  Sdl2Gamepads glue(pads);
  SDL_Event e{};
  e.cbutton.type = SDL_CONTROLLERBUTTONDOWN;
  // An instance id equal to the connected slot's number: the glue must look the id up, not take it
  // for a slot.
  e.cbutton.which = 0;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  EXPECT_FALSE(glue.event(e));
  e = {};
  e.caxis.type = SDL_CONTROLLERAXISMOTION;
  // The zeroed event names axis 0, which is valid, so only the unknown id can be the reason for
  // refusal.
  e.caxis.value = 1000;
  EXPECT_FALSE(glue.event(e));
  e = {};
  e.cdevice.type = SDL_CONTROLLERDEVICEREMOVED;
  EXPECT_FALSE(glue.event(e));
  e.cdevice.type = SDL_CONTROLLERDEVICEREMAPPED;
  EXPECT_FALSE(glue.event(e));
  e.cdevice.type = SDL_CONTROLLERDEVICEADDED;
  // For an added device this is a device index. SDL has no device 7 and returns a negative id, so
  // added() stops before opening anything.
  e.cdevice.which = 7;
  EXPECT_FALSE(glue.event(e)) << "no such device";
  e.type = SDL_KEYDOWN;
  EXPECT_FALSE(glue.event(e));
  EXPECT_TRUE(pads.events.empty());
  EXPECT_TRUE(pads.pads[0].held.empty());
  EXPECT_FALSE(pads.pads[1].connected);
  // Both strengths are valid, so the refusal comes from the glue's empty slot, although pads calls
  // slot 0 connected.
  EXPECT_FALSE(glue.rumble(0, 1.0F, 1.0F, 10)) << "not a controller it opened";
  // One past the last slot: the bound must be tested before the array is read.
  EXPECT_FALSE(glue.canRumble(gamepad_slots));
  EXPECT_EQ(glue.controller(gamepad_slots), nullptr);
}

TEST(Sdl2Gamepads, Sdl2InputPassesControllerEventsOnOnlyWhenSet) {
  InputState state;
  Sdl2Input feed(state);
  SDL_Event e{};
  e.cdevice.type = SDL_CONTROLLERDEVICEADDED;
  EXPECT_FALSE(feed.event(e));
  Gamepads pads;
  ASSERT_TRUE(pads.connect(GamepadFamily::other, "p"));
  pads.endFrame();
  // The press goes straight into pads, so guide is held without any controller open in the glue.
  ASSERT_TRUE(pads.handleEvent(GamepadEvent::buttonDown(0, GamepadButton::guide)));
  Sdl2Gamepads glue(pads);
  feed.setGamepads(&glue);
  e = {};
  e.window.type = SDL_WINDOWEVENT;
  // The glue is reached only through feed here. Its focus(false) calls releaseAll() on pads, so
  // even a pad it never opened lets go of guide.
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  EXPECT_TRUE(feed.event(e));
  EXPECT_TRUE(pads.pads[0].just_released.contains(GamepadButton::guide));
}

}  // namespace
}  // namespace tovra_input
