/*
 * Checks the input library twice over: static assertions fix sizes and type traits at compile
 * time, and GoogleTest cases cover enum values, finiteness, tagged events, key sets, mouse and
 * input state, and camera direction. No fixture or shared variable links the tests, so they can
 * run in any order. Many expected values sit in literal tables walked by a loop, with a message or
 * trace to identify the failing row. The camera test instead runs the library against a second
 * computation, directMoveDir, and compares the results bit for bit.
 */
#include <tovra_input/input.hpp>

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <gtest/gtest.h>

namespace tovra_input {
namespace {

// Sixteen bits make 0 to 65535 the whole range of Key, so the KeySet tests can cast codes such as
// 65535 that have no enumerator.
static_assert(std::is_same_v<std::underlying_type_t<Key>, std::uint16_t>);
static_assert(sizeof(MouseButton) == 1 && sizeof(KeyAction) == 1 && sizeof(KeyMods) == 1);
static_assert(sizeof(InputEventTag) == 1);
// 40 bytes are 32 of payload, one of tag and seven of padding up to the alignment of 8.
static_assert(sizeof(InputEvent) == 40 && alignof(InputEvent) == 8);
// Trivial copyability is also what lets a test below read an event's raw bytes with memcpy.
static_assert(std::is_trivially_copyable_v<InputEvent>);
static_assert(!std::is_default_constructible_v<InputEvent>, "an event always has a kind");
// 64 bytes give 512 bits, one for each code from 0 to 511.
static_assert(sizeof(KeySet) == 64);

TEST(Vocabulary, EveryKeyHasItsCode) {
  // Letter keys carry the code of the uppercase ASCII letter, so Key::a is 65 and not 97.
  const std::pair<Key, int> keys[] = {
      {Key::a, 65},          {Key::b, 66},           {Key::c, 67},
      {Key::d, 68},          {Key::e, 69},           {Key::f, 70},
      {Key::q, 81},          {Key::r, 82},           {Key::s, 83},
      {Key::w, 87},          {Key::x, 88},           {Key::z, 90},
      {Key::space, 32},      {Key::escape, 256},     {Key::enter, 257},
      {Key::tab, 258},       {Key::left_shift, 340}, {Key::right_shift, 344},
      {Key::left_ctrl, 341}, {Key::right_ctrl, 345}, {Key::left_alt, 342},
      {Key::right_alt, 346}, {Key::up, 265},         {Key::down, 264},
      {Key::left, 263},      {Key::right, 262},      {Key::f1, 290},
      {Key::f2, 291},        {Key::f3, 292},         {Key::f4, 293},
      {Key::f5, 294},        {Key::f12, 301},
  };
  for (const auto& [key, code] : keys) {
    EXPECT_EQ(static_cast<int>(key), code);
    EXPECT_TRUE(KeySet::covers(key)) << code;
  }
}

TEST(Vocabulary, SmallEnumerationsHaveTheirValues) {
  EXPECT_EQ(static_cast<int>(MouseButton::left), 0);
  EXPECT_EQ(static_cast<int>(MouseButton::right), 1);
  EXPECT_EQ(static_cast<int>(MouseButton::middle), 2);
  EXPECT_EQ(static_cast<int>(KeyAction::release), 0);
  EXPECT_EQ(static_cast<int>(KeyAction::press), 1);
  EXPECT_EQ(static_cast<int>(KeyAction::repeat), 2);
  // Each modifier has a bit of its own, so flags combine with | without loss: shift | alt is 0x05.
  const std::pair<KeyMods, int> mods[] = {
      {KeyMods::none, 0},     {KeyMods::shift, 0x01},     {KeyMods::control, 0x02}, {KeyMods::alt, 0x04},
      {KeyMods::super, 0x08}, {KeyMods::caps_lock, 0x10}, {KeyMods::num_lock, 0x20}};
  for (const auto& [flag, bits] : mods) EXPECT_EQ(static_cast<int>(flag), bits);
  // The array index is the expected value, so a tag inserted in the middle of the enumeration
  // would shift the later ones and fail here.
  const InputEventTag tags[] = {InputEventTag::key_press,    InputEventTag::key_release,
                                InputEventTag::key_repeat,   InputEventTag::mouse_move,
                                InputEventTag::mouse_press,  InputEventTag::mouse_release,
                                InputEventTag::mouse_scroll, InputEventTag::char_input};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(tags[i]), i);
  EXPECT_EQ(static_cast<int>(KeyMods{}), 0);
  EXPECT_TRUE(hasMods(KeyMods::shift | KeyMods::alt, KeyMods::alt));
  // hasMods wants every requested bit, not just one: 0x01 holds shift but lacks the alt bit of
  // 0x05.
  EXPECT_FALSE(hasMods(KeyMods::shift, KeyMods::shift | KeyMods::alt));
}

// By bit pattern, so -ffast-math in this test's own build cannot fold the values.
TEST(Vocabulary, IsFiniteByBitPattern) {
  struct Case {
    std::uint64_t bits;
    bool finite;
  };
  // A double is infinite or NaN exactly when its 11 exponent bits are all ones, whatever the sign.
  // 0x7FEF... has exponent 0x7FE and is finite, while 0x7FF0... has 0x7FF and is not.
  const Case cases[] = {
      {0x0000'0000'0000'0000, true},  {0x8000'0000'0000'0000, true},   // +0, -0
      {0x0000'0000'0000'0001, true},  {0x800F'FFFF'FFFF'FFFF, true},   // subnormals
      {0x7FEF'FFFF'FFFF'FFFF, true},  {0xFFEF'FFFF'FFFF'FFFF, true},   // +-max
      {0x3FF0'0000'0000'0000, true},  {0x7FF0'0000'0000'0000, false},  // 1, +inf
      {0xFFF0'0000'0000'0000, false}, {0x7FF8'0000'0000'0000, false},  // -inf, quiet NaN
      {0xFFF8'0000'0000'0001, false}, {0x7FF0'0000'0000'0001, false},  // negative NaN, signalling NaN
      {0x7FFF'FFFF'FFFF'FFFF, false},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(isFinite(std::bit_cast<double>(t.bits)), t.finite) << std::hex << t.bits;
  }
  // Also requires isFinite to stay usable in constant expressions.
  static_assert(isFinite(1.0) && !isFinite(std::bit_cast<double>(std::uint64_t{0x7FF0'0000'0000'0000})));
}

// Every constructor sets its tag, and only the accessor for that payload answers.
TEST(InputEventTest, ConstructorsSetTheTagAndOnlyTheirAccessorAnswers) {
  const KeyEventData k{.scancode = 38, .key = Key::a, .mods = KeyMods::shift};
  const MouseButtonData mb{.x = 1, .y = 2, .button = MouseButton::middle, .mods = KeyMods::control};
  const struct {
    InputEvent event;
    InputEventTag tag;
    int accessor;  // 0 key, 1 move, 2 button, 3 scroll, 4 codepoint
  } cases[] = {
      {InputEvent::keyPress(k), InputEventTag::key_press, 0},
      {InputEvent::keyRelease(k), InputEventTag::key_release, 0},
      {InputEvent::keyRepeat(k), InputEventTag::key_repeat, 0},
      {InputEvent::mouseMove({.x = 1, .y = 2, .dx = 3, .dy = 4}), InputEventTag::mouse_move, 1},
      {InputEvent::mousePress(mb), InputEventTag::mouse_press, 2},
      {InputEvent::mouseRelease(mb), InputEventTag::mouse_release, 2},
      {InputEvent::mouseScroll({.x_offset = 1, .y_offset = 2, .x = 3, .y = 4}), InputEventTag::mouse_scroll,
       3},
      {InputEvent::charInput(U'é'), InputEventTag::char_input, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tag));
    EXPECT_EQ(c.event.tag(), c.tag);
    // An accessor returns a pointer, and null means that the event holds another kind of payload.
    EXPECT_EQ(c.event.keyData() != nullptr, c.accessor == 0);
    EXPECT_EQ(c.event.mouseMoveData() != nullptr, c.accessor == 1);
    EXPECT_EQ(c.event.mouseButtonData() != nullptr, c.accessor == 2);
    EXPECT_EQ(c.event.mouseScrollData() != nullptr, c.accessor == 3);
    EXPECT_EQ(c.event.codepoint() != nullptr, c.accessor == 4);
    // The tag is the byte right after the 32-byte payload.
    unsigned char bytes[sizeof(InputEvent)];
    // The accessors would still agree with tag() if the tag moved within the object; only the raw
    // bytes pin its offset.
    std::memcpy(bytes, &c.event, sizeof bytes);
    EXPECT_EQ(bytes[32], static_cast<unsigned char>(c.tag));
  }
}

TEST(InputEventTest, PayloadsRoundTrip) {
  const auto key = InputEvent::keyRepeat({.scancode = 25, .key = Key::w, .mods = KeyMods::alt});
  EXPECT_EQ(key.keyData()->scancode, 25U);
  EXPECT_EQ(key.keyData()->key, Key::w);
  EXPECT_EQ(key.keyData()->mods, KeyMods::alt);
  const auto scroll = InputEvent::mouseScroll({.x_offset = -1.5, .y_offset = 2.5, .x = 10, .y = 20});
  EXPECT_EQ(scroll.mouseScrollData()->x_offset, -1.5);
  EXPECT_EQ(scroll.mouseScrollData()->y_offset, 2.5);
  EXPECT_EQ(scroll.mouseScrollData()->x, 10.0);
  EXPECT_EQ(scroll.mouseScrollData()->y, 20.0);
  // The named buttons are 0 to 2; a value outside them must come back unchanged, not clamped or
  // rejected.
  const auto button = InputEvent::mouseRelease({.x = 5, .y = 6, .button = MouseButton{7}, .mods = {}});
  EXPECT_EQ(button.mouseButtonData()->button, MouseButton{7});
  EXPECT_EQ(button.mouseButtonData()->x, 5.0);
}

TEST(InputEventTest, CharInputStoresOnlyScalarValues) {
  // The rows sit on both sides of each border: 0xD7FF and 0xE000 are kept, while 0xD800 and 0xDFFF
  // between them are replaced. Zero is stored like any other scalar value, so it is the null
  // pointer from codepoint(), not the value 0, that marks a different kind of event.
  const std::pair<char32_t, char32_t> cases[] = {
      {0, 0},
      {U'A', U'A'},
      {0xE9, 0xE9},
      {0xD7FF, 0xD7FF},
      {0xD800, replacement_character},  // surrogates
      {0xDBFF, replacement_character},
      {0xDFFF, replacement_character},
      {0xE000, 0xE000},
      {0xFFFD, 0xFFFD},
      {0x1F600, 0x1F600},
      {0x10FFFF, 0x10FFFF},
      {0x110000, replacement_character},  // beyond Unicode
      {0xFFFFFFFF, replacement_character},
  };
  for (const auto& [in, stored] : cases) {
    // The cast is needed because C++20 deletes stream output of char32_t to a narrow stream.
    EXPECT_EQ(*InputEvent::charInput(in).codepoint(), stored) << std::hex << static_cast<std::uint32_t>(in);
  }
}

TEST(KeySetTest, CodeKIsBitKMod64OfWordKDiv64) {
  // 63 and 64 straddle a word border, and 511 is the last bit of the last word.
  for (const int code : {0, 1, 63, 64, 65, 127, 300, 346, 448, 511}) {
    KeySet set;
    EXPECT_TRUE(set.insert(Key(code)));
    KeySet expected;
    // Code 300 is 4 * 64 + 44, so it lands in word 4, bit 44. The one must be 64 bits wide, since
    // shifting a plain int that far is undefined.
    expected.words[static_cast<std::size_t>(code) / 64] = std::uint64_t{1} << (code % 64);
    EXPECT_EQ(set, expected) << code;
    EXPECT_TRUE(set.contains(Key(code)));
    EXPECT_FALSE(set.empty());
    // Flipping the lowest bit gives a neighbour in the same word, such as 65 for 64, so contains
    // has to test the bit and not merely a non-zero word.
    EXPECT_FALSE(set.contains(Key(code ^ 1)));
    // insert and erase return whether the set changed, so repeating either gives false.
    EXPECT_FALSE(set.insert(Key(code))) << "already there";
    EXPECT_TRUE(set.erase(Key(code)));
    EXPECT_FALSE(set.erase(Key(code))) << "already gone";
    EXPECT_TRUE(set.empty());
  }
}

TEST(KeySetTest, CodesFrom512UpAreNeverMembers) {
  KeySet set;
  // Starting from a full set exposes wrapped codes: if 512 were reduced to 0, contains would find
  // it and erase would clear a bit.
  set.words.fill(~std::uint64_t{0});
  const KeySet full = set;
  for (const int code : {512, 513, 575, 576, 1000, 65535}) {
    EXPECT_FALSE(KeySet::covers(Key(code)));
    EXPECT_FALSE(set.contains(Key(code))) << code;
    EXPECT_FALSE(set.insert(Key(code))) << code;
    EXPECT_FALSE(set.erase(Key(code))) << code;
  }
  EXPECT_EQ(set, full);
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set, KeySet{});
}

TEST(KeySetTest, InsertAllAndIntersectsWorkAcrossWords) {
  KeySet a;
  // Codes 3, 64 and 511 fall in words 0, 1 and 7, so both the first and the last word take part.
  a.insert(Key(3));
  a.insert(Key(511));
  KeySet b;
  b.insert(Key(64));
  EXPECT_FALSE(a.intersects(b));
  EXPECT_FALSE(a.intersects(KeySet{}));
  // The union goes into b, which keeps its own 64; a is left as it was.
  b.insertAll(a);
  EXPECT_TRUE(b.contains(Key(3)) && b.contains(Key(64)) && b.contains(Key(511)));
  EXPECT_TRUE(a.intersects(b));
  b.erase(Key(3));
  EXPECT_TRUE(a.intersects(b)) << "511 is still shared";
  b.erase(Key(511));
  EXPECT_FALSE(a.intersects(b));
}

TEST(MouseStateTest, DefaultsAreZero) {
  // A const object without an initializer compiles only because the members of this aggregate have
  // default values.
  const MouseState ms;
  EXPECT_EQ(ms.x, 0.0);
  EXPECT_EQ(ms.y, 0.0);
  EXPECT_EQ(ms.dx, 0.0);
  EXPECT_EQ(ms.dy, 0.0);
  EXPECT_EQ(ms.scroll_x, 0.0);
  EXPECT_EQ(ms.scroll_y, 0.0);
  EXPECT_FALSE(ms.left_pressed);
  EXPECT_FALSE(ms.right_pressed);
  EXPECT_FALSE(ms.middle_pressed);
}

TEST(MouseStateTest, ClearDeltasKeepsPositionAndButtons) {
  MouseState ms{.x = 3,
                .y = -4,
                .dx = 10,
                .dy = 5,
                .scroll_x = 1,
                .scroll_y = 2,
                .left_pressed = true,
                .right_pressed = false,
                .middle_pressed = true};
  ms.clearDeltas();
  EXPECT_EQ(ms.dx, 0.0);
  EXPECT_EQ(ms.dy, 0.0);
  EXPECT_EQ(ms.scroll_x, 0.0);
  EXPECT_EQ(ms.scroll_y, 0.0);
  EXPECT_EQ(ms.x, 3.0);
  EXPECT_EQ(ms.y, -4.0);
  EXPECT_TRUE(ms.left_pressed);
  EXPECT_FALSE(ms.right_pressed);
  EXPECT_TRUE(ms.middle_pressed);
}

TEST(InputStateTest, DefaultsAreZeroButSpeedAndEventLimit) {
  const InputState is;
  EXPECT_TRUE(is.keys_pressed.empty());
  EXPECT_TRUE(is.keys_just_pressed.empty());
  EXPECT_TRUE(is.keys_just_released.empty());
  EXPECT_EQ(is.mouse.x, 0.0);
  EXPECT_EQ(is.mouse.dx, 0.0);
  EXPECT_FALSE(is.mouse.left_pressed);
  EXPECT_EQ(is.camera_speed, 1.0);
  EXPECT_TRUE(is.events.empty());
  // Zero capacity means that a new state has reserved no event storage; the limit of 256 is only a
  // number at this point.
  EXPECT_EQ(is.events.capacity(), 0U);
  EXPECT_EQ(is.max_events, 256U);
  EXPECT_EQ(is.mods, KeyMods::none);
  for (const bool flag : {is.camera_move_forward, is.camera_move_back, is.camera_move_left,
                          is.camera_move_right, is.camera_move_up, is.camera_move_down, is.camera_orbit,
                          is.should_close, is.toggle_wireframe, is.toggle_pipeline, is.reset_camera}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(is.dropped_events, 0U);
}

// The sum-and-normalise rule, evaluated step by step at run time.
std::array<double, 3> directMoveDir(const InputState& is) {
  // Index 0 is right, 1 is up and 2 is forward. Opposite flags cancel to exactly +0.0.
  std::array<double, 3> dir{0.0, 0.0, 0.0};
  if (is.camera_move_forward) dir[2] += 1.0;
  if (is.camera_move_back) dir[2] -= 1.0;
  if (is.camera_move_left) dir[0] -= 1.0;
  if (is.camera_move_right) dir[0] += 1.0;
  if (is.camera_move_up) dir[1] += 1.0;
  if (is.camera_move_down) dir[1] -= 1.0;
  const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // The length can only be 0, 1, or the root of 2 or 3, so the threshold just singles out zero,
  // where dividing would give NaN. Forward with right gives (1, 0, 1), then about (0.707, 0,
  // 0.707).
  if (len > 1e-10) {
    dir[0] /= len;
    dir[1] /= len;
    dir[2] /= len;
  }
  return dir;
}

// All 64 combinations of the six flags, against the sum-and-normalise rule.
TEST(CameraMoveDir, EveryFlagCombination) {
  // Each bit of the counter drives one flag: 9 is 1 + 8, so forward and right are set.
  for (unsigned bits = 0; bits < 64; ++bits) {
    SCOPED_TRACE(bits);
    InputState is;
    is.camera_move_forward = (bits & 1U) != 0;
    is.camera_move_back = (bits & 2U) != 0;
    is.camera_move_left = (bits & 4U) != 0;
    is.camera_move_right = (bits & 8U) != 0;
    is.camera_move_up = (bits & 16U) != 0;
    is.camera_move_down = (bits & 32U) != 0;
    const int sign[3] = {int{is.camera_move_right} - int{is.camera_move_left},
                         int{is.camera_move_up} - int{is.camera_move_down},
                         int{is.camera_move_forward} - int{is.camera_move_back}};
    // Each active axis adds 1 to the squared length, so the unnormalised length is the square root
    // of this count.
    const int axes = std::abs(sign[0]) + std::abs(sign[1]) + std::abs(sign[2]);

    const auto dir = is.cameraMoveDir();
    const auto direct = directMoveDir(is);
    for (std::size_t i = 0; i < 3; ++i) {
      // Comparing bits is stricter than ==, which treats +0.0 and -0.0 as equal. Even a change of
      // rounding in cameraMoveDir, such as multiplying by 1 / len instead of dividing, can fail
      // here.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(dir[i]), std::bit_cast<std::uint64_t>(direct[i]))
          << "not bit-exact on axis " << i << ": " << dir[i] << " vs " << direct[i];
    }
    // The bit comparison would pass if both computations shared a mistake, so the result is also
    // held against sign / sqrt(axes).
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(isFinite(dir[i]));  // by its bits: -ffast-math folds std::isnan
      if (sign[i] == 0) {
        EXPECT_EQ(dir[i], 0.0) << i;
      } else {
        EXPECT_NEAR(dir[i], sign[i] / std::sqrt(double(axes)), 1e-15) << i;
      }
    }
    const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    EXPECT_NEAR(len, axes == 0 ? 0.0 : 1.0, 1e-10);

    // Only the six flags count.
    is.camera_speed = 42.0;
    // Holding Key::w adds no forward movement by itself; the direction reads the camera flags, not
    // the key set.
    is.keys_pressed.insert(Key::w);
    is.mouse = {.x = 1, .y = 2, .dx = 3, .dy = 4, .scroll_x = 5, .scroll_y = 6, .left_pressed = true};
    is.events.push_back(InputEvent::keyPress({.key = Key::s}));
    is.camera_orbit = true;
    EXPECT_EQ(is.cameraMoveDir(), dir);
  }
}

}  // namespace
}  // namespace tovra_input
