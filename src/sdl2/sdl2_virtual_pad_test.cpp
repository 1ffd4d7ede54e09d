// End to end with no device: SDL's virtual controller, which its game
// controller layer treats as a physical one, driven through SDL's event pump
// into the glue and the pad state.
#include "virtual_pad_fixture.hpp"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace tovra_input {
namespace {

using virtual_pad::padDesc;
using virtual_pad::VirtualPad;
using B = GamepadButton;
using A = GamepadAxis;

TEST_F(VirtualPad, ConnectsInTheFirstSlotAtRest) {
  EXPECT_EQ(pad().nameView(), "Virtual pad");
  EXPECT_EQ(pad().family, GamepadFamily::other) << "SDL calls it a virtual controller";
  EXPECT_EQ(glue.slotOf(instance()), std::uint8_t{0});
  EXPECT_EQ(pad().raw, (std::array<float, gamepad_axis_count>{})) << "triggers at SDL's minimum read 0";
  EXPECT_TRUE(pad().held.empty());
}

// No endFrame runs between the press and the release, so both edges must still stand when the
// release arrives, though the button is no longer held.
TEST_F(VirtualPad, APressAndReleaseBetweenTwoFramesAreBothSeen) {
  setButton(SDL_CONTROLLER_BUTTON_A, true);
  update();
  setButton(SDL_CONTROLLER_BUTTON_A, false);
  update();
  ASSERT_TRUE(pumpUntil([&] { return pad().just_released.contains(B::south); }));
  EXPECT_TRUE(pad().just_pressed.contains(B::south));
  EXPECT_FALSE(pad().held.contains(B::south));
  // Clears the edges of the A press; otherwise south would still be in just_pressed and the exact
  // bit comparison below would fail.
  endFrame();
  // SDL's other order: its button 9 (left shoulder) is the left bumper.
  setButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  update();
  ASSERT_TRUE(pumpUntil([&] { return pad().held.contains(B::left_bumper); }));
  EXPECT_TRUE(pad().just_pressed.contains(B::left_bumper));
  // Compares the whole set, so a second button pressed by the same SDL event would show.
  EXPECT_EQ(pad().just_pressed.bits, 1U << static_cast<unsigned>(B::left_bumper));
}

TEST_F(VirtualPad, AStickInsideItsDeadzoneReadsZero) {
  setAxis(SDL_CONTROLLER_AXIS_LEFTX, 3000);  // about 0.09
  setAxis(SDL_CONTROLLER_AXIS_LEFTY, -3000);
  update();
  // raw holds the value before the deadzone and axis() the one after it, so raw shows that the
  // motion arrived while axis() still reads 0.
  ASSERT_TRUE(pumpUntil([&] { return pad().raw[1] < 0.0F; }));
  EXPECT_NEAR(pad().raw[0], 3000.0 / 32767, 1e-6);
  EXPECT_EQ(pad().axis(A::left_x), 0.0F);
  EXPECT_EQ(pad().axis(A::left_y), 0.0F);
  // Past it, it moves, and SDL's full deflection either way reads full.
  setAxis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MIN);
  // Y goes back to centre so that the deflection is purely along X.
  setAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  update();
  // Exact equality holds because sdl2StickValue returns -1 for anything at or below -32767; plain
  // division would give about -1.00003 for -32768.
  ASSERT_TRUE(pumpUntil([&] { return pad().raw[0] == -1.0F; }));
  EXPECT_EQ(pad().axis(A::left_x), -1.0F);
}

// Each value is measured along X alone, then on both axes. 12000 is about 0.37 an axis and 0.52 on
// the diagonal; 24000 is about 0.73 and 1.04, and full deflection 1 and 1.41, so the last two must
// be cut back to length 1.
TEST_F(VirtualPad, ADiagonalIsNotLongerThanStraight) {
  for (const Sint16 v : {Sint16{12000}, Sint16{24000}, Sint16{SDL_JOYSTICK_AXIS_MAX}}) {
    setAxis(SDL_CONTROLLER_AXIS_LEFTX, v);
    // Undoes the Y left by the previous pass, without which the straight length would be taken on
    // a diagonal.
    setAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    update();
    ASSERT_TRUE(pumpUntil([&] { return pad().raw[0] == sdl2StickValue(v) && pad().raw[1] == 0.0F; }));
    const double straight = stickLength();
    setAxis(SDL_CONTROLLER_AXIS_LEFTY, v);
    update();
    ASSERT_TRUE(pumpUntil([&] { return pad().raw[1] == sdl2StickValue(v); }));
    // The upper bounds below would also pass for a stick that reads zero, so this makes sure the
    // value lies outside the deadzone.
    EXPECT_GT(straight, 0.0) << v;
    EXPECT_LE(stickLength(), 1.0) << v;
    EXPECT_LE(stickLength(), std::max(straight, 1.0)) << v;
    // Equal raw values must come out equal: shortening one axis more than the other would turn the
    // stick.
    EXPECT_NEAR(pad().axis(A::left_x), pad().axis(A::left_y), 1e-6) << v << ": the direction is kept";
  }
}

TEST_F(VirtualPad, TriggersReadZeroToOneAndPressPastTheirThreshold) {
  setAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
  update();
  ASSERT_TRUE(pumpUntil([&] { return pad().held.contains(B::right_trigger); }));
  EXPECT_EQ(pad().axis(A::right_trigger), 1.0F);
  // A trigger rests at the joystick axis minimum, since SDL maps the full joystick range onto 0 ..
  // 32767; a joystick value of 0 would be a trigger pulled halfway.
  setAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  update();
  ASSERT_TRUE(pumpUntil([&] { return pad().just_released.contains(B::right_trigger); }));
  EXPECT_EQ(pad().axis(A::right_trigger), 0.0F);
}

TEST_F(VirtualPad, UnpluggingWhileHeldReleases) {
  setButton(SDL_CONTROLLER_BUTTON_Y, true);
  setAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MAX);
  setAxis(SDL_CONTROLLER_AXIS_RIGHTX, SDL_JOYSTICK_AXIS_MAX);
  update();
  ASSERT_TRUE(
      pumpUntil([&] { return pad().held.contains(B::north) && pad().held.contains(B::left_trigger); }));
  // Drops the press edges, so the edges checked after the unplugging come from it alone.
  endFrame();
  const SDL_JoystickID gone = instance();
  ASSERT_EQ(glue.slotOf(gone), std::uint8_t{0});
  // This closes only the test's own handle. The glue holds the controller open separately until it
  // handles SDL's removal event.
  SDL_JoystickClose(joystick);
  joystick = nullptr;
  // Detaching takes a device index, not the instance id saved above.
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
  ASSERT_TRUE(pumpUntil([&] { return !pad().connected; }));
  EXPECT_FALSE(glue.slotOf(gone)) << "its id is forgotten with it";
  EXPECT_TRUE(pad().just_disconnected);
  EXPECT_TRUE(pad().held.empty());
  EXPECT_TRUE(pad().just_released.contains(B::north));
  EXPECT_TRUE(pad().just_released.contains(B::left_trigger));
  // No button release covers a stick, so the disconnect itself has to bring the axis back to 0.
  EXPECT_EQ(pad().axis(A::right_x), 0.0F);
  EXPECT_EQ(glue.controller(0), nullptr) << "closed";
  EXPECT_FALSE(glue.rumble(0, 1.0F, 1.0F, 100)) << "nothing to rumble";
}

// SDL reports the controllers present at start-up as added too: a second
// report of one already open opens nothing more.
TEST_F(VirtualPad, AnAddedReportOfAnOpenPadIsLeftAlone) {
  SDL_Event e{};
  e.cdevice.type = SDL_CONTROLLERDEVICEADDED;
  // For an added event `which` is a device index; for removed and remapped events it is an
  // instance id.
  e.cdevice.which = deviceIndex();
  // A bad index would also make the call return false, because SDL could not open it, and the test
  // would pass for the wrong reason.
  ASSERT_GE(e.cdevice.which, 0);
  EXPECT_FALSE(feed.event(e));
  EXPECT_FALSE(pads.pads[1].connected);
  EXPECT_EQ(glue.slotOf(instance()), std::uint8_t{0});
  EXPECT_TRUE(pads.events.empty());
}

// An axis SDL has no name for is passed over by the glue: the pads never see it.
TEST_F(VirtualPad, AnAxisPastTheLastIsPassedOver) {
  SDL_Event e{};
  e.caxis.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = instance();
  e.caxis.axis = SDL_CONTROLLER_AXIS_MAX;
  e.caxis.value = 1000;
  EXPECT_FALSE(feed.event(e));
  // A refusal by the pads would be counted here, so zero shows that the glue stopped the event
  // before handing it on.
  EXPECT_EQ(pads.refused_events, 0U);
  EXPECT_TRUE(pads.events.empty());
  e.caxis.axis = SDL_CONTROLLER_AXIS_MAX - 1;  // the last, the right trigger
  EXPECT_TRUE(feed.event(e));
  EXPECT_EQ(pads.events.size(), 1U);
}

TEST_F(VirtualPad, APadPluggedInWithAButtonHeldShowsIt) {
  const SDL_VirtualJoystickDesc desc = padDesc("Second pad");
  const int second = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(second, 0) << SDL_GetError();
  SDL_Joystick* j = SDL_JoystickOpen(second);
  ASSERT_NE(j, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MAX), 0);
  // An axis never set stays at 0, which a trigger reads as half pulled, so rest has to be set
  // explicitly.
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN), 0);
  // Values set on a virtual joystick take effect at SDL's next update, so this comes before the
  // pump that lets the glue open the pad.
  update();
  ASSERT_TRUE(pumpUntil([&] { return pads.pads[1].connected; }));
  // A reference, not a copy: the later waits and checks see the slot change.
  const Gamepad& p = pads.pads[1];
  EXPECT_EQ(p.nameView(), "Second pad");
  EXPECT_TRUE(p.just_pressed.contains(B::east)) << "read when the glue opened it: SDL sends no event for it";
  // SDL sets a trigger to rest when it opens the controller; its value comes with the next update.
  ASSERT_TRUE(pumpUntil([&] { return p.held.contains(B::left_trigger); }));
  EXPECT_EQ(p.axis(A::left_trigger), 1.0F);
  EXPECT_EQ(p.axis(A::right_trigger), 0.0F);
  EXPECT_TRUE(pad().held.empty()) << "the first pad is left alone";
  SDL_JoystickClose(j);
  // Device indices can shift as devices come and go while the instance id stays, so the index to
  // detach is looked up by id.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(second);
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) {
      ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0);
    }
  }
  ASSERT_TRUE(pumpUntil([&] { return !pads.pads[1].connected; }));
  EXPECT_TRUE(pads.pads[1].just_released.contains(B::east));
}

// A remapped pad is read again, buttons and axes: here SDL's events of a
// change are dropped, so only that reading can show it.
TEST_F(VirtualPad, ARemappedPadIsReadAgain) {
  setButton(SDL_CONTROLLER_BUTTON_A, true);
  setAxis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
  update();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // Shows that the flush kept the press from the pads; the edge checked below can then come only
  // from the remap.
  ASSERT_TRUE(pad().held.empty());
  SDL_Event e{};
  e.cdevice.type = SDL_CONTROLLERDEVICEREMAPPED;
  e.cdevice.which = instance();
  EXPECT_TRUE(feed.event(e));
  EXPECT_TRUE(pad().held.contains(B::south));
  EXPECT_TRUE(pad().just_pressed.contains(B::south));
  EXPECT_EQ(pad().axis(A::left_x), 1.0F);
  EXPECT_EQ(glue.slotOf(instance()), std::uint8_t{0}) << "the same pad in the same slot";
}

TEST_F(VirtualPad, RumbleReachesTheDevice) {
  ASSERT_TRUE(glue.canRumble(0));
  EXPECT_TRUE(glue.rumble(0, 0.25F, 1.0F, 1000));
  EXPECT_EQ(motors.calls, 1);
  // 0.25 * 65535 is 16383.75, which rounds to 16384.
  EXPECT_EQ(motors.low, 16384);
  EXPECT_EQ(motors.high, 65535);
  EXPECT_TRUE(glue.rumble(0, 0.0F, 0.0F, 0));
  EXPECT_EQ(motors.calls, 2);
  EXPECT_EQ(motors.high, 0) << "stopped";
  EXPECT_FALSE(glue.rumble(0, 1.5F, 0.0F, 10)) << "out of range";
  // NaN compares false with everything, so a test for below 0 or above 1 alone would let it
  // through.
  EXPECT_FALSE(glue.rumble(0, std::nanf(""), 0.0F, 10));
  // Each motor's range is checked, on both sides.
  EXPECT_FALSE(glue.rumble(0, -0.01F, 0.5F, 10));
  // The smallest float above 1, so the upper bound is checked without slack.
  EXPECT_FALSE(glue.rumble(0, 0.5F, std::nextafter(1.0F, 2.0F), 10));
  EXPECT_FALSE(glue.rumble(0, 0.5F, -1.0F, 10));
  EXPECT_FALSE(glue.rumble(0, 0.5F, std::nanf(""), 10));
  EXPECT_FALSE(glue.rumble(1, 1.0F, 1.0F, 10)) << "a free slot";
  EXPECT_FALSE(glue.rumble(gamepad_slots, 1.0F, 1.0F, 10)) << "past the last slot";
  // Still the start and the stop: none of the refused calls reached the motors.
  EXPECT_EQ(motors.calls, 2);
  // The duration reaches SDL, which stops the motors once it has passed.
  ASSERT_TRUE(glue.rumble(0, 0.5F, 1.0F, 1));
  EXPECT_EQ(motors.calls, 3);
  EXPECT_EQ(motors.low, 32768) << "rounded to the nearest step";
  // SDL checks for an expired rumble during its joystick update, so the wait has to keep updating;
  // the fourth call is SDL's own stop.
  ASSERT_TRUE(pumpUntil([&] {
    update();
    return motors.calls == 4;
  })) << "the rumble never stopped";
  EXPECT_EQ(motors.low, 0);
  EXPECT_EQ(motors.high, 0);
}

TEST_F(VirtualPad, FocusLossReleasesThePadWithTheKeys) {
  setButton(SDL_CONTROLLER_BUTTON_START, true);
  setAxis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
  update();
  ASSERT_TRUE(pumpUntil([&] { return pad().held.contains(B::start) && pad().axis(A::left_x) == 1.0F; }));
  endFrame();
  // The zeroed event has windowID 0, which the feed accepts whatever window it is tied to.
  SDL_Event e{};
  e.window.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  EXPECT_TRUE(feed.event(e));
  EXPECT_TRUE(pad().just_released.contains(B::start));
  EXPECT_EQ(pad().axis(A::left_x), 0.0F);
  // SDL's late release changes nothing; when focus returns, the stick held still reads again.
  setButton(SDL_CONTROLLER_BUTTON_START, false);
  update();
  // The focus loss already released the button, so the late key-up is counted as stale.
  ASSERT_TRUE(pumpUntil([&] { return pads.stale_events == 1; }));
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  feed.event(e);
  // The stick has not moved, so SDL has no new motion to report; the value comes from the axes
  // being read again on focus.
  EXPECT_EQ(pad().axis(A::left_x), 1.0F);
}

}  // namespace
}  // namespace tovra_input
