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

constexpr ActionMask intent_ids = all_intents;  // ids 0 .. 10
constexpr std::size_t held_buttons = 3;         // left, right and middle have a held state

constexpr std::size_t index(TriggerKind kind) noexcept { return static_cast<std::size_t>(kind); }

// What an update needs of the map's kinds and triggers, read once.
struct Plan {
  ActionMask buttons = intent_ids;                          // button actions, intents included
  ActionMask axes = 0;                                      // 1D axes
  ActionMask axes_2d = 0;                                   // 2D axes
  std::array<ActionMask, trigger_kind_count> by_trigger{};  // button actions by trigger kind
};

Plan planOf(const ActionMap& map) noexcept {
  Plan p;
  for (std::size_t id = intent_count; id < std::min<std::size_t>(map.count, max_actions); ++id) {
    const ActionMask bit = ActionMask{1} << id;
    const ActionKind kind = map.kinds[id];
    if (kind == ActionKind::axis) p.axes |= bit;
    if (kind == ActionKind::axis_2d) p.axes_2d |= bit;
    if (kind != ActionKind::button) continue;
    p.buttons |= bit;
    const auto trigger = index(map.triggers[id].kind);
    if (trigger < trigger_kind_count) p.by_trigger[trigger] |= bit;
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
  if (!release || held.contains(Key(twin))) return chord | flag;
  return chord & static_cast<KeyMods>(~static_cast<unsigned>(flag));
}

// Marks the input of `c`, one bit a key or button, in a table's marks.
void mark(std::array<std::uint64_t, key_code_count / 64>& keys, std::uint8_t& buttons,
          const Chord& c) noexcept {
  if (c.input == ChordInput::key) {
    keys[c.code / 64] |= std::uint64_t{1} << (c.code % 64);
  } else {
    buttons = static_cast<std::uint8_t>(buttons | (1U << c.code));
  }
}
bool marked(const std::array<std::uint64_t, key_code_count / 64>& keys, std::uint8_t buttons,
            ChordInput input, std::size_t code) noexcept {
  return input == ChordInput::key ? ((keys[code / 64] >> (code % 64)) & 1U) != 0
                                  : ((buttons >> code) & 1U) != 0;
}

// Inserts `added` into the sorted list of `used` chords of `list`; false
// when full. Bound already: true, nothing changed.
bool insertSorted(std::array<ActionChord, max_action_chords>& list, std::uint8_t& used_field,
                  const ActionChord& added) noexcept {
  const std::size_t used = std::min<std::size_t>(used_field, max_action_chords);
  ActionChord* const end = list.data() + used;
  ActionChord* const at = std::lower_bound(list.data(), end, added);
  if (at != end && *at == added) return true;
  if (used == max_action_chords) return false;
  std::move_backward(at, end, end + 1);
  *at = added;
  used_field = static_cast<std::uint8_t>(used + 1);
  return true;
}
// Removes the chords of `id` from the first `used`, zeroes the rest and
// marks the inputs of what is left.
void removeChords(std::array<ActionChord, max_action_chords>& list, std::uint8_t& used_field, ActionId id,
                  std::array<std::uint64_t, key_code_count / 64>& keys, std::uint8_t& buttons) noexcept {
  ActionChord* const end = list.data() + std::min<std::size_t>(used_field, max_action_chords);
  ActionChord* const kept =
      std::remove_if(list.data(), end, [id](const ActionChord& c) { return c.action == id; });
  std::fill(kept, end, ActionChord{});
  used_field = static_cast<std::uint8_t>(kept - list.data());
  keys = {};
  buttons = 0;
  for (const ActionChord* c = list.data(); c != kept; ++c) {
    if (c->chord.valid()) mark(keys, buttons, c->chord);  // entries written directly may not be
  }
}

// A source's share of an axis: saturated far beyond any axis value, so that
// sums and squares stay finite (a movement is finite, its product with a
// scale need not be); NaN, which only a field written directly holds, is 0.
double share(double v) noexcept {
  constexpr double limit = 0x1p500;
  if (isFinite(v)) return std::clamp(v, -limit, limit);
  return v > 0.0 ? limit : v < 0.0 ? -limit : 0.0;
}

// True when the chord's input is held.
bool held(const Chord& c, const KeySet& keys, std::uint8_t buttons) noexcept {
  if (c.input == ChordInput::key) return keys.contains(Key(c.code));
  return c.code < held_buttons && ((buttons >> c.code) & 1U) != 0;
}

// The intents and actions of chords held with exactly `held_mods`.
[[gnu::noinline]] ActionMask boundChords(const ActionMap& map, const KeySet& keys, std::uint8_t buttons,
                                         KeyMods held_mods) noexcept {
  ActionMask found = 0;
  for (std::size_t i = 0; i < map.intents.chordsInUse(); ++i) {
    const ChordBinding& c = map.intents.chords[i];
    if (c.chord.mods == held_mods && held(c.chord, keys, buttons)) found |= intentBit(c.intent);
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(map.chord_count, max_action_chords); ++i) {
    const ActionChord& c = map.chords[i];
    if (c.chord.mods == held_mods && held(c.chord, keys, buttons)) found |= actionBit(c.action) & ~intent_ids;
  }
  return found;
}

// What a press of a chorded input drives, with `held_mods` the chord
// modifiers: in each table, its chords with exactly them where it has one,
// else its plain bindings (Bindings::intentsOf's rule).
[[gnu::noinline]] ActionMask chordTargets(const ActionMap& map, ChordInput input, std::size_t code,
                                          KeyMods held_mods, ActionMask plain) noexcept {
  ActionMask matched = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(map.chord_count, max_action_chords); ++i) {
    const Chord& c = map.chords[i].chord;
    if (c.input == input && c.code == code && c.mods == held_mods) matched |= actionBit(map.chords[i].action);
  }
  const ActionMask application = matched != 0 ? matched & ~intent_ids : plain & ~intent_ids;
  return application | (map.intents.intentsOf(input, code, held_mods) & all_intents);
}

// Held inputs counted by what they are bound to, per action or direction,
// with the mask of those counted. A count is read only while its bit is in
// the mask, so the counts need no clearing.
class Support {
 public:
  [[gnu::always_inline]] void add(ActionMask bits) noexcept {
    for (; bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      const ActionMask bit = bits & -bits;
      counts_[i] = (any & bit) != 0 ? static_cast<std::uint16_t>(counts_[i] + 1) : std::uint16_t{1};
      any |= bit;
    }
  }
  [[gnu::always_inline]] void remove(ActionMask bits) noexcept {
    for (bits &= any; bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      if (--counts_[i] == 0) any &= ~(bits & -bits);
    }
  }
  ActionMask any = 0;  // counted at least once

 private:
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): read only under `any`
  std::array<std::uint16_t, max_actions> counts_;  // cppcheck-suppress uninitMemberVarPrivate
};

// The directions an input pushes, counted, uncounted (what no held input
// pushes any more goes off) and turned on.
[[gnu::noinline]] void countPushes(const AxisPushes& p,
                                   std::array<Support, axis_direction_count>& support) noexcept {
  for (std::size_t d = 0; d < axis_direction_count; ++d) support[d].add(p[d]);
}
[[gnu::noinline]] void uncountPushes(const AxisPushes& p, std::array<Support, axis_direction_count>& support,
                                     AxisPushes& directions) noexcept {
  for (std::size_t d = 0; d < axis_direction_count; ++d) {
    support[d].remove(p[d]);
    directions[d] &= support[d].any;
  }
}
void push(const AxisPushes& p, AxisPushes& directions) noexcept {
  for (std::size_t d = 0; d < axis_direction_count; ++d) directions[d] |= p[d];
}

// One frame's walk over the events, then over what the input state holds.
//
// What keeps a held action on is read again at every key or button event, as
// handleEvent does for the intents: some held input bound to it plainly, or
// a chord of it held with exactly the chord modifiers. The plain part is
// kept as it changes (Support), set up from what is held when the walk
// begins, so a new map is read as it is. The frame's events all happen at
// one time, so the walk keeps only masks of what went on and off, and
// finish() works out the triggers from them.
class Walk {
 public:
  Walk(ActionState& s, const ActionMap& map, const Plan& plan) noexcept
      : s_(s), map_(map), plan_(plan), on_(s.on), directions_(s.directions) {
    // A first press still waiting for its second, within its time.
    for (ActionMask bits = s.tap_pending & plan.by_trigger[index(TriggerKind::double_tap)]; bits != 0;
         bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      if (since(i) <= limit(i)) waiting_ |= bits & -bits;
    }
    for (std::size_t i = 0; i < map.intents.chordsInUse(); ++i)
      chorded_ |= intentBit(map.intents.chords[i].intent);
    for (std::size_t i = 0; i < std::min<std::size_t>(map.chord_count, max_action_chords); ++i) {
      chorded_ |= actionBit(map.chords[i].action) & ~intent_ids;
    }
  }

  // Keys held since before this frame that this state never saw are held
  // from now on but turn nothing on; then what is held is counted.
  void begin(const InputState& input) noexcept {
    for (std::size_t w = 0; w < s_.keys.words.size(); ++w) {
      s_.keys.words[w] |= input.keys_pressed.words[w] & ~input.keys_just_pressed.words[w];
    }
    for (std::size_t b = 0; b < held_buttons; ++b) {
      if (((s_.buttons >> b) & 1U) != 0) count(ChordInput::mouse_button, b);
    }
    forEachKey(s_.keys.words, [&](std::size_t code) { count(ChordInput::key, code); });
  }

  void events(const std::vector<InputEvent>& events) noexcept {
    for (const InputEvent& e : events) {
      if (const KeyEventData* k = e.keyData()) {
        const auto code = static_cast<std::size_t>(k->key);
        if (code < key_code_count) key(e.tag(), code, k->mods);
      } else if (const MouseButtonData* b = e.mouseButtonData()) {
        const auto number = static_cast<std::size_t>(b->button);
        if (number <= mouse_button_max) button(e.tag() == InputEventTag::mouse_press, number, b->mods);
      }
    }
  }

  // What `input` holds and the events did not say: focus loss, events
  // dropped from a full list.
  void follow(const InputState& input) noexcept {
    std::array<std::uint64_t, key_code_count / 64> missed{};
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < missed.size(); ++w) {
      missed[w] = input.keys_just_pressed.words[w] & ~seen_.words[w];
      any |= missed[w] | (s_.keys.words[w] & ~input.keys_pressed.words[w]);
    }
    if (any != 0) {
      forEachKey(missed, [&](std::size_t code) { key(InputEventTag::key_press, code, input.mods); });
      std::array<std::uint64_t, key_code_count / 64> gone{};
      for (std::size_t w = 0; w < gone.size(); ++w) gone[w] = s_.keys.words[w] & ~input.keys_pressed.words[w];
      forEachKey(gone, [&](std::size_t code) { key(InputEventTag::key_release, code, input.mods); });
    }
    const bool flags[held_buttons] = {input.mouse.left_pressed, input.mouse.right_pressed,
                                      input.mouse.middle_pressed};
    for (std::size_t b = 0; b < held_buttons; ++b) {
      if (flags[b] != (((s_.buttons >> b) & 1U) != 0)) button(flags[b], b, input.mods);
    }
  }

  // The frame's triggers from what went on and off, then the state's masks.
  void finish() noexcept {
    const auto& by = plan_.by_trigger;
    const ActionMask tap = by[index(TriggerKind::tap)];
    const ActionMask hold = by[index(TriggerKind::hold)];
    ActionMask fired =
        triggered_ | (released_ & by[index(TriggerKind::release)]) | (released_after_press_ & tap) | doubled_;
    // The release of a press from an earlier frame: a tap within its time, a hold that had reached it.
    for (ActionMask bits = released_before_press_ & (tap | (hold & ~s_.hold_done)); bits != 0;
         bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      const ActionMask bit = bits & -bits;
      if ((bit & tap) != 0 ? since(i) <= limit(i) : since(i) >= limit(i)) fired |= bit;
    }
    for (ActionMask bits = went_on_; bits != 0; bits &= bits - 1) {
      s_.went_on_at[static_cast<std::size_t>(std::countr_zero(bits))] = s_.time;
    }
    ActionMask done = s_.hold_done & ~went_on_;
    // A hold of no time fires with the press, held or not; others once their time is reached.
    for (ActionMask bits = (went_on_ & ~on_ & hold) | (on_ & hold & ~done); bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      if (since(i) >= limit(i)) {
        fired |= bits & -bits;
        done |= bits & -bits & on_;
      }
    }
    s_.on = on_;
    s_.directions = directions_;
    s_.pressed = went_on_;
    s_.released = released_;
    s_.triggered = fired;
    s_.hold_done = done;
    s_.tap_pending = waiting_;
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

  [[gnu::always_inline]] void key(InputEventTag tag, std::size_t code, KeyMods mods) noexcept {
    const std::size_t w = code / 64;
    const std::uint64_t bit = std::uint64_t{1} << (code % 64);
    const std::uint64_t word = s_.keys.words[w];
    const bool was_held = (word & bit) != 0;
    const bool release = tag == InputEventTag::key_release;
    if (tag == InputEventTag::key_press) {
      s_.keys.words[w] = word | bit;
      seen_.words[w] |= bit;
      pressed(ChordInput::key, code, chordModsAfterKey(s_.keys, code, mods, false), was_held,
              ((map_.chorded_keys[w] | map_.intents.chorded_keys[w]) & bit) != 0,
              (map_.axis_keys[w] & bit) != 0);
      return;
    }
    if (release) s_.keys.words[w] = word & ~bit;
    const KeyMods held_mods = chordModsAfterKey(s_.keys, code, mods, release);
    if (release && was_held) uncount(ChordInput::key, code, (map_.axis_keys[w] & bit) != 0);
    settle(0, held_mods);
  }

  [[gnu::always_inline]] void button(bool down, std::size_t number, KeyMods mods) noexcept {
    const KeyMods held_mods = mods & chord_mods;
    if (number >= held_buttons) {
      // No held state to follow: a press fires the intents' one-shots, as handleEvent does.
      if (down) blip(held_mods, number);
      settle(0, held_mods);
      return;
    }
    const auto bit = static_cast<std::uint8_t>(1U << number);
    const bool was_held = (s_.buttons & bit) != 0;
    const bool on_axis = (map_.axis_buttons & bit) != 0;
    if (down) {
      s_.buttons = static_cast<std::uint8_t>(s_.buttons | bit);
      pressed(ChordInput::mouse_button, number, held_mods, was_held,
              ((map_.chorded_buttons | map_.intents.chorded_buttons) & bit) != 0, on_axis);
      return;
    }
    s_.buttons = static_cast<std::uint8_t>(s_.buttons & ~bit);
    if (was_held) uncount(ChordInput::mouse_button, number, on_axis);
    settle(0, held_mods);
  }

  // An input with a held state went down (a key already held: pressed again
  // without a release between, as a recording may hold): what it drives
  // goes on.
  [[gnu::always_inline]] void pressed(ChordInput input, std::size_t code, KeyMods held_mods, bool was_held,
                                      bool chorded, bool on_axis) noexcept {
    const ActionMask plain_down = plain(input, code);
    if (!was_held) {
      support_.add(plain_down);
      if (on_axis) countPushes(pushes(input, code), axis_support_);
    }
    if (on_axis) push(pushes(input, code), directions_);
    const ActionMask down =
        (chorded && held_mods != KeyMods::none ? chordTargets(map_, input, code, held_mods, plain_down)
                                               : plain_down) &
        plan_.buttons;
    triggered_ |= down & plan_.by_trigger[index(TriggerKind::press)];
    wentOn(down & ~on_);
    on_ |= down;
    settle(down, held_mods);
  }

  // After a key or button event: what nothing held is bound to any more
  // goes off, but `down`, which the event turned on. At the walk's first
  // event the directions too (with a new map, what pushed one may not).
  [[gnu::always_inline]] void settle(ActionMask down, KeyMods held_mods) noexcept {
    ActionMask gone = on_ & ~down & ~support_.any;
    if ((gone & chorded_) != 0) gone &= ~boundChords(map_, s_.keys, s_.buttons, held_mods);
    if (gone != 0) wentOff(gone);
    if (first_) {
      first_ = false;
      for (std::size_t d = 0; d < axis_direction_count; ++d) directions_[d] &= axis_support_[d].any;
    }
  }

  [[gnu::always_inline]] void wentOn(ActionMask bits) noexcept {
    went_on_ |= bits;
    const ActionMask doubles = bits & plan_.by_trigger[index(TriggerKind::double_tap)];
    doubled_ |= doubles & waiting_;
    waiting_ ^= doubles;
  }
  [[gnu::always_inline]] void wentOff(ActionMask bits) noexcept {
    on_ &= ~bits;
    released_ |= bits;
    released_after_press_ |= bits & went_on_;
    released_before_press_ |= bits & ~went_on_;
  }

  // A press of a button without a held state: the intents' one-shots it
  // drives go on and off at once.
  void blip(KeyMods held_mods, std::size_t number) noexcept {
    const ActionMask intents =
        map_.intents.intentsOf(ChordInput::mouse_button, number, held_mods) & all_intents & ~held_intents;
    triggered_ |= intents & plan_.by_trigger[index(TriggerKind::press)];
    const ActionMask blipped = intents & ~on_ & plan_.buttons;
    wentOn(blipped);
    wentOff(blipped);
  }

  // What the input drives plainly in both tables.
  [[nodiscard]] ActionMask plain(ChordInput input, std::size_t code) const noexcept {
    if (input == ChordInput::key)
      return (map_.keys[code] & ~intent_ids) | (map_.intents.keys[code] & all_intents);
    return (map_.buttons[code] & ~intent_ids) | (map_.intents.buttons[code] & all_intents);
  }
  [[nodiscard]] const AxisPushes& pushes(ChordInput input, std::size_t code) const noexcept {
    return input == ChordInput::key ? map_.key_axes[code] : map_.button_axes[code];
  }
  void count(ChordInput input, std::size_t code) noexcept {
    support_.add(plain(input, code));
    if (marked(map_.axis_keys, map_.axis_buttons, input, code))
      countPushes(pushes(input, code), axis_support_);
  }
  void uncount(ChordInput input, std::size_t code, bool on_axis) noexcept {
    support_.remove(plain(input, code));
    if (on_axis) uncountPushes(pushes(input, code), axis_support_, directions_);
  }

  [[nodiscard]] double since(std::size_t i) const noexcept { return s_.time - s_.went_on_at[i]; }
  [[nodiscard]] double limit(std::size_t i) const noexcept { return map_.triggers[i].seconds; }

  ActionState& s_;
  const ActionMap& map_;
  const Plan& plan_;
  ActionMask on_;                        // button actions held
  AxisPushes directions_;                // axes' directions held
  ActionMask chorded_ = 0;               // actions with a chord in either table
  ActionMask went_on_ = 0;               // went on this frame
  ActionMask released_ = 0;              // went off this frame
  ActionMask released_after_press_ = 0;  // went off after going on this frame
  ActionMask released_before_press_ =
      0;                      // went off before going on this frame: an earlier frame's press ended
  ActionMask triggered_ = 0;  // press triggers fired
  ActionMask waiting_ = 0;    // double_tap: a first press whose second may still come
  ActionMask doubled_ = 0;    // double_tap: a second press came in time
  Support support_;           // held inputs by the actions they are bound to plainly
  std::array<Support, axis_direction_count> axis_support_;  // held inputs by the directions they push
  KeySet seen_;                                             // keys whose press the walk took in this frame
  bool first_ = true;                                       // no key or button event yet
};

void computeAxes(ActionState& s, const MouseState& mouse, const ActionMap& map, const Plan& plan) noexcept {
  const ActionMask axes = plan.axes | plan.axes_2d;
  const auto& dir = s.directions;
  for (ActionMask bits = axes; bits != 0; bits &= bits - 1) {
    const auto i = static_cast<unsigned>(std::countr_zero(bits));
    const auto x = static_cast<double>((dir[0] >> i) & 1U) - static_cast<double>((dir[1] >> i) & 1U);
    const auto y = static_cast<double>((dir[2] >> i) & 1U) - static_cast<double>((dir[3] >> i) & 1U);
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
    case ActionError::bad_source:
      return "bad axis source: unknown or reserved kind, axis out of range, or scale not finite";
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
  const bool intent = id < intent_count;
  const ActionKind kind = intent ? ActionKind::button : kinds[id];
  const std::size_t directions = kind == ActionKind::button    ? 1
                                 : kind == ActionKind::axis    ? 2
                                 : kind == ActionKind::axis_2d ? 4
                                                               : 0;
  if (static_cast<std::size_t>(direction) >= directions) return ActionError::wrong_kind;
  const bool main_button = input.input != ChordInput::mouse_button || input.code < held_buttons;
  if (!input.valid() || !main_button) return ActionError::bad_input;
  if (intent) return intents.bind(input, Intent(id)) ? ActionError::none : ActionError::table_full;
  if (kind != ActionKind::button) {
    if (input.mods != KeyMods::none) return ActionError::bad_input;
    AxisPushes& pushes = input.input == ChordInput::key ? key_axes[input.code] : button_axes[input.code];
    pushes[static_cast<std::size_t>(direction)] |= actionBit(id);
    mark(axis_keys, axis_buttons, input);
    return ActionError::none;
  }
  if (input.mods == KeyMods::none) {
    (input.input == ChordInput::key ? keys[input.code] : buttons[input.code]) |= actionBit(id);
    return ActionError::none;
  }
  if (!insertSorted(chords, chord_count, ActionChord{input, id})) return ActionError::table_full;
  mark(chorded_keys, chorded_buttons, input);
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
  const auto drop = [keep](ActionMask m) { return m & keep; };
  std::ranges::transform(keys, keys.begin(), drop);
  std::ranges::transform(buttons, buttons.begin(), drop);
  removeChords(chords, chord_count, id, chorded_keys, chorded_buttons);
  const auto undirect = [&drop](AxisPushes pushes) {
    std::ranges::transform(pushes, pushes.begin(), drop);
    return pushes;
  };
  std::ranges::transform(key_axes, key_axes.begin(), undirect);
  std::ranges::transform(button_axes, button_axes.begin(), undirect);
  const auto pushes = [](const AxisPushes& p) { return (p[0] | p[1] | p[2] | p[3]) != 0; };
  for (std::size_t k = 0; k < key_code_count; ++k) {
    if (!pushes(key_axes[k])) axis_keys[k / 64] &= ~(std::uint64_t{1} << (k % 64));
  }
  for (std::size_t b = 0; b < button_axes.size(); ++b) {
    if (!pushes(button_axes[b])) axis_buttons = static_cast<std::uint8_t>(axis_buttons & ~(1U << b));
  }
  ActionSource* const end = sources.data() + std::min<std::size_t>(source_count, max_axis_sources);
  ActionSource* const kept =
      std::remove_if(sources.data(), end, [id](const ActionSource& s) { return s.action == id; });
  std::fill(kept, end, ActionSource{});
  source_count = static_cast<std::uint8_t>(kept - sources.data());
}

std::vector<Chord> ActionMap::inputsOf(ActionId id, AxisDirection direction) const {
  const auto d = static_cast<std::size_t>(direction);
  if (id < intent_count) return d == 0 ? intents.inputsOf(Intent(id)) : std::vector<Chord>{};
  std::vector<Chord> inputs;
  if (id >= std::min<std::size_t>(count, max_actions) || d >= axis_direction_count) return inputs;
  const ActionMask bit = actionBit(id);
  const bool button = kinds[id] == ActionKind::button;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const ActionMask m = button ? (d == 0 ? keys[k] : 0) : key_axes[k][d];
    if ((m & bit) != 0) inputs.push_back(Chord::ofKey(Key(k)));
  }
  for (std::size_t b = 0; b < buttons.size(); ++b) {
    const ActionMask m = button ? (d == 0 ? buttons[b] : 0) : button_axes[b][d];
    if ((m & bit) != 0) inputs.push_back(Chord::ofButton(MouseButton(b)));
  }
  for (std::size_t i = 0; button && d == 0 && i < std::min<std::size_t>(chord_count, max_action_chords);
       ++i) {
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
        n[name.size()] == '\0' &&
        std::equal(name.begin(), name.end(), n.begin(), [](char a, char b) { return lower(a) == lower(b); });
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
  const Plan plan = planOf(map);
  Walk walk(*this, map, plan);
  walk.begin(input);
  walk.events(input.events);
  walk.follow(input);
  walk.finish();
  computeAxes(*this, input.mouse, map, plan);
  return good_dt;
}

}  // namespace tovra_input
