// The window layer through SDL2: window, OpenGL context, and Sdl2Input
// feeding the InputState from SDL's event queue.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <tovra_input/names.hpp>
#include <tovra_input/sdl2.hpp>
#include <tovra_input/sdl2_gamepads.hpp>
#ifdef FLY_CAMERA_UI
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <tovra_input/imgui.hpp>

#include "imgui_context.hpp"
#endif

#include "window.hpp"

namespace example {

namespace {

std::runtime_error failure(const char* what) {
  // SDL's text may hold the user's (a display name): escaped.
  return std::runtime_error(std::string(what) + ": " + tovra_input::textForMessage(SDL_GetError()));
}

// Video drivers that show no window. SDL falls back to them without a
// display, and the session would run unseen.
bool showsNothing(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// False when libwayland has no socket to look for a compositor at (no
// XDG_RUNTIME_DIR and no absolute WAYLAND_DISPLAY or WAYLAND_SOCKET): it
// would only say so on stderr.
bool waylandCanConnect() {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return (runtime_dir != nullptr && *runtime_dir != '\0') || (display != nullptr && *display == '/') ||
         std::getenv("WAYLAND_SOCKET") != nullptr;
}

// Starts SDL's video on a display that can show a window, trying SDL's
// drivers in its order unless SDL_VIDEODRIVER names others.
void startVideo() {
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view name = SDL_GetVideoDriver(i);
    if (showsNothing(name) || (name == "wayland" && !waylandCanConnect())) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) throw failure("cannot start SDL (is there a display?)");
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (showsNothing(driver)) {
    SDL_Quit();
    throw std::runtime_error("no display to show the window on (SDL_VIDEODRIVER is " + driver + ")");
  }
}

// Events that carry input: a false from the glue for one of these, with
// nothing dropped, is a refusal.
bool isInput(Uint32 type) {
  switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return true;
    default: return false;
  }
}

// The label of the key SDL's layout puts at the scancode of each key's
// position; empty, as GLFW gives, for keys that type nothing. SDL's video started.
KeyLabels currentKeyLabels() {
  KeyLabels labels(tovra_input::key_code_count);
  for (const tovra_input::Sdl2ScancodeKey& entry : tovra_input::sdl2_scancode_keys) {
    const SDL_Keycode typed = SDL_GetKeyFromScancode(entry.scancode);
    if ((typed & SDLK_SCANCODE_MASK) != 0 || typed <= SDLK_SPACE || typed == SDLK_DELETE) continue;
    labels[entry.key] = SDL_GetKeyName(typed);
  }
  return labels;
}

class Sdl2Window final : public Window {
 public:
  Sdl2Window(const WindowOptions& options, tovra_input::InputState& input, tovra_input::Gamepads& pads,
             const tovra_input::Bindings& bindings)
      : input_(&input), feed_(input, bindings) {
    startVideo();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               options.width, options.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
      SDL_Quit();
      throw failure("cannot open a window");
    }
    feed_.setWindowId(SDL_GetWindowID(window_));
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
      SDL_DestroyWindow(window_);
      SDL_Quit();
      throw failure("cannot create an OpenGL 3.3 core context");
    }
    SDL_GL_SetSwapInterval(1);
    // Pads come as SDL's controller events, which the glue passes on to the
    // pad glue with the focus; without the subsystem the window goes on padless.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
      pad_feed_.emplace(pads);
      feed_.setGamepads(&*pad_feed_);
    }
  }

  ~Sdl2Window() override {
#ifdef FLY_CAMERA_UI
    if (ui_) stopImGui(ImGui_ImplSDL2_Shutdown);
#endif
    pad_feed_.reset();  // closes the controllers while SDL runs
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  Sdl2Window(const Sdl2Window&) = delete;
  Sdl2Window& operator=(const Sdl2Window&) = delete;
  Sdl2Window(Sdl2Window&&) = delete;
  Sdl2Window& operator=(Sdl2Window&&) = delete;

  void pumpEvents(double seconds) override {
    SDL_Event e;
    if (seconds > 0.0) {
      // Each wait returns at the first event; keep gathering until the time is up.
      const Uint64 until = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000.0);
      for (Uint64 now = SDL_GetTicks64(); now < until; now = SDL_GetTicks64()) {
        if (SDL_WaitEventTimeout(&e, static_cast<int>(until - now)) != 0) handle(e);
      }
    }
    while (SDL_PollEvent(&e) != 0) handle(e);
  }

  void waitEvents() override {
    SDL_Event e;
    if (SDL_WaitEvent(&e) != 0) handle(e);
    while (SDL_PollEvent(&e) != 0) handle(e);
  }

  [[nodiscard]] bool closeRequested() const override { return close_requested_; }

  [[nodiscard]] FramebufferSize framebufferSize() const override {
    FramebufferSize size;
    SDL_GL_GetDrawableSize(window_, &size.width, &size.height);
    return size;
  }

  void setTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }
  // Relative mouse mode: SDL hides the cursor and reports movement only, so
  // the glue's xrel-based movement goes on at the window's edge. Where SDL
  // cannot, the cursor stays free and looking needs the right button.
  void captureCursor(bool captured) override { SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE); }
  void swapBuffers() override { SDL_GL_SwapWindow(window_); }
  bool takeDamage() override { return std::exchange(damaged_, false); }
  [[nodiscard]] std::uint64_t refusedEvents() const override { return refused_; }

#ifdef FLY_CAMERA_UI
  void startUi() override {
    // SDL's backend installs nothing: handle() gives it each event.
    startImGui(
        "SDL2", [this] { return ImGui_ImplSDL2_InitForOpenGL(window_, context_); }, ImGui_ImplSDL2_Shutdown);
    ui_ = true;
  }

  void uiNewFrame() override {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // ImGui 1.86 reads the pointer through SDL_GetGlobalMouseState, which SDL
    // 2.26 on X11 refreshes only on XInput2 raw motion, which a pointer moved
    // through XTest (xdotool, remote desktops) never gives: the window's own
    // position, from its events, is the same where the pointer is over it.
    if (SDL_GetMouseFocus() == window_) {
      int x = 0;
      int y = 0;
      SDL_GetMouseState(&x, &y);
      ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
    ImGui::NewFrame();
  }
#endif

  [[nodiscard]] KeyLabels keyLabels() const override { return currentKeyLabels(); }

 private:
  void handle(const SDL_Event& e) {
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      close_requested_ = true;
    }
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      damaged_ = true;
    }
    const auto dropped = input_->dropped_events;
    const auto stale = feed_.staleReleases();
#ifdef FLY_CAMERA_UI
    const bool taken = ui_ ? tovra_input::forwardSdl2Event(e, feed_) : feed_.event(e);
#else
    const bool taken = feed_.event(e);
#endif
    // feed_ updates *input_ and itself, which cppcheck does not follow.
    // cppcheck-suppress knownConditionTrueFalse
    if (!taken && isInput(e.type) && input_->dropped_events == dropped && feed_.staleReleases() == stale) {
      ++refused_;
    }
  }

  tovra_input::InputState* input_;
  tovra_input::Sdl2Input feed_;
  std::optional<tovra_input::Sdl2Gamepads> pad_feed_;  // where SDL's controllers started
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::uint64_t refused_ = 0;
  bool close_requested_ = false;
  bool ui_ = false;      // events go to ImGui's backend too
  bool damaged_ = true;  // nothing drawn yet
};

}  // namespace

// The labels, SDL's video (and controllers, where they start) started for them alone.
InputLabels sdl2InputLabels() {
  startVideo();
  InputLabels labels{currentKeyLabels(), std::nullopt};
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    for (int i = 0; i < SDL_NumJoysticks() && !labels.pad_family; ++i) {
      if (SDL_IsGameController(i) == SDL_TRUE)
        labels.pad_family = tovra_input::sdl2GamepadFamily(SDL_GameControllerTypeForIndex(i));
    }
  }
  SDL_Quit();
  return labels;
}

std::unique_ptr<Window> openSdl2Window(const WindowOptions& options, tovra_input::InputState& input,
                                       tovra_input::Gamepads& pads, const tovra_input::Bindings& bindings) {
  return std::make_unique<Sdl2Window>(options, input, pads, bindings);
}

}  // namespace example
