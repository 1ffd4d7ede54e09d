// The window layer the frame loop talks to: a window with an OpenGL 3.3 core
// context whose input goes into an InputState. glfw_window.cpp implements it
// with GLFW; another window library goes in a file of its own beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>

namespace example {

struct WindowOptions {
  int width = 1280;                  // client area, screen pixels
  int height = 720;                  // client area, screen pixels
  std::string title = "fly_camera";  // initial title
};

struct FramebufferSize {
  int width = 0;   // pixels
  int height = 0;  // pixels

  friend constexpr bool operator==(const FramebufferSize&, const FramebufferSize&) noexcept = default;
};

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  Window(Window&&) = delete;
  Window& operator=(Window&&) = delete;
  virtual ~Window() = default;

  // Hands the InputState every event that arrives within `seconds` (0: only
  // those already waiting), then returns.
  virtual void pumpEvents(double seconds) = 0;
  // Sleeps until the window system reports something, then hands the
  // InputState what woke it and whatever else is waiting.
  virtual void waitEvents() = 0;
  // True once the window system asked to close the window (its close button).
  [[nodiscard]] virtual bool closeRequested() const = 0;
  [[nodiscard]] virtual FramebufferSize framebufferSize() const = 0;
  virtual void setTitle(const std::string& title) = 0;
  // Captured: the cursor is hidden and held in the window, and the mouse
  // reports unbounded (raw, where the platform has it) movement. The first
  // movement after a change moves nothing.
  virtual void captureCursor(bool captured) = 0;
  // Shows the frame just drawn.
  virtual void swapBuffers() = 0;
  // True when, since the last call, the window system lost what the window
  // showed (exposed it) or resized it: the next frame must be drawn again.
  virtual bool takeDamage() = 0;
  // Events the glue refused (codes it does not know); events lost to a full
  // list are counted by the InputState itself, and the releases the glue
  // drops after a focus loss, for what it already let go, are not refusals.
  [[nodiscard]] virtual std::uint64_t refusedEvents() const = 0;

  // Dear ImGui over the view (--ui): creates ImGui's context and starts its
  // backends for this window and OpenGL 3; from then on every event goes to
  // ImGui's backend as well as to the InputState, from the window's own
  // callbacks (ImGui installs none of its own). Throws std::runtime_error
  // when a backend cannot start, or the build has no Dear ImGui.
  virtual void startUi() { throw std::runtime_error("this build has no Dear ImGui"); }
  // After the frame's events: the backends' new frames, then ImGui::NewFrame.
  virtual void uiNewFrame() {}
  // What the keys say on the user's layout, asked of the open window.
  [[nodiscard]] virtual std::vector<std::string> keyLabels() const = 0;
};

// What the user's keyboard layout prints on each key, by key code (key codes
// are positions: on AZERTY the key at W's place says Z); empty for keys
// without a printable label, such as F1 or the arrows.
using KeyLabels = std::vector<std::string>;

// What the keys and the pads' buttons say, as --show-bindings lists them.
struct InputLabels {
  KeyLabels keys;                                        // by key code
  std::optional<tovra_input::GamepadFamily> pad_family;  // the first pad connected's; none: no pad
};

// The labels as GLFW or SDL2 gives them, asked of the window system without
// opening a window, in one session of it (Xvfb without -noreset resets as
// its last client leaves, refusing the next for a moment). Throws
// std::runtime_error, saying why, when there is no display to ask.
InputLabels glfwInputLabels();
InputLabels sdl2InputLabels();

// A GLFW window whose OpenGL 3.3 core context is current on this thread.
// Its input goes to `input` through `bindings`, and the gamepads' (polled
// at each pump, as GLFW offers them) to `pads`; all three must outlive it. Throws
// std::runtime_error, saying what failed, when there is no display, or GLFW,
// the window or the context cannot be had.
std::unique_ptr<Window> openGlfwWindow(const WindowOptions& options, tovra_input::InputState& input,
                                       tovra_input::Gamepads& pads, const tovra_input::Bindings& bindings);

// The same through SDL2 (sdl2_window.cpp), where tovra::sdl2 is built.
std::unique_ptr<Window> openSdl2Window(const WindowOptions& options, tovra_input::InputState& input,
                                       tovra_input::Gamepads& pads, const tovra_input::Bindings& bindings);

}  // namespace example
