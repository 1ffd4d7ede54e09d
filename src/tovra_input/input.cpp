#include <tovra_input/input.hpp>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovra_input {
namespace {

// The intent flags in Intent order.
constexpr std::array<bool InputState::*, intent_count> intent_flags{
    &InputState::camera_move_forward, &InputState::camera_move_back, &InputState::camera_move_left,
    &InputState::camera_move_right,   &InputState::camera_move_up,   &InputState::camera_move_down,
    &InputState::camera_orbit,        &InputState::should_close,     &InputState::toggle_wireframe,
    &InputState::toggle_pipeline,     &InputState::reset_camera,
};

// Bit tests rather than std::isfinite: -ffast-math in the including project
// folds std::isfinite to true.
#if defined(__SSE2__)
// The 32-bit lanes of `v` that hold the high half of a NaN or infinity, as
// _mm_movemask_ps bits: adding 0x00100000 carries out of the exponent into
// the sign exactly when the exponent is all ones, flipping the sign.
int nonFiniteLanes(__m128i v) noexcept {
  const __m128i flipped = _mm_xor_si128(v, _mm_add_epi32(v, _mm_set1_epi32(0x00100000)));
  return _mm_movemask_ps(_mm_castsi128_ps(flipped));
}
#else
// isFinite (vocabulary.hpp) for two values.
constexpr bool bothFinite(double a, double b) noexcept { return isFinite(a) && isFinite(b); }
#endif

// The payload of an event whose tag the handler table already matched,
// without testing the tag again. An event, its first member (the payload
// union) and the union's active member share one address, so the cast
// reaches the active member.
template <class Payload>
const Payload& payloadOf(const InputEvent& event) noexcept {
  static_assert(std::is_standard_layout_v<InputEvent>);
  return *reinterpret_cast<const Payload*>(&event);
}

// Key code k is bit k % 64 of word k / 64, as in KeySet.
constexpr std::size_t wordOf(std::size_t code) noexcept { return code / 64; }
constexpr std::uint64_t bitOf(std::size_t code) noexcept { return std::uint64_t{1} << (code % 64); }

// The intents bound under `b` to the held buttons.
IntentMask boundButtons(const InputState& s, const Bindings& b) noexcept {
  IntentMask found = 0;
  if (s.mouse.left_pressed) found |= b.buttons[static_cast<std::size_t>(MouseButton::left)];
  if (s.mouse.right_pressed) found |= b.buttons[static_cast<std::size_t>(MouseButton::right)];
  if (s.mouse.middle_pressed) found |= b.buttons[static_cast<std::size_t>(MouseButton::middle)];
  return found;
}
// True when a key is held: one pass ORs the words, so that with none held
// no word is tested alone.
bool anyKeyHeld(const InputState& s) noexcept {
  const auto& w = s.keys_pressed.words;
  static_assert(KeySet::size / 64 == 8);
  return (w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) != 0;
}
// `found` with the intents bound under `b` to held keys, or at least all of
// `wanted` that are: the search stops once it has found them all.
IntentMask addBoundKeys(const InputState& s, const Bindings& b, IntentMask wanted,
                        IntentMask found) noexcept {
  const auto& words = s.keys_pressed.words;
  for (std::size_t w = 0; w < words.size(); ++w) {
    const IntentMask* row = b.keys.data() + w * 64;  // the masks of this word's key codes
    for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
      found |= row[static_cast<unsigned>(std::countr_zero(bits))];
      if ((found & wanted) == wanted) return found;
    }
  }
  return found;
}

// The chord modifiers held after a key event: the event's, corrected for its
// own key where that is a modifier key, since window systems differ on
// whether a modifier key's event counts itself (X11 reports the state from
// before the event). Keys 340..347 are left shift, ctrl, alt, super, then the
// right ones: the flag is bit (code - 340) % 4, the twin 4 codes away.
KeyMods chordModsAfterKey(const InputState& s, const KeyEventData& k, InputEventTag tag) noexcept {
  const KeyMods mods = k.mods & chord_mods;
  const auto code = static_cast<unsigned>(k.key);
  const unsigned slot = code - static_cast<unsigned>(Key::left_shift);
  if (slot > 7) return mods;
  const auto flag = static_cast<KeyMods>(1U << (slot % 4));
  const unsigned twin = slot < 4 ? code + 4 : code - 4;
  if (tag != InputEventTag::key_release || s.keys_pressed.contains(Key(twin))) return mods | flag;
  return mods & static_cast<KeyMods>(~static_cast<unsigned>(flag));
}
// The chord modifiers held after a key or button event.
KeyMods chordModsAfter(const InputState& s, const InputEvent& event) noexcept {
  if (const KeyEventData* k = event.keyData()) return chordModsAfterKey(s, *k, event.tag());
  return event.mouseButtonData()->mods & chord_mods;
}

// The held intents of the chords whose input is held with exactly their
// modifiers, `mods`.
IntentMask chordsHeld(const InputState& s, const Bindings& b, KeyMods mods) noexcept {
  const bool buttons[] = {s.mouse.left_pressed, s.mouse.right_pressed, s.mouse.middle_pressed};
  IntentMask found = 0;
  for (std::size_t i = 0; i < b.chordsInUse(); ++i) {
    const Chord& c = b.chords[i].chord;
    const bool held = c.input == ChordInput::key ? s.keys_pressed.contains(Key(c.code))
                                                 : c.code < std::size(buttons) && buttons[c.code];
    if (held && c.mods == mods) found |= intentBit(b.chords[i].intent);
  }
  return static_cast<IntentMask>(found & held_intents);
}

// Queues an accepted event; false, counting it, when the list is full.
[[gnu::noinline]] bool queueSlowly(InputState& s, const InputEvent& event) noexcept {
  if (s.events.size() < s.max_events) {
    try {
      s.events.push_back(event);
      return true;
    } catch (const std::bad_alloc&) {
      // Out of memory counts as a full list: the state is updated, the event is not queued.
    }
  }
  ++s.dropped_events;
  return false;
}
// Flattened, so that push_back's fast path is inlined at -O2 too. `value`
// is `event` or a copy of it the caller already holds in registers.
[[gnu::flatten]] bool queue(InputState& s, const InputEvent& event, const InputEvent& value) noexcept {
  // The common case, with room below both limits, makes no call. The limit
  // is compared as an address, which spares a division by the event size;
  // the room test is push_back's own, so the compiler drops its growing path.
  auto& list = s.events;
  const auto end = reinterpret_cast<std::uintptr_t>(list.data() + list.size());
  const auto limit =
      reinterpret_cast<std::uintptr_t>(list.data()) + std::uintptr_t{s.max_events} * sizeof(InputEvent);
  if (end < limit && list.end() != list.begin() + static_cast<std::ptrdiff_t>(list.capacity())) {
    list.push_back(value);
    return true;
  }
  return queueSlowly(s, event);
}
bool queue(InputState& s, const InputEvent& event) noexcept { return queue(s, event, event); }

// Bits of `on` above the eleven intents, from a table written directly, are ignored.
void setIntents(InputState& s, unsigned on, unsigned off) noexcept {
  on &= all_intents;
  for (; on != 0; on &= on - 1) s.*intent_flags[static_cast<std::size_t>(std::countr_zero(on))] = true;
  for (; off != 0; off &= off - 1) s.*intent_flags[static_cast<std::size_t>(std::countr_zero(off))] = false;
}

// Ends a rescan, then queues the event: keeps on the held intents bindings
// turned on that `found`, the intents bound to held inputs, or the input
// that went down still drives.
[[gnu::always_inline]] inline bool settleAndQueue(InputState& s, IntentMask found, IntentMask down,
                                                  IntentMask held_down, const InputEvent& event) noexcept {
  // The field is public: only held intents are read from it.
  const auto was = static_cast<IntentMask>(s.bound_held_intents & held_intents);
  const auto driven = static_cast<IntentMask>((was & found) | held_down);
  s.bound_held_intents = driven;
  setIntents(s, down, was & ~driven);
  return queue(s, event);
}
// The held intents bindings turned on that the rescan must find bound to
// something held: those the input that went down does not explain.
IntentMask unexplained(const InputState& s, IntentMask held_down) noexcept {
  return static_cast<IntentMask>(s.bound_held_intents & ~held_down);
}
[[gnu::noinline]] bool rescanChordedAndQueue(InputState& s, const Bindings& b, IntentMask down,
                                             IntentMask held_down, const InputEvent& event) noexcept {
  IntentMask found = addBoundKeys(s, b, unexplained(s, held_down), boundButtons(s, b));
  found |= chordsHeld(s, b, chordModsAfter(s, event));
  return settleAndQueue(s, found, down, held_down, event);
}
// The rescan's search of the held keys, out of line so that the common case,
// no key held or buttons enough, saves no registers.
[[gnu::noinline]] bool rescanKeysAndQueue(InputState& s, const Bindings& b, IntentMask found, IntentMask down,
                                          IntentMask held_down, const InputEvent& event) noexcept {
  found = addBoundKeys(s, b, unexplained(s, held_down), found);
  return settleAndQueue(s, found, down, held_down, event);
}
[[gnu::noinline]] bool rescanAndQueue(InputState& s, const Bindings& b, IntentMask down, IntentMask held_down,
                                      const InputEvent& event) noexcept {
  if (b.chord_count != 0) return rescanChordedAndQueue(s, b, down, held_down, event);
  const IntentMask wanted = unexplained(s, held_down);
  const IntentMask found = boundButtons(s, b);
  if ((found & wanted) != wanted && anyKeyHeld(s)) {
    return rescanKeysAndQueue(s, b, found, down, held_down, event);
  }
  return settleAndQueue(s, found, down, held_down, event);
}

[[gnu::always_inline]] inline bool pressAndQueue(InputState& s, IntentMask down, IntentMask held_down,
                                                 const InputEvent& event) noexcept {
  s.bound_held_intents = held_down;
  setIntents(s, down, 0);
  return queue(s, event);
}

// After a key or button event, then queues it: `down` holds the intents of
// the input that went down (none for a release or a repeat), `held_down`
// those of them it keeps on while held. Pressed intents turn on; a held
// intent bindings turned on turns off once nothing held is bound to it under
// `b`, the table of this event. Everything held is scanned only when a flag
// bindings hold is not explained by the input that just went down.
[[gnu::always_inline]] inline bool driveAndQueue(InputState& s, const Bindings& b, IntentMask down,
                                                 IntentMask held_down, const InputEvent& event) noexcept {
  if ((s.bound_held_intents & ~held_down) != 0) return rescanAndQueue(s, b, down, held_down, event);
  if (down != 0) return pressAndQueue(s, down, held_down, event);
  return queue(s, event);
}

// The modifier flags InputState::mods keeps; undefined bits are dropped.
constexpr auto defined_mods = static_cast<KeyMods>(key_mods_all);

// Held flags of buttons 0 to 2; buttons 3 to 7 have none.
constexpr std::array<bool MouseState::*, 3> button_flags{
    &MouseState::left_pressed, &MouseState::right_pressed, &MouseState::middle_pressed};

// A key or button going down in a table with chords, after the state took
// it in: what it drives depends on the modifiers held. Out of line and
// reading all it needs from the event, so a table without chords pays only
// the test of chord_count.
[[gnu::noinline]] bool chordedPressAndQueue(InputState& s, const Bindings& b,
                                            const InputEvent& event) noexcept {
  IntentMask intents = 0;
  if (const KeyEventData* k = event.keyData()) {
    intents =
        b.intentsOf(ChordInput::key, static_cast<std::size_t>(k->key), chordModsAfterKey(s, *k, event.tag()));
  } else {
    const MouseButtonData& m = *event.mouseButtonData();
    const auto number = static_cast<std::size_t>(m.button);
    intents = b.intentsOf(ChordInput::mouse_button, number, m.mods & chord_mods);
    // A button without a held flag could never turn a held intent off again.
    if (number >= button_flags.size()) intents &= static_cast<IntentMask>(~held_intents);
  }
  return driveAndQueue(s, b, intents, intents & held_intents, event);
}

// One handler for each tag. Each returns false, with nothing changed, for an
// event it refuses, else queues the event.
using Handler = bool (*)(InputState&, const InputEvent&, const Bindings&) noexcept;

template <InputEventTag tag>
bool keyEvent(InputState& s, const InputEvent& event, const Bindings& b) noexcept {
  const auto& k = payloadOf<KeyEventData>(event);
  const auto code = static_cast<std::size_t>(k.key);
  if (code >= key_code_count) return false;
  // Mods are stored before the table is read, so a lookup can use them.
  s.mods = k.mods & defined_mods;
  std::uint64_t& held = s.keys_pressed.words[wordOf(code)];
  const std::uint64_t bit = bitOf(code);
  IntentMask intents = 0;
  if constexpr (tag == InputEventTag::key_press) {
    held |= bit;
    s.keys_just_pressed.words[wordOf(code)] |= bit;
    if (b.chord_count != 0) return chordedPressAndQueue(s, b, event);
    intents = b.keys[code];
  } else if constexpr (tag == InputEventTag::key_release) {
    // A release with no press before it (held before focus came) is not a new release.
    s.keys_just_released.words[wordOf(code)] |= held & bit;
    held &= ~bit;
  }
  return driveAndQueue(s, b, intents, intents & held_intents, event);
}

template <bool down>
bool mouseButton(InputState& s, const InputEvent& event, const Bindings& b) noexcept {
  const auto& m = payloadOf<MouseButtonData>(event);
  const auto number = static_cast<std::size_t>(m.button);
#if defined(__SSE2__)
  // One load holds x and y; lanes 1 and 3 are their high halves.
  const __m128i position = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m.x));
  if (number > mouse_button_max || (nonFiniteLanes(position) & 0b1010) != 0) [[unlikely]]
    return false;
  s.mods = m.mods & defined_mods;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&s.mouse.x), position);
#else
  if (number > mouse_button_max || !bothFinite(m.x, m.y)) return false;
  s.mods = m.mods & defined_mods;
  s.mouse.x = m.x;
  s.mouse.y = m.y;
#endif
  const bool has_flag = number < button_flags.size();
  if (has_flag) s.mouse.*button_flags[number] = down;
  if (down && b.chord_count != 0) return chordedPressAndQueue(s, b, event);
  IntentMask intents = down ? b.buttons[number] : IntentMask{0};
  // A button without a held flag could never turn a held intent off again.
  if (!has_flag) intents &= static_cast<IntentMask>(~held_intents);
  return driveAndQueue(s, b, intents, intents & held_intents, event);
}

// A move or a scroll: one pair of the payload's four doubles is the cursor
// position, the other adds to a pair of this frame's sums (dx and dy, or
// scroll_x and scroll_y). Refused when the position or a new sum is NaN or
// infinite: a NaN or infinite addend makes its sum so, and finite addends can
// overflow it.
static_assert(sizeof(MouseMoveData) == 4 * sizeof(double) && sizeof(MouseScrollData) == 4 * sizeof(double));
static_assert(offsetof(MouseState, y) == offsetof(MouseState, x) + sizeof(double) &&
              offsetof(MouseState, dy) == offsetof(MouseState, dx) + sizeof(double) &&
              offsetof(MouseState, scroll_y) == offsetof(MouseState, scroll_x) + sizeof(double));
template <std::size_t position_pair, double MouseState::*sum_a, double MouseState::*sum_b>
bool motion(InputState& s, const InputEvent& event) noexcept {
#if defined(__SSE2__)
  // Two loads hold the four doubles; the sums are added first, then one
  // shuffle gathers the high halves of the position and the new sums.
  const auto* halves = reinterpret_cast<const __m128i*>(&event);
  const __m128i pairs[2] = {_mm_loadu_si128(halves), _mm_loadu_si128(halves + 1)};
  std::array<std::uint64_t, sizeof(InputEvent) / 8> bytes{};  // the event, queued from the registers
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes.data()), pairs[0]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes.data() + 2), pairs[1]);
  std::memcpy(&bytes[4], reinterpret_cast<const unsigned char*>(&event) + 32, 8);
  double* sum = &(s.mouse.*sum_a);  // and sum_b, the next field
  const __m128d sums = _mm_add_pd(_mm_loadu_pd(sum), _mm_castsi128_pd(pairs[1 - position_pair]));
  const __m128i highs =
      _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pairs[position_pair]), _mm_castpd_ps(sums), 0xDD));
  if (nonFiniteLanes(highs) != 0) [[unlikely]]
    return false;
  _mm_storeu_pd(&s.mouse.x, _mm_castsi128_pd(pairs[position_pair]));
  _mm_storeu_pd(sum, sums);
  return queue(s, event, std::bit_cast<InputEvent>(bytes));
#else
  std::array<double, 4> v{};
  std::memcpy(v.data(), static_cast<const void*>(&event), sizeof v);
  const std::size_t p = 2 * position_pair;
  const std::size_t a = 2 - p;
  const double new_a = s.mouse.*sum_a + v[a];
  const double new_b = s.mouse.*sum_b + v[a + 1];
  if (!bothFinite(v[p], v[p + 1]) || !bothFinite(new_a, new_b)) return false;
  s.mouse.x = v[p];
  s.mouse.y = v[p + 1];
  s.mouse.*sum_a = new_a;
  s.mouse.*sum_b = new_b;
  return queue(s, event);
#endif
}

bool mouseMove(InputState& s, const InputEvent& event, const Bindings& /*unused*/) noexcept {
  return motion<0, &MouseState::dx, &MouseState::dy>(s, event);  // x, y, dx, dy
}

bool mouseScroll(InputState& s, const InputEvent& event, const Bindings& /*unused*/) noexcept {
  return motion<1, &MouseState::scroll_x, &MouseState::scroll_y>(s, event);  // x_offset, y_offset, x, y
}

// Only queued. The constructor stores scalar values only, but copied-in bytes need not be one.
bool charInput(InputState& s, const InputEvent& event, const Bindings& /*unused*/) noexcept {
  if (!isScalarValue(payloadOf<char32_t>(event))) return false;
  return queue(s, event);
}

bool refuse(InputState& /*unused*/, const InputEvent& /*unused*/, const Bindings& /*unused*/) noexcept {
  return false;
}

// The handlers in tag order, then refusals for every other value of the tag
// byte, which bytes copied in may hold: indexing by the byte needs no test.
constexpr std::array<Handler, 256> handlerTable() noexcept {
  std::array<Handler, 256> table{};
  table.fill(&refuse);
  const Handler kinds[] = {&keyEvent<InputEventTag::key_press>,
                           &keyEvent<InputEventTag::key_release>,
                           &keyEvent<InputEventTag::key_repeat>,
                           &mouseMove,
                           &mouseButton<true>,
                           &mouseButton<false>,
                           &mouseScroll,
                           &charInput};
  std::copy(std::begin(kinds), std::end(kinds), table.begin());
  return table;
}
constexpr auto handlers = handlerTable();

// a * a - v, exactly for the small values met here (Dekker's product).
constexpr double squareError(double a, double v) noexcept {
  const double t = 134217729.0 * a;  // 2^27 + 1 splits a into two 26-bit halves
  const double hi = t - (t - a);
  const double lo = a - hi;
  const double p = a * a;
  return (p - v) + (((hi * hi - p) + 2.0 * hi * lo) + lo * lo);
}
constexpr double magnitude(double v) noexcept { return v < 0.0 ? -v : v; }

// Square root for the table below, where std::sqrt is not constexpr:
// Newton's method, then the neighbour whose square is nearest `v`, which is
// the correctly rounded root, as std::sqrt gives. The test of cameraMoveDir
// compares every entry with std::sqrt.
constexpr double constexprSqrt(double v) noexcept {
  if (v <= 0.0) return 0.0;
  double x = v < 1.0 ? 1.0 : v;
  for (int i = 0; i < 64; ++i) {
    const double next = 0.5 * (x + v / x);
    if (next == x) break;
    x = next;
  }
  const auto bits = std::bit_cast<std::uint64_t>(x);
  double best = x;
  for (const std::uint64_t b : {bits - 1, bits + 1}) {
    const auto c = std::bit_cast<double>(b);
    if (magnitude(squareError(c, v)) < magnitude(squareError(best, v))) best = c;
  }
  return best;
}

// cameraMoveDir's rule for the six flags as bits 0 to 5, in declaration order.
constexpr std::array<double, 3> moveDir(unsigned flags) noexcept {
  std::array<double, 3> dir{0.0, 0.0, 0.0};
  if ((flags & 0x01U) != 0) dir[2] += 1.0;  // forward
  if ((flags & 0x02U) != 0) dir[2] -= 1.0;  // back
  if ((flags & 0x04U) != 0) dir[0] -= 1.0;  // left
  if ((flags & 0x08U) != 0) dir[0] += 1.0;  // right
  if ((flags & 0x10U) != 0) dir[1] += 1.0;  // up
  if ((flags & 0x20U) != 0) dir[1] -= 1.0;  // down
  const double len = constexprSqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // Components are -1, 0 or 1, so len is 0 or at least 1: the guard only skips the all-zero case.
  if (len > 1e-10) {
    dir[0] /= len;
    dir[1] /= len;
    dir[2] /= len;
  }
  return dir;
}

// Every answer, so that a call is one load of the flags and one of the table.
constexpr std::array<std::array<double, 3>, 64> moveDirs() noexcept {
  std::array<std::array<double, 3>, 64> table{};
  for (unsigned flags = 0; flags < table.size(); ++flags) table[flags] = moveDir(flags);
  return table;
}
constexpr auto move_dirs = moveDirs();

// The six move flags are consecutive bools; one 8-byte load takes them (and
// the two flags after them) and a multiply gathers byte i's low bit into bit
// 40 + i, no two partial products meeting.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(InputState, camera_move_down) - offsetof(InputState, camera_move_forward) == 5);
static_assert(offsetof(InputState, camera_move_forward) + 8 <= sizeof(InputState));
unsigned moveFlags(const InputState& s) noexcept {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(&s) + offsetof(InputState, camera_move_forward),
              sizeof bytes);
  constexpr std::uint64_t gather =
      (1ULL << 40) | (1ULL << 33) | (1ULL << 26) | (1ULL << 19) | (1ULL << 12) | (1ULL << 5);
  return static_cast<unsigned>(((bytes & 0x0000'0101'0101'0101) * gather) >> 40) & 0x3FU;
}

// Who holds what as a frame's events go by, for applyClaims: each event
// is the UI's or the application's, decided as its input goes down.
struct Owners {
  KeySet app_keys;               // keys the application holds
  KeySet ui_keys;                // keys the UI holds
  std::uint8_t app_buttons = 0;  // bit b: button b (left, right, middle) the application holds
  std::uint8_t ui_buttons = 0;   // bit b: button b the UI holds

  static Owners atStart(const InputState& s) noexcept {
    const auto& b = s.frame_start.buttons;
    return {s.frame_start.keys_pressed, s.ui_keys,
            static_cast<std::uint8_t>((b[0] ? 1U : 0U) | (b[1] ? 2U : 0U) | (b[2] ? 4U : 0U)), s.ui_buttons};
  }
  void releaseAll() noexcept { *this = {}; }

  // True when `e` is the UI's under `c`; notes the presses and releases.
  bool uiTakes(const InputEvent& e, const UiClaims& c) noexcept {
    const bool keys_claimed = c.keyboard || c.text;
    if (const KeyEventData* k = e.keyData()) {
      switch (e.tag()) {
        case InputEventTag::key_press:
          if (app_keys.contains(k->key)) return false;  // pressed again, still the application's
          if (keys_claimed || ui_keys.contains(k->key)) {
            ui_keys.insert(k->key);
            return true;
          }
          app_keys.insert(k->key);
          return false;
        case InputEventTag::key_release:
          if (ui_keys.erase(k->key)) return true;
          app_keys.erase(k->key);
          return false;
        default:  // a repeat goes with its press; one of nothing held, with the claim
          return ui_keys.contains(k->key) || (!app_keys.contains(k->key) && keys_claimed);
      }
    }
    if (const MouseButtonData* m = e.mouseButtonData()) {
      const auto number = static_cast<unsigned>(m->button);
      const auto bit = static_cast<std::uint8_t>(1U << number);
      const bool held_flag = number < 3;  // buttons 3 to 7 are never held for the application
      if (e.tag() == InputEventTag::mouse_release) {
        if ((ui_buttons & bit) != 0) {
          ui_buttons = static_cast<std::uint8_t>(ui_buttons & ~bit);
          return true;
        }
        app_buttons = static_cast<std::uint8_t>(app_buttons & ~bit);
        return false;
      }
      if ((app_buttons & bit) != 0) return false;
      if (c.mouse || (ui_buttons & bit) != 0) {
        ui_buttons = static_cast<std::uint8_t>(ui_buttons | bit);
        return true;
      }
      if (held_flag) app_buttons = static_cast<std::uint8_t>(app_buttons | bit);
      return false;
    }
    if (e.tag() == InputEventTag::char_input) return keys_claimed;
    // A move or a scroll goes with a held button, the application's first: a drag keeps its owner.
    if (app_buttons != 0) return false;
    return ui_buttons != 0 || c.mouse;
  }
};

}  // namespace

std::array<double, 3> InputState::cameraMoveDir() const noexcept { return move_dirs[moveFlags(*this)]; }

bool InputState::handleEvent(const InputEvent& event, const Bindings& bindings) noexcept {
  return handlers[static_cast<std::uint8_t>(event.tag())](*this, event, bindings);
}

void InputState::endFrame() noexcept {
  keys_just_pressed.clear();
  keys_just_released.clear();
  mouse.clearDeltas();
  toggle_wireframe = false;
  toggle_pipeline = false;
  reset_camera = false;
  events.clear();
  ui_events.clear();
  released_all_at = 0;
  FrameStart& f = frame_start;
  f.keys_pressed = keys_pressed;
  f.buttons = {mouse.left_pressed, mouse.right_pressed, mouse.middle_pressed};
  f.mods = mods;
  for (std::size_t i = 0; i < intent_count; ++i) f.intents[i] = this->*intent_flags[i];
  f.bound_held_intents = bound_held_intents;
  f.dropped_events = dropped_events;
}

void InputState::applyClaims(const UiClaims& claims, const Bindings& bindings) noexcept {
  if (!claims.any() && ui_buttons == 0 && ui_keys.empty()) return;
  // Most frames give the UI nothing: then the state handleEvent built stands.
  Owners scan = Owners::atStart(*this);
  bool withheld = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (released_all_at == i + 1) scan.releaseAll();
    withheld = scan.uiTakes(events[i], claims) || withheld;
  }
  if (released_all_at == events.size() + 1) scan.releaseAll();
  const bool dropped = dropped_events != frame_start.dropped_events;
  if (!withheld && !dropped) {
    ui_keys = scan.ui_keys;  // a focus loss forgets them
    ui_buttons = scan.ui_buttons;
    return;
  }

  // The window's latest word, which the rebuilt state keeps.
  const double x = mouse.x;
  const double y = mouse.y;
  const KeyMods latest_mods = mods;
  const KeySet window_keys = keys_pressed;
  const std::array<bool, 3> window_buttons{mouse.left_pressed, mouse.right_pressed, mouse.middle_pressed};
  const std::uint64_t dropped_count = dropped_events;
  const std::uint32_t released_at = released_all_at;

  // Back to the frame's start, the events kept aside; capacities swap, so
  // after the first frames nothing is allocated.
  events.swap(ui_events);
  events.clear();
  keys_pressed = frame_start.keys_pressed;
  keys_just_pressed.clear();
  keys_just_released.clear();
  mouse.clearDeltas();
  mouse.left_pressed = frame_start.buttons[0];
  mouse.right_pressed = frame_start.buttons[1];
  mouse.middle_pressed = frame_start.buttons[2];
  mods = frame_start.mods;
  for (std::size_t i = 0; i < intent_count; ++i) this->*intent_flags[i] = frame_start.intents[i];
  bound_held_intents = frame_start.bound_held_intents;

  // The application's events again, in order; the UI's stay in ui_events.
  Owners owners = Owners::atStart(*this);
  const auto route = [&](const InputEvent& e) {
    if (owners.uiTakes(e, claims)) return true;
    handleEvent(e, bindings);
    return false;
  };
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ui_events.size(); ++i) {
    if (released_at == i + 1) {
      releaseAll();
      owners.releaseAll();
    }
    const InputEvent e = ui_events[i];
    if (route(e)) ui_events[kept++] = e;
  }
  if (released_at == ui_events.size() + 1) {
    releaseAll();
    owners.releaseAll();
  }
  ui_events.erase(ui_events.begin() + static_cast<std::ptrdiff_t>(kept), ui_events.end());

  // Events dropped from a full list changed what the window holds: each key
  // or button held there and not here, or here and not there, goes down or
  // up now, to its owner.
  if (dropped) {
    for (std::size_t w = 0; w < keys_pressed.words.size(); ++w) {
      for (std::uint64_t bits = (window_keys.words[w] ^ keys_pressed.words[w]) & ~owners.ui_keys.words[w];
           bits != 0; bits &= bits - 1) {
        const Key key{static_cast<std::uint16_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)))};
        const KeyEventData d{0, key, latest_mods};
        route(window_keys.contains(key) ? InputEvent::keyPress(d) : InputEvent::keyRelease(d));
      }
    }
    for (std::size_t b = 0; b < button_flags.size(); ++b) {
      const bool held = mouse.*button_flags[b];
      if (window_buttons[b] == held || (owners.ui_buttons & (1U << b)) != 0) continue;
      const MouseButtonData d{x, y, MouseButton(b), latest_mods};
      route(window_buttons[b] ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d));
    }
  }

  mouse.x = x;
  mouse.y = y;
  mods = latest_mods;
  ui_keys = owners.ui_keys;
  ui_buttons = owners.ui_buttons;
  dropped_events = dropped_count;
  released_all_at = released_at;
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
  // applyClaims forgets the UI's held inputs from here.
  released_all_at = static_cast<std::uint32_t>(std::min<std::size_t>(events.size(), UINT32_MAX - 1) + 1);
}

}  // namespace tovra_input
