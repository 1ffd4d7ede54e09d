#include <tovra_input/actions.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <utility>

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
  const std::size_t count = std::min<std::size_t>(map.count, max_actions);
  const ActionMask added =
      (count == max_actions ? ~ActionMask{0} : (ActionMask{1} << count) - 1) & ~intent_ids;
  const auto& kinds = map.kind_masks;
  Plan p;
  p.axes = kinds[static_cast<std::size_t>(ActionKind::axis)] & added;
  p.axes_2d = kinds[static_cast<std::size_t>(ActionKind::axis_2d)] & added;
  const ActionMask buttons = kinds[static_cast<std::size_t>(ActionKind::button)] & added;
  p.buttons |= buttons;
  for (std::size_t t = 0; t < trigger_kind_count; ++t) p.by_trigger[t] = map.trigger_masks[t] & buttons;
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
// Where an input's bit is in a table's marks: word and bit of a key, bit of a button.
struct Place {
  std::size_t word = 0;   // a key's word; 0 for a button
  std::uint64_t bit = 0;  // the bit in it
};
bool marked(const std::array<std::uint64_t, key_code_count / 64>& keys, std::uint8_t buttons,
            ChordInput input, Place at) noexcept {
  return ((input == ChordInput::key ? keys[at.word] : buttons) & at.bit) != 0;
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
// Removes the chords `gone` picks from the first `used`, zeroes the rest
// and marks the inputs of what is left.
template <class Pick>
void removeChords(std::array<ActionChord, max_action_chords>& list, std::uint8_t& used_field, Pick gone,
                  std::array<std::uint64_t, key_code_count / 64>& keys, std::uint8_t& buttons) noexcept {
  ActionChord* const end = list.data() + std::min<std::size_t>(used_field, max_action_chords);
  ActionChord* const kept = std::remove_if(list.data(), end, gone);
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
// `v`, or 0 when it is subnormal, told by its bits: a program built with
// -ffast-math reads subnormals as 0 (DAZ), so a comparison on one would fire
// on other frames there than in a plain build.
constexpr double subnormalAsZero(double v) noexcept {
  constexpr std::uint64_t exponent = 0x7FF0'0000'0000'0000;
  return (std::bit_cast<std::uint64_t>(v) & exponent) == 0 ? 0.0 : v;
}

constexpr double share_limit = 0x1p500;
double share(double v) noexcept {
  // |v| <= limit by the bits, sign shifted out: false for infinity and NaN too.
  constexpr std::uint64_t limit_bits = std::bit_cast<std::uint64_t>(share_limit) << 1U;
  if ((std::bit_cast<std::uint64_t>(v) << 1U) <= limit_bits) return v;
  return v > 0.0 ? share_limit : v < 0.0 ? -share_limit : 0.0;
}

// A 2D source's shares: where either is beyond the limit, both are scaled
// by the same factor, so the direction holds (an infinite product points
// along its axis, or along the diagonal where both are infinite).
std::array<double, 2> shares(double x, double y) noexcept {
  std::array<double, 2> v{share(x), share(y)};
  const std::array<double, 2> raw{v[0] == 0.0 ? 0.0 : x, v[1] == 0.0 ? 0.0 : y};  // NaN as 0
  const std::size_t big = std::abs(raw[1]) > std::abs(raw[0]) ? 1 : 0;
  const double most = std::abs(raw[big]);
  if (most <= share_limit) return v;
  const std::size_t other = 1 - big;
  if (std::abs(raw[other]) != most) v[other] = raw[other] * (share_limit / most);
  return v;
}

// What the held inputs drive, kept as masks rather than counts: `any` has
// the bits some held input drives, `shared` at least those that two or more
// do. A release takes its bits out of `any` unless one is shared; then the
// held inputs are folded again (two held keys of one action are rare).
template <class Mask>
struct Driven {
  Mask any{};     // driven by a held input
  Mask shared{};  // driven by two held inputs or more, or added twice

  [[gnu::always_inline]] void add(const Mask& bits) noexcept {
    shared |= any & bits;
    any |= bits;
  }
};

// What the walk reads and changes at every key or button event, kept apart
// so that it can stay in registers while the events are walked.
struct Held {
  ActionMask on = 0;         // button actions held
  Driven<ActionMask> plain;  // actions held inputs are bound to plainly
  std::uint8_t buttons = 0;  // bit b: button b held
};

// What went on and off this frame, for the triggers. Masks changed by one
// event are not neighbours: side by side, GCC pairs their updates into
// vector instructions that cost more than the two they replace.
struct Changes {
  ActionMask went_on = 0;               // went on
  ActionMask released = 0;              // went off
  ActionMask waiting = 0;               // double_tap: a first press whose second may still come
  ActionMask down = 0;                  // driven by a press: press triggers fire
  ActionMask doubled = 0;               // double_tap: a second press came in time
  ActionMask released_after_press = 0;  // went off after going on this frame
};

// Which queued events the walk takes: key and button events.
constexpr std::array<bool, 256> walkedTags() noexcept {
  std::array<bool, 256> taken{};
  for (const InputEventTag t :
       {InputEventTag::key_press, InputEventTag::key_release, InputEventTag::key_repeat,
        InputEventTag::mouse_press, InputEventTag::mouse_release}) {
    taken[static_cast<std::size_t>(t)] = true;
  }
  return taken;
}
constexpr auto walked_tags = walkedTags();
[[gnu::always_inline]] inline bool walked(const InputEvent& e) noexcept {
  return walked_tags[static_cast<std::uint8_t>(e.tag())];
}

// One frame's walk over the events, then over what the input state holds.
//
// What keeps a held action on is read again at every key or button event, as
// handleEvent does for the intents: some held input bound to it plainly, or
// a chord of it held with exactly the chord modifiers. The plain part is
// kept as it changes, set up from what is held when the walk begins, so a
// new map is read as it is. The frame's events all happen at one time, so
// the walk keeps only masks of what went on and off, and finish() works out
// the triggers.
//
// An event of an input with no chord and on no axis costs two table loads
// and a few mask operations; chords and axes are looked at apart.
class Walk {
 public:
  Walk(ActionState& s, const ActionMap& map, const Plan& plan) noexcept : s_(s), map_(map), plan_(plan) {
    held_.on = s.on;
    held_.buttons = s.buttons;
    // A first press still waiting for its second, within its time.
    for (ActionMask bits = s.tap_pending & plan.by_trigger[index(TriggerKind::double_tap)]; bits != 0;
         bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      if (since(i) <= limit(i)) changes_.waiting |= bits & -bits;
    }
    for (std::size_t i = 0; i < map.intents.chordsInUse(); ++i)
      chorded_ |= intentBit(map.intents.chords[i].intent);
    for (std::size_t i = 0; i < std::min<std::size_t>(map.chord_count, max_action_chords); ++i) {
      chorded_ |= actionBit(map.chords[i].action) & ~intent_ids;
    }
    for (std::size_t w = 0; w < special_keys_.size(); ++w) {
      special_keys_[w] = map.chorded_keys[w] | map.intents.chorded_keys[w] | map.axis_keys[w];
    }
    special_buttons_ =
        static_cast<std::uint8_t>(map.chorded_buttons | map.intents.chorded_buttons | map.axis_buttons);
    // What the pad buttons held at the end of the last frame drive under this map.
    pad_ = padDriven(s.pad_held);
  }

  // Keys held since before this frame that this state never saw are held
  // from now on but turn nothing on; then what is held is folded in.
  void begin(const InputState& input) noexcept {
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < keys_.words.size(); ++w) {
      keys_.words[w] = s_.keys.words[w] | (input.keys_pressed.words[w] & ~input.keys_just_pressed.words[w]);
      any |= keys_.words[w];
    }
    if (any != 0 || held_.buttons != 0 || pad_ != 0) held_.plain = folded(held_.buttons);
  }

  // The frame's queued key and button events in order, then what `input`
  // holds and the events did not say: focus loss, events dropped from a
  // full list.
  void walk(const InputState& input) noexcept {
    Held h = held_;
    const InputEvent* e = input.events.data();
    const InputEvent* const end = e + input.events.size();
    e = std::find_if(e, end, walked);
    touched_ = e != end;
    // Most of a frame is moves: four tags are tested a round.
    for (auto rounds = static_cast<std::size_t>(end - e) / 4; rounds != 0; --rounds, e += 4) {
      if (walked(e[0])) take(h, e[0]);
      if (walked(e[1])) take(h, e[1]);
      if (walked(e[2])) take(h, e[2]);
      if (walked(e[3])) take(h, e[3]);
    }
    for (; e != end; ++e) {
      if (walked(*e)) take(h, *e);
    }
    held_ = h;
    follow(input);
  }

  // The pads' buttons, after the frame's key and button events. Each button
  // goes up and down at most four times in turn, in four rounds over every
  // pad: for each, what its held state before and after and the frame's
  // press and release say happened, in the one order they allow (a release
  // and a press of a button held before: up, down, then up if not held now;
  // of one not held before: down, up, then down if held now).
  void pads(std::span<const Gamepad> pads, KeyMods mods) noexcept {
    const std::uint32_t seen =
        std::accumulate(s_.pad_held.begin(), s_.pad_held.end(), std::uint32_t{0}, std::bit_or<>{});
    if (pads.empty() && seen == 0) return;  // no pads, none held before: nothing to do
    const std::size_t n = std::min(pads.size(), gamepad_slots);
    std::array<std::uint32_t, gamepad_slots> state{};
    std::array<std::array<std::uint32_t, gamepad_slots>, 4> rounds{};
    std::uint32_t any = 0;
    constexpr std::uint32_t all = (std::uint32_t{1} << gamepad_button_count) - 1;
    for (std::size_t i = 0; i < gamepad_slots; ++i) {
      // A slot with no pad holds nothing, whatever its fields say; its
      // releases and presses this frame (a pad that left) are still read.
      const std::uint32_t now = i < n && pads[i].connected ? pads[i].held.bits & all : 0;
      const std::uint32_t jp = i < n ? pads[i].just_pressed.bits & all : 0;
      const std::uint32_t jr = i < n ? pads[i].just_released.bits & all : 0;
      // Held but never seen pressed: held from before, turning nothing on.
      const std::uint32_t before = (s_.pad_held[i] & all) | (now & ~jp);
      const std::uint32_t up1 = before & (jr | ~now);
      const std::uint32_t after1 = before & ~up1;
      const std::uint32_t down2 = ~after1 & (jp | now) & all;
      const std::uint32_t after2 = after1 | down2;
      const std::uint32_t up3 = after2 & (~now | (~before & jp & jr));
      const std::uint32_t after3 = after2 & ~up3;
      const std::uint32_t down4 = ~after3 & now;
      rounds[0][i] = up1;
      rounds[1][i] = down2;
      rounds[2][i] = up3;
      rounds[3][i] = down4;
      state[i] = before;
      pad_held_[i] = now;
      any |= up1 | down2 | up3 | down4 | before;
    }
    if (any == 0 && pad_ == 0) return;
    Held& h = held_;
    // What the keys and buttons alone hold: the pads' part is pad_, as it changes.
    const ActionMask before_pads = std::exchange(pad_, 0);
    h.plain = folded(h.buttons);
    pad_ = before_pads;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
      const bool down = r % 2 == 1;
      ActionMask driven = 0;
      for (std::size_t i = 0; i < gamepad_slots; ++i) {
        state[i] = down ? state[i] | rounds[r][i] : state[i] & ~rounds[r][i];
        driven |= padDriven(rounds[r][i]);
      }
      pad_ = padDriven(state);
      if (down) {
        driven &= plan_.buttons;
        changes_.down |= driven;
        pad_down_ |= driven;
        wentOn(driven & ~h.on);
        h.on |= driven;
      } else {
        // A pad button let go ends only what it drives.
        ActionMask gone = h.on & driven & ~h.plain.any & ~pad_;
        if ((gone & chorded_) != 0) gone &= ~boundChords(mods & chord_mods, h.buttons);
        h.on &= ~gone;
        wentOff(gone);
      }
    }
  }

  // The frame's triggers from what went on and off, then the state's masks.
  void finish() noexcept {
    const Changes& c = changes_;
    const auto& by = plan_.by_trigger;
    const ActionMask tap = by[index(TriggerKind::tap)];
    const ActionMask hold = by[index(TriggerKind::hold)];
    // Actions go on and off in turn, so one on before the frame went off first.
    const ActionMask released_before_press = c.released & s_.on;
    ActionMask fired =
        (c.down & by[index(TriggerKind::press)]) | (c.released & by[index(TriggerKind::release)]);
    // Within the frame no time passes: in time, unless a limit written
    // directly is negative or NaN, which never fires.
    for (ActionMask bits = (c.released_after_press & tap) | c.doubled; bits != 0; bits &= bits - 1) {
      if (limit(static_cast<std::size_t>(std::countr_zero(bits))) >= 0.0) fired |= bits & -bits;
    }
    // The release of a press from an earlier frame: a tap within its time, a hold that had reached it.
    for (ActionMask bits = released_before_press & (tap | (hold & ~s_.hold_done)); bits != 0;
         bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      const ActionMask bit = bits & -bits;
      if ((bit & tap) != 0 ? since(i) <= limit(i) : since(i) >= limit(i)) fired |= bit;
    }
    for (ActionMask bits = c.went_on; bits != 0; bits &= bits - 1) {
      s_.went_on_at[static_cast<std::size_t>(std::countr_zero(bits))] = s_.time;
    }
    const ActionMask on = held_.on;
    ActionMask done = s_.hold_done & ~c.went_on;
    // A hold of no time fires with the press, held or not; others once their time is reached.
    for (ActionMask bits = (c.went_on & ~on & hold) | (on & hold & ~done); bits != 0; bits &= bits - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(bits));
      if (since(i) >= limit(i)) {
        fired |= bits & -bits;
        done |= bits & -bits & on;
      }
    }
    s_.on = on;
    s_.buttons = held_.buttons;
    s_.keys = keys_;
    if (touched_) s_.directions = directionsHeld();
    s_.pressed = c.went_on;
    s_.released = c.released;
    s_.triggered = fired;
    s_.hold_done = done;
    s_.tap_pending = c.waiting;
    s_.pad_held = pad_held_;
    s_.pad_on = pad_ & plan_.buttons;
    s_.pad_pressed = pad_down_;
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

  // A queued key or button event.
  [[gnu::always_inline]] void take(Held& h, const InputEvent& e) noexcept {
    // A compiler fence, no instruction: the tag is read again here, so the
    // scan above need not copy every tag it tests into a register (GCC did).
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (const KeyEventData* k = e.keyData()) {
      const auto code = static_cast<std::size_t>(k->key);
      if (code < key_code_count) key(h, e.tag(), code, k->mods);
      return;
    }
    // The walk takes no other tag: a button's, not tested again.
    const MouseButtonData* b = e.mouseButtonData();
    if (b == nullptr) __builtin_unreachable();
    const auto number = static_cast<std::size_t>(b->button);
    if (number <= mouse_button_max) button(h, e.tag() == InputEventTag::mouse_press, number, b->mods);
  }

  // What `input` holds and the events did not say.
  void follow(const InputState& input) noexcept {
    std::array<std::uint64_t, key_code_count / 64> missed{};
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < missed.size(); ++w) {
      // A press the walk never took, or one after a release it took (a
      // full list dropped the later press).
      missed[w] = (input.keys_just_pressed.words[w] & ~seen_.words[w]) |
                  (input.keys_pressed.words[w] & ~keys_.words[w]);
      any |= missed[w] | (keys_.words[w] & ~input.keys_pressed.words[w]);
    }
    const auto held = static_cast<std::uint8_t>((input.mouse.left_pressed ? 1U : 0U) |
                                                (input.mouse.right_pressed ? 2U : 0U) |
                                                (input.mouse.middle_pressed ? 4U : 0U));
    Held& h = held_;
    if (any == 0 && held == (h.buttons & 7U)) return;
    touched_ = true;
    if (any != 0) {
      forEachKey(missed, [&](std::size_t code) { key(h, InputEventTag::key_press, code, input.mods); });
      std::array<std::uint64_t, key_code_count / 64> gone{};
      for (std::size_t w = 0; w < gone.size(); ++w) gone[w] = keys_.words[w] & ~input.keys_pressed.words[w];
      forEachKey(gone, [&](std::size_t code) { key(h, InputEventTag::key_release, code, input.mods); });
    }
    for (std::size_t b = 0; b < held_buttons; ++b) {
      const bool down = ((held >> b) & 1U) != 0;
      if (down != (((h.buttons >> b) & 1U) != 0)) button(h, down, b, input.mods);
    }
  }

  [[gnu::always_inline]] void key(Held& h, InputEventTag tag, std::size_t code,
                                  const KeyMods& mods) noexcept {
    const std::size_t w = code / 64;
    const std::uint64_t bit = std::uint64_t{1} << (code % 64);
    std::uint64_t& word = keys_.words[w];
    if (tag == InputEventTag::key_press) {
      word |= bit;
      seen_.words[w] |= bit;
      pressed(h, ChordInput::key, code, {w, bit}, mods, (special_keys_[w] & bit) != 0);
      return;
    }
    const bool release = tag == InputEventTag::key_release;
    if (release) {
      const bool was_held = (word & bit) != 0;
      word &= ~bit;
      if (was_held) lifted(h, ChordInput::key, code);
    }
    settle(h, 0, ChordInput::key, code, mods, release);
  }

  [[gnu::always_inline]] void button(Held& h, bool down, std::size_t number, const KeyMods& mods) noexcept {
    if (number >= held_buttons) {
      // No held state to follow: a press fires the intents' one-shots, as handleEvent does.
      if (down && blips(number)) blip(h, blipped(mods & chord_mods, number));
      settle(h, 0, ChordInput::mouse_button, number, mods, false);
      return;
    }
    const auto bit = static_cast<std::uint8_t>(1U << number);
    if (down) {
      h.buttons = static_cast<std::uint8_t>(h.buttons | bit);
      pressed(h, ChordInput::mouse_button, number, {0, bit}, mods, (special_buttons_ & bit) != 0);
      return;
    }
    const bool was_held = (h.buttons & bit) != 0;
    h.buttons = static_cast<std::uint8_t>(h.buttons & ~bit);
    if (was_held) lifted(h, ChordInput::mouse_button, number);
    settle(h, 0, ChordInput::mouse_button, number, mods, false);
  }

  // An input with a held state went down: what it drives goes on.
  // `special`: it has a chord or is on an axis. A key already held, pressed
  // again without a release between (as a recording may hold), is added
  // again: its bits count as shared, and its release folds what is held.
  [[gnu::always_inline]] void pressed(Held& h, ChordInput input, std::size_t code, Place at,
                                      const KeyMods& mods, bool special) noexcept {
    const ActionMask plain_down = plain(input, code);
    h.plain.add(plain_down);
    ActionMask down = plain_down;
    if (special) {
      if (marked(map_.axis_keys, map_.axis_buttons, input, at)) {
        const AxisPushes& p = pushes(input, code);
        for (std::size_t d = 0; d < axis_direction_count; ++d) pushed_[d] |= p[d];
      }
      const KeyMods held_mods = heldMods(input, code, mods, false);
      if (held_mods != KeyMods::none && chorded(input, at))
        down = chordPressed(input, code, held_mods, plain_down);
    }
    down &= plan_.buttons;
    if (down != 0) {
      changes_.down |= down;
      wentOn(down & ~h.on);
      h.on |= down;
    }
    settle(h, down, input, code, mods, false);
  }

  // A held input went up: what only it drove plainly is no longer driven.
  [[gnu::always_inline]] void lifted(Held& h, ChordInput input, std::size_t code) noexcept {
    const ActionMask bits = plain(input, code);
    if ((bits & h.plain.shared) == 0) {
      h.plain.any &= ~bits;
    } else {
      h.plain = folded(h.buttons);
    }
  }

  // What the press of an input with a chord drives with the chord modifiers
  // `held_mods`: its chord's actions with exactly those, else its plain ones.
  [[nodiscard, gnu::noinline]] ActionMask chordPressed(ChordInput input, std::size_t code, KeyMods held_mods,
                                                       ActionMask plain_down) const noexcept {
    ActionMask matched = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(map_.chord_count, max_action_chords); ++i) {
      const Chord& c = map_.chords[i].chord;
      if (c.input == input && c.code == code && c.mods == held_mods)
        matched |= actionBit(map_.chords[i].action);
    }
    // Each table apart, by Bindings::intentsOf's rule.
    const ActionMask application = matched != 0 ? matched & ~intent_ids : plain_down & ~intent_ids;
    return application | (map_.intents.intentsOf(input, code, held_mods) & all_intents);
  }
  // True when the input has a chord in either table.
  [[nodiscard]] bool chorded(ChordInput input, Place at) const noexcept {
    return marked(map_.chorded_keys, map_.chorded_buttons, input, at) ||
           marked(map_.intents.chorded_keys, map_.intents.chorded_buttons, input, at);
  }

  // After a key or button event: what nothing held is bound to any more
  // goes off, but `down`, which the event turned on. The modifiers are
  // worked out only for an action that a chord may keep on.
  [[gnu::always_inline]] void settle(Held& h, ActionMask down, ChordInput input, std::size_t code,
                                     const KeyMods& mods, bool release) noexcept {
    ActionMask gone = h.on & ~down & ~h.plain.any;
    if (gone == 0) return;
    if ((gone & chorded_) != 0) gone &= ~boundChords(heldMods(input, code, mods, release), h.buttons);
    if (gone == 0) return;
    h.on &= ~gone;
    wentOff(gone);
  }

  // The chord modifiers held after an event of the input: see chordModsAfterKey.
  [[nodiscard]] KeyMods heldMods(ChordInput input, std::size_t code, KeyMods mods,
                                 bool release) const noexcept {
    return input == ChordInput::key ? chordModsAfterKey(keys_, code, mods, release) : mods & chord_mods;
  }

  // The directions on at the end of a frame with a key or button event:
  // those something held pushes that were on before the frame or that a
  // press this frame pushed. What is held at the end and pushes a direction
  // was either held all frame, so the direction never went off (it goes off
  // at the first such event if nothing held pushes it, as with a new map),
  // or went down this frame, after the last moment nothing held pushed it.
  [[nodiscard]] AxisPushes directionsHeld() const noexcept {
    AxisPushes held{};
    const auto add = [&held](const AxisPushes& p) {
      for (std::size_t d = 0; d < axis_direction_count; ++d) held[d] |= p[d];
    };
    for (std::size_t b = 0; b < held_buttons; ++b) {
      if (((held_.buttons >> b) & 1U) != 0 &&
          marked(map_.axis_keys, map_.axis_buttons, ChordInput::mouse_button, b))
        add(pushes(ChordInput::mouse_button, b));
    }
    std::array<std::uint64_t, key_code_count / 64> axis_keys{};
    for (std::size_t w = 0; w < axis_keys.size(); ++w) axis_keys[w] = keys_.words[w] & map_.axis_keys[w];
    forEachKey(axis_keys, [&](std::size_t code) { add(pushes(ChordInput::key, code)); });
    for (std::size_t d = 0; d < axis_direction_count; ++d) held[d] &= s_.directions[d] | pushed_[d];
    return held;
  }

  [[gnu::always_inline]] void wentOn(ActionMask bits) noexcept {
    Changes& c = changes_;
    c.went_on |= bits;
    const ActionMask doubles = bits & plan_.by_trigger[index(TriggerKind::double_tap)];
    if (doubles == 0) return;
    c.doubled |= doubles & c.waiting;
    c.waiting ^= doubles;
  }
  // `bits` went off (the caller takes them out of what is on).
  [[gnu::always_inline]] void wentOff(ActionMask bits) noexcept {
    Changes& c = changes_;
    c.released |= bits;
    c.released_after_press |= bits & c.went_on;
  }

  // The intents' one-shots a press of button `number` (no held state)
  // drives with the chord modifiers `held_mods`.
  [[nodiscard, gnu::noinline]] ActionMask blipped(KeyMods held_mods, std::size_t number) const noexcept {
    return map_.intents.intentsOf(ChordInput::mouse_button, number, held_mods) & all_intents & ~held_intents;
  }
  // True when a press of button `number` (no held state) may drive an intent.
  [[nodiscard]] bool blips(std::size_t number) const noexcept {
    return map_.intents.buttons[number] != 0 || ((map_.intents.chorded_buttons >> number) & 1U) != 0;
  }
  // A press of a button without a held state: the intents' one-shots it
  // drives go on and off at once.
  [[gnu::always_inline]] void blip(const Held& h, ActionMask intents) noexcept {
    changes_.down |= intents;
    const ActionMask flash = intents & ~h.on & plan_.buttons;
    wentOn(flash);
    wentOff(flash);
  }

  // The intents and actions of chords held with exactly `held_mods`.
  [[nodiscard, gnu::noinline]] ActionMask boundChords(KeyMods held_mods,
                                                      std::uint8_t buttons) const noexcept {
    const auto held = [&](const Chord& c) {
      if (c.input == ChordInput::key) return keys_.contains(Key(c.code));
      return c.code < held_buttons && ((buttons >> c.code) & 1U) != 0;
    };
    ActionMask found = 0;
    for (std::size_t i = 0; i < map_.intents.chordsInUse(); ++i) {
      const ChordBinding& c = map_.intents.chords[i];
      if (c.chord.mods == held_mods && held(c.chord)) found |= intentBit(c.intent);
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(map_.chord_count, max_action_chords); ++i) {
      const ActionChord& c = map_.chords[i];
      if (c.chord.mods == held_mods && held(c.chord)) found |= actionBit(c.action) & ~intent_ids;
    }
    return found;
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

  // What the held keys and `buttons` drive plainly, and the held pad
  // buttons (pad_) as one more input: through the key and button events
  // they are fixed, so a release that shares their actions folds them in.
  [[nodiscard, gnu::noinline]] Driven<ActionMask> folded(std::uint8_t buttons) const noexcept {
    Driven<ActionMask> d;
    d.add(pad_);
    for (std::size_t b = 0; b < held_buttons; ++b) {
      if (((buttons >> b) & 1U) != 0) d.add(plain(ChordInput::mouse_button, b));
    }
    forEachKey(keys_.words, [&](std::size_t code) { d.add(plain(ChordInput::key, code)); });
    return d;
  }
  // What pad buttons `bits` drive.
  [[nodiscard]] ActionMask padDriven(std::uint32_t bits) const noexcept {
    ActionMask driven = 0;
    for (; bits != 0; bits &= bits - 1) {
      const auto b = static_cast<std::size_t>(std::countr_zero(bits));
      if (b < gamepad_button_count) driven |= map_.pad_buttons[b];
    }
    return driven;
  }
  // What the buttons held on every pad drive.
  [[nodiscard]] ActionMask padDriven(const std::array<std::uint32_t, gamepad_slots>& held) const noexcept {
    return padDriven(std::accumulate(held.begin(), held.end(), std::uint32_t{0}, std::bit_or<>{}));
  }
  [[nodiscard]] double since(std::size_t i) const noexcept { return s_.time - s_.went_on_at[i]; }
  [[nodiscard]] double limit(std::size_t i) const noexcept {
    return subnormalAsZero(map_.triggers[i].seconds);
  }

  ActionState& s_;
  const ActionMap& map_;
  const Plan plan_;         // a copy: read at every press, at a fixed place in the frame
  Held held_;               // between the walk's parts
  Changes changes_;         // what went on and off
  KeySet keys_;             // keys held, as the walk goes
  KeySet seen_;             // keys whose press the walk took
  ActionMask chorded_ = 0;  // actions with a chord in either table
  std::array<std::uint64_t, key_code_count / 64> special_keys_{};  // keys with a chord or on an axis
  std::uint8_t special_buttons_ = 0;                               // buttons likewise
  AxisPushes pushed_{};                                            // directions a press pushed this frame
  bool touched_ = false;                                           // a key or button went down or up
  ActionMask pad_ = 0;                                             // actions the held pad buttons drive
  ActionMask pad_down_ = 0;                                        // actions a pad press drove this frame
  std::array<std::uint32_t, gamepad_slots> pad_held_{};            // each pad's buttons held at the end
};

// The sum of filtered axis `a` over the connected pads of `pads`.
double padSum(std::span<const Gamepad> pads, std::size_t a) noexcept {
  // Left to right, as a loop would: the same sum in every build.
  return std::accumulate(pads.begin(), pads.end(), 0.0, [a](double sum, const Gamepad& pad) {
    return pad.connected ? sum + static_cast<double>(pad.axes[a]) : sum;
  });
}

void computeAxes(ActionState& s, const MouseState& mouse, const ActionMap& map, const Plan& plan,
                 std::span<const Gamepad> pads) noexcept {
  const ActionMask axes = plan.axes | plan.axes_2d;
  const auto& dir = s.directions;
  const ActionMask keyed = (dir[0] | dir[1] | dir[2] | dir[3]) & axes;
  for (ActionMask bits = axes & ~keyed; bits != 0; bits &= bits - 1) {
    s.values[static_cast<std::size_t>(std::countr_zero(bits))] = {};
  }
  for (ActionMask bits = keyed; bits != 0; bits &= bits - 1) {
    const auto i = static_cast<unsigned>(std::countr_zero(bits));
    const auto x = static_cast<double>((dir[0] >> i) & 1U) - static_cast<double>((dir[1] >> i) & 1U);
    const auto y = static_cast<double>((dir[2] >> i) & 1U) - static_cast<double>((dir[3] >> i) & 1U);
    const bool two = ((plan.axes_2d >> i) & 1U) != 0;
    // Two keys held on a diagonal make a unit vector, as cameraMoveDir's do.
    const double len = two && x != 0.0 && y != 0.0 ? std::sqrt(2.0) : 1.0;
    s.values[i] = {x / len, two ? y / len : 0.0};
  }
  ActionMask summed = keyed;  // the axes that may be longer than 1
  const std::size_t sources = std::min<std::size_t>(map.source_count, max_axis_sources);
  for (std::size_t j = 0; j < sources; ++j) {
    const ActionSource& src = map.sources[j];
    if ((actionBit(src.action) & axes & ~intent_ids) == 0) continue;
    std::array<double, 2> amount{};
    std::size_t component = src.source.axis;  // the mouse's: 0 x, 1 y
    const bool two = ((plan.axes_2d >> src.action) & 1U) != 0;
    if (src.source.kind == AxisSourceKind::mouse_motion) {
      amount = {mouse.dx, mouse.dy};
    } else if (src.source.kind == AxisSourceKind::wheel) {
      amount = {mouse.scroll_x, mouse.scroll_y};
    } else if (src.source.kind == AxisSourceKind::gamepad_stick ||
               src.source.kind == AxisSourceKind::gamepad_trigger) {
      // A pad's axis is x; a whole stick, on a 2D axis, its x axis then its y.
      const std::size_t a = src.source.axis;
      const bool stick = a == static_cast<std::size_t>(GamepadAxis::left_x) ||
                         a == static_cast<std::size_t>(GamepadAxis::right_x);
      if (a >= gamepad_axis_count || (two && !stick) || pads.empty()) continue;
      amount = {padSum(pads, a), two ? padSum(pads, a + 1) : 0.0};
      component = 0;
    } else {
      continue;
    }
    std::array<double, 2>& v = s.values[src.action];
    const double scale = src.source.scale;
    if (two) {
      if (component != 0) continue;
      const std::array<double, 2> pushed = shares(amount[0] * scale, amount[1] * scale);
      v[0] += pushed[0];
      v[1] += pushed[1];
    } else if (component < 2) {
      v[0] += share(amount[component] * scale);
    }
    summed |= actionBit(src.action);
  }
  for (ActionMask bits = summed; bits != 0; bits &= bits - 1) {
    std::array<double, 2>& v = s.values[static_cast<std::size_t>(std::countr_zero(bits))];
    const double len_sq = v[0] * v[0] + v[1] * v[1];
    if (len_sq > 1.0) {
      // 1D: v[1] is 0, so this is the clamp to [-1, 1].
      const double len = std::sqrt(len_sq);
      v = {v[0] / len, v[1] / len};
    }
  }
}

// Action `id`'s bits in the kind and trigger masks, from kinds and triggers.
void keepMasks(ActionMap& map, std::size_t id) noexcept {
  const ActionMask bit = ActionMask{1} << id;
  const auto clear = [bit](ActionMask m) { return m & ~bit; };
  std::ranges::transform(map.kind_masks, map.kind_masks.begin(), clear);
  std::ranges::transform(map.trigger_masks, map.trigger_masks.begin(), clear);
  const auto kind = static_cast<std::size_t>(map.kinds[id]);
  if (kind < map.kind_masks.size()) map.kind_masks[kind] |= bit;
  const auto trigger = index(map.triggers[id].kind);
  if (map.kinds[id] == ActionKind::button && trigger < trigger_kind_count) map.trigger_masks[trigger] |= bit;
}

// Clears the axis marks of inputs that push no axis any more.
void unmarkIdleAxisInputs(ActionMap& map) noexcept {
  const auto pushes = [](const AxisPushes& p) { return (p[0] | p[1] | p[2] | p[3]) != 0; };
  for (std::size_t k = 0; k < key_code_count; ++k) {
    if (!pushes(map.key_axes[k])) map.axis_keys[k / 64] &= ~(std::uint64_t{1} << (k % 64));
  }
  for (std::size_t b = 0; b < map.button_axes.size(); ++b) {
    if (!pushes(map.button_axes[b]))
      map.axis_buttons = static_cast<std::uint8_t>(map.axis_buttons & ~(1U << b));
  }
}

// True when an axis (2D when `two`) can read `source`.
constexpr bool validSource(const AxisSource& source, bool two) noexcept {
  if (source.device != 0 || !isFinite(source.scale)) return false;
  const auto axis = static_cast<GamepadAxis>(source.axis);
  switch (source.kind) {
    case AxisSourceKind::mouse_motion:
    case AxisSourceKind::wheel: return source.axis < (two ? 1 : 2);
    case AxisSourceKind::gamepad_stick:
      return two ? axis == GamepadAxis::left_x || axis == GamepadAxis::right_x : axis <= GamepadAxis::right_y;
    case AxisSourceKind::gamepad_trigger: return !two && isTrigger(axis) && source.axis < gamepad_axis_count;
    case AxisSourceKind::none: return false;
  }
  return false;
}

// Why `button` cannot be bound to or unbound from `id`; none when it can.
ActionError padButtonError(const ActionMap& map, ActionId id, GamepadButton button) noexcept {
  const std::optional<ActionKind> kind = map.kindOf(id);
  if (!kind) return ActionError::unknown_action;
  if (*kind != ActionKind::button) return ActionError::wrong_kind;
  return static_cast<std::size_t>(button) < gamepad_button_count ? ActionError::none : ActionError::bad_input;
}

constexpr bool validTrigger(const Trigger& t) noexcept {
  return index(t.kind) < trigger_kind_count && isFinite(t.seconds) && subnormalAsZero(t.seconds) >= 0.0;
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
      return "bad axis source: unknown kind, a device other than 0, an axis this axis cannot read, or a "
             "scale "
             "not finite";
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
  keepMasks(*this, id);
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
  keepMasks(*this, id);
  return ActionError::none;
}

ActionError ActionMap::bind(ActionId id, const Chord& input, AxisDirection direction) noexcept {
  if (id >= std::min<std::size_t>(count, max_actions)) return ActionError::unknown_action;
  const bool intent = id < intent_count;
  const ActionKind kind = intent ? ActionKind::button : kinds[id];
  if (static_cast<std::size_t>(direction) >= directionCount(kind)) return ActionError::wrong_kind;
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
  if (!validSource(source, kinds[id] == ActionKind::axis_2d)) return ActionError::bad_source;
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
  const ActionMask keep = ~actionBit(id);
  const auto drop = [keep](ActionMask m) { return m & keep; };
  std::ranges::transform(pad_buttons, pad_buttons.begin(), drop);
  if (id < intent_count) {
    intents.unbindAll(Intent(id));
    return;
  }
  std::ranges::transform(keys, keys.begin(), drop);
  std::ranges::transform(buttons, buttons.begin(), drop);
  removeChords(
      chords, chord_count, [id](const ActionChord& c) { return c.action == id; }, chorded_keys,
      chorded_buttons);
  const auto undirect = [&drop](AxisPushes pushes) {
    std::ranges::transform(pushes, pushes.begin(), drop);
    return pushes;
  };
  std::ranges::transform(key_axes, key_axes.begin(), undirect);
  std::ranges::transform(button_axes, button_axes.begin(), undirect);
  unmarkIdleAxisInputs(*this);
  ActionSource* const end = sources.data() + std::min<std::size_t>(source_count, max_axis_sources);
  ActionSource* const kept =
      std::remove_if(sources.data(), end, [id](const ActionSource& s) { return s.action == id; });
  std::fill(kept, end, ActionSource{});
  source_count = static_cast<std::uint8_t>(kept - sources.data());
}

ActionError ActionMap::bind(ActionId id, GamepadButton button) noexcept {
  const ActionError e = padButtonError(*this, id, button);
  if (e == ActionError::none) pad_buttons[static_cast<std::size_t>(button)] |= actionBit(id);
  return e;
}

ActionError ActionMap::unbind(ActionId id, GamepadButton button) noexcept {
  const ActionError e = padButtonError(*this, id, button);
  if (e == ActionError::none) pad_buttons[static_cast<std::size_t>(button)] &= ~actionBit(id);
  return e;
}

bool ActionMap::isBound(ActionId id, GamepadButton button) const noexcept {
  const auto b = static_cast<std::size_t>(button);
  return kindOf(id) == ActionKind::button && b < gamepad_button_count &&
         (pad_buttons[b] & actionBit(id)) != 0;
}

std::vector<GamepadButton> ActionMap::padButtonsOf(ActionId id) const {
  std::vector<GamepadButton> found;
  for (std::size_t b = 0; b < gamepad_button_count; ++b) {
    if (isBound(id, GamepadButton(b))) found.push_back(GamepadButton(b));
  }
  return found;
}

ActionError ActionMap::unbind(ActionId id, const AxisSource& source) noexcept {
  const std::optional<ActionKind> kind = kindOf(id);
  if (!kind) return ActionError::unknown_action;
  if (id < intent_count || *kind == ActionKind::button) return ActionError::wrong_kind;
  if (!validSource(source, *kind == ActionKind::axis_2d)) return ActionError::bad_source;
  const ActionSource gone{source, id};
  ActionSource* const end = sources.data() + std::min<std::size_t>(source_count, max_axis_sources);
  ActionSource* const kept = std::remove(sources.data(), end, gone);
  std::fill(kept, end, ActionSource{});
  source_count = static_cast<std::uint8_t>(kept - sources.data());
  return ActionError::none;
}

std::optional<ActionKind> ActionMap::kindOf(ActionId id) const noexcept {
  if (id >= std::min<std::size_t>(count, max_actions)) return std::nullopt;
  return id < intent_count ? ActionKind::button : kinds[id];
}

bool ActionMap::isBound(ActionId id, const Chord& input, AxisDirection direction) const noexcept {
  const std::optional<ActionKind> kind = kindOf(id);
  const auto d = static_cast<std::size_t>(direction);
  if (!kind || d >= directionCount(*kind) || !input.valid()) return false;
  const bool key = input.input == ChordInput::key;
  if (!key && input.code >= held_buttons) return false;
  if (id < intent_count) {
    const auto bit = intentBit(Intent(id));
    if (input.mods == KeyMods::none)
      return ((key ? intents.keys[input.code] : intents.buttons[input.code]) & bit) != 0;
    const auto* end = intents.chords.data() + intents.chordsInUse();
    return std::find(intents.chords.data(), end, ChordBinding{input, Intent(id)}) != end;
  }
  const ActionMask bit = actionBit(id);
  if (*kind != ActionKind::button) {
    if (input.mods != KeyMods::none) return false;
    return ((key ? key_axes[input.code] : button_axes[input.code])[d] & bit) != 0;
  }
  if (input.mods == KeyMods::none) return ((key ? keys[input.code] : buttons[input.code]) & bit) != 0;
  const auto* end = chords.data() + std::min<std::size_t>(chord_count, max_action_chords);
  return std::find(chords.data(), end, ActionChord{input, id}) != end;
}

ActionError ActionMap::unbind(ActionId id, const Chord& input, AxisDirection direction) noexcept {
  const std::optional<ActionKind> kind = kindOf(id);
  if (!kind) return ActionError::unknown_action;
  const auto d = static_cast<std::size_t>(direction);
  if (d >= directionCount(*kind)) return ActionError::wrong_kind;
  const bool key = input.input == ChordInput::key;
  if (!input.valid() || (!key && input.code >= held_buttons)) return ActionError::bad_input;
  if (id < intent_count) {
    const auto keep = static_cast<IntentMask>(~intentBit(Intent(id)));
    if (input.mods == KeyMods::none) {
      (key ? intents.keys[input.code] : intents.buttons[input.code]) &= keep;
      return ActionError::none;
    }
    // The table keeps its chords' marks itself: the rest are bound again.
    Bindings kept = intents;
    kept.chords = {};
    kept.chord_count = 0;
    kept.chorded_keys = {};
    kept.chorded_buttons = 0;
    for (std::size_t i = 0; i < intents.chordsInUse(); ++i) {
      const ChordBinding& c = intents.chords[i];
      if (c != ChordBinding{input, Intent(id)}) kept.bind(c.chord, c.intent);
    }
    intents = kept;
    return ActionError::none;
  }
  const ActionMask keep = ~actionBit(id);
  if (*kind != ActionKind::button) {
    if (input.mods != KeyMods::none) return ActionError::bad_input;
    (key ? key_axes[input.code] : button_axes[input.code])[d] &= keep;
    unmarkIdleAxisInputs(*this);
    return ActionError::none;
  }
  if (input.mods == KeyMods::none) {
    (key ? keys[input.code] : buttons[input.code]) &= keep;
    return ActionError::none;
  }
  const ActionChord gone{input, id};
  removeChords(
      chords, chord_count, [&gone](const ActionChord& c) { return c == gone; }, chorded_keys,
      chorded_buttons);
  return ActionError::none;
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

bool ActionState::update(const InputState& input, const ActionMap& map, double dt,
                         std::span<const Gamepad> pads) noexcept {
  dt = subnormalAsZero(dt);
  const bool good_dt = isFinite(dt) && dt >= 0.0 && isFinite(time + dt);
  if (good_dt) time += dt;
  const Plan plan = planOf(map);
  pads = pads.first(std::min(pads.size(), gamepad_slots));
  Walk walk(*this, map, plan);
  walk.begin(input);
  walk.walk(input);
  walk.pads(pads, input.mods);
  walk.finish();
  computeAxes(*this, input.mouse, map, plan, pads);
  return good_dt;
}

void ActionState::applyIntents(InputState& input) noexcept {
  // The intent flags in Intent order.
  static constexpr std::array<bool InputState::*, intent_count> flags{
      &InputState::camera_move_forward, &InputState::camera_move_back, &InputState::camera_move_left,
      &InputState::camera_move_right,   &InputState::camera_move_up,   &InputState::camera_move_down,
      &InputState::camera_orbit,        &InputState::should_close,     &InputState::toggle_wireframe,
      &InputState::toggle_pipeline,     &InputState::reset_camera,
  };
  const auto held_now = static_cast<std::uint16_t>(pad_on & held_intents);
  const auto pressed_now = static_cast<std::uint16_t>(pad_pressed & all_intents & ~held_intents);
  for (std::size_t i = 0; i < intent_count; ++i) {
    const unsigned bit = 1U << i;
    if (((held_now | pressed_now) & bit) != 0) {
      input.*flags[i] = true;
    } else if ((pad_intents & bit) != 0 && (input.bound_held_intents & bit) == 0) {
      input.*flags[i] = false;
    }
  }
  pad_intents = held_now;
}

}  // namespace tovra_input
