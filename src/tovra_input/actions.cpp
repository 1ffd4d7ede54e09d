#include <tovra_input/actions.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <tovra_input/input.hpp>
#include <tovra_input/names.hpp>

namespace tovra_input {
namespace {

using Lanes = std::array<ActionMask, axis_direction_count>;

constexpr ActionMask intent_ids = all_intents;  // ids 0 .. 10
constexpr std::size_t held_buttons = 3;         // left, right and middle have a held state

constexpr std::size_t index(TriggerKind kind) noexcept { return static_cast<std::size_t>(kind); }

// What an update needs of the map's kinds and triggers, read once.
struct Plan {
  ActionMask buttons = 0;                                // button actions, intents included
  ActionMask axes = 0;                                   // 1D axes
  ActionMask axes_2d = 0;                                // 2D axes
  std::array<ActionMask, trigger_kind_count> by_trigger{};  // button actions by trigger kind
};

Plan planOf(const ActionMap& map) noexcept {
  Plan p;
  p.buttons = map.ofKind(ActionKind::button);
  p.axes = map.ofKind(ActionKind::axis);
  p.axes_2d = map.ofKind(ActionKind::axis_2d);
  for (ActionMask bits = p.buttons & ~intent_ids; bits != 0; bits &= bits - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(bits));
    const auto kind = index(map.triggers[i].kind);
    if (kind < trigger_kind_count) p.by_trigger[kind] |= bits & -bits;
  }
  p.by_trigger[index(TriggerKind::press)] |= intent_ids;  // the intents fire as handleEvent sets them
  return p;
}

// The chord modifiers held after a key event, as handleEvent counts them:
// the event's, with a modifier key's own flag set as it goes down or repeats
// and cleared as it goes up unless its twin on the other side is held (keys
// 340 .. 347: left shift, ctrl, alt, super, then the right ones).
KeyMods chordModsAfterKey(const KeySet& held, std::size_t code, KeyMods mods, bool release) noexcept {
  const KeyMods chord = mods & chord_mods;
  const std::size_t slot = code - static_cast<std::size_t>(Key::left_shift);
  if (slot > 7) return chord;
  const auto flag = static_cast<KeyMods>(1U << (slot % 4));
  const std::size_t twin = slot < 4 ? code + 4 : code - 4;
  if ((release && !release) || held.contains(Key(twin))) return chord | flag;
  return chord & static_cast<KeyMods>(~static_cast<unsigned>(flag));
}

constexpr bool covers(const Lanes& found, const Lanes& wanted) noexcept {
  return ((wanted[0] & ~found[0]) | (wanted[1] & ~found[1]) | (wanted[2] & ~found[2]) | (wanted[3] & ~found[3])) ==
         0;
}

// A source's share of an axis: saturated far beyond any axis value, so that
// sums and squares stay finite (a movement is finite, its product with a
// scale need not be); NaN, which only a field written directly holds, is 0.
double share(double v) noexcept {
  constexpr double limit = 0x1p500;
  if (isFinite(v)) return std::clamp(v, -limit, limit);
  return v > 0.0 ? limit : v < 0.0 ? -limit : 0.0;
}

// One frame's walk over the events, then over what the input state holds.
class Walk {
 public:
  Walk(ActionState& s, const ActionMap& map, const Plan& plan) noexcept : s_(s), map_(map), plan_(plan) {}

  void event(const InputEvent& e) noexcept {
    if (const KeyEventData* k = e.keyData()) {
      const auto code = static_cast<std::size_t>(k->key);
      if (code < key_code_count) key(e.tag(), code, k->mods);
    } else if (const MouseButtonData* b = e.mouseButtonData()) {
      const auto number = static_cast<std::size_t>(b->button);
      if (number <= mouse_button_max) button(e.tag() == InputEventTag::mouse_press, number, b->mods);
    }
  }

  // Keys held since before this frame that this state never saw go down:
  // they count as held from now on but turn nothing on.
  void adopt(const InputState& input) noexcept {
    for (std::size_t w = 0; w < s_.keys.words.size(); ++w) {
      s_.keys.words[w] |= input.keys_pressed.words[w] & ~input.keys_just_pressed.words[w];
    }
  }

  // What `input` holds and the events did not say: focus loss, events
  // dropped from a full list.
  void follow(const InputState& input) noexcept {
    std::array<std::uint64_t, key_code_count / 64> missed{};
    for (std::size_t w = 0; w < missed.size(); ++w) missed[w] = input.keys_just_pressed.words[w] & ~seen_.words[w];
    forEachKey(missed, [&](std::size_t code) { key(InputEventTag::key_press, code, input.mods); });
    std::array<std::uint64_t, key_code_count / 64> gone{};
    for (std::size_t w = 0; w < gone.size(); ++w) gone[w] = s_.keys.words[w] & ~input.keys_pressed.words[w];
    forEachKey(gone, [&](std::size_t code) { key(InputEventTag::key_release, code, input.mods); });
    const bool flags[held_buttons] = {input.mouse.left_pressed, input.mouse.right_pressed,
                                      input.mouse.middle_pressed};
    for (std::size_t b = 0; b < held_buttons; ++b) {
      if (flags[b] != (((s_.buttons >> b) & 1U) != 0)) button(flags[b], b, input.mods);
    }
  }

 private:
  template <class F>
  static void forEachKey(const std::array<std::uint64_t, key_code_count / 64>& words, F f) noexcept {
    for (std::size_t w = 0; w < words.size(); ++w) {
      for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        f(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
  }

  void key(InputEventTag tag, std::size_t code, KeyMods mods) noexcept {
    std::uint64_t& word = s_.keys.words[code / 64];
    const std::uint64_t bit = std::uint64_t{1} << (code % 64);
    const bool release = tag == InputEventTag::key_release;
    const bool removed = release && (word & bit) != 0;
    if (tag == InputEventTag::key_press) {
      word |= bit;
      seen_.words[code / 64] |= bit;
    } else if (release) {
      word &= ~bit;
    }
    const KeyMods held_mods = chordModsAfterKey(s_.keys, code, mods, release);
    Lanes down{};
    if (tag == InputEventTag::key_press) down = targets(ChordInput::key, code, held_mods);
    drive(down, 0, held_mods, removed);
  }

  void button(bool press, std::size_t number, KeyMods mods) noexcept {
    const KeyMods held_mods = mods & chord_mods;
    if (number >= held_buttons) {
      // No held state to follow: a press fires the intents' one-shots, as handleEvent does.
      const ActionMask blip =
          press ? map_.intents.intentsOf(ChordInput::mouse_button, number, held_mods) & all_intents & ~held_intents
                : 0;
      drive({}, blip, held_mods, false);
      return;
    }
    const auto bit = static_cast<std::uint8_t>(1U << number);
    const bool removed = !press && (s_.buttons & bit) != 0;
    s_.buttons = static_cast<std::uint8_t>(press ? s_.buttons | bit : s_.buttons & ~bit);
    Lanes down{};
    if (press) down = targets(ChordInput::mouse_button, number, held_mods);
    drive(down, 0, held_mods, removed);
  }

  // What a press of the input drives, with `held_mods` the chord modifiers:
  // each table's chord with exactly them where it has one, else its plain
  // bindings (Bindings::intentsOf's rule, for the application's table too).
  [[nodiscard]] Lanes targets(ChordInput input, std::size_t code, KeyMods held_mods) const noexcept {
    const bool key = input == ChordInput::key;
    Lanes down = (key ? map_.keys[code] : map_.buttons[code]).lanes;
    const bool chorded = key ? ((map_.chorded_keys[code / 64] >> (code % 64)) & 1U) != 0
                             : ((map_.chorded_buttons >> code) & 1U) != 0;
    if (chorded && held_mods != KeyMods::none) {
      ActionMask matched = 0;
      for (std::size_t i = 0; i < chordsUsed(); ++i) {
        const Chord& c = map_.chords[i].chord;
        if (c.input == input && c.code == code && c.mods == held_mods) matched |= actionBit(map_.chords[i].action);
      }
      if (matched != 0) down = {matched};
    }
    down[0] &= ~intent_ids;
    down[0] |= map_.intents.intentsOf(input, code, held_mods) & all_intents;
    return down;
  }

  [[nodiscard]] std::size_t chordsUsed() const noexcept {
    return std::min<std::size_t>(map_.chord_count, max_action_chords);
  }

  // After a key or button event: `down` went on (held), `blip` was pressed
  // without a held state. A held action or direction the event did not
  // drive turns off once nothing held is bound to it; that is looked for
  // only when it may have changed: at the walk's first event (the map may
  // be new), when the chord modifiers changed, or when an input went up.
  void drive(const Lanes& down, ActionMask blip, KeyMods held_mods, bool removed) noexcept {
    Lanes& on = s_.on;
    const ActionMask went_on = down[0] & ~on[0] & plan_.buttons;
    for (std::size_t l = 0; l < axis_direction_count; ++l) on[l] |= down[l];
    s_.triggered |= (down[0] | blip) & plan_.by_trigger[index(TriggerKind::press)];
    wentOn(went_on);
    const ActionMask blipped = blip & ~on[0] & plan_.buttons;
    wentOn(blipped);
    wentOff(blipped);
    if (!first_ && held_mods == mods_ && !removed) return;
    first_ = false;
    mods_ = held_mods;
    Lanes wanted{};
    for (std::size_t l = 0; l < axis_direction_count; ++l) wanted[l] = on[l] & ~down[l];
    if (covers({}, wanted)) return;
    const Lanes found = bound(held_mods, wanted);
    for (std::size_t l = 0; l < axis_direction_count; ++l) on[l] &= ~(wanted[l] & ~found[l]);
    wentOff(wanted[0] & ~found[0] & plan_.buttons);
  }

  // What the held inputs are bound to, or at least all of `wanted` they are.
  [[nodiscard]] Lanes bound(KeyMods held_mods, const Lanes& wanted) const noexcept {
    Lanes found{};
    for (std::size_t b = 0; b < held_buttons; ++b) {
      if (((s_.buttons >> b) & 1U) != 0) addInput(found, map_.buttons[b], map_.intents.buttons[b]);
    }
    for (std::size_t w = 0; w < s_.keys.words.size(); ++w) {
      for (std::uint64_t bits = s_.keys.words[w]; bits != 0; bits &= bits - 1) {
        const std::size_t code = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        addInput(found, map_.keys[code], map_.intents.keys[code]);
      }
      if (covers(found, wanted)) return found;
    }
    found[0] |= boundChords(held_mods);
    return found;
  }

  // Adds what one held input drives plainly in both tables.
  static void addInput(Lanes& found, const ActionLanes& actions, IntentMask intents) noexcept {
    found[0] |= (actions.lanes[0] & ~intent_ids) | (intents & all_intents);
    for (std::size_t l = 1; l < axis_direction_count; ++l) found[l] |= actions.lanes[l];
  }

  [[nodiscard]] bool held(const Chord& c) const noexcept {
    if (c.input == ChordInput::key) return s_.keys.contains(Key(c.code));
    return c.code < held_buttons && ((s_.buttons >> c.code) & 1U) != 0;
  }

  // The intents and actions of chords held with exactly `held_mods`.
  [[nodiscard]] ActionMask boundChords(KeyMods held_mods) const noexcept {
    ActionMask found = 0;
    for (std::size_t i = 0; i < map_.intents.chordsInUse(); ++i) {
      const ChordBinding& c = map_.intents.chords[i];
      if (c.chord.mods == held_mods && held(c.chord)) found |= intentBit(c.intent);
    }
    for (std::size_t i = 0; i < chordsUsed(); ++i) {
      const ActionChord& c = map_.chords[i];
      if (c.chord.mods == held_mods && held(c.chord)) found |= actionBit(c.action) & ~intent_ids;
    }
    return found;
  }

  [[nodiscard]] double since(std::size_t i) const noexcept { return s_.time - s_.went_on_at[i]; }
  [[nodiscard]] double limit(std::size_t i) const noexcept { return map_.triggers[i].seconds; }
  [[nodiscard]] bool has(TriggerKind kind, ActionMask bit) const noexcept {
    return (plan_.by_trigger[index(kind)] & bit) != 0;
  }

  void wentOn(ActionMask bits) noexcept {
    s_.pressed |= bits;
    for (; bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      const ActionMask bit = bits & -bits;
      if (has(TriggerKind::double_tap, bit)) {
        if ((s_.tap_pending & bit) != 0 && since(i) <= limit(i)) {
          s_.triggered |= bit;
          s_.tap_pending &= ~bit;
        } else {
          s_.tap_pending |= bit;
        }
      }
      s_.went_on_at[i] = s_.time;
      s_.hold_done &= ~bit;
    }
  }

  void wentOff(ActionMask bits) noexcept {
    s_.released |= bits;
    s_.triggered |= bits & plan_.by_trigger[index(TriggerKind::release)];
    for (; bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      const ActionMask bit = bits & -bits;
      if (has(TriggerKind::tap, bit) && since(i) <= limit(i)) s_.triggered |= bit;
      holdReached(i, bit);
    }
  }

 public:
  // Fires a hold trigger whose time is reached, once a press.
  void holdReached(std::size_t i, ActionMask bit) noexcept {
    if (has(TriggerKind::hold, bit) && (s_.hold_done & bit) == 0 && since(i) >= limit(i)) {
      s_.triggered |= bit;
      s_.hold_done |= bit;
    }
  }

 private:
  ActionState& s_;
  const ActionMap& map_;
  const Plan& plan_;
  KeySet seen_;                 // keys whose press the walk took in this frame
  bool first_ = true;           // no event walked yet
  KeyMods mods_ = KeyMods::none;  // the chord modifiers after the latest event
};

void computeAxes(ActionState& s, const MouseState& mouse, const ActionMap& map, const Plan& plan) noexcept {
  s.values = {};
  const ActionMask axes = plan.axes | plan.axes_2d;
  for (ActionMask bits = axes; bits != 0; bits &= bits - 1) {
    const auto i = static_cast<unsigned>(std::countr_zero(bits));
    const auto x = static_cast<double>((s.on[0] >> i) & 1U) - static_cast<double>((s.on[1] >> i) & 1U);
    const auto y = static_cast<double>((s.on[2] >> i) & 1U) - static_cast<double>((s.on[3] >> i) & 1U);
    const bool two = ((plan.axes_2d >> i) & 1U) != 0;
    // Two keys held on a diagonal make a unit vector, as cameraMoveDir's do.
    const double len = two && x != 0.0 && y != 0.0 ? std::sqrt(2.0) : 1.0;
    s.values[i] = {x / len, two ? y / len : 0.0};
  }
  const std::size_t sources = std::min<std::size_t>(map.source_count, max_axis_sources);
  for (std::size_t j = 0; j < sources; ++j) {
    const ActionSource& src = map.sources[j];
    if ((actionBit(src.action) & axes & ~intent_ids) == 0) continue;
    std::array<double, 2> amount{};
    if (src.source.kind == AxisSourceKind::mouse_motion) {
      amount = {mouse.dx, mouse.dy};
    } else if (src.source.kind == AxisSourceKind::wheel) {
      amount = {mouse.scroll_x, mouse.scroll_y};
    } else {
      continue;
    }
    std::array<double, 2>& v = s.values[src.action];
    const double scale = src.source.scale;
    if (((plan.axes_2d >> src.action) & 1U) != 0) {
      if (src.source.axis != 0) continue;
      v[0] += share(amount[0] * scale);
      v[1] += share(amount[1] * scale);
    } else if (src.source.axis < 2) {
      v[0] += share(amount[src.source.axis] * scale);
    }
  }
  for (ActionMask bits = axes; bits != 0; bits &= bits - 1) {
    std::array<double, 2>& v = s.values[static_cast<std::size_t>(std::countr_zero(bits))];
    const double len_sq = v[0] * v[0] + v[1] * v[1];
    if (len_sq > 1.0) {
      // 1D: v[1] is 0, so this is the clamp to [-1, 1].
      const double len = std::sqrt(len_sq);
      v = {v[0] / len, v[1] / len};
    }
  }
}

constexpr bool validTrigger(const Trigger& t) noexcept {
  return index(t.kind) < trigger_kind_count && isFinite(t.seconds) && t.seconds >= 0.0;
}

constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view actionErrorText(ActionError error) noexcept {
  switch (error) {
    case ActionError::none: return "no error";
    case ActionError::bad_name:
      return "an action name is 1 to 31 of a-z, 0-9 and '_', starting with a letter";
    case ActionError::duplicate_name: return "the name is already taken";
    case ActionError::full: return "no room for another action (64 in all, the intents included)";
    case ActionError::bad_kind: return "unknown action kind";
    case ActionError::bad_trigger:
      return "bad trigger: an unknown kind, a time negative or not finite, or a trigger on an axis or intent";
    case ActionError::unknown_action: return "no action has this id";
    case ActionError::wrong_kind: return "the action is not of the kind this needs";
    case ActionError::bad_input:
      return "bad input: not a key or the left, right or middle button, or modifiers on an axis";
    case ActionError::bad_source: return "bad axis source: unknown or reserved kind, axis out of range, or scale not finite";
    case ActionError::table_full: return "no room for another chord or axis source";
  }
  return "unknown action error";
}

AddedAction ActionMap::add(std::string_view name, ActionKind kind, Trigger trigger) noexcept {
  if (!isActionName(name)) return {.error = ActionError::bad_name};
  if (actionFromName(name)) return {.error = ActionError::duplicate_name};
  if (static_cast<unsigned>(kind) > static_cast<unsigned>(ActionKind::axis_2d)) {
    return {.error = ActionError::bad_kind};
  }
  if (!validTrigger(trigger) || (kind != ActionKind::button && trigger != Trigger{})) {
    return {.error = ActionError::bad_trigger};
  }
  const std::size_t id = std::max<std::size_t>(count, intent_count);
  if (id >= max_actions) return {.error = ActionError::full};
  kinds[id] = kind;
  triggers[id] = trigger;
  names[id] = {};
  std::copy(name.begin(), name.end(), names[id].begin());
  count = static_cast<std::uint8_t>(id + 1);
  return {.id = static_cast<ActionId>(id)};
}

ActionError ActionMap::setTrigger(ActionId id, Trigger trigger) noexcept {
  if (id >= std::min<std::size_t>(count, max_actions)) return ActionError::unknown_action;
  if (id < intent_count || kinds[id] != ActionKind::button || !validTrigger(trigger)) {
    return ActionError::bad_trigger;
  }
  triggers[id] = trigger;
  return ActionError::none;
}

ActionError ActionMap::bind(ActionId id, const Chord& input, AxisDirection direction) noexcept {
  if (id >= std::min<std::size_t>(count, max_actions)) return ActionError::unknown_action;
  const auto lane = static_cast<std::size_t>(direction);
  const bool intent = id < intent_count;
  const ActionKind kind = intent ? ActionKind::button : kinds[id];
  const std::size_t lanes = kind == ActionKind::button ? 1 : kind == ActionKind::axis ? 2 : kind == ActionKind::axis_2d ? 4 : 0;
  if (lane >= lanes) return ActionError::wrong_kind;
  const bool main_button = input.input != ChordInput::mouse_button || input.code < held_buttons;
  if (!input.valid() || !main_button) return ActionError::bad_input;
  if (intent) return intents.bind(input, Intent(id)) ? ActionError::none : ActionError::table_full;
  if (input.mods == KeyMods::none) {
    ActionLanes& bound = input.input == ChordInput::key ? keys[input.code] : buttons[input.code];
    bound.lanes[lane] |= actionBit(id);
    return ActionError::none;
  }
  if (kind != ActionKind::button) return ActionError::bad_input;
  const ActionChord added{input, id};
  const std::size_t used = std::min<std::size_t>(chord_count, max_action_chords);
  ActionChord* const end = chords.data() + used;
  ActionChord* const at = std::lower_bound(chords.data(), end, added);
  if (at != end && *at == added) return ActionError::none;
  if (used == max_action_chords) return ActionError::table_full;
  std::move_backward(at, end, end + 1);
  *at = added;
  chord_count = static_cast<std::uint8_t>(used + 1);
  if (input.input == ChordInput::key) {
    chorded_keys[input.code / 64] |= std::uint64_t{1} << (input.code % 64);
  } else {
    chorded_buttons = static_cast<std::uint8_t>(chorded_buttons | (1U << input.code));
  }
  return ActionError::none;
}

ActionError ActionMap::bind(ActionId id, const AxisSource& source) noexcept {
  if (id >= std::min<std::size_t>(count, max_actions)) return ActionError::unknown_action;
  if (id < intent_count || (kinds[id] != ActionKind::axis && kinds[id] != ActionKind::axis_2d)) {
    return ActionError::wrong_kind;
  }
  const bool kind_ok = source.kind == AxisSourceKind::mouse_motion || source.kind == AxisSourceKind::wheel;
  const std::uint8_t axes = kinds[id] == ActionKind::axis ? 2 : 1;
  if (!kind_ok || source.device != 0 || source.axis >= axes || !isFinite(source.scale)) {
    return ActionError::bad_source;
  }
  const ActionSource added{source, id};
  const std::size_t used = std::min<std::size_t>(source_count, max_axis_sources);
  if (std::find(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(used), added) !=
      sources.begin() + static_cast<std::ptrdiff_t>(used)) {
    return ActionError::none;
  }
  if (used == max_axis_sources) return ActionError::table_full;
  sources[used] = added;
  source_count = static_cast<std::uint8_t>(used + 1);
  return ActionError::none;
}

void ActionMap::unbindAll(ActionId id) noexcept {
  if (id >= std::min<std::size_t>(count, max_actions)) return;
  if (id < intent_count) {
    intents.unbindAll(Intent(id));
    return;
  }
  const ActionMask keep = ~actionBit(id);
  for (ActionLanes& input : keys) {
    for (ActionMask& lane : input.lanes) lane &= keep;
  }
  for (ActionLanes& input : buttons) {
    for (ActionMask& lane : input.lanes) lane &= keep;
  }
  ActionChord* const end = chords.data() + std::min<std::size_t>(chord_count, max_action_chords);
  ActionChord* const kept = std::remove_if(chords.data(), end, [id](const ActionChord& c) { return c.action == id; });
  std::fill(kept, end, ActionChord{});
  chord_count = static_cast<std::uint8_t>(kept - chords.data());
  chorded_keys = {};
  chorded_buttons = 0;
  for (std::size_t i = 0; i < chord_count; ++i) {
    const Chord& c = chords[i].chord;
    if (!c.valid()) continue;  // entries written directly may not be
    if (c.input == ChordInput::key) {
      chorded_keys[c.code / 64] |= std::uint64_t{1} << (c.code % 64);
    } else {
      chorded_buttons = static_cast<std::uint8_t>(chorded_buttons | (1U << c.code));
    }
  }
  ActionSource* const sources_end = sources.data() + std::min<std::size_t>(source_count, max_axis_sources);
  ActionSource* const sources_kept =
      std::remove_if(sources.data(), sources_end, [id](const ActionSource& s) { return s.action == id; });
  std::fill(sources_kept, sources_end, ActionSource{});
  source_count = static_cast<std::uint8_t>(sources_kept - sources.data());
}

std::vector<Chord> ActionMap::inputsOf(ActionId id, AxisDirection direction) const {
  const auto lane = static_cast<std::size_t>(direction);
  if (id < intent_count) return lane == 0 ? intents.inputsOf(Intent(id)) : std::vector<Chord>{};
  std::vector<Chord> inputs;
  if (id >= std::min<std::size_t>(count, max_actions) || lane >= axis_direction_count) return inputs;
  const ActionMask bit = actionBit(id);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if ((keys[k].lanes[lane] & bit) != 0) inputs.push_back(Chord::ofKey(Key(k)));
  }
  for (std::size_t b = 0; b < buttons.size(); ++b) {
    if ((buttons[b].lanes[lane] & bit) != 0) inputs.push_back(Chord::ofButton(MouseButton(b)));
  }
  for (std::size_t i = 0; lane == 0 && i < std::min<std::size_t>(chord_count, max_action_chords); ++i) {
    if (chords[i].action == id) inputs.push_back(chords[i].chord);
  }
  std::ranges::sort(inputs);
  return inputs;
}

std::vector<AxisSource> ActionMap::sourcesOf(ActionId id) const {
  std::vector<AxisSource> found;
  for (std::size_t i = 0; i < std::min<std::size_t>(source_count, max_axis_sources); ++i) {
    if (sources[i].action == id) found.push_back(sources[i].source);
  }
  return found;
}

std::string_view ActionMap::actionName(ActionId id) const noexcept {
  if (id < intent_count) return intentName(Intent(id));
  if (id >= std::min<std::size_t>(count, max_actions)) return {};
  const auto& n = names[id];
  return {n.data(), static_cast<std::size_t>(std::find(n.begin(), n.end() - 1, '\0') - n.begin())};
}

std::optional<ActionId> ActionMap::actionFromName(std::string_view name) const noexcept {
  if (const auto intent = intentFromName(name)) return static_cast<ActionId>(*intent);
  if (name.empty() || name.size() > max_action_name_size) return std::nullopt;
  for (std::size_t id = intent_count; id < std::min<std::size_t>(count, max_actions); ++id) {
    const auto& n = names[id];
    const bool same =
        n[name.size()] == '\0' && std::equal(name.begin(), name.end(), n.begin(), [](char a, char b) {
          return lower(a) == lower(b);
        });
    if (same) return static_cast<ActionId>(id);
  }
  return std::nullopt;
}

ActionMask ActionMap::ofKind(ActionKind kind) const noexcept {
  ActionMask found = kind == ActionKind::button ? intent_ids : 0;
  for (std::size_t id = intent_count; id < std::min<std::size_t>(count, max_actions); ++id) {
    if (kinds[id] == kind) found |= actionBit(static_cast<ActionId>(id));
  }
  return found;
}

bool ActionState::update(const InputState& input, const ActionMap& map, double dt) noexcept {
  const bool good_dt = isFinite(dt) && dt >= 0.0 && isFinite(time + dt);
  if (good_dt) time += dt;
  pressed = 0;
  released = 0;
  triggered = 0;
  const Plan plan = planOf(map);
  Walk walk(*this, map, plan);
  walk.adopt(input);
  for (const InputEvent& e : input.events) walk.event(e);
  walk.follow(input);
  for (ActionMask bits = on[0] & plan.by_trigger[index(TriggerKind::hold)] & ~hold_done; bits != 0;
       bits &= bits - 1) {
    walk.holdReached(static_cast<std::size_t>(std::countr_zero(bits)), bits & -bits);
  }
  computeAxes(*this, input.mouse, map, plan);
  return good_dt;
}

}  // namespace tovra_input
