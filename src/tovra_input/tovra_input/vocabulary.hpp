// The words of keyboard and mouse input: key codes, mouse buttons, key
// actions, modifier flags, chords (an input and the modifiers it requires)
// and which mouse values are finite. The numbers are GLFW's tokens, so a
// window layer's codes convert by value.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace tovra_input {

// Key codes. The values are GLFW's key tokens, so a window layer's code
// converts by value. Any code below 512 is a valid key, named here or not
// (Key{71} is G); codes from 512 up are refused wherever a key is used.
enum class Key : std::uint16_t {
  a = 65,
  b = 66,
  c = 67,
  d = 68,
  e = 69,
  f = 70,
  q = 81,
  r = 82,
  s = 83,
  w = 87,
  x = 88,
  z = 90,
  space = 32,
  escape = 256,
  enter = 257,
  tab = 258,
  left_shift = 340,
  right_shift = 344,
  left_ctrl = 341,
  right_ctrl = 345,
  left_alt = 342,
  right_alt = 346,
  up = 265,
  down = 264,
  left = 263,
  right = 262,
  f1 = 290,
  f2 = 291,
  f3 = 292,
  f4 = 293,
  f5 = 294,
  f12 = 301,
};
inline constexpr std::size_t key_code_count = 512;  // codes 0 .. 511 are keys; GLFW's last is 348

// True when `key` is a key code below key_code_count.
constexpr bool isKeyCode(Key key) noexcept { return static_cast<std::size_t>(key) < key_code_count; }
// True for left and right shift, ctrl, alt and super: codes 340 to 347.
constexpr bool isModifierKey(Key key) noexcept { return static_cast<unsigned>(key) - 340U < 8U; }

// Mouse buttons, numbered as GLFW numbers them. Buttons 3 to 7 are valid but
// unnamed; numbers above 7 are refused.
enum class MouseButton : std::uint8_t {
  left = 0,
  right = 1,
  middle = 2,
};
inline constexpr std::uint8_t mouse_button_max = 7;  // highest valid button number

// What happened to a key; values as GLFW's GLFW_RELEASE, GLFW_PRESS, GLFW_REPEAT.
enum class KeyAction : std::uint8_t {
  release = 0,
  press = 1,
  repeat = 2,
};

// Modifier flags, one bit each, as GLFW's GLFW_MOD_* bits. Zero is no modifier.
enum class KeyMods : std::uint8_t {
  none = 0x00,
  shift = 0x01,
  control = 0x02,
  alt = 0x04,
  super = 0x08,
  caps_lock = 0x10,
  num_lock = 0x20,
};
inline constexpr std::uint8_t key_mods_all = 0x3F;  // every defined flag

constexpr KeyMods operator|(KeyMods a, KeyMods b) noexcept {
  return static_cast<KeyMods>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr KeyMods operator&(KeyMods a, KeyMods b) noexcept {
  return static_cast<KeyMods>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
// True when every flag of `flags` is set in `mods`.
constexpr bool hasMods(KeyMods mods, KeyMods flags) noexcept { return (mods & flags) == flags; }

// The modifiers a chord can require. Caps and num lock are states, never
// part of a chord.
inline constexpr KeyMods chord_mods = KeyMods::shift | KeyMods::control | KeyMods::alt | KeyMods::super;

// What a chord's code numbers.
enum class ChordInput : std::uint8_t {
  key = 0,
  mouse_button = 1,
};

// A key or mouse button and the modifiers it requires. With modifiers it
// fires only while exactly those of shift, ctrl, alt and super are held;
// without, it is a plain binding, which fires whatever modifiers are held
// unless a chord of the same input matched them. Ordered keys first, then
// buttons, by code, then by modifiers: the order files are written in.
struct Chord {
  ChordInput input = ChordInput::key;  // a key or a mouse button
  std::uint16_t code = 0;              // the Key's or MouseButton's value
  KeyMods mods{};                      // required modifiers, within chord_mods

  static constexpr Chord ofKey(Key key, KeyMods mods = KeyMods::none) noexcept {
    return {ChordInput::key, static_cast<std::uint16_t>(key), mods};
  }
  static constexpr Chord ofButton(MouseButton button, KeyMods mods = KeyMods::none) noexcept {
    return {ChordInput::mouse_button, static_cast<std::uint16_t>(button), mods};
  }

  // True for a key below 512 or a button up to 7, with modifiers only from
  // chord_mods and none on a modifier key: a modifier key's own event counts
  // it as held, so `ctrl+left_shift` could never fire as written and
  // `shift+left_shift` would fire on a bare Left Shift. A modifier key is
  // bound alone, by its own name.
  [[nodiscard]] constexpr bool valid() const noexcept {
    const std::size_t codes = input == ChordInput::key            ? key_code_count
                              : input == ChordInput::mouse_button ? mouse_button_max + 1
                                                                  : 0;
    const bool modified_modifier_key =
        input == ChordInput::key && mods != KeyMods::none && isModifierKey(Key(code));
    return code < codes && (mods & chord_mods) == mods && !modified_modifier_key;
  }

  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
  friend constexpr auto operator<=>(const Chord&, const Chord&) noexcept = default;
};

// True when `v` is neither infinite nor NaN, in every build: std::isfinite
// folds to true under -ffast-math, this bit test does not. Shifted left, the
// exponent's bits lead: all ones (infinity or NaN) compares at least 0xFFE0...
constexpr bool isFinite(double v) noexcept {
  return (std::bit_cast<std::uint64_t>(v) << 1U) < 0xFFE0'0000'0000'0000;
}

}  // namespace tovra_input
