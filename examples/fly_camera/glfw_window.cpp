// The window layer through GLFW: window, OpenGL context, and GlfwInput
// feeding the InputState from GLFW's callbacks.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <bit>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <tovra_input/glfw.hpp>
#include <tovra_input/names.hpp>
#ifdef FLY_CAMERA_UI
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>
#include <tovra_input/imgui.hpp>

#include "imgui_context.hpp"
#endif

#include "window.hpp"

namespace example {

namespace {

std::string last_glfw_error;  // GLFW reports errors through a callback only

void keepError(int /*code*/, const char* description) { last_glfw_error = description; }

std::runtime_error failure(const char* what) {
  if (last_glfw_error.empty()) return std::runtime_error(what);
  // GLFW's text may hold the user's (a display name): escaped.
  return std::runtime_error(std::string(what) + ": " + tovra_input::textForMessage(last_glfw_error));
}

// Starts GLFW, which on X11 and Wayland needs a display.
void startGlfw() {
  glfwSetErrorCallback(keepError);
  if (glfwInit() == GLFW_FALSE) throw failure("cannot start GLFW (is there a display?)");
}

// What glfwGetKeyName says for each key code, GLFW started.
KeyLabels currentKeyLabels() {
  KeyLabels labels(tovra_input::key_code_count);
  for (std::size_t key = 0; key < labels.size(); ++key) {
    if (const char* label = glfwGetKeyName(static_cast<int>(key), 0)) labels[key] = label;
  }
  return labels;
}

// The window whose pad glue hears of joysticks: GLFW's joystick callback is global.
class GlfwWindow;
GlfwWindow* joystick_listener = nullptr;

class GlfwWindow final : public Window {
 public:
  GlfwWindow(const WindowOptions& options, tovra_input::InputState& input, tovra_input::Gamepads& pads,
             const tovra_input::Bindings& bindings)
      : input_(&input), feed_(input, bindings), pad_feed_(pads) {
    startGlfw();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (window_ == nullptr) {
      glfwTerminate();
      throw failure("cannot open a window with an OpenGL 3.3 core context");
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    // Unscaled, unaccelerated motion where the platform has it; GLFW applies
    // it while the cursor is disabled.
    if (glfwRawMouseMotionSupported() == GLFW_TRUE)
      glfwSetInputMode(window_, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
    glfwSetWindowUserPointer(window_, this);
    installCallbacks();
    // Pads: the ones present now, then as GLFW reports them; the focus
    // reaches them through the glue, which releases them on its loss.
    feed_.setGamepads(&pad_feed_);
    joystick_listener = this;
    glfwSetJoystickCallback([](int jid, int event) {
      if (joystick_listener != nullptr) joystick_listener->joystick(jid, event);
    });
    for (int jid = GLFW_JOYSTICK_1; jid <= GLFW_JOYSTICK_LAST; ++jid) {
      if (glfwJoystickPresent(jid) == GLFW_TRUE) joystick(jid, GLFW_CONNECTED);
    }
  }

  ~GlfwWindow() override {
    glfwSetJoystickCallback(nullptr);
    joystick_listener = nullptr;
#ifdef FLY_CAMERA_UI
    if (ui_) stopImGui(ImGui_ImplGlfw_Shutdown);
#endif
    glfwDestroyWindow(window_);
    glfwTerminate();
  }
  GlfwWindow(const GlfwWindow&) = delete;
  GlfwWindow& operator=(const GlfwWindow&) = delete;
  GlfwWindow(GlfwWindow&&) = delete;
  GlfwWindow& operator=(GlfwWindow&&) = delete;

  void pumpEvents(double seconds) override {
    if (seconds > 0.0) {
      // Each wait returns at the first event; keep gathering until the time is up.
      const double until = glfwGetTime() + seconds;
      for (double left = seconds; left > 0.0; left = until - glfwGetTime()) glfwWaitEventsTimeout(left);
    } else {
      glfwPollEvents();
    }
    pollPads();
  }

  void waitEvents() override {
    glfwWaitEvents();
    pollPads();
  }

  [[nodiscard]] bool closeRequested() const override { return glfwWindowShouldClose(window_) == GLFW_TRUE; }

  [[nodiscard]] FramebufferSize framebufferSize() const override {
    FramebufferSize size;
    glfwGetFramebufferSize(window_, &size.width, &size.height);
    return size;
  }

  void setTitle(const std::string& title) override { glfwSetWindowTitle(window_, title.c_str()); }

  void captureCursor(bool captured) override {
    const int mode = captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL;
    glfwSetInputMode(window_, GLFW_CURSOR, mode);
    feed_.cursorMode(mode);
  }
  void swapBuffers() override { glfwSwapBuffers(window_); }
  bool takeDamage() override { return std::exchange(damaged_, false); }
  [[nodiscard]] std::uint64_t refusedEvents() const override { return refused_; }

#ifdef FLY_CAMERA_UI
  void startUi() override {
    // Its callbacks are this window's: nothing chains over anything.
    startImGui(
        "GLFW", [this] { return ImGui_ImplGlfw_InitForOpenGL(window_, false); }, ImGui_ImplGlfw_Shutdown);
    ui_.emplace(window_, feed_);
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int entered) {
      if (of(w).ui_) of(w).ui_->cursorEnter(entered);
    });
  }

  void uiNewFrame() override {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
  }
#endif

  [[nodiscard]] KeyLabels keyLabels() const override { return currentKeyLabels(); }

 private:
  void joystick(int jid, int event) {
    if (event == GLFW_CONNECTED && glfwJoystickIsGamepad(jid) == GLFW_TRUE) {
      pad_feed_.connect(jid, glfwGetGamepadName(jid), glfwGetJoystickGUID(jid));
    } else if (event == GLFW_DISCONNECTED) {
      pad_feed_.disconnect(jid);
    }
  }

  // GLFW has no pad events: each pump compares the pads' state with the last.
  void pollPads() {
    pad_feed_.pollAll([](int jid, tovra_input::GlfwGamepadState& state) {
      GLFWgamepadstate polled;
      if (glfwGetGamepadState(jid, &polled) != GLFW_TRUE) return false;
      state = std::bit_cast<tovra_input::GlfwGamepadState>(polled);
      return true;
    });
  }

  static GlfwWindow& of(GLFWwindow* w) { return *static_cast<GlfwWindow*>(glfwGetWindowUserPointer(w)); }

  // Runs one GlfwInput callback (through ImGui's backend too, with the UI
  // on) and counts a refusal; an event lost to a full list is already
  // counted in dropped_events, and GLFW's own releases after a focus loss are
  // dropped on purpose.
  template <class Call>
  static void feed(GLFWwindow* w, Call call) {
    GlfwWindow& self = of(w);
    const auto dropped = self.input_->dropped_events;
    const auto stale = self.feed_.staleReleases();
#ifdef FLY_CAMERA_UI
    const bool taken = self.ui_ ? call(*self.ui_) : call(self.feed_);
#else
    const bool taken = call(self.feed_);
#endif
    if (!taken && self.input_->dropped_events == dropped && self.feed_.staleReleases() == stale)
      ++self.refused_;
  }

  void installCallbacks() {
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
      feed(w, [&](auto& f) { return f.key(key, scancode, action, mods); });
    });
    glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int codepoint) {
      feed(w, [&](auto& f) { return f.character(codepoint); });
    });
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double x, double y) {
      feed(w, [&](auto& f) { return f.cursorPos(x, y); });
    });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int mods) {
      feed(w, [&](auto& f) { return f.mouseButton(button, action, mods); });
    });
    glfwSetScrollCallback(
        window_, [](GLFWwindow* w, double x, double y) { feed(w, [&](auto& f) { return f.scroll(x, y); }); });
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
      GlfwWindow& self = of(w);
#ifdef FLY_CAMERA_UI
      if (self.ui_) {
        self.ui_->focus(focused);
        return;
      }
#endif
      self.feed_.focus(focused);
    });
    glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) { of(w).damaged_ = true; });
    glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int, int) { of(w).damaged_ = true; });
  }

  tovra_input::InputState* input_;
  tovra_input::GlfwInput feed_;
  tovra_input::GlfwGamepads pad_feed_;
#ifdef FLY_CAMERA_UI
  std::optional<tovra_input::ImGuiGlfw> ui_;  // both sides, once the UI is on
#endif
  GLFWwindow* window_ = nullptr;
  std::uint64_t refused_ = 0;
  bool damaged_ = true;  // nothing drawn yet
};

}  // namespace

InputLabels glfwInputLabels() {
  startGlfw();
  InputLabels labels{currentKeyLabels(), std::nullopt};
  for (int jid = GLFW_JOYSTICK_1; jid <= GLFW_JOYSTICK_LAST && !labels.pad_family; ++jid) {
    if (glfwJoystickIsGamepad(jid) != GLFW_TRUE) continue;
    const char* guid = glfwGetJoystickGUID(jid);
    labels.pad_family = tovra_input::GlfwGamepads::familyFromGuid(guid != nullptr ? guid : "");
  }
  glfwTerminate();
  return labels;
}

std::unique_ptr<Window> openGlfwWindow(const WindowOptions& options, tovra_input::InputState& input,
                                       tovra_input::Gamepads& pads, const tovra_input::Bindings& bindings) {
  return std::make_unique<GlfwWindow>(options, input, pads, bindings);
}

}  // namespace example
