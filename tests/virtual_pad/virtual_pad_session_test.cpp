// A session with SDL's virtual controller, end to end: SDL's event pump, the
// glue, a recorder between the glue's pad state and the application's, the
// actions (south resets) and the fly camera. The camera moves with the
// stick, not inside its deadzone, no faster on a diagonal; and the recording
// replays to the same camera path, bit for bit.
#include <tovra_input/actions.hpp>
#include <tovra_input/fly_camera.hpp>
#include <tovra_input/fly_camera_gamepad.hpp>
#include <tovra_input/recording.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

#include "virtual_pad_fixture.hpp"

namespace tovra_input {
namespace {

constexpr double dt = 1.0 / 60.0;

// One frame's camera pose.
struct Pose {
  glm::dvec3 position{};
  double yaw = 0.0;
  double pitch = 0.0;

  friend bool operator==(const Pose&, const Pose&) = default;
};

// The actions and the camera of one frame, read from a state and its pads.
struct Flight {
  ActionMap map;
  ActionState actions;
  FlyCamera camera{{0.0, 1.5, 9.0}};

  Pose step(InputState& input, const Gamepads& pads) {
    EXPECT_TRUE(actions.update(input, map, dt, pads));
    actions.applyIntents(input);
    EXPECT_TRUE(camera.update(input, dt, flyCameraAnalog(pads)));
    return {camera.position(), camera.yaw(), camera.pitch()};
  }
};

// The glue feeds the fixture's pad state; each frame its events go through
// the recorder into the application's pads, which the camera flies by.
class VirtualPadSession : public virtual_pad::VirtualPad {
 protected:
  void SetUp() override {
    pads.max_events = std::numeric_limits<std::uint32_t>::max();
    VirtualPad::SetUp();
  }

  void endFrame() override {
    for (const GamepadEvent& e : pads.events) EXPECT_TRUE(recorder.handlePadEvent(e));
    path.push_back(live.step(input, app_pads));
    EXPECT_TRUE(recorder.endFrame(dt));
    VirtualPad::endFrame();
  }

  // Moves the left stick to (x, y), in SDL's values, and ends the frame in
  // which the glue has seen it.
  void stick(Sint16 x, Sint16 y) {
    setAxis(SDL_CONTROLLER_AXIS_LEFTX, x);
    setAxis(SDL_CONTROLLER_AXIS_LEFTY, y);
    update();
    ASSERT_TRUE(
        pumpUntil([&] { return pad().raw[0] == sdl2StickValue(x) && pad().raw[1] == sdl2StickValue(y); }));
    endFrame();
  }
  // How far the camera went in the last frame.
  [[nodiscard]] double lastStep() const {
    return glm::length(path[path.size() - 1].position - path[path.size() - 2].position);
  }

  InputState input;
  Gamepads app_pads;
  RecordingBuffer sink;
  Recorder recorder{input, app_pads, sink};
  Flight live;
  std::vector<Pose> path;
};

TEST_F(VirtualPadSession, FliesByTheStickAndReplaysToTheSamePath) {
  ASSERT_TRUE(app_pads.pads[0].connected) << "the connection went through the recorder";
  const Pose start = path.back();

  // Inside the deadzone the camera stays where it is.
  stick(3000, -3000);
  EXPECT_EQ(path.back(), start);

  // Full forward, then full on a diagonal: no faster than straight.
  stick(0, SDL_JOYSTICK_AXIS_MIN);
  const double straight = lastStep();
  EXPECT_GT(straight, 0.0);
  EXPECT_LT(path.back().position.z, start.position.z) << "forward is -z from the start";
  stick(SDL_JOYSTICK_AXIS_MAX, SDL_JOYSTICK_AXIS_MIN);
  EXPECT_GT(lastStep(), 0.0);
  EXPECT_LE(lastStep(), straight * (1.0 + 1e-12));
  stick(0, 0);

  // South pressed and released between two frames resets the camera.
  setButton(SDL_CONTROLLER_BUTTON_A, true);
  update();
  setButton(SDL_CONTROLLER_BUTTON_A, false);
  update();
  ASSERT_TRUE(pumpUntil([&] { return pad().just_released.contains(GamepadButton::south); }));
  endFrame();
  EXPECT_EQ(path.back(), start);

  // The right stick turns; then the pad is unplugged while it is held over.
  setAxis(SDL_CONTROLLER_AXIS_RIGHTX, SDL_JOYSTICK_AXIS_MAX);
  update();
  ASSERT_TRUE(pumpUntil([&] { return pad().raw[2] == 1.0F; }));
  endFrame();
  EXPECT_NE(path.back().yaw, start.yaw);
  ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex()), 0) << SDL_GetError();
  ASSERT_TRUE(pumpUntil([&] { return !pad().connected; }));
  endFrame();
  EXPECT_FALSE(app_pads.pads[0].connected);
  const double yaw_after = path.back().yaw;
  endFrame();
  EXPECT_EQ(path.back().yaw, yaw_after) << "nothing turns once the pad is gone";

  // The recording plays to the same camera path, frame for frame.
  Player player(sink.bytes);
  InputState replayed_input;
  Gamepads replayed_pads;
  Flight replayed;
  std::size_t frame = 0;
  while (player.nextFrame(replayed_input, replayed_pads)) {
    ASSERT_LT(frame, path.size());
    EXPECT_EQ(replayed.step(replayed_input, replayed_pads), path[frame]) << "frame " << frame;
    ++frame;
  }
  EXPECT_EQ(frame, path.size());
  EXPECT_FALSE(player.summary().error.has_value()) << "the recording is sound";
  EXPECT_TRUE(recorder.ok());
}

}  // namespace
}  // namespace tovra_input
