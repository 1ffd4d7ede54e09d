/*
 * Formats one frame's input, camera pose and actions as a single line of name=value fields.
 * traceLine() first prints the numbers into fixed buffers, then joins them in a fixed order with
 * lists built by keys(), flags() and actionNames(), which all separate their words through
 * addWord(). An empty list still prints its brackets, so the fields keep their places. Nothing
 * here changes the state it reads.
 */
#include "trace.hpp"

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include <tovra_input/names.hpp>

namespace example {

namespace {

using tovra_input::InputState;
using tovra_input::Key;
using tovra_input::KeyMods;

// Appends `word` to a space-separated list.
void addWord(std::string& list, std::string_view word) {
  // The space goes in only between words, so a list never starts or ends with one.
  if (!list.empty()) list += ' ';
  list += word;
}

// Lists keys by ascending key code, not in the order they were pressed, so equal sets give equal
// text.
std::string keys(const tovra_input::KeySet& set) {
  std::string out;
  for (unsigned k = 0; k < tovra_input::KeySet::size; ++k) {
    if (!set.contains(Key(k))) continue;
    addWord(out, tovra_input::keyText(Key(k)));
  }
  return out;
}

// Words come out in the order of `items`, whichever was set first.
std::string flags(std::initializer_list<std::pair<bool, const char*>> items) {
  std::string out;
  for (const auto& [on, name] : items) {
    if (on) addWord(out, name);
  }
  return out;
}

// The application's actions (ids from intent_count up) in `mask`.
std::string actionNames(const tovra_input::ActionMap& map, tovra_input::ActionMask mask) {
  std::string out;
  // Starts past the built-in intents, which traceLine() prints in a field of their own, and stops
  // at max_actions even if the map's count is larger.
  for (std::size_t i = tovra_input::intent_count; i < map.count && i < tovra_input::max_actions; ++i) {
    const auto id = static_cast<tovra_input::ActionId>(i);
    if ((mask & tovra_input::actionBit(id)) != 0) addWord(out, map.actionName(id));
  }
  return out;
}

}  // namespace

// `actions.state` and `actions.map` are dereferenced without a check, so both must point to live
// objects.
std::string traceLine(const InputState& input, std::uint64_t refused, const tovra_input::FlyCamera& camera,
                      const TracedActions& actions) {
  const InputState& s = input;
  const auto has = [&](KeyMods m) { return tovra_input::hasMods(s.mods, m); };
  // Indexed by the event's tag, so the order must follow the tag values; a new kind of event needs
  // its name added here.
  static const char* const kinds[] = {"key_press",   "key_release",   "key_repeat",   "mouse_move",
                                      "mouse_press", "mouse_release", "mouse_scroll", "char_input"};
  std::string events;
  std::string chars;
  for (const auto& e : s.events) {
    addWord(events, kinds[static_cast<int>(e.tag())]);
    // Only events with a code point reach `chars`: typing `a` adds char_input to `events` and
    // U+0061 to `chars`. The largest 32-bit value takes 10 characters and the terminator, which
    // fits in 16.
    if (const char32_t* c = e.codepoint()) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
      addWord(chars, code);
    }
  }
  const auto dir = s.cameraMoveDir();
  char mouse[256];
  // Seventeen significant digits let a reader recover the exact double, at the price of text such
  // as 0.10000000000000001 for 0.1. Each number takes at most 24 characters, so six of them and
  // the labels fit in 256.
  std::snprintf(mouse, sizeof mouse, "mouse=(%.17g,%.17g) d=(%.17g,%.17g) scroll=(%.17g,%.17g)", s.mouse.x,
                s.mouse.y, s.mouse.dx, s.mouse.dy, s.mouse.scroll_x, s.mouse.scroll_y);
  char direction[96];
  // Plain %g keeps six significant digits, so this field is rounded, unlike the mouse and the
  // pose.
  std::snprintf(direction, sizeof direction, "dir=(%g,%g,%g)", dir[0], dir[1], dir[2]);
  const glm::dvec3 p = camera.position();
  char pose[224];
  std::snprintf(pose, sizeof pose, "pos=(%.17g,%.17g,%.17g) yaw=%.17g pitch=%.17g speed=%.17g", p.x, p.y, p.z,
                camera.yaw(), camera.pitch(), camera.speedFactor());

  std::string line;
  line.append("held=[").append(keys(s.keys_pressed));
  line.append("] pressed=[").append(keys(s.keys_just_pressed));
  line.append("] released=[").append(keys(s.keys_just_released));
  line.append("] mods=[")
      .append(flags({{has(KeyMods::shift), "shift"},
                     {has(KeyMods::control), "ctrl"},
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
  line.append("] refused=").append(std::to_string(refused));
  line.append(" dropped=").append(std::to_string(s.dropped_events));
  line.append(" ").append(pose);
  const tovra_input::ActionState& a = *actions.state;
  char view[96];
  std::snprintf(view, sizeof view, "zoom=%.17g fov=%.17g help=%s", a.value(actions.zoom), actions.fov,
                actions.help ? "on" : "off");
  // `actions` lists the bits of `on` and `fired` those of `triggered`, so one action can appear in
  // both.
  line.append(" actions=[").append(actionNames(*actions.map, a.on));
  line.append("] fired=[").append(actionNames(*actions.map, a.triggered));
  line.append("] ").append(view);
  return line;
}

// Begins with a space so that it can be appended straight to a trace line. Bits 0, 1 and 2 of
// ui_buttons are left, right and middle: a value of 5 prints `left middle`.
std::string uiHeldText(const InputState& input) {
  const auto button = [&](unsigned b) { return (input.ui_buttons & (1U << b)) != 0; };
  return " ui_keys=[" + keys(input.ui_keys) + "] ui_mouse=[" +
         flags({{button(0), "left"}, {button(1), "right"}, {button(2), "middle"}}) + "]";
}

}  // namespace example
