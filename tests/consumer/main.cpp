// Exits 0 only when the installed library behaves.
#include <tovra_input/glfw.hpp>
#include <tovra_input/input.hpp>

#include <cmath>
#include <cstdio>

int main() {
  using namespace tovra_input;
  int failures = 0;
  // A failed check is counted and the run goes on, so one run prints the message of each check
  // that fails.
  const auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::printf("consumer: %s\n", what);
      ++failures;
    }
  };

  InputState is;
  check(is.camera_speed == 1.0 && is.max_events == 256 && is.events.capacity() == 0, "defaults");
  check(is.handleEvent(InputEvent::keyPress({.key = Key::w})), "key press queued");
  GlfwInput feed{is};
  // In GLFW's terms: key 68 is D, 40 a scancode, action 1 a press, and 0 no modifiers; key -1 is
  // GLFW_KEY_UNKNOWN.
  check(feed.key(68, 40, 1, 0), "GLFW key D");
  check(!feed.key(-1, 0, 1, 0), "GLFW unknown key refused");
  const auto dir = is.cameraMoveDir();
  // W came in as an event and D through the GLFW feed, yet both act on the same state. Forward
  // counts as positive here, and the length stays 1: 0.5 + 0.5.
  check(
      std::abs(dir[0] - std::sqrt(0.5)) < 1e-12 && dir[1] == 0.0 && std::abs(dir[2] - std::sqrt(0.5)) < 1e-12,
      "W and D give the diagonal");

  MouseState ms{.x = 4, .dx = 10, .dy = 5, .scroll_x = 1, .scroll_y = 2};
  ms.clearDeltas();
  check(ms.dx == 0 && ms.dy == 0 && ms.scroll_x == 0 && ms.scroll_y == 0 && ms.x == 4, "clearDeltas");
  check(sizeof(InputEvent) == 40 && sizeof(KeyMods) == 1, "sizes");

  is.endFrame();
  // D was never released, so it stays held after its press has been cleared.
  check(is.events.empty() && is.keys_just_pressed.empty() && is.keys_pressed.contains(Key::d), "endFrame");
  std::printf("consumer: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures == 0 ? 0 : 1;
}
