#include <tovra_input/input.hpp>

#include <bit>
#include <cstdint>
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

// A bit test rather than std::isfinite: -ffast-math in the including project
// folds std::isfinite to true.
constexpr bool isFinite(double v) noexcept {
  constexpr std::uint64_t exponent = 0x7FF0'0000'0000'0000;
  return (std::bit_cast<std::uint64_t>(v) & exponent) != exponent;
}
constexpr bool isFinite(double a, double b) noexcept { return isFinite(a) && isFinite(b); }

// The held intents that some held key or button is bound to under `b`.
IntentMask boundHeld(const InputState& s, const Bindings& b) noexcept {
  IntentMask m = 0;
  for (std::size_t w = 0; w < s.keys_pressed.words.size(); ++w) {
    for (std::uint64_t bits = s.keys_pressed.words[w]; bits != 0; bits &= bits - 1) {
      m |= b.keys[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
    }
  }
  if (s.mouse.left_pressed) m |= b.buttons[static_cast<std::size_t>(MouseButton::left)];
  if (s.mouse.right_pressed) m |= b.buttons[static_cast<std::size_t>(MouseButton::right)];
  if (s.mouse.middle_pressed) m |= b.buttons[static_cast<std::size_t>(MouseButton::middle)];
  return static_cast<IntentMask>(m & held_intents);
}

// After a key or button event: `pressed` holds the intents of the input that
// went down (none for a release or repeat). Held flags turn on when their
// input goes down and off once nothing held is bound to them any more; flags
// bindings did not turn on are the application's and stay as they are.
void driveIntents(InputState& s, const Bindings& b, IntentMask pressed) noexcept {
  const IntentMask held = boundHeld(s, b);
  const auto on =
      static_cast<IntentMask>((held & ~s.bound_held_intents) | (pressed & held) | (pressed & ~held_intents));
  const auto off = static_cast<IntentMask>(s.bound_held_intents & ~held);
  s.bound_held_intents = held;
  for (unsigned bits = on | off; bits != 0; bits &= bits - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(bits));
    s.*intent_flags[i] = ((on >> i) & 1U) != 0;
  }
}

bool* buttonFlag(MouseState& m, MouseButton button) noexcept {
  switch (button) {
    case MouseButton::left: return &m.left_pressed;
    case MouseButton::right: return &m.right_pressed;
    case MouseButton::middle: return &m.middle_pressed;
  }
  return nullptr;  // buttons 3 to 7 have no held flag
}

bool applyKey(InputState& s, const InputEvent& event, const Bindings& b) noexcept {
  const KeyEventData& k = *event.keyData();
  if (!isKeyCode(k.key)) return false;
  // Mods are stored before the table is read, so a lookup can use them.
  s.mods = k.mods;
  IntentMask pressed = 0;
  if (event.tag() == InputEventTag::key_press) {
    s.keys_pressed.insert(k.key);
    s.keys_just_pressed.insert(k.key);
    pressed = b.keys[static_cast<std::size_t>(k.key)];
  } else if (event.tag() == InputEventTag::key_release && s.keys_pressed.erase(k.key)) {
    // A release with no press before it (held before focus came) is not a new release.
    s.keys_just_released.insert(k.key);
  }
  driveIntents(s, b, pressed);
  return true;
}

bool applyButton(InputState& s, const InputEvent& event, const Bindings& b) noexcept {
  const MouseButtonData& m = *event.mouseButtonData();
  const auto number = static_cast<std::size_t>(m.button);
  if (number > mouse_button_max || !isFinite(m.x, m.y)) return false;
  s.mods = m.mods;
  s.mouse.x = m.x;
  s.mouse.y = m.y;
  const bool down = event.tag() == InputEventTag::mouse_press;
  if (bool* flag = buttonFlag(s.mouse, m.button)) *flag = down;
  driveIntents(s, b, down ? b.buttons[number] : IntentMask{0});
  return true;
}

// A move or a scroll: the cursor goes to (x, y) and (a, b) adds to this frame's sums.
template <double MouseState::*sum_a, double MouseState::*sum_b>
bool applyMotion(MouseState& m, double x, double y, double a, double b) noexcept {
  if (!isFinite(x, y) || !isFinite(a, b)) return false;
  m.x = x;
  m.y = y;
  m.*sum_a += a;
  m.*sum_b += b;
  return true;
}

// Updates the state from `event`; false when the event is refused, with nothing changed.
bool apply(InputState& s, const InputEvent& event, const Bindings& b) noexcept {
  switch (event.tag()) {
    case InputEventTag::key_press:
    case InputEventTag::key_release:
    case InputEventTag::key_repeat: return applyKey(s, event, b);
    case InputEventTag::mouse_move: {
      const MouseMoveData& m = *event.mouseMoveData();
      return applyMotion<&MouseState::dx, &MouseState::dy>(s.mouse, m.x, m.y, m.dx, m.dy);
    }
    case InputEventTag::mouse_press:
    case InputEventTag::mouse_release: return applyButton(s, event, b);
    case InputEventTag::mouse_scroll: {
      const MouseScrollData& m = *event.mouseScrollData();
      return applyMotion<&MouseState::scroll_x, &MouseState::scroll_y>(s.mouse, m.x, m.y, m.x_offset,
                                                                       m.y_offset);
    }
    // Only queued. The constructor stores scalar values only, but copied-in bytes need not be one.
    case InputEventTag::char_input: return isScalarValue(*event.codepoint());
  }
  return false;  // a tag copied in from bytes that is none of the eight kinds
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
  toggle_wireframe = false;
  toggle_pipeline = false;
  reset_camera = false;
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
  for (unsigned bits = held_intents; bits != 0; bits &= bits - 1) {
    this->*intent_flags[static_cast<std::size_t>(std::countr_zero(bits))] = false;
  }
  bound_held_intents = 0;
}

}  // namespace tovra_input
