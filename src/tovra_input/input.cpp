#include <tovra_input/input.hpp>

#include <cmath>
#include <new>

namespace tovra_input {
namespace {

// The intent flags in Intent order.
constexpr std::array<bool InputState::*, intent_count> intent_flags{
    &InputState::camera_move_forward, &InputState::camera_move_back, &InputState::camera_move_left,
    &InputState::camera_move_right,   &InputState::camera_move_up,   &InputState::camera_move_down,
    &InputState::camera_orbit,        &InputState::should_close,     &InputState::toggle_wireframe,
    &InputState::toggle_pipeline,     &InputState::reset_camera,
};
// Intents before this one follow held inputs.
constexpr std::size_t held_intents_end = Bindings::index(Intent::camera_orbit) + 1;
constexpr std::size_t one_shot_begin = Bindings::index(Intent::toggle_wireframe);

std::uint8_t heldButtons(const MouseState& m) noexcept {
  return static_cast<std::uint8_t>((m.left_pressed ? 1U : 0U) | (m.right_pressed ? 2U : 0U) |
                                   (m.middle_pressed ? 4U : 0U));
}

bool anyBoundHeld(const InputState& s, const Bindings& b, std::size_t intent) noexcept {
  return b.keys[intent].intersects(s.keys_pressed) || (b.buttons[intent] & heldButtons(s.mouse)) != 0;
}

// `bound(i)` tells whether the input that went down or up is bound to intent i.
template <class Bound>
void pressIntents(InputState& s, Bound bound) noexcept {
  for (std::size_t i = 0; i < intent_count; ++i) {
    if (bound(i)) s.*intent_flags[i] = true;
  }
}
// A held intent stays on while any other input bound to it is still held.
template <class Bound>
void releaseIntents(InputState& s, const Bindings& b, Bound bound) noexcept {
  for (std::size_t i = 0; i < held_intents_end; ++i) {
    if (bound(i)) s.*intent_flags[i] = anyBoundHeld(s, b, i);
  }
}

bool isFinite(double a, double b) noexcept { return std::isfinite(a) && std::isfinite(b); }

bool* buttonFlag(MouseState& m, MouseButton button) noexcept {
  switch (button) {
    case MouseButton::left: return &m.left_pressed;
    case MouseButton::right: return &m.right_pressed;
    case MouseButton::middle: return &m.middle_pressed;
  }
  return nullptr;  // buttons 3 to 7 have no held flag
}

// Updates the state from `event`; false when the event is refused, with nothing changed.
bool apply(InputState& s, const InputEvent& event, const Bindings& b) noexcept {
  if (const KeyEventData* k = event.keyData()) {
    if (!KeySet::covers(k->key)) return false;
    s.mods = k->mods;
    const auto bound = [&](std::size_t i) { return b.keys[i].contains(k->key); };
    if (event.tag() == InputEventTag::key_press) {
      s.keys_pressed.insert(k->key);
      s.keys_just_pressed.insert(k->key);
      pressIntents(s, bound);
    } else if (event.tag() == InputEventTag::key_release && s.keys_pressed.erase(k->key)) {
      // A release with no press before it (held before focus came) is not a new release.
      s.keys_just_released.insert(k->key);
      releaseIntents(s, b, bound);
    }
    return true;
  }
  if (const MouseButtonData* m = event.mouseButtonData()) {
    const auto number = static_cast<unsigned>(m->button);
    if (number > mouse_button_max || !isFinite(m->x, m->y)) return false;
    s.mods = m->mods;
    s.mouse.x = m->x;
    s.mouse.y = m->y;
    const bool down = event.tag() == InputEventTag::mouse_press;
    if (bool* flag = buttonFlag(s.mouse, m->button)) *flag = down;
    const auto bound = [&](std::size_t i) { return ((b.buttons[i] >> number) & 1U) != 0; };
    if (down) {
      pressIntents(s, bound);
    } else {
      releaseIntents(s, b, bound);
    }
    return true;
  }
  if (const MouseMoveData* m = event.mouseMoveData()) {
    if (!isFinite(m->x, m->y) || !isFinite(m->dx, m->dy)) return false;
    s.mouse.x = m->x;
    s.mouse.y = m->y;
    s.mouse.dx += m->dx;
    s.mouse.dy += m->dy;
    return true;
  }
  if (const MouseScrollData* m = event.mouseScrollData()) {
    if (!isFinite(m->x, m->y) || !isFinite(m->x_offset, m->y_offset)) return false;
    s.mouse.x = m->x;
    s.mouse.y = m->y;
    s.mouse.scroll_x += m->x_offset;
    s.mouse.scroll_y += m->y_offset;
    return true;
  }
  return true;  // char_input: only queued
}

}  // namespace

bool InputState::handleEvent(const InputEvent& event, const Bindings& bindings) noexcept {
  if (!apply(*this, event, bindings)) return false;
  if (events.size() < max_events) {
    try {
      events.push_back(event);
      return true;
    } catch (const std::bad_alloc&) {
      // Out of memory counts as a full list: the state is updated, the event is not queued.
    }
  }
  ++dropped_events;
  return false;
}

void InputState::endFrame() noexcept {
  keys_just_pressed.clear();
  keys_just_released.clear();
  mouse.clearDeltas();
  for (std::size_t i = one_shot_begin; i < intent_count; ++i) this->*intent_flags[i] = false;
  events.clear();
}

void InputState::releaseAll() noexcept {
  keys_just_released.insertAll(keys_pressed);
  keys_pressed.clear();
  mouse.left_pressed = false;
  mouse.right_pressed = false;
  mouse.middle_pressed = false;
  // Lock states are not held keys; they survive.
  mods = mods & (KeyMods::caps_lock | KeyMods::num_lock);
  for (std::size_t i = 0; i < held_intents_end; ++i) this->*intent_flags[i] = false;
}

}  // namespace tovra_input
