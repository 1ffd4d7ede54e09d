// fly_camera: a free-flying camera over a field of boxes, driven by
// tovra_input. W/A/S/D, E/Space and Q/Left Ctrl move, the right button held
// looks around, the wheel changes speed, F1 toggles wireframe, F2 lit or
// flat shading, R held for a second resets the camera, Z and X zoom, a tap
// of H shows or hides the help, Escape closes. --capture captures the
// cursor so that the mouse always looks. --record FILE records the session;
// --replay FILE plays one in place of the keyboard and mouse. --bindings FILE
// rebinds from a bindings file, --show-bindings lists what drives each
// intent and action and exits. --ui shows a Dear ImGui panel over the view:
// the camera's settings, a text field, and rebinding, saved to a bindings
// file. Idle (nothing held, nothing recorded or
// replayed) it draws nothing and sleeps until the window system reports
// something.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <tovra_input/bindings_file.hpp>
#include <tovra_input/fly_camera.hpp>
#include <tovra_input/fly_camera_gamepad.hpp>
#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>
#include <tovra_input/names.hpp>

#include "app_actions.hpp"
#include "bindings_list.hpp"
#include "frame_input.hpp"
#ifdef FLY_CAMERA_UI
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "panel.hpp"
#endif
#include "scene.hpp"
#include "screenshot.hpp"
#include "trace.hpp"
#include "window.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr glm::dvec3 start_position{0.0, 1.5, 9.0};  // eye height, in front of the first box
constexpr double walking_speed = 5.0;                // world units per second at speed factor 1
constexpr double frame_period = 1.0 / 60.0;          // seconds, while something moves or is held
constexpr int max_window_side = 16384;               // pixels
// With the UI, frames run on this long after the last event: Dear ImGui
// settles hover and focus a frame or two after the input that changed them.
constexpr int ui_settle_frames = 3;
constexpr const char* default_save_path = "fly_camera_bindings.toml";  // --ui's save, without --save-bindings

struct Options {
  bool trace = false;           // print a line for each frame that changed, after its number and the draws
  bool capture = false;         // capture the cursor: the mouse always looks
  std::string screenshot;       // PNG or JPEG written on exit; empty: none
  std::string window = "glfw";  // window layer: glfw or sdl2
  std::string record;           // recording written as the session runs; empty: none
  std::string replay;           // recording played instead of the devices; empty: none
  std::string bindings;         // bindings file read over the defaults; empty: none
  bool show_bindings = false;   // print what drives each action, with this layout's key labels
  bool ui = false;              // the Dear ImGui panel over the view
  std::string save_bindings;  // where the panel saves the bindings; empty: --bindings, else default_save_path
  int width = 1280;           // window, screen pixels
  int height = 720;
};

// "WxH" with each side from 1 to max_window_side; false for anything else.
bool parseSize(std::string_view text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto side = [](std::string_view digits, int& out) {
    const char* end = digits.data() + digits.size();
    const auto [at, error] = std::from_chars(digits.data(), end, out);
    return !digits.empty() && error == std::errc{} && at == end && out >= 1 && out <= max_window_side;
  };
  return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

struct App {
  tovra_input::InputState input;
  tovra_input::Gamepads pads;  // sticks and triggers fly the camera, south resets, start closes
  example::AppActions actions = example::defaultActions();  // its map's intents are what the window feeds
  tovra_input::ActionState action_state;
  tovra_input::FlyCamera camera;
  example::RenderMode mode;
  bool help = false;  // the help line shows in the title
};

// Everything a frame does once its input is in: actions, camera, toggles.
// The same in a replay, with the recorded dt, so triggers fire on the same
// frames. The actions' clock takes all of dt; the camera and the zoom move
// for `moving` seconds of it, the time inputs may have been held.
void step(App& app, double dt, double moving) {
  app.action_state.update(app.input, app.actions.map, dt, app.pads);
  app.action_state.applyIntents(app.input);  // the intents the pads' buttons drive
  const tovra_input::ActionState& a = app.action_state;
  if (a.fired(app.actions.toggle_help)) app.help = !app.help;
  app.mode.fov = example::zoomedFov(app.mode.fov, a.value(app.actions.zoom), moving);
  // R held long enough is the reset intent for this frame (endFrame clears
  // it); the zoom goes back with the pose.
  if (a.fired(app.actions.reset_hold)) app.input.reset_camera = true;
  if (app.input.reset_camera) app.mode.fov = example::RenderMode{}.fov;
  app.camera.update(app.input, moving, tovra_input::flyCameraAnalog(app.pads));
  if (app.input.toggle_wireframe) app.mode.wireframe = !app.mode.wireframe;
  if (app.input.toggle_pipeline) app.mode.lit = !app.mode.lit;
}

// True while an input is held: a held input may move the camera or the
// zoom, or reach a hold trigger's time, with no event to say so. A pad
// connected counts: its sticks move the camera with no event while held,
// and GLFW's are polled, waking nothing.
bool held(const App& app) {
  const tovra_input::MouseState& m = app.input.mouse;
  const auto connected = [](const tovra_input::Gamepad& pad) { return pad.connected; };
  return !app.input.keys_pressed.empty() || m.left_pressed || m.right_pressed || m.middle_pressed ||
         app.action_state.on != 0 || std::ranges::any_of(app.pads.pads, connected);
}

// What the window shows: drawn again only when it changes or is damaged.
struct Shown {
  glm::mat4 view{1.0F};           // the camera's view matrix
  example::FramebufferSize size;  // pixels
  example::RenderMode mode;       // wireframe, lit, fov

  friend bool operator==(const Shown&, const Shown&) = default;
};

std::string title(const App& app) {
  char text[160];
  std::snprintf(text, sizeof text, "fly_camera - speed %.2f/s%s%s%s%s",
                app.input.camera_speed * app.camera.speedFactor(),
                app.input.camera_orbit || app.camera.settings().cursor_captured ? " - looking" : "",
                app.mode.wireframe ? " - wireframe" : "", app.mode.lit ? "" : " - flat",
                app.help ? " - W/S/A/D move, hold R reset, Z/X zoom, H help" : "");
  return text;
}

// --show-bindings: the lines, with this layout's key labels where there is a
// display to ask, and no window.
int showBindings(const tovra_input::ActionMap& actions, [[maybe_unused]] const std::string& layer) {
  example::InputLabels labels;
  try {
#ifdef FLY_CAMERA_SDL2
    labels = layer == "sdl2" ? example::sdl2InputLabels() : example::glfwInputLabels();
#else
    labels = example::glfwInputLabels();
#endif
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "fly_camera: the key labels are left out: %s\n", e.what());
  }
  std::fputs(example::bindingsList(actions, labels.keys, labels.pad_family).c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "fly_camera: cannot write the bindings to stdout: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int run(const Options& options) {
  App app;
  // A bad file stops the program before any window opens, the map unchanged.
  // It binds the actions over the example's defaults; a file of intents alone loads too.
  if (!options.bindings.empty()) {
    const example::AppActions defaults = example::defaultActions();
    if (const auto error = tovra_input::loadBindings(options.bindings, app.actions.map, defaults.map)) {
      std::fprintf(stderr, "fly_camera: %s\n", error->message().c_str());
      return 1;
    }
  }
  if (options.show_bindings) return showBindings(app.actions.map, options.window);
  // A screenshot that cannot be written is said now, not after the session (throws).
  if (!options.screenshot.empty()) example::checkScreenshot(options.screenshot);
  app.input.camera_speed = walking_speed;
  tovra_input::FlyCameraSettings settings;
  settings.cursor_captured = options.capture;
  app.camera = tovra_input::FlyCamera(start_position, 0.0, 0.0, settings);
  const example::WindowOptions window_options{options.width, options.height};
  const tovra_input::Bindings& bindings = app.actions.map.intents;
  example::FrameInput source(app.input, app.pads, bindings, options.record, options.replay);
#ifdef FLY_CAMERA_SDL2
  const auto window =
      options.window == "sdl2"
          ? example::openSdl2Window(window_options, source.windowState(), source.windowPads(), bindings)
          : example::openGlfwWindow(window_options, source.windowState(), source.windowPads(), bindings);
#else
  const auto window =
      example::openGlfwWindow(window_options, source.windowState(), source.windowPads(), bindings);
#endif
  source.start();
  if (options.capture) window->captureCursor(true);
  const example::Scene scene;
#ifdef FLY_CAMERA_UI
  std::optional<example::Panel> panel;
  if (options.ui) {
    window->startUi();
    const std::string& save_path = !options.save_bindings.empty() ? options.save_bindings
                                   : !options.bindings.empty()    ? options.bindings
                                                                  : std::string(default_save_path);
    panel.emplace(example::defaultActions().map, save_path, window->keyLabels(), options.capture);
  }
  int settle = 0;            // frames the UI runs on for
  std::string last_widgets;  // the panel's widgets last traced
#endif

  std::string last_line;
  std::string last_title;
  std::optional<Shown> shown;  // none until the first frame is drawn
  std::uint64_t frames = 0;    // frames run
  std::uint64_t draws = 0;     // frames drawn
  // Nothing but the window system's next event can change what a frame
  // would show: the loop sleeps until it comes.
  bool idle = false;
  Clock::time_point last = Clock::now();
  Clock::time_point due = last;
  while (!app.input.should_close && !window->closeRequested()) {
    source.beginFrame();
    if (idle) {
      window->waitEvents();
    } else {
      window->pumpEvents(std::chrono::duration<double>(due - Clock::now()).count());
    }
    const Clock::time_point now = Clock::now();
    const std::optional<double> dt =
        source.frame(std::chrono::duration<double>(now - last).count(), window->refusedEvents());
    if (!dt) break;  // the recording played to its end
    last = now;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_period));
    due = idle ? now + period : std::max(due + period, now);
    ++frames;

#ifdef FLY_CAMERA_UI
    // The UI sees the frame's events first: its claims decide who gets them.
    if (panel) {
      window->uiNewFrame();
      panel->claim(app.input, app.pads, app.actions.map);
    }
#endif
    // After an idle wait nothing was held until the events that ended it,
    // which a frame takes at its end: nothing moves for the time slept.
    step(app, *dt, idle ? 0.0 : *dt);
    bool draw_ui = false;
#ifdef FLY_CAMERA_UI
    if (panel) {
      panel->draw(app.input, app.pads, app.camera, app.actions.map);
      draw_ui = true;
    }
#endif
    if (std::string t = title(app); t != last_title) {
      window->setTitle(t);
      last_title = std::move(t);
    }
    const Shown view{app.camera.viewMatrix(), window->framebufferSize(), app.mode};
    if (window->takeDamage() || shown != view || draw_ui) {
      scene.draw(view.view, view.size, view.mode);
#ifdef FLY_CAMERA_UI
      if (draw_ui) {
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      }
#endif
      window->swapBuffers();
      shown = view;
      ++draws;
    }
    if (options.trace) {
      const example::TracedActions traced{&app.actions.map, &app.action_state, app.actions.zoom, app.mode.fov,
                                          app.help};
      std::string line = example::traceLine(app.input, source.refused(), app.camera, traced);
#ifdef FLY_CAMERA_UI
      if (panel) line += example::uiHeldText(app.input) + panel->traceText(app.actions.map);
#endif
      // The counts alone do not make a line: they show what ran and what was drawn.
      if (line != last_line) {
        std::printf("frame=%llu drawn=%llu %s\n", static_cast<unsigned long long>(frames),
                    static_cast<unsigned long long>(draws), line.c_str());
        std::fflush(stdout);
        last_line = std::move(line);
      }
#ifdef FLY_CAMERA_UI
      // Where the panel's widgets are, for whoever drives it.
      if (panel && panel->widgets() != last_widgets) {
        last_widgets = panel->widgets();
        std::printf("%s\n", last_widgets.c_str());
        std::fflush(stdout);
      }
#endif
    }
    // A frame with events is followed by one without, where what happened
    // in it (presses, releases, movement, one-shot intents) has ended.
    idle = !source.paced() && !held(app) && app.input.events.empty();
#ifdef FLY_CAMERA_UI
    if (panel) {
      settle = !app.input.events.empty() || !app.input.ui_events.empty() ? ui_settle_frames
                                                                         : std::max(settle - 1, 0);
      idle = idle && settle == 0;
    }
#endif
  }
  // A recording that failed was reported as it did; the status says so too.
  const bool recorded = source.finish();

  if (!options.screenshot.empty()) {
    // The swap left the back buffer undefined: draw the last frame again.
    scene.draw(app.camera.viewMatrix(), window->framebufferSize(), app.mode);
#ifdef FLY_CAMERA_UI
    // The panel as the last frame drew it: its draw data lasts until the next frame.
    if (panel) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
#endif
    example::saveScreenshot(options.screenshot, window->framebufferSize());
  }
  if (options.trace) {
    std::printf("closed\n");
    std::fflush(stdout);
  }
  return recorded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options;
    CLI::App cli{"A free-flying camera over a field of boxes, driven by tovra_input.", "fly_camera"};
    cli.add_flag("--trace", options.trace,
                 "Print one line for each frame whose input or camera changed, after the frame's number and "
                 "the count of frames drawn");
    cli.add_flag("--capture", options.capture,
                 "Capture the cursor: the mouse always looks around, without the right button");
    // An empty name would quietly mean none: no screenshot, the session unrecorded, live, or the defaults.
    // The validators go unnamed: each option says FILE once in --help.
    const CLI::Validator named(
        [](const std::string& name) {
          return name.empty() ? std::string("the file name is empty") : std::string();
        },
        "");
    // The extension names the format; one it does not write is refused, not written as another.
    const CLI::Validator image(
        [](const std::string& name) {
          return example::screenshotFormat(name)
                     ? std::string()
                     : "the extension names no format it writes: .png, .jpg or .jpeg";
        },
        "");
    cli.add_option("--screenshot", options.screenshot,
                   "Write the last frame to this file on exit: PNG, or JPEG for .jpg and .jpeg")
        ->check(named)
        ->check(image)
        ->type_name("FILE");
    CLI::Option* record =
        cli.add_option("--record", options.record,
                       "Record the session to this file, frame by frame (GLFW window layer)")
            ->check(named)
            ->type_name("FILE");
    cli.add_option("--replay", options.replay, "Play this recording instead of the keyboard and mouse")
        ->check(named)
        ->type_name("FILE")
        ->excludes(record);
    cli.add_option("--bindings", options.bindings,
                   "Read bindings of intents and actions from this TOML file, over the defaults")
        ->check(named)
        ->type_name("FILE");
    cli.add_flag("--show-bindings", options.show_bindings,
                 "Print what drives each intent and action, with the key labels of this keyboard layout, "
                 "and exit");
#ifdef FLY_CAMERA_UI
    CLI::Option* ui =
        cli.add_flag("--ui", options.ui,
                     "Show a Dear ImGui panel over the view: speed, mouse sensitivity, invert-y, "
                     "and every binding, rebound by a click and saved to a bindings file")
            ->excludes(record)
            ->excludes("--replay");
    cli.add_option("--save-bindings", options.save_bindings,
                   std::string("Where the panel's save writes the bindings (default: the --bindings file, "
                               "else ") +
                       default_save_path + ")")
        ->check(named)
        ->type_name("FILE")
        ->needs(ui);
#endif
    cli.add_option_function<std::string>(
           "--size",
           [&](const std::string& text) {
             if (!parseSize(text, options.width, options.height)) {
               throw CLI::ValidationError("--size",
                                          "expected WxH, each from 1 to 16384 pixels, not '" + text + "'");
             }
           },
           "Window size in screen pixels, WxH (default 1280x720)")
        ->type_name("WxH");
#ifdef FLY_CAMERA_SDL2
    cli.add_option("--window", options.window, "Window layer: glfw (default) or sdl2")
        ->check(CLI::IsMember({"glfw", "sdl2"}));
#else
    cli.add_option("--window", options.window, "Window layer: glfw (this build has no SDL2)")
        ->check(CLI::IsMember({"glfw"}));
#endif
    cli.set_version_flag("--version", std::string("fly_camera ") + TOVRA_INPUT_VERSION,
                         "Print the version and exit");
    try {
      cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
      return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
      return cli.exit(e);
    } catch (const CLI::ParseError& e) {  // bad usage: one line, exit 2, before any window or file
      std::fprintf(stderr, "fly_camera: %s (see --help)\n", tovra_input::textForMessage(e.what()).c_str());
      return 2;
    }
    // Recording watches focus changes where they fall among the events, which only the GLFW layer lets it.
    if (!options.record.empty() && options.window != "glfw") {
      std::fprintf(stderr, "fly_camera: --record needs --window glfw\n");
      return 2;
    }
    return run(options);
  } catch (const std::exception& e) {
    // Escaped where a library's text slipped through with a control character in it.
    std::fprintf(stderr, "fly_camera: %s\n", tovra_input::textForMessage(e.what()).c_str());
    return 1;
  }
}
