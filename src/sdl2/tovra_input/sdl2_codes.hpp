// SDL2's key, button and modifier codes in the module's (GLFW's) numbering.
#pragma once

#include <SDL_keycode.h>
#include <SDL_mouse.h>
#include <SDL_scancode.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <tovra_input/input.hpp>

namespace tovra_input {

// One SDL scancode and the GLFW key token of the same physical key.
struct Sdl2ScancodeKey {
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;  // SDL's code: a USB HID usage
  std::uint16_t key = 0;                         // GLFW's key token for that position
};

// Every SDL scancode that has a GLFW counterpart, by physical position (US
// layout names), so W stays W on AZERTY. Left out: SDL_SCANCODE_NONUSHASH,
// which SDL documents as the same key as BACKSLASH, and the media, browser,
// system and international keys, which GLFW does not name.
inline constexpr std::array<Sdl2ScancodeKey, 118> sdl2_scancode_keys{{
    // Letters: A..Z are 4..29 in SDL, their ASCII codes in GLFW.
    {SDL_SCANCODE_A, 65},
    {SDL_SCANCODE_B, 66},
    {SDL_SCANCODE_C, 67},
    {SDL_SCANCODE_D, 68},
    {SDL_SCANCODE_E, 69},
    {SDL_SCANCODE_F, 70},
    {SDL_SCANCODE_G, 71},
    {SDL_SCANCODE_H, 72},
    {SDL_SCANCODE_I, 73},
    {SDL_SCANCODE_J, 74},
    {SDL_SCANCODE_K, 75},
    {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77},
    {SDL_SCANCODE_N, 78},
    {SDL_SCANCODE_O, 79},
    {SDL_SCANCODE_P, 80},
    {SDL_SCANCODE_Q, 81},
    {SDL_SCANCODE_R, 82},
    {SDL_SCANCODE_S, 83},
    {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_U, 85},
    {SDL_SCANCODE_V, 86},
    {SDL_SCANCODE_W, 87},
    {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 89},
    {SDL_SCANCODE_Z, 90},
    // Digits: SDL puts 0 after 9, GLFW before 1.
    {SDL_SCANCODE_1, 49},
    {SDL_SCANCODE_2, 50},
    {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53},
    {SDL_SCANCODE_6, 54},
    {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56},
    {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_0, 48},
    // Editing and punctuation.
    {SDL_SCANCODE_RETURN, 257},
    {SDL_SCANCODE_ESCAPE, 256},
    {SDL_SCANCODE_BACKSPACE, 259},
    {SDL_SCANCODE_TAB, 258},
    {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_MINUS, 45},
    {SDL_SCANCODE_EQUALS, 61},
    {SDL_SCANCODE_LEFTBRACKET, 91},
    {SDL_SCANCODE_RIGHTBRACKET, 93},
    {SDL_SCANCODE_BACKSLASH, 92},
    {SDL_SCANCODE_SEMICOLON, 59},
    {SDL_SCANCODE_APOSTROPHE, 39},
    {SDL_SCANCODE_GRAVE, 96},
    {SDL_SCANCODE_COMMA, 44},
    {SDL_SCANCODE_PERIOD, 46},
    {SDL_SCANCODE_SLASH, 47},
    {SDL_SCANCODE_CAPSLOCK, 280},
    // The ISO key between Left Shift and Z: GLFW calls it WORLD_1 on X11 and macOS.
    {SDL_SCANCODE_NONUSBACKSLASH, 161},
    // Function keys.
    {SDL_SCANCODE_F1, 290},
    {SDL_SCANCODE_F2, 291},
    {SDL_SCANCODE_F3, 292},
    {SDL_SCANCODE_F4, 293},
    {SDL_SCANCODE_F5, 294},
    {SDL_SCANCODE_F6, 295},
    {SDL_SCANCODE_F7, 296},
    {SDL_SCANCODE_F8, 297},
    {SDL_SCANCODE_F9, 298},
    {SDL_SCANCODE_F10, 299},
    {SDL_SCANCODE_F11, 300},
    {SDL_SCANCODE_F12, 301},
    {SDL_SCANCODE_F13, 302},
    {SDL_SCANCODE_F14, 303},
    {SDL_SCANCODE_F15, 304},
    {SDL_SCANCODE_F16, 305},
    {SDL_SCANCODE_F17, 306},
    {SDL_SCANCODE_F18, 307},
    {SDL_SCANCODE_F19, 308},
    {SDL_SCANCODE_F20, 309},
    {SDL_SCANCODE_F21, 310},
    {SDL_SCANCODE_F22, 311},
    {SDL_SCANCODE_F23, 312},
    {SDL_SCANCODE_F24, 313},
    // Navigation block and locks.
    {SDL_SCANCODE_PRINTSCREEN, 283},
    {SDL_SCANCODE_SCROLLLOCK, 281},
    {SDL_SCANCODE_PAUSE, 284},
    {SDL_SCANCODE_INSERT, 260},
    {SDL_SCANCODE_HOME, 268},
    {SDL_SCANCODE_PAGEUP, 266},
    {SDL_SCANCODE_DELETE, 261},
    {SDL_SCANCODE_END, 269},
    {SDL_SCANCODE_PAGEDOWN, 267},
    {SDL_SCANCODE_RIGHT, 262},
    {SDL_SCANCODE_LEFT, 263},
    {SDL_SCANCODE_DOWN, 264},
    {SDL_SCANCODE_UP, 265},
    {SDL_SCANCODE_NUMLOCKCLEAR, 282},
    // Keypad.
    {SDL_SCANCODE_KP_DIVIDE, 331},
    {SDL_SCANCODE_KP_MULTIPLY, 332},
    {SDL_SCANCODE_KP_MINUS, 333},
    {SDL_SCANCODE_KP_PLUS, 334},
    {SDL_SCANCODE_KP_ENTER, 335},
    {SDL_SCANCODE_KP_1, 321},
    {SDL_SCANCODE_KP_2, 322},
    {SDL_SCANCODE_KP_3, 323},
    {SDL_SCANCODE_KP_4, 324},
    {SDL_SCANCODE_KP_5, 325},
    {SDL_SCANCODE_KP_6, 326},
    {SDL_SCANCODE_KP_7, 327},
    {SDL_SCANCODE_KP_8, 328},
    {SDL_SCANCODE_KP_9, 329},
    {SDL_SCANCODE_KP_0, 320},
    {SDL_SCANCODE_KP_PERIOD, 330},
    {SDL_SCANCODE_KP_EQUALS, 336},
    // The context-menu key: SDL's APPLICATION is GLFW's MENU (SDL's MENU is a media key).
    {SDL_SCANCODE_APPLICATION, 348},
    // Modifiers: GLFW numbers Shift before Control, SDL Control before Shift.
    {SDL_SCANCODE_LCTRL, 341},
    {SDL_SCANCODE_LSHIFT, 340},
    {SDL_SCANCODE_LALT, 342},
    {SDL_SCANCODE_LGUI, 343},
    {SDL_SCANCODE_RCTRL, 345},
    {SDL_SCANCODE_RSHIFT, 344},
    {SDL_SCANCODE_RALT, 346},
    {SDL_SCANCODE_RGUI, 347},
}};

namespace detail {

// sdl2_scancode_keys spread out by scancode; 0 where SDL's key has no GLFW counterpart.
constexpr std::array<std::uint16_t, SDL_NUM_SCANCODES> makeScancodeLookup() noexcept {
  std::array<std::uint16_t, SDL_NUM_SCANCODES> lookup{};
  for (const auto& entry : sdl2_scancode_keys) lookup[static_cast<std::size_t>(entry.scancode)] = entry.key;
  return lookup;
}
inline constexpr std::array<std::uint16_t, SDL_NUM_SCANCODES> scancode_lookup = makeScancodeLookup();

// True when no scancode or key stands twice in the table and every entry is
// in range: a repeated scancode would hide an entry, a repeated key would
// make two keys one.
constexpr bool scancodeTableIsOneToOne() noexcept {
  for (std::size_t i = 0; i < sdl2_scancode_keys.size(); ++i) {
    const auto& a = sdl2_scancode_keys[i];
    if (a.scancode <= SDL_SCANCODE_UNKNOWN || a.scancode >= SDL_NUM_SCANCODES) return false;
    if (a.key == 0 || !KeySet::covers(static_cast<Key>(a.key))) return false;
    for (std::size_t j = i + 1; j < sdl2_scancode_keys.size(); ++j) {
      const auto& b = sdl2_scancode_keys[j];
      if (a.scancode == b.scancode || a.key == b.key) return false;
    }
  }
  return true;
}
static_assert(scancodeTableIsOneToOne(), "a scancode or key appears twice in sdl2_scancode_keys");

}  // namespace detail

// The key at SDL scancode `scancode`, or nothing for a scancode without a
// GLFW counterpart (media keys, SDL_SCANCODE_UNKNOWN) or outside SDL's range.
constexpr std::optional<Key> sdl2Key(int scancode) noexcept {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  const std::uint16_t key = detail::scancode_lookup[static_cast<std::size_t>(scancode)];
  if (key == 0) return std::nullopt;
  return static_cast<Key>(key);
}

// SDL numbers the buttons left 1, middle 2, right 3, then X1 4, X2 5 and on;
// GLFW left 0, right 1, middle 2, then X1 3, X2 4 and on up to 7. Nothing
// for SDL's 0 and for buttons past GLFW's last.
constexpr std::optional<MouseButton> sdl2Button(int button) noexcept {
  switch (button) {
    case SDL_BUTTON_LEFT: return MouseButton::left;
    case SDL_BUTTON_MIDDLE: return MouseButton::middle;
    case SDL_BUTTON_RIGHT: return MouseButton::right;
    default: break;
  }
  if (button < SDL_BUTTON_X1 || button - 1 > mouse_button_max) return std::nullopt;
  return static_cast<MouseButton>(button - 1);
}

// SDL's KMOD_* bits as KeyMods; left and right merge, and bits GLFW has no
// flag for (KMOD_MODE, KMOD_SCROLL) are dropped.
constexpr KeyMods sdl2Mods(unsigned mod) noexcept {
  constexpr std::array<std::pair<unsigned, KeyMods>, 6> flags{{
      {KMOD_SHIFT, KeyMods::shift},
      {KMOD_CTRL, KeyMods::control},
      {KMOD_ALT, KeyMods::alt},
      {KMOD_GUI, KeyMods::super},
      {KMOD_CAPS, KeyMods::caps_lock},
      {KMOD_NUM, KeyMods::num_lock},
  }};
  KeyMods mods = KeyMods::none;
  for (const auto& [bits, flag] : flags) {
    if ((mod & bits) != 0) mods = mods | flag;
  }
  return mods;
}

}  // namespace tovra_input
