// Bindings: which keys and mouse buttons drive which intent flags of the
// input state. A plain table the application may copy, edit and swap between
// events; default_bindings is the stock layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tovra_input/vocabulary.hpp>

namespace tovra_input {

// The flags that bindings can drive, one per intent field of InputState.
enum class Intent : std::uint8_t {
  camera_move_forward = 0,
  camera_move_back = 1,
  camera_move_left = 2,
  camera_move_right = 3,
  camera_move_up = 4,
  camera_move_down = 5,
  camera_orbit = 6,      // the last intent that follows held inputs
  should_close = 7,      // set by a press, never cleared by the module
  toggle_wireframe = 8,  // one-shot: set by a press, cleared by endFrame
  toggle_pipeline = 9,   // one-shot
  reset_camera = 10,     // one-shot
};
inline constexpr std::size_t intent_count = 11;

// A set of intents: bit i stands for Intent i.
using IntentMask = std::uint16_t;

// Bit i for Intent i; 0 for a value that is none of the eleven intents.
constexpr IntentMask intentBit(Intent intent) noexcept {
  const auto i = static_cast<unsigned>(intent);
  return i < intent_count ? static_cast<IntentMask>(1U << i) : IntentMask{0};
}
// Every intent: the bits a mask of the table can mean.
inline constexpr IntentMask all_intents = 0x07FF;
// Intents that stay on while a bound input is held: the six moves and orbit.
inline constexpr IntentMask held_intents = 0x007F;
// Intents a press sets and endFrame clears.
inline constexpr IntentMask one_shot_intents = 0x0700;

// A chord with modifiers and the intent it drives.
struct ChordBinding {
  Chord chord;      // the input and its modifiers (never none)
  Intent intent{};  // what it drives

  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
  friend constexpr auto operator<=>(const ChordBinding&, const ChordBinding&) noexcept = default;
};
inline constexpr std::size_t max_chord_bindings = 32;  // chords with modifiers one table holds

// The table is indexed by the input, so an event finds all the intents it
// drives with one load: keys[code] for a key, buttons[number] for a button.
// Those are the plain bindings, which fire whatever modifiers are held.
// Chords with modifiers are few and kept in a short sorted list; the inputs
// they use are marked, so an input without one never looks at the list.
//
// The rules: a chord fires only while exactly its modifiers (of shift, ctrl,
// alt and super) are held; where a chord of an input matches the modifiers
// held when it goes down, that input's plain bindings do not fire (the most
// specific binding wins); plain bindings otherwise ignore modifiers. What an
// input turns on is settled when it goes down; what keeps a held intent on is
// read again at each key or button event: some held input bound to it
// plainly, or by a chord with exactly the modifiers held. So one a chord
// turned on ends once its input or one of its modifiers is released (or
// another modifier pressed), unless something held also drives it plainly;
// one a plain binding turned on lasts while the input is held, whatever
// modifiers come and go. A modifier key is bound
// plainly; Chord::valid() refuses one with modifiers.
//
// Fields written directly are safe whatever their values: mask bits above
// the eleven intents and chord intents that are none of them are ignored,
// as is the held part of buttons 3 to 7 (no held state to follow; their
// other intents fire on a press), and only the first max_chord_bindings
// chords are read whatever chord_count says.
struct Bindings {
  std::array<IntentMask, key_code_count> keys{};           // intents each key code drives
  std::array<IntentMask, mouse_button_max + 1> buttons{};  // intents each button drives
  std::array<ChordBinding, max_chord_bindings> chords{};   // chords with modifiers, sorted; the rest zero
  std::uint8_t chord_count = 0;                            // chords in use (see chordsInUse)
  std::array<std::uint64_t, key_code_count / 64>
      chorded_keys{};                // bit k % 64 of word k / 64: key k has a chord
  std::uint8_t chorded_buttons = 0;  // bit b: button b has a chord

  // Binds `key` to `intent`. False, changing nothing, for a code from 512 up
  // or a value that is none of the eleven intents.
  constexpr bool bind(Key key, Intent intent) noexcept {
    if (!isKeyCode(key) || !isIntent(intent)) return false;
    keys[static_cast<std::size_t>(key)] |= intentBit(intent);
    return true;
  }
  // Binds `button` to `intent`. Only left, right and middle have a held state
  // to follow, so other buttons are refused, as is a value that is none of
  // the eleven intents: false, nothing changed.
  constexpr bool bind(MouseButton button, Intent intent) noexcept {
    if (!isBindable(button)) return false;
    if (!isIntent(intent)) return false;
    buttons[static_cast<std::size_t>(button)] |= intentBit(intent);
    return true;
  }
  // Binds `chord` to `intent`; a chord without modifiers is a plain binding.
  // False, changing nothing, for a chord that is not valid() (among them a
  // modifier key with modifiers), a button other
  // than left, right and middle, a value that is none of the intents, or a
  // new chord with modifiers when max_chord_bindings are in use.
  constexpr bool bind(const Chord& chord, Intent intent) noexcept {
    if (!chord.valid() || !isIntent(intent)) return false;
    if (chord.mods == KeyMods::none) {
      return chord.input == ChordInput::key ? bind(Key(chord.code), intent)
                                            : bind(MouseButton(chord.code), intent);
    }
    if (chord.input == ChordInput::mouse_button && !isBindable(MouseButton(chord.code))) return false;
    const ChordBinding added{chord, intent};
    const std::size_t used = chordsInUse();
    // The list is short: a loop keeps it sorted (and <algorithm> out of this header).
    std::size_t at = 0;
    while (at < used && chords[at] < added) ++at;
    if (at < used && chords[at] == added) return true;
    if (used == max_chord_bindings) return false;
    for (std::size_t i = used; i > at; --i) chords[i] = chords[i - 1];
    chords[at] = added;
    chord_count = static_cast<std::uint8_t>(used + 1);
    markChorded(chord);
    return true;
  }

  // Removes every input bound to `intent`, plain and chords.
  constexpr void unbindAll(Intent intent) noexcept {
    if (!isIntent(intent)) return;
    const auto keep = static_cast<IntentMask>(~intentBit(intent));
    // Loops rather than std::transform: <algorithm> stays out of input.hpp.
    // cppcheck-suppress useStlAlgorithm
    for (IntentMask& m : keys) m &= keep;
    // cppcheck-suppress useStlAlgorithm
    for (IntentMask& m : buttons) m &= keep;
    // The chords of other intents close up, in order; the rest are zeroed.
    const std::size_t used = chordsInUse();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < used; ++i) {
      if (chords[i].intent != intent) chords[kept++] = chords[i];
    }
    for (std::size_t i = kept; i < used; ++i) chords[i] = ChordBinding{};
    chord_count = static_cast<std::uint8_t>(kept);
    chorded_keys = {};
    chorded_buttons = 0;
    for (std::size_t i = 0; i < chord_count; ++i) {
      if (chords[i].chord.valid()) markChorded(chords[i].chord);  // entries written directly may not be
    }
  }

  // Every input bound to `intent`, in Chord order.
  [[nodiscard]] std::vector<Chord> inputsOf(Intent intent) const;

  // The intents an input drives while the chord modifiers `mods` are held:
  // those of its chord with exactly `mods` if it has one, else its plain ones.
  [[nodiscard]] constexpr IntentMask intentsOf(ChordInput input, std::size_t code,
                                               KeyMods mods) const noexcept {
    const bool key = input == ChordInput::key;
    const IntentMask plain = key ? keys[code] : buttons[code];
    const bool chorded =
        key ? ((chorded_keys[code / 64] >> (code % 64)) & 1U) != 0 : ((chorded_buttons >> code) & 1U) != 0;
    if (!chorded || mods == KeyMods::none) return plain;
    IntentMask matched = 0;
    for (std::size_t i = 0; i < chordsInUse(); ++i) {
      const Chord& c = chords[i].chord;
      if (c.input == input && c.code == code && c.mods == mods) matched |= intentBit(chords[i].intent);
    }
    return matched != 0 ? matched : plain;
  }

  // chord_count, but never more than the array holds.
  [[nodiscard]] constexpr std::size_t chordsInUse() const noexcept {
    return chord_count < max_chord_bindings ? chord_count : max_chord_bindings;
  }

  static constexpr bool isIntent(Intent intent) noexcept {
    return static_cast<std::size_t>(intent) < intent_count;
  }
  // Left, right and middle: the buttons with a held state.
  static constexpr bool isBindable(MouseButton button) noexcept {
    return static_cast<std::uint8_t>(button) <= static_cast<std::uint8_t>(MouseButton::middle);
  }

  friend constexpr bool operator==(const Bindings&, const Bindings&) noexcept = default;

 private:
  // Marks the input of `chord` as having a chord.
  constexpr void markChorded(const Chord& chord) noexcept {
    if (chord.input == ChordInput::key) {
      chorded_keys[chord.code / 64] |= std::uint64_t{1} << (chord.code % 64);
    } else {
      chorded_buttons = static_cast<std::uint8_t>(chorded_buttons | (1U << chord.code));
    }
  }
};

// W/S/A/D move, E and Space up, Q and Left Ctrl down, Escape closes, F1
// toggles wireframe, F2 the pipeline, R resets the camera, the right mouse
// button orbits.
constexpr Bindings makeDefaultBindings() noexcept {
  Bindings b;
  b.bind(Key::w, Intent::camera_move_forward);
  b.bind(Key::s, Intent::camera_move_back);
  b.bind(Key::a, Intent::camera_move_left);
  b.bind(Key::d, Intent::camera_move_right);
  b.bind(Key::e, Intent::camera_move_up);
  b.bind(Key::space, Intent::camera_move_up);
  b.bind(Key::q, Intent::camera_move_down);
  b.bind(Key::left_ctrl, Intent::camera_move_down);
  b.bind(Key::escape, Intent::should_close);
  b.bind(Key::f1, Intent::toggle_wireframe);
  b.bind(Key::f2, Intent::toggle_pipeline);
  b.bind(Key::r, Intent::reset_camera);
  b.bind(MouseButton::right, Intent::camera_orbit);
  return b;
}
inline constexpr Bindings default_bindings = makeDefaultBindings();

}  // namespace tovra_input
