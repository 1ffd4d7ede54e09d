// The --ui panel: Dear ImGui over the view, with the camera's speed, mouse
// sensitivity and invert-y, a text field (a name for the view), and every
// intent and action with its bindings, each a button that rebinds it
// through Capture; a conflict waits for the user's choice; "save" writes the
// bindings file as a diff over the defaults. F10 hides and shows it.
#pragma once

#include <array>
#include <string>

#include <tovra_input/actions.hpp>
#include <tovra_input/capture.hpp>
#include <tovra_input/fly_camera.hpp>
#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>

#include "window.hpp"

namespace example {

inline constexpr float panel_width = 420.0F;  // screen pixels, along the window's left edge

class Panel {
 public:
  // `defaults` is what the bindings file is saved as a diff over, to
  // `save_path`; `labels` are what the keys say on the user's layout.
  // With `cursor_captured` (--capture) the panel takes no mouse input: the
  // mouse always looks.
  Panel(const tovra_input::ActionMap& defaults, std::string save_path, KeyLabels labels,
        bool cursor_captured = false);

  // After ImGui::NewFrame and before anything reads `input`: a waiting
  // capture takes the frame's events and pads, the UI's claims (everything
  // while a capture waits) are applied, a captured input is bound, and F10
  // hides or shows the panel.
  void claim(tovra_input::InputState& input, const tovra_input::Gamepads& pads, tovra_input::ActionMap& map);

  // The widgets, once the frame's input is read; `input` and `camera` for
  // the settings, `map` for the bindings.
  void draw(tovra_input::InputState& input, const tovra_input::Gamepads& pads, tovra_input::FlyCamera& camera,
            tovra_input::ActionMap& map);

  // For --trace: ` panel=on claims=[mouse keyboard text] name="..."
  // capture=idle note="..."`; a conflict reads `capture=conflict(s:camera_move_back)`.
  [[nodiscard]] std::string traceText(const tovra_input::ActionMap& map) const;
  // For --trace: `ui panel=(x0,y0,x1,y1) name=(x,y) save=(x,y)
  // rebind.camera_move_forward.w=(x,y) ...`, the centres of the widgets the
  // last draw showed, in screen pixels of the window; `ui` alone while hidden.
  [[nodiscard]] const std::string& widgets() const noexcept { return widgets_; }

  // True while a capture waits for its input: the frames go on for it.
  [[nodiscard]] bool capturing() const noexcept {
    return capture_.status == tovra_input::CaptureStatus::waiting;
  }

 private:
  void startCapture(const tovra_input::InputState& input, const tovra_input::Gamepads& pads,
                    const tovra_input::ActionMap& map, tovra_input::ActionBinding target,
                    const tovra_input::CaptureOptions& options);
  void drawCapture(tovra_input::ActionMap& map);
  void drawBindings(const tovra_input::InputState& input, const tovra_input::Gamepads& pads,
                    tovra_input::ActionMap& map);
  [[nodiscard]] std::string captured() const;  // the input captured: `s`, `pad_south`
  void save(const tovra_input::ActionMap& map);
  void noteWidget(const std::string& name);  // the last item's centre, into widgets_

  tovra_input::ActionMap defaults_;
  std::string save_path_;
  KeyLabels labels_;
  bool cursor_captured_ = false;      // --capture: the panel never has the mouse
  bool shown_ = true;                 // F10 hides it
  tovra_input::UiClaims claims_;      // applied this frame
  tovra_input::Capture capture_;      // the rebinding under way
  std::array<char, 64> view_name_{};  // the text field's, NUL-terminated
  std::string note_;                  // the last outcome shown: saved, rebound, an error
  std::string widgets_;               // see widgets()
};

}  // namespace example
