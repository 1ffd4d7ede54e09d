#include <tovra_input/sdl2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_testing/expect_untouched.hpp>

namespace tovra_input {
namespace {

using namespace std::string_view_literals;

SDL_Event keyEvent(Uint32 type, int scancode, unsigned mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.key.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  // Copied in, not cast: SDL_Scancode has no value for some of the numbers tried.
  std::memcpy(&e.key.keysym.scancode, &scancode, sizeof scancode);
  e.key.keysym.mod = static_cast<Uint16>(mod);
  return e;
}

SDL_Event buttonEvent(Uint32 type, int button, int x = 0, int y = 0) {
  SDL_Event e{};
  e.button.type = type;
  e.button.button = static_cast<Uint8>(button);
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event motionEvent(int x, int y, int xrel, int yrel) {
  SDL_Event e{};
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  return e;
}

SDL_Event wheelEvent(float x, float y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL, int at_x = 0, int at_y = 0) {
  SDL_Event e{};
  e.wheel.type = SDL_MOUSEWHEEL;
  e.wheel.preciseX = x;
  e.wheel.preciseY = y;
  e.wheel.direction = direction;
  e.wheel.mouseX = at_x;
  e.wheel.mouseY = at_y;
  return e;
}

SDL_Event windowEvent(Uint8 what) {
  SDL_Event e{};
  e.window.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// A text event holding `bytes`, cut to the buffer's 32 bytes. Everything
// after them, up to the end of the event, is 'Z', so a read past the buffer
// shows up as an extra Z.
SDL_Event textEvent(std::string_view bytes) {
  SDL_Event e;
  std::memset(&e, 'Z', sizeof e);
  e.text.type = SDL_TEXTINPUT;
  std::memset(e.text.text, 0, sizeof e.text.text);
  std::memcpy(e.text.text, bytes.data(), std::min(bytes.size(), sizeof e.text.text));
  return e;
}

std::vector<char32_t> codepoints(const InputState& s) {
  std::vector<char32_t> out;
  for (const auto& e : s.events) {
    if (const char32_t* c = e.codepoint()) out.push_back(*c);
  }
  return out;
}

class Sdl2InputTest : public testing::Test {
 protected:
  InputState state;
  Sdl2Input feed{state};
};

TEST_F(Sdl2InputTest, KeysGoByPhysicalPosition) {
  const struct {
    SDL_Scancode scancode;
    Key key;
  } cases[] = {
      {SDL_SCANCODE_W, Key::w},
      {SDL_SCANCODE_A, Key::a},
      {SDL_SCANCODE_Z, Key::z},
      {SDL_SCANCODE_0, Key{48}},
      {SDL_SCANCODE_1, Key{49}},
      {SDL_SCANCODE_SPACE, Key::space},
      {SDL_SCANCODE_RETURN, Key::enter},
      {SDL_SCANCODE_UP, Key::up},
      {SDL_SCANCODE_RIGHT, Key::right},
      {SDL_SCANCODE_LSHIFT, Key::left_shift},
      {SDL_SCANCODE_LCTRL, Key::left_ctrl},
      {SDL_SCANCODE_RALT, Key::right_alt},
      {SDL_SCANCODE_F12, Key::f12},
      {SDL_SCANCODE_KP_0, Key{320}},
      {SDL_SCANCODE_NONUSBACKSLASH, Key{161}},
      {SDL_SCANCODE_APPLICATION, Key{348}},
  };
  for (const auto& c : cases) {
    state.endFrame();
    // The keycode is the layout's (Z where AZERTY has W); only the scancode counts.
    SDL_Event e = keyEvent(SDL_KEYDOWN, c.scancode);
    e.key.keysym.sym = SDLK_z;
    EXPECT_TRUE(feed.event(e)) << SDL_GetScancodeName(c.scancode);
    EXPECT_TRUE(state.keys_just_pressed.contains(c.key)) << SDL_GetScancodeName(c.scancode);
    ASSERT_EQ(state.events.size(), 1U);
    EXPECT_EQ(state.events[0].keyData()->key, c.key);
    EXPECT_EQ(state.events[0].keyData()->scancode, static_cast<std::uint32_t>(c.scancode));
  }
}

TEST_F(Sdl2InputTest, RefusesKeysWithoutAGlfwCounterpart) {
  const int refused[] = {SDL_SCANCODE_UNKNOWN,
                         SDL_SCANCODE_AUDIOPLAY,
                         SDL_SCANCODE_MUTE,
                         SDL_SCANCODE_MENU,
                         SDL_SCANCODE_NONUSHASH,
                         SDL_SCANCODE_INTERNATIONAL1,
                         SDL_NUM_SCANCODES,
                         -1,
                         1000};
  for (const int scancode : refused) {
    EXPECT_FALSE(feed.event(keyEvent(SDL_KEYDOWN, scancode, KMOD_LSHIFT))) << scancode;
    EXPECT_FALSE(feed.event(keyEvent(SDL_KEYUP, scancode, KMOD_LSHIFT))) << scancode;
  }
  expectUntouched(state);
}

TEST_F(Sdl2InputTest, RepeatAndRelease) {
  EXPECT_TRUE(feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W)));
  EXPECT_TRUE(feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, KMOD_NONE, 1)));
  EXPECT_TRUE(state.camera_move_forward);
  EXPECT_TRUE(feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_W)));
  ASSERT_EQ(state.events.size(), 3U);
  EXPECT_EQ(state.events[0].tag(), InputEventTag::key_press);
  EXPECT_EQ(state.events[1].tag(), InputEventTag::key_repeat);
  EXPECT_EQ(state.events[2].tag(), InputEventTag::key_release);
  EXPECT_TRUE(state.keys_just_released.contains(Key::w));
  EXPECT_FALSE(state.camera_move_forward);
}

TEST_F(Sdl2InputTest, ModifierBitsBecomeKeyMods) {
  const struct {
    unsigned sdl;
    KeyMods mods;
  } cases[] = {
      {KMOD_NONE, KeyMods::none},
      {KMOD_LSHIFT, KeyMods::shift},
      {KMOD_RSHIFT, KeyMods::shift},
      {KMOD_LCTRL | KMOD_RALT, KeyMods::control | KeyMods::alt},
      {KMOD_RGUI, KeyMods::super},
      {KMOD_CAPS, KeyMods::caps_lock},
      {KMOD_NUM | KMOD_LGUI, KeyMods::num_lock | KeyMods::super},
      {KMOD_MODE | KMOD_SCROLL, KeyMods::none},  // AltGr and Scroll Lock: GLFW has no flag
      {0xFFFF, static_cast<KeyMods>(key_mods_all)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_G, c.sdl))) << c.sdl;
    EXPECT_EQ(state.mods, c.mods) << c.sdl;
    EXPECT_EQ(state.events.back().keyData()->mods, c.mods) << c.sdl;
  }
}

TEST_F(Sdl2InputTest, ButtonsAreRenumberedAsGlfwNumbersThem) {
  const struct {
    int sdl;
    unsigned glfw;
  } cases[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2},
               {SDL_BUTTON_X1, 3},   {SDL_BUTTON_X2, 4},    {8, 7}};
  for (const auto& c : cases) {
    EXPECT_TRUE(feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, c.sdl, 30, 40))) << c.sdl;
    EXPECT_EQ(static_cast<unsigned>(state.events.back().mouseButtonData()->button), c.glfw) << c.sdl;
  }
  EXPECT_TRUE(state.mouse.left_pressed && state.mouse.right_pressed && state.mouse.middle_pressed);
  EXPECT_TRUE(state.camera_orbit);
  EXPECT_TRUE(feed.event(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 31, 41)));
  EXPECT_FALSE(state.mouse.right_pressed);
  EXPECT_FALSE(state.camera_orbit);
  EXPECT_TRUE(state.mouse.middle_pressed);
  EXPECT_EQ(state.mouse.x, 31.0);
  EXPECT_EQ(state.mouse.y, 41.0);
}

TEST_F(Sdl2InputTest, RefusesButtonsGlfwCannotNumber) {
  for (const int button : {0, 9, 255}) {
    EXPECT_FALSE(feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, button))) << button;
    EXPECT_FALSE(feed.event(buttonEvent(SDL_MOUSEBUTTONUP, button))) << button;
  }
  expectUntouched(state);
}

TEST_F(Sdl2InputTest, ButtonsCarryTheModifiersOfTheLatestKey) {
  feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL | KMOD_CAPS));
  feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  EXPECT_EQ(state.events.back().mouseButtonData()->mods, KeyMods::control | KeyMods::caps_lock);
  feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_CAPS));
  feed.event(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  EXPECT_EQ(state.events.back().mouseButtonData()->mods, KeyMods::caps_lock);
}

TEST_F(Sdl2InputTest, MotionUsesSdlsRelativeMovement) {
  EXPECT_TRUE(feed.event(motionEvent(200, 150, 0, 0)));  // SDL's first position after entering
  EXPECT_TRUE(feed.event(motionEvent(203, 146, 3, -4)));
  EXPECT_TRUE(feed.event(motionEvent(210, 140, 7, -6)));
  EXPECT_EQ(state.mouse.x, 210.0);
  EXPECT_EQ(state.mouse.y, 140.0);
  EXPECT_EQ(state.mouse.dx, 10.0);
  EXPECT_EQ(state.mouse.dy, -10.0);
  // Relative mouse mode: the position stays put while the movement goes on.
  state.endFrame();
  feed.event(motionEvent(320, 240, 15, 0));
  feed.event(motionEvent(320, 240, 15, 5));
  EXPECT_EQ(state.mouse.x, 320.0);
  EXPECT_EQ(state.mouse.dx, 30.0);
  EXPECT_EQ(state.mouse.dy, 5.0);
}

TEST_F(Sdl2InputTest, WheelUsesPreciseAmountsInGlfwsDirections) {
  const struct {
    float x, y;
    Uint32 direction;
    double scroll_x, scroll_y;
  } cases[] = {
      {0.0F, 1.0F, SDL_MOUSEWHEEL_NORMAL, 0.0, 1.0},      // wheel up
      {0.0F, -0.25F, SDL_MOUSEWHEEL_NORMAL, 0.0, -0.25},  // a touchpad's fraction
      {1.0F, 0.0F, SDL_MOUSEWHEEL_NORMAL, -1.0, 0.0},     // right: SDL positive, GLFW negative
      {-1.5F, 0.0F, SDL_MOUSEWHEEL_NORMAL, 1.5, 0.0},     // left
      {0.5F, 2.0F, SDL_MOUSEWHEEL_FLIPPED, 0.5, -2.0},    // natural scrolling, un-flipped
  };
  for (const auto& c : cases) {
    state.endFrame();
    EXPECT_TRUE(feed.event(wheelEvent(c.x, c.y, c.direction, 12, 34)));
    EXPECT_EQ(state.mouse.scroll_x, c.scroll_x) << c.x << " " << c.y;
    EXPECT_EQ(state.mouse.scroll_y, c.scroll_y) << c.x << " " << c.y;
    EXPECT_EQ(state.mouse.x, 12.0);
    EXPECT_EQ(state.mouse.y, 34.0);
  }
}

TEST_F(Sdl2InputTest, RefusesAWheelThatIsNotANumber) {
  EXPECT_FALSE(feed.event(wheelEvent(std::numeric_limits<float>::quiet_NaN(), 1.0F)));
  EXPECT_FALSE(feed.event(wheelEvent(0.0F, std::numeric_limits<float>::infinity())));
  // SDL knows two directions; any other value is garbage.
  EXPECT_FALSE(feed.event(wheelEvent(0.0F, 1.0F, 2)));
  EXPECT_FALSE(feed.event(wheelEvent(0.0F, 1.0F, 0xFFFFFFFFU)));
  expectUntouched(state);
  EXPECT_EQ(state.mouse.scroll_y, 0.0);
}

// GLFW gives +0.0 for the still axis; the same wheel gives the same bits.
TEST_F(Sdl2InputTest, WheelsStillAxisIsPositiveZero) {
  const struct {
    float x, y;
    Uint32 direction;
  } cases[] = {
      {0.0F, 1.0F, SDL_MOUSEWHEEL_NORMAL},   // vertical: -x would be -0.0
      {1.0F, 0.0F, SDL_MOUSEWHEEL_FLIPPED},  // horizontal, flipped: -y would be -0.0
      {0.0F, -0.0F, SDL_MOUSEWHEEL_NORMAL},  // SDL's own -0.0
      {-0.0F, 0.0F, SDL_MOUSEWHEEL_FLIPPED},
  };
  for (const auto& c : cases) {
    state.endFrame();
    ASSERT_TRUE(feed.event(wheelEvent(c.x, c.y, c.direction)));
    const MouseScrollData* d = state.events.back().mouseScrollData();
    ASSERT_NE(d, nullptr);
    for (const double amount : {d->x_offset, d->y_offset}) {
      if (amount == 0.0) {
        EXPECT_FALSE(std::signbit(amount)) << c.x << " " << c.y << " " << c.direction;
      }
    }
  }
}

TEST_F(Sdl2InputTest, TextBecomesOneCharacterPerCodePoint) {
  constexpr char32_t bad = replacement_character;
  const struct {
    std::string_view bytes;
    std::vector<char32_t> chars;
  } cases[] = {
      {"a", {U'a'}},
      {"ab\0cd"sv, {U'a', U'b'}},  // the text ends at the first NUL
      {"\xC3\xA9", {U'\u00E9'}},
      {"\xE2\x82\xAC", {U'\u20AC'}},
      {"\xF0\x9F\x98\x80!", {U'\U0001F600', U'!'}},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", {U'\uFFFF', U'\U0010FFFF'}},
      // Ill-formed: each maximal invalid prefix is one U+FFFD, then decoding resumes.
      {"\x80", {bad}},                             // a lone continuation byte
      {"\xC3", {bad}},                             // cut short at the end
      {"\xE2\x82", {bad}},                         // cut short at the end
      {"\xE2\x82x", {bad, U'x'}},                  // cut short before ASCII
      {"\xF0\x9F\x98", {bad}},                     // cut short at the end
      {"\xC0\xAF", {bad, bad}},                    // overlong '/'
      {"\xE0\x80\x80", {bad, bad, bad}},           // overlong NUL
      {"\xED\xA0\x80", {bad, bad, bad}},           // a surrogate
      {"\xF4\x90\x80\x80", {bad, bad, bad, bad}},  // past U+10FFFF
      {"\xF5\xFF\xFE", {bad, bad, bad}},           // never valid
      {"a\xC3\xC3\xA9", {U'a', bad, U'\u00E9'}},   // a lead byte where a continuation belongs
  };
  for (const auto& c : cases) {
    state.endFrame();
    EXPECT_TRUE(feed.event(textEvent(c.bytes))) << testing::PrintToString(c.bytes);
    EXPECT_EQ(codepoints(state), c.chars) << testing::PrintToString(c.bytes);
  }
}

TEST_F(Sdl2InputTest, TextNeverReadsPastTheBuffer) {
  const struct {
    std::string bytes;  // exactly 32: no NUL in the buffer
    std::vector<char32_t> last_chars;
  } cases[] = {
      {std::string(32, 'x'), {U'x'}},
      {std::string(31, 'x') + "\xC3", {U'x', replacement_character}},  // cut short by the buffer's end
      {std::string(30, 'x') + "\xE2\x82", {U'x', replacement_character}},
      {std::string(29, 'x') + "\xF0\x9F\x98", {U'x', replacement_character}},
      {std::string(30, 'x') + "\xC3\xA9", {U'x', U'\u00E9'}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.bytes.size(), sizeof SDL_TextInputEvent::text);
    const SDL_Event e = textEvent(c.bytes);  // 'Z' after the buffer
    // The same text on the heap at its exact size, so a sanitizer sees any read past the end.
    const auto exact = std::make_unique<SDL_TextInputEvent>(e.text);
    for (const bool on_heap : {false, true}) {
      state.endFrame();
      EXPECT_TRUE(on_heap ? feed.text(*exact) : feed.event(e));
      const std::vector<char32_t> chars = codepoints(state);
      ASSERT_GE(chars.size(), c.last_chars.size());
      const auto tail = chars.end() - static_cast<std::ptrdiff_t>(c.last_chars.size());
      EXPECT_EQ(std::vector<char32_t>(tail, chars.end()), c.last_chars) << testing::PrintToString(c.bytes);
      EXPECT_EQ(std::count(chars.begin(), chars.end(), U'Z'), 0) << "read past the buffer";
    }
  }
}

// Every character is handed in, so each one past a full list counts as dropped.
TEST_F(Sdl2InputTest, TextQueuesWhatFitsAndCountsTheRest) {
  EXPECT_FALSE(feed.event(textEvent(""))) << "no characters";
  EXPECT_TRUE(state.events.empty());
  const struct {
    std::uint32_t room;  // max_events
    std::string_view bytes;
    std::vector<char32_t> queued;
    std::uint64_t dropped;
  } cases[] = {
      {3, "ab", {U'a', U'b'}, 0},
      {2, "ab", {U'a', U'b'}, 0},
      {2, "abc", {U'a', U'b'}, 1},
      {1, "abcd", {U'a'}, 3},
      {0, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {}, 3},
      {1, "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {U'x'}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    state = InputState{};
    state.max_events = c.room;
    EXPECT_EQ(feed.event(textEvent(c.bytes)), c.dropped == 0);
    EXPECT_EQ(codepoints(state), c.queued);
    EXPECT_EQ(state.dropped_events, c.dropped);
  }
}

// SDL's own order on focus loss: a key-up for every held key, then FOCUS_LOST.
TEST_F(Sdl2InputTest, FocusLossReleasesEverythingAndStaysReleased) {
  feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));
  feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT | KMOD_CAPS));
  feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
  state.endFrame();
  feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_W, KMOD_LSHIFT | KMOD_CAPS));
  feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_LSHIFT, KMOD_CAPS));
  EXPECT_TRUE(state.mouse.right_pressed) << "SDL does not reset the buttons";
  EXPECT_TRUE(feed.event(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)));
  EXPECT_TRUE(state.keys_pressed.empty());
  EXPECT_TRUE(state.keys_just_released.contains(Key::w));
  EXPECT_TRUE(state.keys_just_released.contains(Key::left_shift));
  EXPECT_FALSE(state.mouse.right_pressed);
  EXPECT_FALSE(state.camera_orbit);
  EXPECT_FALSE(state.camera_move_forward);
  EXPECT_EQ(state.mods, KeyMods::caps_lock) << "a lock is not a held key";

  // What SDL may still send: the button's real release, a late key-up. Both are dropped.
  state.endFrame();
  EXPECT_FALSE(feed.event(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6)));
  EXPECT_FALSE(feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_W)));
  EXPECT_EQ(feed.staleReleases(), 2U) << "dropped on purpose, not refused";
  EXPECT_FALSE(feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_AUDIONEXT)));
  EXPECT_EQ(feed.staleReleases(), 2U) << "a key without a code is refused, not stale";
  EXPECT_TRUE(state.events.empty());
  EXPECT_TRUE(state.keys_just_released.empty()) << "released once, not again";
  EXPECT_EQ(state.mods, KeyMods::caps_lock);
  EXPECT_EQ(state.mouse.x, 0.0);
  // A key pressed before the focus is reported back is held, and its release passes.
  EXPECT_TRUE(feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_E)));
  EXPECT_TRUE(feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_E)));
  EXPECT_TRUE(state.keys_pressed.empty());
  EXPECT_TRUE(state.keys_just_released.contains(Key::e));
  EXPECT_EQ(feed.staleReleases(), 2U);
  state.endFrame();

  // Focus back: SDL reports a modifier still held from the other window; it is held.
  EXPECT_FALSE(feed.event(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)));
  EXPECT_TRUE(feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL | KMOD_CAPS)));
  EXPECT_TRUE(state.camera_move_down);
  EXPECT_TRUE(feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_LCTRL, KMOD_CAPS)));
  EXPECT_FALSE(state.camera_move_down);
  EXPECT_TRUE(feed.event(keyEvent(SDL_KEYUP, SDL_SCANCODE_S))) << "focused again: key-ups are queued";
  EXPECT_EQ(feed.staleReleases(), 2U);
  EXPECT_FALSE(state.mouse.right_pressed || state.camera_orbit || state.camera_move_forward);
}

TEST_F(Sdl2InputTest, FocusLossAloneReleasesHeldKeys) {
  // Focus moving to another window of the same application: SDL sends no key-ups.
  feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_D));
  feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  feed.event(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_TRUE(state.keys_pressed.empty());
  EXPECT_TRUE(state.keys_just_released.contains(Key::d));
  EXPECT_FALSE(state.camera_move_right);
  EXPECT_FALSE(state.mouse.left_pressed);
}

// X1 and up exist only in the event list: after a focus loss each queued press
// still gets its release, once; a release without a press stays dropped.
TEST_F(Sdl2InputTest, ButtonsWithoutHeldStateAreReleasedAfterFocusLoss) {
  for (int button = SDL_BUTTON_X1; button <= 8; ++button) {
    EXPECT_TRUE(feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, button)));
    feed.event(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    state.endFrame();
    EXPECT_TRUE(feed.event(buttonEvent(SDL_MOUSEBUTTONUP, button))) << button;
    ASSERT_EQ(state.events.size(), 1U) << button;
    EXPECT_EQ(state.events[0].tag(), InputEventTag::mouse_release);
    EXPECT_EQ(state.events[0].mouseButtonData()->button, static_cast<MouseButton>(button - 1));
    EXPECT_FALSE(feed.event(buttonEvent(SDL_MOUSEBUTTONUP, button))) << button << " released once";
    EXPECT_FALSE(feed.event(buttonEvent(SDL_MOUSEBUTTONUP, button == 8 ? SDL_BUTTON_X1 : button + 1)))
        << "not pressed";
    EXPECT_EQ(state.events.size(), 1U);
    feed.event(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  }
}

// Left, middle and right alike: the release of a button let go at the focus
// loss is dropped and queues nothing; a button pressed since is held and its
// release passes.
TEST_F(Sdl2InputTest, ReleasesOfButtonsLetGoAtFocusLossAreDropped) {
  const int buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT};
  for (const int held : buttons) {
    for (const int since : buttons) {
      if (since == held) continue;
      SCOPED_TRACE(testing::Message() << "held " << held << ", pressed since " << since);
      state = InputState{};
      feed.event(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
      ASSERT_TRUE(feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, held)));
      feed.event(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
      ASSERT_TRUE(feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, since)));
      state.endFrame();
      EXPECT_FALSE(feed.event(buttonEvent(SDL_MOUSEBUTTONUP, held)));
      EXPECT_TRUE(state.events.empty());
      EXPECT_TRUE(feed.event(buttonEvent(SDL_MOUSEBUTTONUP, since)));
      EXPECT_EQ(state.events.size(), 1U);
      EXPECT_FALSE(state.mouse.left_pressed || state.mouse.right_pressed || state.mouse.middle_pressed);
    }
  }
}

TEST_F(Sdl2InputTest, PointerLeavingKeepsButtonsHeld) {
  feed.event(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
  EXPECT_FALSE(feed.event(windowEvent(SDL_WINDOWEVENT_LEAVE)));
  EXPECT_TRUE(state.mouse.right_pressed);
  EXPECT_TRUE(state.camera_orbit);
  EXPECT_FALSE(feed.event(windowEvent(SDL_WINDOWEVENT_ENTER)));
  EXPECT_TRUE(state.camera_orbit);
}

TEST_F(Sdl2InputTest, IgnoresEventsWithoutInput) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event editing{};
  editing.edit.type = SDL_TEXTEDITING;
  std::strcpy(editing.edit.text, "k");
  SDL_Event keymap{};
  keymap.type = SDL_KEYMAPCHANGED;
  const SDL_Event ignored[] = {quit, editing, keymap, windowEvent(SDL_WINDOWEVENT_RESIZED),
                               windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)};
  for (const auto& e : ignored) EXPECT_FALSE(feed.event(e)) << e.type;
  // A per-kind call handed an event of another kind.
  EXPECT_FALSE(feed.key(keyEvent(SDL_TEXTINPUT, SDL_SCANCODE_W).key));
  EXPECT_FALSE(feed.mouseButton(buttonEvent(SDL_MOUSEMOTION, SDL_BUTTON_LEFT).button));
  expectUntouched(state);
}

// Every kind of event, from window `id`.
std::vector<SDL_Event> eventsOfWindow(Uint32 id) {
  std::vector<SDL_Event> out{keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W),
                             textEvent("w"),
                             motionEvent(3, 4, 1, 1),
                             buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT),
                             wheelEvent(0.0F, 1.0F),
                             windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)};
  out[0].key.windowID = id;
  out[1].text.windowID = id;
  out[2].motion.windowID = id;
  out[3].button.windowID = id;
  out[4].wheel.windowID = id;
  out[5].window.windowID = id;
  return out;
}

TEST_F(Sdl2InputTest, TiedToAWindowRefusesOtherWindowsEvents) {
  EXPECT_EQ(feed.windowId(), 0U);
  feed.setWindowId(7);
  EXPECT_EQ(feed.windowId(), 7U);
  for (const auto& e : eventsOfWindow(8)) EXPECT_FALSE(feed.event(e)) << e.type;
  expectUntouched(state);

  // Its own window's events and those SDL sends without a window count.
  for (const Uint32 id : {7U, 0U}) {
    state = InputState{};
    const std::vector<SDL_Event> events = eventsOfWindow(id);
    for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_TRUE(feed.event(events[i])) << id << " " << i;
    EXPECT_TRUE(state.camera_move_forward && state.camera_orbit) << id;
    EXPECT_TRUE(feed.event(events.back())) << id;
    EXPECT_FALSE(state.camera_move_forward || state.camera_orbit) << id;
    feed.event(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  }

  // Untied again: every window's events count.
  feed.setWindowId(0);
  state = InputState{};
  for (const auto& e : eventsOfWindow(8)) EXPECT_TRUE(feed.event(e)) << e.type;
}

TEST(Sdl2InputBindings, UsesTheGivenTable) {
  InputState state;
  Bindings bindings;
  bindings.bind(Key{71}, Intent::camera_move_back);
  Sdl2Input feed{state, bindings};
  feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_G));
  feed.event(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));
  EXPECT_TRUE(state.camera_move_back);
  EXPECT_FALSE(state.camera_move_forward);
}

}  // namespace
}  // namespace tovra_input
