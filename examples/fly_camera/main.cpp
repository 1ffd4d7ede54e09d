// fly_camera: a GLFW window whose input drives tovra_input. Each frame in
// which anything changed, it prints one line: keys, mouse, characters,
// intents, the camera direction and the frame's events. Escape closes it.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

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

// Appends `word` to a space-separated list.
void addWord(std::string& list, std::string_view word) {
  if (!list.empty()) list += ' ';
  list += word;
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
  std::string name{"#"};
  name += std::to_string(code);
  return name;
}

std::string keys(const tovra_input::KeySet& set) {
  std::string out;
  for (unsigned k = 0; k < tovra_input::KeySet::size; ++k) {
    if (set.contains(Key(k))) addWord(out, keyName(k));
  }
  return out;
}

std::string flags(std::initializer_list<std::pair<bool, const char*>> items) {
  std::string out;
  for (const auto& [on, name] : items) {
    if (on) addWord(out, name);
  }
  return out;
}

std::string describe(const App& a) {
  const InputState& s = a.input;
  const auto has = [&](KeyMods m) { return tovra_input::hasMods(s.mods, m); };
  static const char* const kinds[] = {"key_press",   "key_release",   "key_repeat",   "mouse_move",
                                      "mouse_press", "mouse_release", "mouse_scroll", "char_input"};
  std::string events;
  std::string chars;
  for (const auto& e : s.events) {
    addWord(events, kinds[static_cast<int>(e.tag())]);
    if (const char32_t* c = e.codepoint()) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
      addWord(chars, code);
    }
  }
  const auto dir = s.cameraMoveDir();
  char mouse[192];
  std::snprintf(mouse, sizeof mouse, "mouse=(%g,%g) d=(%g,%g) scroll=(%g,%g)", s.mouse.x, s.mouse.y,
                s.mouse.dx, s.mouse.dy, s.mouse.scroll_x, s.mouse.scroll_y);
  char direction[96];
  std::snprintf(direction, sizeof direction, "dir=(%g,%g,%g)", dir[0], dir[1], dir[2]);

  std::string line;
  line.append("held=[").append(keys(s.keys_pressed));
  line.append("] pressed=[").append(keys(s.keys_just_pressed));
  line.append("] released=[").append(keys(s.keys_just_released));
  line.append("] mods=[")
      .append(flags({{has(KeyMods::shift), "shift"},
                     {has(KeyMods::control), "control"},
                     {has(KeyMods::alt), "alt"},
                     {has(KeyMods::super), "super"}}));
  line.append("] ").append(mouse);
  line.append(" buttons=[")
      .append(flags({{s.mouse.left_pressed, "left"},
                     {s.mouse.right_pressed, "right"},
                     {s.mouse.middle_pressed, "middle"}}));
  line.append("] chars=[").append(chars);
  line.append("] intents=[")
      .append(flags({{s.camera_move_forward, "forward"},
                     {s.camera_move_back, "back"},
                     {s.camera_move_left, "left"},
                     {s.camera_move_right, "right"},
                     {s.camera_move_up, "up"},
                     {s.camera_move_down, "down"},
                     {s.camera_orbit, "orbit"},
                     {s.should_close, "close"},
                     {s.toggle_wireframe, "wireframe"},
                     {s.toggle_pipeline, "pipeline"},
                     {s.reset_camera, "reset"}}));
  line.append("] ").append(direction);
  line.append(" events=[").append(events);
  line.append("] refused=").append(std::to_string(a.refused));
  line.append(" dropped=").append(std::to_string(s.dropped_events));
  return line;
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
