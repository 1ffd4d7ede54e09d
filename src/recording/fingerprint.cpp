/*
 * Flattens an InputState or a Gamepads into one string, so that two states can be compared by
 * comparing text. The add overloads write integers in decimal and floating-point values as their
 * bits in hex, so 0.0 and -0.0 differ and equal NaN bits match. Fields go out in a fixed order
 * without names, so strings are comparable only when the same code built them.
 */
#include <tovra_input/recording.hpp>

#include <bit>
#include <cstdio>

namespace tovra_input {
namespace {

// No rounding, as decimal text might bring: 1.0 gives " 3ff0000000000000". A space, 16 digits and
// the final zero take 18 of the 24 bytes.
void add(std::string& out, double v) {
  char text[24];
  std::snprintf(text, sizeof text, " %016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  out += text;
}

// Callers convert other integers and enums to std::uint64_t first: a narrower integer would be
// ambiguous between this overload and the floating-point ones, and a scoped enum matches none.
void add(std::string& out, std::uint64_t v) { out += ' ' + std::to_string(v); }

void add(std::string& out, float v) {
  char text[16];
  std::snprintf(text, sizeof text, " %08x", static_cast<unsigned>(std::bit_cast<std::uint32_t>(v)));
  out += text;
}

// Goes over the whole name without stopping at a zero, so differences after the terminator show
// too. The cast through unsigned char keeps byte 0xE9 at 233 instead of a huge sign-extended
// number.
void add(std::string& out, const GamepadName& name) {
  for (const char c : name) add(out, std::uint64_t{static_cast<unsigned char>(c)});
}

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
    // Flags follow each other without spaces, straight after the last double; that has a fixed 16
    // digits, so each flag keeps its place.
    out += b ? '1' : '0';
  }
  add(out, std::uint64_t{s.max_events});
  add(out, static_cast<std::uint64_t>(s.mods));
  add(out, s.dropped_events);
  add(out, std::uint64_t{s.bound_held_intents});
  // No event count is written: each event starts with its tag, which settles how many fields
  // follow.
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
      // Only char_input is left here, so the codepoint is present.
      add(out, static_cast<std::uint64_t>(*e.codepoint()));
    }
  }
  return out;
}

std::string stateFingerprint(const Gamepads& g) {
  std::string out;
  for (std::size_t slot = 0; slot < gamepad_slots; ++slot) {
    // Empty slots are written too, so a pad's place in the string tells its slot.
    const Gamepad& p = g.pads[slot];
    out += " pad";
    for (const bool b : {p.connected, p.just_connected, p.just_disconnected}) out += b ? '1' : '0';
    add(out, static_cast<std::uint64_t>(p.family));
    add(out, p.name);
    for (const GamepadButtons set : {p.held, p.just_pressed, p.just_released})
      add(out, std::uint64_t{set.bits});
    for (const float v : p.raw) add(out, v);
    for (const float v : p.axes) add(out, v);
  }
  // Refusals changed nothing: a recording keeps only their count (Player::refused).
  for (const std::uint64_t v : {std::uint64_t{g.max_events}, g.dropped_events, g.stale_events}) add(out, v);
  out += " events";
  for (const GamepadEvent& e : g.events) {
    // Written whatever the kind: value and name count even for a button event, which
    // Encoder::padEvent stores without them, so a replayed event matches only if those fields are
    // equal as well.
    for (const std::uint64_t v : {std::uint64_t{static_cast<std::uint8_t>(e.kind)}, std::uint64_t{e.slot},
                                  std::uint64_t{e.code}, std::uint64_t{e.unused}})
      add(out, v);
    add(out, e.value);
    add(out, e.name);
  }
  return out;
}

}  // namespace tovra_input
