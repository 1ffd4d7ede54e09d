#include <tovra_input/capture.hpp>

#include <cstddef>

namespace tovra_input {
namespace {

constexpr std::size_t held_buttons = 3;  // left, right and middle: what bindings take

// True when `c` matches the cancel input `cancel`: the same key or button,
// and, for a chord, exactly its modifiers.
bool cancels(const std::optional<Chord>& cancel, const Chord& c) noexcept {
  return cancel && cancel->input == c.input && cancel->code == c.code &&
         (cancel->mods == KeyMods::none || cancel->mods == c.mods);
}

}  // namespace

std::vector<ActionBinding> bindingsOf(const ActionMap& map, const Chord& input) {
  std::vector<ActionBinding> found;
  for (std::size_t id = 0; id < std::min<std::size_t>(map.count, max_actions); ++id) {
    for (std::size_t d = 0; d < axis_direction_count; ++d) {
      const ActionBinding b{static_cast<ActionId>(id), AxisDirection(d)};
      if (map.isBound(b.action, input, b.direction)) found.push_back(b);
    }
  }
  return found;
}

ActionError Capture::start(const ActionMap& map, ActionBinding what, const InputState& held,
                           const CaptureOptions& opts) {
  const std::optional<ActionKind> kind = map.kindOf(what.action);
  if (!kind) return ActionError::unknown_action;
  if (static_cast<std::size_t>(what.direction) >= directionCount(*kind)) return ActionError::wrong_kind;
  if (opts.replacing && !map.isBound(what.action, *opts.replacing, what.direction))
    return ActionError::bad_input;
  *this = {};
  status = CaptureStatus::waiting;
  target = what;
  options = opts;
  ignored_keys = held.keys_pressed;
  ignored_keys.insertAll(held.ui_keys);
  ignored_buttons =
      static_cast<std::uint8_t>(held.ui_buttons | (held.mouse.left_pressed ? 1U : 0U) |
                                (held.mouse.right_pressed ? 2U : 0U) | (held.mouse.middle_pressed ? 4U : 0U));
  return ActionError::none;
}

void Capture::take(const InputState& input, const ActionMap& map) {
  for (const InputEvent& e : input.events) {
    if (feed(e, map)) return;
  }
}

bool Capture::feed(const InputEvent& event, const ActionMap& map) {
  if (status != CaptureStatus::waiting) return false;
  std::optional<Chord> candidate;
  if (const KeyEventData* k = event.keyData()) {
    const Chord plain = Chord::ofKey(k->key);
    if (!plain.valid()) return false;
    if (event.tag() == InputEventTag::key_release) {
      if (ignored_keys.erase(k->key)) return false;
      if (modifier_down != k->key) return false;
      modifier_down.reset();
      candidate = plain;  // a modifier key let go alone
    } else {
      if (event.tag() != InputEventTag::key_press || ignored_keys.contains(k->key)) return false;
      const Chord pressed =
          Chord::ofKey(k->key, isModifierKey(k->key) ? KeyMods::none : k->mods & chord_mods);
      if (cancels(options.cancel, pressed)) {
        cancel();
        return true;
      }
      if (isModifierKey(k->key)) {
        modifier_down = k->key;  // a chord's modifier, or the input itself if let go alone
        return false;
      }
      candidate = pressed;
    }
  } else if (const MouseButtonData* m = event.mouseButtonData()) {
    const auto number = static_cast<unsigned>(m->button);
    const auto bit = static_cast<std::uint8_t>(1U << number);
    if (event.tag() == InputEventTag::mouse_release || (ignored_buttons & bit) != 0) {
      if (event.tag() == InputEventTag::mouse_release)
        ignored_buttons = static_cast<std::uint8_t>(ignored_buttons & ~bit);
      return false;
    }
    const Chord pressed{ChordInput::mouse_button, static_cast<std::uint16_t>(number), m->mods & chord_mods};
    if (cancels(options.cancel, pressed)) {
      cancel();
      return true;
    }
    if (number >= held_buttons) return false;  // no binding takes it
    candidate = pressed;
  } else {
    return false;
  }
  // An axis takes no modifiers: a chord is passed over, as is a modifier let go while another is held.
  const ActionKind kind = map.kindOf(target.action).value_or(ActionKind::button);
  if (kind != ActionKind::button && candidate->mods != KeyMods::none) return false;
  modifier_down.reset();
  input = *candidate;
  conflicts.clear();
  for (const ActionBinding& b : bindingsOf(map, input)) {
    if (b != target) conflicts.push_back(b);
  }
  status = conflicts.empty() ? CaptureStatus::captured : CaptureStatus::conflict;
  return true;
}

void Capture::cancel() noexcept {
  status = CaptureStatus::cancelled;
  modifier_down.reset();
}

ActionError Capture::apply(ActionMap& map, ConflictChoice choice) {
  if (status != CaptureStatus::captured && status != CaptureStatus::conflict)
    return ActionError::unknown_action;
  if (status == CaptureStatus::conflict && choice == ConflictChoice::cancel) {
    status = CaptureStatus::idle;
    return ActionError::none;
  }
  // On a copy, so that a refusal part way leaves the map as it was.
  ActionMap changed = map;
  if (options.replacing) {
    if (const ActionError e = changed.unbind(target.action, *options.replacing, target.direction);
        e != ActionError::none)
      return e;
  }
  for (const ActionBinding& other : conflicts) {
    if (const ActionError e = changed.unbind(other.action, input, other.direction); e != ActionError::none)
      return e;
    if (choice == ConflictChoice::swap && options.replacing) {
      if (const ActionError e = changed.bind(other.action, *options.replacing, other.direction);
          e != ActionError::none)
        return e;
    }
  }
  if (const ActionError e = changed.bind(target.action, input, target.direction); e != ActionError::none)
    return e;
  map = changed;
  status = CaptureStatus::idle;
  return ActionError::none;
}

}  // namespace tovra_input
