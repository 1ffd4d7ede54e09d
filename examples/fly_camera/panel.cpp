#include "panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <tovra_input/bindings_file.hpp>
#include <tovra_input/chord.hpp>
#include <tovra_input/imgui.hpp>
#include <tovra_input/names.hpp>

#include "bindings_list.hpp"

namespace example {

namespace {

using tovra_input::ActionBinding;
using tovra_input::ActionError;
using tovra_input::ActionId;
using tovra_input::CaptureStatus;
using tovra_input::Chord;
using tovra_input::ConflictChoice;

constexpr float min_speed = 0.5F;         // units per second, the speed slider's ends
constexpr float max_speed = 50.0F;        //
constexpr float min_sensitivity = 0.2F;   // milliradians per pixel, the sensitivity slider's ends
constexpr float max_sensitivity = 10.0F;  //
constexpr float binding_column = 170.0F;  // where a row's buttons start, pixels from the panel's left
constexpr float milliradians = 1000.0F;   // per radian

// The key that hides and shows the panel (a name, so that a code the Key
// enumeration leaves out is looked up, not written as a number).
const tovra_input::Key panel_key = *tovra_input::keyFromName("f10");

// `camera_move_forward`, or `zoom negative` for a direction of an axis.
std::string targetText(const tovra_input::ActionMap& map, ActionBinding target) {
  std::string text(map.actionName(target.action));
  const std::optional<tovra_input::ActionKind> kind = map.kindOf(target.action);
  if (!kind || *kind == tovra_input::ActionKind::button) return text;
  for (const DirectionName& d : directionsOf(*kind)) {
    if (d.direction == target.direction) text.append(" ").append(d.word);
  }
  return text;
}

// `w [Z]`: the chord and, where its keys print something, what they say.
std::string chordWithLabel(const Chord& chord, const KeyLabels& labels) {
  std::string text = tovra_input::chordText(chord);
  if (const std::string label = keyLabel(chord, labels); !label.empty()) text += " [" + label + "]";
  return text;
}

// Before an item `width` pixels wide that follows another in a row of
// bindings: on the same line if it fits in the panel, else on the next, under
// the row's first, so that every button stays on the panel and clickable.
void wrapOrSameLine(float width) {
  const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
  if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) {
    ImGui::SameLine();
  } else {
    ImGui::SetCursorPosX(binding_column);
  }
}

}  // namespace

Panel::Panel(const tovra_input::ActionMap& defaults, std::string save_path, KeyLabels labels,
             bool cursor_captured)
    : defaults_(defaults),
      save_path_(std::move(save_path)),
      labels_(std::move(labels)),
      cursor_captured_(cursor_captured) {
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;               // nothing written beside the user's files
  io.ConfigInputTextCursorBlink = false;  // a blinking cursor would keep the frames going
  // A captured cursor's position is virtual, wherever the looking took it:
  // ImGui never sees it, so no hover or click on the panel stops the look.
  if (cursor_captured_) io.ConfigFlags |= ImGuiConfigFlags_NoMouse | ImGuiConfigFlags_NoMouseCursorChange;
  ImGuiStyle& style = ImGui::GetStyle();
  style.FramePadding.y = 2.0F;
  style.ItemSpacing.y = 3.0F;
}

std::string Panel::captured() const {
  return capture_.pad_button ? std::string(tovra_input::gamepadButtonName(*capture_.pad_button))
                             : tovra_input::chordText(capture_.input);
}

void Panel::claim(tovra_input::InputState& input, const tovra_input::Gamepads& pads,
                  tovra_input::ActionMap& map) {
  // While a capture waits the keyboard is the panel's: F10 is seen among
  // the events, before the claims take them. (In a text field it is the field's.)
  const bool pressed_while_waiting =
      capture_.status == CaptureStatus::waiting &&
      std::ranges::any_of(input.events, [](const tovra_input::InputEvent& event) {
        return event.tag() == tovra_input::InputEventTag::key_press && event.keyData()->key == panel_key;
      });
  claims_ = tovra_input::imguiClaims(ImGui::GetIO());
  // With the cursor captured the mouse always looks.
  if (cursor_captured_) claims_.mouse = false;
  // The input being captured moves nothing: everything is the UI's meanwhile.
  if (capture_.status == CaptureStatus::waiting) {
    // The panel's own key is passed over: it hides the panel, which cancels
    // the capture, and is never bound to what it would then also drive.
    for (const tovra_input::InputEvent& event : input.events) {
      const tovra_input::KeyEventData* key = event.keyData();
      if (key != nullptr && key->key == panel_key) continue;
      if (capture_.feed(event, map)) break;
    }
    if (capture_.status == CaptureStatus::waiting) capture_.takePads(pads.pads, map);
    claims_ = {.mouse = true, .keyboard = true, .text = true};
  }
  input.applyClaims(claims_, map.intents);
  if (capture_.status == CaptureStatus::captured) {
    const std::string what = targetText(map, capture_.target);
    const std::string chord = captured();
    const ActionError error = capture_.apply(map);
    note_ = error == ActionError::none
                ? what + ": " + chord
                : what + ": " + chord + " refused: " + std::string(tovra_input::actionErrorText(error));
  } else if (capture_.status == CaptureStatus::cancelled) {
    capture_.status = CaptureStatus::idle;
    note_ = "rebinding cancelled";
  }
  if (pressed_while_waiting || input.keys_just_pressed.contains(panel_key)) {
    shown_ = !shown_;
    if (!shown_ && capture_.status != CaptureStatus::idle) capture_.cancel();
  }
}

void Panel::noteWidget(const std::string& name) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  char at[64];
  std::snprintf(at, sizeof at, "=(%d,%d)", static_cast<int>(std::lround((min.x + max.x) / 2)),
                static_cast<int>(std::lround((min.y + max.y) / 2)));
  widgets_.append(" ").append(name).append(at);
}

void Panel::startCapture(const tovra_input::InputState& input, const tovra_input::Gamepads& pads,
                         const tovra_input::ActionMap& map, ActionBinding target,
                         const tovra_input::CaptureOptions& options) {
  const ActionError error = capture_.start(map, target, input, options, pads.pads);
  note_ = error == ActionError::none
              ? std::string()
              : targetText(map, target) + ": " + std::string(tovra_input::actionErrorText(error));
}

void Panel::save(const tovra_input::ActionMap& map) {
  if (const auto error = tovra_input::saveBindings(save_path_, map, defaults_)) {
    note_ = error->message();
    std::fprintf(stderr, "fly_camera: %s\n", note_.c_str());
    return;
  }
  note_ = "saved";
}

void Panel::drawCapture(tovra_input::ActionMap& map) {
  if (capture_.status == CaptureStatus::waiting) {
    ImGui::TextWrapped("Press the input for %s (Escape cancels)", targetText(map, capture_.target).c_str());
    return;
  }
  if (capture_.status != CaptureStatus::conflict) return;
  std::string others;
  for (const ActionBinding& other : capture_.conflicts) {
    if (!others.empty()) others += ", ";
    others += targetText(map, other);
  }
  const std::string input = capture_.pad_button ? captured() : chordWithLabel(capture_.input, labels_);
  ImGui::TextWrapped("%s is bound to %s already. For %s:", input.c_str(), others.c_str(),
                     targetText(map, capture_.target).c_str());
  const auto choice = [&](const char* label, const char* name, ConflictChoice chosen) {
    const bool clicked = ImGui::Button(label);
    noteWidget(name);
    if (!clicked) return;
    const std::string chord = captured();
    const std::string what = targetText(map, capture_.target);
    if (const ActionError error = capture_.apply(map, chosen); error != ActionError::none) {
      note_ = what + ": " + chord + " refused: " + std::string(tovra_input::actionErrorText(error));
    } else {
      note_ = chosen == ConflictChoice::cancel ? std::string("rebinding cancelled") : what + ": " + chord;
    }
  };
  choice("swap", "swap", ConflictChoice::swap);
  ImGui::SameLine();
  choice("unbind the other", "unbind_other", ConflictChoice::unbind_other);
  ImGui::SameLine();
  choice("cancel", "cancel", ConflictChoice::cancel);
}

void Panel::drawBindings(const tovra_input::InputState& input, const tovra_input::Gamepads& pads,
                         tovra_input::ActionMap& map) {
  ImGui::TextUnformatted("Bindings: click one to rebind it, + to add one");
  // Pad buttons carry the labels of the first pad connected.
  const auto* const first =
      std::ranges::find_if(pads.pads, [](const tovra_input::Gamepad& pad) { return pad.connected; });
  // A pointer rather than an optional: GCC 12 at -O3 reads an engaged
  // optional's value as maybe uninitialised (-Wmaybe-uninitialized).
  const tovra_input::GamepadFamily* const family = first != pads.pads.end() ? &first->family : nullptr;
  for (std::size_t i = 0; i < map.count && i < tovra_input::max_actions; ++i) {
    const auto id = static_cast<ActionId>(i);
    const std::string_view name = map.actionName(id);
    for (const auto& [direction, word] : directionsOf(map.kinds[i])) {
      std::string row(name);
      if (!word.empty()) row.append(" ").append(word);
      const std::string widget =
          word.empty() ? std::string(name) : std::string(name) + "." + std::string(word);
      ImGui::PushID(
          static_cast<int>(i * tovra_input::axis_direction_count + static_cast<std::size_t>(direction)));
      ImGui::TextUnformatted(row.c_str());
      ImGui::SameLine(binding_column);
      bool row_start = true;  // the row's first item: placed by SameLine(binding_column)
      const auto place = [&row_start](const char* text, bool button) {
        if (std::exchange(row_start, false)) return;
        wrapOrSameLine(ImGui::CalcTextSize(text).x + (button ? 2 * ImGui::GetStyle().FramePadding.x : 0.0F));
      };
      const ActionBinding target{id, direction};
      for (const Chord& chord : map.inputsOf(id, direction)) {
        ImGui::PushID(static_cast<int>(chord.code) * 64 + static_cast<int>(chord.mods) * 2 +
                      static_cast<int>(chord.input));
        const std::string text = chordWithLabel(chord, labels_);
        place(text.c_str(), true);
        const bool clicked = ImGui::Button(text.c_str());
        noteWidget("rebind." + widget + "." + tovra_input::chordText(chord));
        if (clicked) startCapture(input, pads, map, target, {.replacing = chord});
        ImGui::PopID();
      }
      if (map.kinds[i] == tovra_input::ActionKind::button) {
        for (const tovra_input::GamepadButton button : map.padButtonsOf(id)) {
          std::string text(tovra_input::gamepadButtonName(button));
          if (family != nullptr)
            text.append(" [").append(tovra_input::gamepadButtonLabel(button, *family)).append("]");
          place(text.c_str(), false);
          ImGui::TextUnformatted(text.c_str());
        }
      }
      place("+", true);
      if (ImGui::Button("+")) startCapture(input, pads, map, target, {});
      noteWidget("add." + widget);
      ImGui::PopID();
    }
  }
}

void Panel::draw(tovra_input::InputState& input, const tovra_input::Gamepads& pads,
                 tovra_input::FlyCamera& camera, tovra_input::ActionMap& map) {
  widgets_ = "ui";
  if (!shown_) return;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos({0.0F, 0.0F}, ImGuiCond_Always);
  ImGui::SetNextWindowSize({panel_width, io.DisplaySize.y}, ImGuiCond_Always);
  ImGui::Begin("fly_camera", nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  {
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    char rect[96];
    std::snprintf(rect, sizeof rect, " panel=(%d,%d,%d,%d)", static_cast<int>(at.x), static_cast<int>(at.y),
                  static_cast<int>(at.x + size.x), static_cast<int>(at.y + size.y));
    widgets_ += rect;
  }
  ImGui::PushItemWidth(200.0F);
  auto speed = static_cast<float>(input.camera_speed);
  if (ImGui::SliderFloat("speed", &speed, min_speed, max_speed, "%.2f/s",
                         ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp))
    input.camera_speed = speed;
  noteWidget("speed");
  tovra_input::FlyCameraSettings settings = camera.settings();
  auto sensitivity = static_cast<float>(settings.mouse_sensitivity) * milliradians;
  const bool turned =
      ImGui::SliderFloat("mouse sensitivity", &sensitivity, min_sensitivity, max_sensitivity, "%.2f mrad/px",
                         ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
  noteWidget("sensitivity");
  const bool inverted = ImGui::Checkbox("invert y", &settings.invert_y);
  noteWidget("invert_y");
  if (turned || inverted) {
    settings.mouse_sensitivity = sensitivity / milliradians;
    camera.setSettings(settings);  // the sliders' ranges keep it valid
  }
  ImGui::InputText("view name", view_name_.data(), view_name_.size());
  noteWidget("name");
  ImGui::PopItemWidth();
  if (ImGui::Button("save")) save(map);
  noteWidget("save");
  ImGui::SameLine();
  ImGui::Text("bindings to %s", tovra_input::textForMessage(save_path_).c_str());
  if (!note_.empty()) ImGui::TextWrapped("%s", note_.c_str());
  drawCapture(map);
  ImGui::Separator();
  drawBindings(input, pads, map);
  ImGui::TextDisabled("F10 hides this panel");
  ImGui::End();
}

std::string Panel::traceText(const tovra_input::ActionMap& map) const {
  std::string text = shown_ ? " panel=on claims=[" : " panel=off claims=[";
  const char* separator = "";
  for (const auto& [claimed, name] :
       {std::pair{claims_.mouse, "mouse"}, std::pair{claims_.keyboard, "keyboard"},
        std::pair{claims_.text, "text"}}) {
    if (!claimed) continue;
    text.append(separator).append(name);
    separator = " ";
  }
  // Quoted and escaped: nothing typed into the field forges a field of the line.
  // Appended piece by piece: GCC 12 at -O3 misreads "..." + a temporary string (-Wrestrict).
  text.append("] name=").append(tovra_input::quoteForMessage(view_name_.data())).append(" capture=");
  switch (capture_.status) {
    case CaptureStatus::waiting:
      text.append("waiting(").append(targetText(map, capture_.target)).append(")");
      break;
    case CaptureStatus::conflict: {
      text.append("conflict(").append(captured());
      for (const ActionBinding& other : capture_.conflicts) text.append(":").append(targetText(map, other));
      text += ")";
      break;
    }
    default: text += "idle"; break;
  }
  return text + " note=" + tovra_input::quoteForMessage(note_);
}

}  // namespace example
