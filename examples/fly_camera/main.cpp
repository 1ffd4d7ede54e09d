// fly_camera: a GLFW window whose input drives tovra_input. Each frame in
// which anything changed, it prints one line: keys, mouse, characters,
// intents, the camera direction and the frame's events. Escape closes it.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <string>

#include <tovra_input/glfw.hpp>

namespace {

using tovra_input::InputState;
using tovra_input::Key;
using tovra_input::KeyMods;

struct App {
  InputState input;
  tovra_input::GlfwInput feed{input};
  unsigned refused = 0;  // callbacks the adapter turned down
};

// Calls `call` on the window's adapter and counts a refusal; an event lost to
// a full list is already counted in dropped_events.
template <class Call>
void feed(GLFWwindow* w, Call call) {
  App& a = *static_cast<App*>(glfwGetWindowUserPointer(w));
  const auto dropped = a.input.dropped_events;
  if (!call(a.feed) && a.input.dropped_events == dropped) ++a.refused;
}

std::string keyName(unsigned code) {
  switch (static_cast<Key>(code)) {
    case Key::space: return "Space";
    case Key::escape: return "Escape";
    case Key::left_shift: return "LeftShift";
    case Key::left_ctrl: return "LeftCtrl";
    case Key::f1: return "F1";
    case Key::f2: return "F2";
    default: break;
  }
  if (code > 32 && code < 97) return {static_cast<char>(code)};  // GLFW: printable keys are ASCII
  return "#" + std::to_string(code);
}

std::string keys(const tovra_input::KeySet& set) {
  std::string out;
  for (unsigned k = 0; k < tovra_input::KeySet::size; ++k) {
    if (set.contains(Key(k))) out += (out.empty() ? "" : " ") + keyName(k);
  }
  return "[" + out + "]";
}

std::string list(std::initializer_list<std::pair<bool, const char*>> items) {
  std::string out;
  for (const auto& [on, name] : items) {
    if (on) out += (out.empty() ? "" : " ") + std::string(name);
  }
  return "[" + out + "]";
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string describe(const App& a) {
  const InputState& s = a.input;
  const auto has = [&](KeyMods m) { return tovra_input::hasMods(s.mods, m); };
  static const char* const kinds[] = {"key_press",   "key_release",   "key_repeat",   "mouse_move",
                                      "mouse_press", "mouse_release", "mouse_scroll", "char_input"};
  std::string events;
  std::string chars;
  for (const auto& e : s.events) {
    events += (events.empty() ? "" : " ") + std::string(kinds[static_cast<int>(e.tag())]);
    if (const char32_t* c = e.codepoint()) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%sU+%04X", chars.empty() ? "" : " ", static_cast<unsigned>(*c));
      chars += buf;
    }
  }
  const auto dir = s.cameraMoveDir();
  return "held=" + keys(s.keys_pressed) + " pressed=" + keys(s.keys_just_pressed) +
         " released=" + keys(s.keys_just_released) + " mods=" +
         list({{has(KeyMods::shift), "shift"},
               {has(KeyMods::control), "control"},
               {has(KeyMods::alt), "alt"},
               {has(KeyMods::super), "super"}}) +
         " mouse=(" + number(s.mouse.x) + "," + number(s.mouse.y) + ") d=(" + number(s.mouse.dx) + "," +
         number(s.mouse.dy) + ") scroll=(" + number(s.mouse.scroll_x) + "," + number(s.mouse.scroll_y) +
         ") buttons=" +
         list({{s.mouse.left_pressed, "left"},
               {s.mouse.right_pressed, "right"},
               {s.mouse.middle_pressed, "middle"}}) +
         " chars=[" + chars + "] intents=" +
         list({{s.camera_move_forward, "forward"},
               {s.camera_move_back, "back"},
               {s.camera_move_left, "left"},
               {s.camera_move_right, "right"},
               {s.camera_move_up, "up"},
               {s.camera_move_down, "down"},
               {s.camera_orbit, "orbit"},
               {s.should_close, "close"},
               {s.toggle_wireframe, "wireframe"},
               {s.toggle_pipeline, "pipeline"},
               {s.reset_camera, "reset"}}) +
         " dir=(" + number(dir[0]) + "," + number(dir[1]) + "," + number(dir[2]) + ") events=[" + events +
         "] refused=" + std::to_string(a.refused) + " dropped=" + std::to_string(s.dropped_events);
}

}  // namespace

int main() {
  if (glfwInit() == GLFW_FALSE) {
    std::fprintf(stderr, "fly_camera: cannot start GLFW (is there a display?)\n");
    return 1;
  }
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  GLFWwindow* window = glfwCreateWindow(640, 480, "fly_camera", nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "fly_camera: cannot open a window\n");
    glfwTerminate();
    return 1;
  }

  App a;
  glfwSetWindowUserPointer(window, &a);
  using tovra_input::GlfwInput;
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    feed(w, [&](GlfwInput& f) { return f.key(key, scancode, action, mods); });
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) {
    feed(w, [&](GlfwInput& f) { return f.character(codepoint); });
  });
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
    feed(w, [&](GlfwInput& f) { return f.cursorPos(x, y); });
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    feed(w, [&](GlfwInput& f) { return f.mouseButton(button, action, mods); });
  });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double x, double y) {
    feed(w, [&](GlfwInput& f) { return f.scroll(x, y); });
  });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
    static_cast<App*>(glfwGetWindowUserPointer(w))->feed.focus(focused);
  });

  std::string last;
  while (!a.input.should_close && glfwWindowShouldClose(window) == GLFW_FALSE) {
    a.input.endFrame();
    glfwWaitEventsTimeout(1.0 / 60.0);
    const std::string line = describe(a);
    if (line != last) {
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      last = line;
    }
  }
  std::printf("closed\n");
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
