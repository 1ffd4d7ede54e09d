// The SDL scancode table against the real SDL and GLFW headers: each pair
// below is written with both libraries' own names, so it compiles only if
// the names exist, and its numbers are the libraries' own.
#include <tovra_input/sdl2_codes.hpp>

#include <GLFW/glfw3.h>
#include <SDL_keyboard.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tovra_input {
namespace {

// One row of the expected table: the two libraries' numbers for a key, plus the spelling of each
// constant. The numbers feed the test of the lookup table, the spellings the test of the names.
// The views point at string literals made by PAIR, so they stay valid for the whole run.
struct NamedPair {
  int scancode;
  int key;
  std::string_view sdl_name;   // after SDL_SCANCODE_
  std::string_view glfw_name;  // after GLFW_KEY_
};

// Pastes and stringizes each argument from one spelling, so a row's number and its name cannot
// drift apart. PAIR(GRAVE, GRAVE_ACCENT) gives SDL_SCANCODE_GRAVE, GLFW_KEY_GRAVE_ACCENT, "GRAVE"
// and "GRAVE_ACCENT".
#define PAIR(sdl, glfw) \
  { SDL_SCANCODE_##sdl, GLFW_KEY_##glfw, #sdl, #glfw }

// Every SDL scancode with a GLFW key at the same physical position.
const std::vector<NamedPair> same_position = {
    PAIR(A, A),
    PAIR(B, B),
    PAIR(C, C),
    PAIR(D, D),
    PAIR(E, E),
    PAIR(F, F),
    PAIR(G, G),
    PAIR(H, H),
    PAIR(I, I),
    PAIR(J, J),
    PAIR(K, K),
    PAIR(L, L),
    PAIR(M, M),
    PAIR(N, N),
    PAIR(O, O),
    PAIR(P, P),
    PAIR(Q, Q),
    PAIR(R, R),
    PAIR(S, S),
    PAIR(T, T),
    PAIR(U, U),
    PAIR(V, V),
    PAIR(W, W),
    PAIR(X, X),
    PAIR(Y, Y),
    PAIR(Z, Z),
    PAIR(0, 0),
    PAIR(1, 1),
    PAIR(2, 2),
    PAIR(3, 3),
    PAIR(4, 4),
    PAIR(5, 5),
    PAIR(6, 6),
    PAIR(7, 7),
    PAIR(8, 8),
    PAIR(9, 9),
    PAIR(RETURN, ENTER),
    PAIR(ESCAPE, ESCAPE),
    PAIR(BACKSPACE, BACKSPACE),
    PAIR(TAB, TAB),
    PAIR(SPACE, SPACE),
    PAIR(MINUS, MINUS),
    PAIR(EQUALS, EQUAL),
    PAIR(LEFTBRACKET, LEFT_BRACKET),
    PAIR(RIGHTBRACKET, RIGHT_BRACKET),
    PAIR(BACKSLASH, BACKSLASH),
    PAIR(SEMICOLON, SEMICOLON),
    PAIR(APOSTROPHE, APOSTROPHE),
    PAIR(GRAVE, GRAVE_ACCENT),
    PAIR(COMMA, COMMA),
    PAIR(PERIOD, PERIOD),
    PAIR(SLASH, SLASH),
    PAIR(CAPSLOCK, CAPS_LOCK),
    PAIR(NONUSBACKSLASH, WORLD_1),
    PAIR(F1, F1),
    PAIR(F2, F2),
    PAIR(F3, F3),
    PAIR(F4, F4),
    PAIR(F5, F5),
    PAIR(F6, F6),
    PAIR(F7, F7),
    PAIR(F8, F8),
    PAIR(F9, F9),
    PAIR(F10, F10),
    PAIR(F11, F11),
    PAIR(F12, F12),
    PAIR(F13, F13),
    PAIR(F14, F14),
    PAIR(F15, F15),
    PAIR(F16, F16),
    PAIR(F17, F17),
    PAIR(F18, F18),
    PAIR(F19, F19),
    PAIR(F20, F20),
    PAIR(F21, F21),
    PAIR(F22, F22),
    PAIR(F23, F23),
    PAIR(F24, F24),
    PAIR(PRINTSCREEN, PRINT_SCREEN),
    PAIR(SCROLLLOCK, SCROLL_LOCK),
    PAIR(PAUSE, PAUSE),
    PAIR(INSERT, INSERT),
    PAIR(HOME, HOME),
    PAIR(PAGEUP, PAGE_UP),
    PAIR(DELETE, DELETE),
    PAIR(END, END),
    PAIR(PAGEDOWN, PAGE_DOWN),
    PAIR(RIGHT, RIGHT),
    PAIR(LEFT, LEFT),
    PAIR(DOWN, DOWN),
    PAIR(UP, UP),
    PAIR(NUMLOCKCLEAR, NUM_LOCK),
    PAIR(KP_DIVIDE, KP_DIVIDE),
    PAIR(KP_MULTIPLY, KP_MULTIPLY),
    PAIR(KP_MINUS, KP_SUBTRACT),
    PAIR(KP_PLUS, KP_ADD),
    PAIR(KP_ENTER, KP_ENTER),
    PAIR(KP_0, KP_0),
    PAIR(KP_1, KP_1),
    PAIR(KP_2, KP_2),
    PAIR(KP_3, KP_3),
    PAIR(KP_4, KP_4),
    PAIR(KP_5, KP_5),
    PAIR(KP_6, KP_6),
    PAIR(KP_7, KP_7),
    PAIR(KP_8, KP_8),
    PAIR(KP_9, KP_9),
    PAIR(KP_PERIOD, KP_DECIMAL),
    PAIR(KP_EQUALS, KP_EQUAL),
    PAIR(APPLICATION, MENU),
    PAIR(LCTRL, LEFT_CONTROL),
    PAIR(LSHIFT, LEFT_SHIFT),
    PAIR(LALT, LEFT_ALT),
    PAIR(LGUI, LEFT_SUPER),
    PAIR(RCTRL, RIGHT_CONTROL),
    PAIR(RSHIFT, RIGHT_SHIFT),
    PAIR(RALT, RIGHT_ALT),
    PAIR(RGUI, RIGHT_SUPER),
};

#undef PAIR

// Where the two libraries name one key differently: SDL's name (underscores
// dropped) and GLFW's. Every other pair must carry the same name.
const std::map<std::string, std::string, std::less<>> renamed = {
    {"RETURN", "ENTER"},          {"EQUALS", "EQUAL"},       {"GRAVE", "GRAVEACCENT"},
    {"NUMLOCKCLEAR", "NUMLOCK"},  {"KPMINUS", "KPSUBTRACT"}, {"KPPLUS", "KPADD"},
    {"KPPERIOD", "KPDECIMAL"},    {"KPEQUALS", "KPEQUAL"},   {"APPLICATION", "MENU"},  // the menu key
    {"NONUSBACKSLASH", "WORLD1"},  // the ISO key left of Z; GLFW's X11 and Cocoa name it WORLD_1
    {"LCTRL", "LEFTCONTROL"},     {"RCTRL", "RIGHTCONTROL"}, {"LSHIFT", "LEFTSHIFT"},
    {"RSHIFT", "RIGHTSHIFT"},     {"LALT", "LEFTALT"},       {"RALT", "RIGHTALT"},
    {"LGUI", "LEFTSUPER"},        {"RGUI", "RIGHTSUPER"},
};

// Brings both spellings to one form, as the libraries split words differently: PAGEUP and PAGE_UP
// both become PAGEUP.
std::string withoutUnderscores(std::string_view name) {
  std::string out;
  std::copy_if(name.begin(), name.end(), std::back_inserter(out), [](char c) { return c != '_'; });
  return out;
}

// Checks the rows themselves by spelling, without calling sdl2Key: a slip such as PAIR(A, B)
// compiles, but fails here.
TEST(Sdl2Codes, EveryPairCarriesTheSameNameInBothLibraries) {
  std::set<std::string, std::less<>> used;
  for (const auto& p : same_position) {
    std::string sdl = withoutUnderscores(p.sdl_name);
    // The keys of `renamed` have no underscores, so the lookup must come after the stripping:
    // KP_MINUS becomes KPMINUS, is found, and turns into KPSUBTRACT, which matches KP_SUBTRACT
    // stripped the same way.
    if (const auto it = renamed.find(sdl); it != renamed.end()) {
      used.insert(sdl);
      sdl = it->second;
    }
    EXPECT_EQ(sdl, withoutUnderscores(p.glfw_name)) << "SDL_SCANCODE_" << p.sdl_name;
  }
  // `used` only ever holds keys of `renamed`, so equal sizes mean that every renaming was needed
  // by some row.
  EXPECT_EQ(used.size(), renamed.size()) << "a renaming no pair uses";
}

// SDL's name for a scancode, for messages.
std::string nameOf(int scancode) {
  // The range is checked before the cast because TableIsExactlyThePairs also probes -1 and
  // SDL_NUM_SCANCODES, which name no key.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return "out of range";
  return SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}

// Compares sdl2Key with the rows in both directions: a listed scancode must give its key, and an
// unlisted one must give nothing.
TEST(Sdl2Codes, TableIsExactlyThePairs) {
  std::map<int, int> expected;
  for (const auto& p : same_position) {
    // emplace keeps the first entry and reports false for a repeated scancode, so a doubled row is
    // named here instead of silently shrinking `expected`.
    EXPECT_TRUE(expected.emplace(p.scancode, p.key).second) << "SDL_SCANCODE_" << p.sdl_name << " twice";
  }
  // The loop below sees only the scancodes it asks for; the count also covers table entries
  // outside that range.
  EXPECT_EQ(sdl2_scancode_keys.size(), expected.size());
  // Starts one below the valid scancodes and ends one past them, so both out-of-range sides must
  // come back empty.
  for (int scancode = -1; scancode <= SDL_NUM_SCANCODES; ++scancode) {
    const std::optional<Key> key = sdl2Key(scancode);
    const auto it = expected.find(scancode);
    if (it == expected.end()) {
      EXPECT_FALSE(key.has_value()) << scancode << " (" << nameOf(scancode) << ") has no GLFW counterpart";
    } else {
      // ASSERT rather than EXPECT: the next line dereferences `key`, so the test has to end here
      // when it is empty.
      ASSERT_TRUE(key.has_value()) << nameOf(scancode);
      EXPECT_EQ(static_cast<int>(*key), it->second) << nameOf(scancode);
    }
  }
}

// Builds the reverse map, from key to scancode, using only sdl2Key and not the rows above.
TEST(Sdl2Codes, NoTwoScancodesGiveOneKey) {
  std::map<int, int> scancode_of;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (const std::optional<Key> key = sdl2Key(scancode)) {
      // When the key is already there, `it` points at the earlier entry, so the message can name
      // both scancodes.
      const auto [it, fresh] = scancode_of.emplace(static_cast<int>(*key), scancode);
      EXPECT_TRUE(fresh) << "scancodes " << it->second << " and " << scancode << " both give key "
                         << static_cast<int>(*key);
      EXPECT_LE(static_cast<int>(*key), GLFW_KEY_LAST);
    }
  }
  // Every mapped scancode adds one key, so a shared key or a table entry outside the loop's range
  // would make the sizes differ.
  EXPECT_EQ(scancode_of.size(), sdl2_scancode_keys.size());
}

// Buttons and modifiers, at compile time.
static_assert(sdl2Button(SDL_BUTTON_LEFT) == MouseButton{GLFW_MOUSE_BUTTON_LEFT});
// SDL counts from 1 with middle before right (2, 3), GLFW from 0 with right before middle (1, 2),
// so these two need a swap and not just a subtraction.
static_assert(sdl2Button(SDL_BUTTON_RIGHT) == MouseButton{GLFW_MOUSE_BUTTON_RIGHT});
static_assert(sdl2Button(SDL_BUTTON_MIDDLE) == MouseButton{GLFW_MOUSE_BUTTON_MIDDLE});
// From here on the numbers differ by one: SDL's 4 is GLFW's 3.
static_assert(sdl2Button(SDL_BUTTON_X1) == MouseButton{GLFW_MOUSE_BUTTON_4});
static_assert(sdl2Button(SDL_BUTTON_X2) == MouseButton{GLFW_MOUSE_BUTTON_5});
// The upper edge: 8 still maps, to GLFW's last button, 7, while 9 gives an empty result.
static_assert(sdl2Button(GLFW_MOUSE_BUTTON_LAST + 1) == MouseButton{GLFW_MOUSE_BUTTON_LAST});
static_assert(!sdl2Button(GLFW_MOUSE_BUTTON_LAST + 2));
// The SDL masks for shift, ctrl, alt and gui each join a left and a right bit, which must collapse
// into one GLFW bit; equality also rules out stray extra bits.
static_assert(sdl2Mods(KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_CAPS | KMOD_NUM) ==
              KeyMods{GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER | GLFW_MOD_CAPS_LOCK |
                      GLFW_MOD_NUM_LOCK});

}  // namespace
}  // namespace tovra_input
