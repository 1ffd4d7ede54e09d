#include <tovra_input/recording.hpp>

#include <bit>
#include <cstdio>

namespace tovra_input {
namespace {

void add(std::string& out, double v) {
  char text[24];
  std::snprintf(text, sizeof text, " %016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  out += text;
}

void add(std::string& out, std::uint64_t v) { out += ' ' + std::to_string(v); }

void add(std::string& out, const KeySet& set) {
  for (const std::uint64_t w : set.words) add(out, w);
}

}  // namespace

std::string stateFingerprint(const InputState& s) {
  std::string out;
  add(out, s.keys_pressed);
  add(out, s.keys_just_pressed);
  add(out, s.keys_just_released);
  for (const double v :
       {s.mouse.x, s.mouse.y, s.mouse.dx, s.mouse.dy, s.mouse.scroll_x, s.mouse.scroll_y, s.camera_speed}) {
    add(out, v);
  }
  for (const bool b :
       {s.mouse.left_pressed, s.mouse.right_pressed, s.mouse.middle_pressed, s.camera_move_forward,
        s.camera_move_back, s.camera_move_left, s.camera_move_right, s.camera_move_up, s.camera_move_down,
        s.camera_orbit, s.should_close, s.toggle_wireframe, s.toggle_pipeline, s.reset_camera}) {
    out += b ? '1' : '0';
  }
  add(out, std::uint64_t{s.max_events});
  add(out, static_cast<std::uint64_t>(s.mods));
  add(out, s.dropped_events);
  add(out, std::uint64_t{s.bound_held_intents});
  out += " events";
  for (const InputEvent& e : s.events) {
    add(out, static_cast<std::uint64_t>(e.tag()));
    if (const KeyEventData* k = e.keyData()) {
      add(out, std::uint64_t{k->scancode});
      add(out, static_cast<std::uint64_t>(k->key));
      add(out, static_cast<std::uint64_t>(k->mods));
    } else if (const MouseMoveData* m = e.mouseMoveData()) {
      for (const double v : {m->x, m->y, m->dx, m->dy}) add(out, v);
    } else if (const MouseButtonData* b = e.mouseButtonData()) {
      for (const double v : {b->x, b->y}) add(out, v);
      add(out, static_cast<std::uint64_t>(b->button));
      add(out, static_cast<std::uint64_t>(b->mods));
    } else if (const MouseScrollData* sc = e.mouseScrollData()) {
      for (const double v : {sc->x_offset, sc->y_offset, sc->x, sc->y}) add(out, v);
    } else {
      add(out, static_cast<std::uint64_t>(*e.codepoint()));
    }
  }
  return out;
}

}  // namespace tovra_input
