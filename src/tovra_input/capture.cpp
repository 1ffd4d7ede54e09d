#include <tovra_input/capture.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tovra_input {
namespace {

constexpr std::size_t held_buttons = 3;  // left, right and middle: what bindings take

// True when `c` matches the cancel input `cancel`: the same key or button,
// and, for a chord, exactly its modifiers.
bool cancels(const std::optional<Chord>& cancel, const Chord& c) noexcept {
  return cancel && cancel->input == c.input && cancel->code == c.code &&
         (cancel->mods == KeyMods::none || cancel->mods == c.mods);
}

// Whether source `a` on an axis of kind `a_kind` reads what `b` on one of
// `b_kind` reads, whatever the scale: the same pad axis, mouse or wheel axis,
// or, where either is on a 2D axis (a whole stick, both mouse axes), any
// axis of that stick or device.
bool sameAxis(const AxisSource& a, ActionKind a_kind, const AxisSource& b, ActionKind b_kind) noexcept {
  if (a.kind != b.kind) return false;
  if (a_kind != ActionKind::axis_2d && b_kind != ActionKind::axis_2d) return a.axis == b.axis;
  if (a.kind == AxisSourceKind::gamepad_stick) return a.axis / 2 == b.axis / 2;  // left 0, 1; right 2, 3
  return a.kind != AxisSourceKind::gamepad_trigger || a.axis == b.axis;
}

// The axes at rest on `pad`: bit a when axis a is within `threshold`.
std::uint8_t axesAtRest(const Gamepad& pad, float threshold) noexcept {
  std::uint8_t rest = 0;
  for (std::size_t a = 0; a < gamepad_axis_count; ++a) {
    if (!(std::fabs(pad.axes[a]) > threshold)) rest = static_cast<std::uint8_t>(rest | (1U << a));
  }
  return rest;
}

// A threshold in (0, 1], by its bits: NaN, infinities and subnormals fail
// in every build (-ffast-math reads subnormals as 0); a cancel button that
// is a gamepad button, the trigger buttons included.
bool validPadOptions(const CaptureOptions& opts) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(opts.pad_threshold);
  constexpr std::uint32_t smallest_normal = 0x0080'0000U;
  constexpr std::uint32_t one = 0x3F80'0000U;
  const bool threshold = bits >= smallest_normal && bits <= one;
  return threshold && (!opts.pad_cancel || static_cast<std::size_t>(*opts.pad_cancel) < gamepad_button_count);
}

}  // namespace

std::vector<ActionBinding> bindingsOf(const ActionMap& map, GamepadButton button) {
  std::vector<ActionBinding> found;
  for (std::size_t id = 0; id < std::min<std::size_t>(map.count, max_actions); ++id) {
    if (map.isBound(static_cast<ActionId>(id), button)) found.push_back({static_cast<ActionId>(id)});
  }
  return found;
}

std::vector<ActionBinding> bindingsOf(const ActionMap& map, const AxisSource& source, ActionKind kind) {
  std::vector<ActionBinding> found;
  for (std::size_t i = 0; i < std::min<std::size_t>(map.source_count, max_axis_sources); ++i) {
    const ActionSource& s = map.sources[i];
    const ActionBinding b{s.action};
    const ActionKind s_kind = map.kindOf(s.action).value_or(ActionKind::axis);
    if (sameAxis(s.source, s_kind, source, kind) && std::ranges::find(found, b) == found.end())
      found.push_back(b);
  }
  std::ranges::sort(found, {}, &ActionBinding::action);
  return found;
}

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
                           const CaptureOptions& opts, std::span<const Gamepad> pads) {
  const std::optional<ActionKind> kind = map.kindOf(what.action);
  if (!kind) return ActionError::unknown_action;
  if (static_cast<std::size_t>(what.direction) >= directionCount(*kind)) return ActionError::wrong_kind;
  if (opts.replacing && !map.isBound(what.action, *opts.replacing, what.direction))
    return ActionError::bad_input;
  if (!validPadOptions(opts)) return ActionError::bad_input;
  *this = {};
  status = CaptureStatus::waiting;
  target = what;
  options = opts;
  ignored_keys = held.keys_pressed;
  ignored_keys.insertAll(held.ui_keys);
  ignored_buttons =
      static_cast<std::uint8_t>(held.ui_buttons | (held.mouse.left_pressed ? 1U : 0U) |
                                (held.mouse.right_pressed ? 2U : 0U) | (held.mouse.middle_pressed ? 4U : 0U));
  if (!pads.empty()) {
    pads_seen = true;
    for (std::size_t i = 0; i < std::min(pads.size(), gamepad_slots); ++i) {
      const Gamepad& pad = pads[i];
      ignored_pad_buttons[i] = pad.held.bits;
      pad_repressed_at_start[i] = pad.held.bits & pad.just_pressed.bits & pad.just_released.bits;
      pad_axes_at_rest[i] = axesAtRest(pad, options.pad_threshold);
    }
  }
  return ActionError::none;
}

bool Capture::takePads(std::span<const Gamepad> pads, const ActionMap& map) {
  if (status != CaptureStatus::waiting) return false;
  const std::size_t n = std::min(pads.size(), gamepad_slots);
  const bool first = !pads_seen;
  pads_seen = true;
  const ActionKind kind = map.kindOf(target.action).value_or(ActionKind::button);
  const float threshold = options.pad_threshold;
  std::optional<GamepadButton> pressed;
  std::optional<AxisSource> pushed;
  float furthest = 0.0F;
  for (std::size_t i = 0; i < n; ++i) {
    const Gamepad& pad = pads[i];
    // Held when first seen and not pressed since: as if held at the start.
    if (first) ignored_pad_buttons[i] = pad.held.bits & ~pad.just_pressed.bits;
    // A button held at the start that was let go this frame (its pad may
    // have left and come back) and is pressed again is a new press, unless
    // that happened before start() in the frame start() saw.
    pad_repressed_at_start[i] &= pad.just_pressed.bits & pad.just_released.bits;
    const std::uint32_t let_go = pad.just_released.bits & ~pad_repressed_at_start[i];
    const std::uint32_t fresh = pad.just_pressed.bits & (~ignored_pad_buttons[i] | let_go);
    ignored_pad_buttons[i] &= pad.held.bits & ~let_go;  // let go: capturable again
    for (std::uint32_t bits = fresh; bits != 0 && !pressed; bits &= bits - 1) {
      const auto b = static_cast<GamepadButton>(std::countr_zero(bits));
      if (options.pad_cancel == b || kind == ActionKind::button) pressed = b;
    }
    if (first) pad_axes_at_rest[i] = 0;
    const std::uint8_t rest = axesAtRest(pad, threshold);
    const std::uint8_t armed = pad_axes_at_rest[i];
    pad_axes_at_rest[i] |= rest;
    if (kind == ActionKind::button) continue;
    for (std::size_t a = 0; a < gamepad_axis_count; ++a) {
      const float v = pad.axes[a];
      const bool fires = ((armed >> a) & 1U) != 0 && ((rest >> a) & 1U) == 0;
      const auto axis = static_cast<GamepadAxis>(a);
      if (!fires || std::fabs(v) <= furthest) continue;
      if (kind == ActionKind::axis_2d) {
        if (isTrigger(axis)) continue;
        pushed = AxisSource::gamepad(a < 2 ? GamepadAxis::left_x : GamepadAxis::right_x);
      } else {
        // The way it was pushed drives the target's way.
        const bool negative = target.direction == AxisDirection::negative;
        pushed = AxisSource::gamepad(axis, (v < 0.0F) != negative ? -1.0 : 1.0);
      }
      furthest = std::fabs(v);
    }
  }
  if (pressed && options.pad_cancel == pressed) {
    cancel();
    return true;
  }
  if (!pressed && !pushed) return false;
  modifier_down.reset();
  input = {};
  pad_button = pressed;
  source = pressed ? std::nullopt : pushed;
  conflicts.clear();
  const std::vector<ActionBinding> others =
      pad_button ? bindingsOf(map, *pad_button) : bindingsOf(map, *source, kind);
  std::ranges::copy_if(others, std::back_inserter(conflicts),
                       [this](const ActionBinding& b) { return b.action != target.action; });
  status = conflicts.empty() ? CaptureStatus::captured : CaptureStatus::conflict;
  return true;
}

void Capture::take(const InputState& input, const ActionMap& map) {
  // Up to the event that ends the wait.
  (void)std::ranges::any_of(input.events, [&](const InputEvent& e) { return feed(e, map); });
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
    if (number > mouse_button_max) return false;  // no such button; its bit would not fit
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
  pad_button.reset();
  source.reset();
  conflicts.clear();
  std::ranges::copy_if(bindingsOf(map, input), std::back_inserter(conflicts),
                       [this](const ActionBinding& b) { return b != target; });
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
  // What was captured, taken from another action or given to the target.
  const auto unbind_from = [&](const ActionBinding& other) {
    if (pad_button) return changed.unbind(other.action, *pad_button);
    if (source) {
      const ActionKind other_kind = changed.kindOf(other.action).value_or(ActionKind::axis);
      const ActionKind kind = changed.kindOf(target.action).value_or(ActionKind::axis);
      for (const AxisSource& s : changed.sourcesOf(other.action)) {
        if (sameAxis(s, other_kind, *source, kind)) {
          if (const ActionError e = changed.unbind(other.action, s); e != ActionError::none) return e;
        }
      }
      return ActionError::none;
    }
    return changed.unbind(other.action, input, other.direction);
  };
  for (const ActionBinding& other : conflicts) {
    if (const ActionError e = unbind_from(other); e != ActionError::none) return e;
    if (choice == ConflictChoice::swap && options.replacing) {
      if (const ActionError e = changed.bind(other.action, *options.replacing, other.direction);
          e != ActionError::none)
        return e;
    }
  }
  const ActionError bound = pad_button ? changed.bind(target.action, *pad_button)
                            : source   ? changed.bind(target.action, *source)
                                       : changed.bind(target.action, input, target.direction);
  if (bound != ActionError::none) return bound;
  map = changed;
  status = CaptureStatus::idle;
  return ActionError::none;
}

}  // namespace tovra_input
