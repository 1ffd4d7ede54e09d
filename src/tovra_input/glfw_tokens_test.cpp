// Compiles only if every Key, MouseButton, KeyAction, KeyMods, GamepadButton
// and GamepadAxis value and the glue's cursor modes are GLFW's own tokens, so
// a window layer's numbers convert by value.
#include <tovra_input/gamepad.hpp>
#include <tovra_input/glfw.hpp>
#include <tovra_input/input.hpp>

#include <bit>
#include <cstddef>

#include <GLFW/glfw3.h>

namespace tovra_input {
namespace {

// Checks at compile time that this library's input numbers agree with GLFW's, so a mismatch stops
// the build rather than misreading input at run time. The helper turns a scoped enumerator into an
// int, since GLFW's tokens are plain integer macros. Enumerators are compared one by one, limits
// and counts against GLFW's LAST tokens. The gamepad state is compared by size and member offsets
// as well, because its conversion copies bytes instead of translating fields.
template <class E>
constexpr int v(E e) {
  return static_cast<int>(e);
}

static_assert(v(Key::a) == GLFW_KEY_A && v(Key::b) == GLFW_KEY_B && v(Key::c) == GLFW_KEY_C);
static_assert(v(Key::d) == GLFW_KEY_D && v(Key::e) == GLFW_KEY_E && v(Key::f) == GLFW_KEY_F);
static_assert(v(Key::q) == GLFW_KEY_Q && v(Key::r) == GLFW_KEY_R && v(Key::s) == GLFW_KEY_S);
static_assert(v(Key::w) == GLFW_KEY_W && v(Key::x) == GLFW_KEY_X && v(Key::z) == GLFW_KEY_Z);
static_assert(v(Key::space) == GLFW_KEY_SPACE && v(Key::escape) == GLFW_KEY_ESCAPE);
static_assert(v(Key::enter) == GLFW_KEY_ENTER && v(Key::tab) == GLFW_KEY_TAB);
static_assert(v(Key::left_shift) == GLFW_KEY_LEFT_SHIFT && v(Key::right_shift) == GLFW_KEY_RIGHT_SHIFT);
// The modifier arithmetic in input.cpp needs these codes as well as the flag values: right control
// is 345, slot 5 from left shift (340), so its flag is bit 5 % 4 = 1, value 2, and its twin is
// 341.
static_assert(v(Key::left_ctrl) == GLFW_KEY_LEFT_CONTROL && v(Key::right_ctrl) == GLFW_KEY_RIGHT_CONTROL);
static_assert(v(Key::left_alt) == GLFW_KEY_LEFT_ALT && v(Key::right_alt) == GLFW_KEY_RIGHT_ALT);
static_assert(v(Key::up) == GLFW_KEY_UP && v(Key::down) == GLFW_KEY_DOWN);
static_assert(v(Key::left) == GLFW_KEY_LEFT && v(Key::right) == GLFW_KEY_RIGHT);
static_assert(v(Key::f1) == GLFW_KEY_F1 && v(Key::f2) == GLFW_KEY_F2 && v(Key::f3) == GLFW_KEY_F3);
static_assert(v(Key::f4) == GLFW_KEY_F4 && v(Key::f5) == GLFW_KEY_F5 && v(Key::f12) == GLFW_KEY_F12);
// Strictly less, as a set holds codes 0 to size - 1. The last GLFW key, 348, is bit 28 of word 5.
static_assert(GLFW_KEY_LAST < static_cast<int>(KeySet::size), "every GLFW key fits a key set");

// The numbers 0, 1 and 2 also index the held-button flags in input.cpp, so right comes before
// middle.
static_assert(v(MouseButton::left) == GLFW_MOUSE_BUTTON_LEFT);
static_assert(v(MouseButton::right) == GLFW_MOUSE_BUTTON_RIGHT);
static_assert(v(MouseButton::middle) == GLFW_MOUSE_BUTTON_MIDDLE);
// An inclusive limit: mouseButton refuses only numbers above it, so button 7 is still accepted.
static_assert(mouse_button_max == GLFW_MOUSE_BUTTON_LAST);

static_assert(v(KeyAction::release) == GLFW_RELEASE && v(KeyAction::press) == GLFW_PRESS);
static_assert(v(KeyAction::repeat) == GLFW_REPEAT);

static_assert(v(KeyMods::shift) == GLFW_MOD_SHIFT && v(KeyMods::control) == GLFW_MOD_CONTROL);
static_assert(v(KeyMods::alt) == GLFW_MOD_ALT && v(KeyMods::super) == GLFW_MOD_SUPER);
static_assert(v(KeyMods::caps_lock) == GLFW_MOD_CAPS_LOCK && v(KeyMods::num_lock) == GLFW_MOD_NUM_LOCK);
// InputState::mods is masked with this value, so a flag left out of it would be dropped from each
// event.
static_assert(key_mods_all == (GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER |
                               GLFW_MOD_CAPS_LOCK | GLFW_MOD_NUM_LOCK));

// Gamepad buttons and axes by GLFW's numbers; the polled state's layout as GLFW's, for std::bit_cast.
static_assert(v(GamepadButton::south) == GLFW_GAMEPAD_BUTTON_A &&
              v(GamepadButton::east) == GLFW_GAMEPAD_BUTTON_B);
static_assert(v(GamepadButton::west) == GLFW_GAMEPAD_BUTTON_X &&
              v(GamepadButton::north) == GLFW_GAMEPAD_BUTTON_Y);
// GLFW's second set of names for the same face buttons: cross equals A, triangle equals Y.
static_assert(v(GamepadButton::south) == GLFW_GAMEPAD_BUTTON_CROSS);
static_assert(v(GamepadButton::north) == GLFW_GAMEPAD_BUTTON_TRIANGLE);
static_assert(v(GamepadButton::left_bumper) == GLFW_GAMEPAD_BUTTON_LEFT_BUMPER);
static_assert(v(GamepadButton::right_bumper) == GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER);
static_assert(v(GamepadButton::back) == GLFW_GAMEPAD_BUTTON_BACK &&
              v(GamepadButton::start) == GLFW_GAMEPAD_BUTTON_START);
static_assert(v(GamepadButton::guide) == GLFW_GAMEPAD_BUTTON_GUIDE);
static_assert(v(GamepadButton::left_stick) == GLFW_GAMEPAD_BUTTON_LEFT_THUMB);
static_assert(v(GamepadButton::right_stick) == GLFW_GAMEPAD_BUTTON_RIGHT_THUMB);
static_assert(v(GamepadButton::dpad_up) == GLFW_GAMEPAD_BUTTON_DPAD_UP);
static_assert(v(GamepadButton::dpad_right) == GLFW_GAMEPAD_BUTTON_DPAD_RIGHT);
static_assert(v(GamepadButton::dpad_down) == GLFW_GAMEPAD_BUTTON_DPAD_DOWN);
static_assert(v(GamepadButton::dpad_left) == GLFW_GAMEPAD_BUTTON_DPAD_LEFT);
// LAST is the highest valid index, 14, so the count is one more, 15.
static_assert(gamepad_event_button_count == GLFW_GAMEPAD_BUTTON_LAST + 1);
static_assert(v(GamepadAxis::left_x) == GLFW_GAMEPAD_AXIS_LEFT_X &&
              v(GamepadAxis::left_y) == GLFW_GAMEPAD_AXIS_LEFT_Y);
static_assert(v(GamepadAxis::right_x) == GLFW_GAMEPAD_AXIS_RIGHT_X);
static_assert(v(GamepadAxis::right_y) == GLFW_GAMEPAD_AXIS_RIGHT_Y);
static_assert(v(GamepadAxis::left_trigger) == GLFW_GAMEPAD_AXIS_LEFT_TRIGGER);
static_assert(v(GamepadAxis::right_trigger) == GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER);
static_assert(gamepad_axis_count == GLFW_GAMEPAD_AXIS_LAST + 1);
static_assert(sizeof(GlfwGamepadState) == sizeof(GLFWgamepadstate));
static_assert(offsetof(GlfwGamepadState, buttons) == offsetof(GLFWgamepadstate, buttons));
static_assert(offsetof(GlfwGamepadState, axes) == offsetof(GLFWgamepadstate, axes));
// Needed beside the offsets: 16 button bytes instead of 15 would fill the padding before the
// floats and leave both offsets and the total size unchanged.
static_assert(sizeof(GlfwGamepadState::buttons) == sizeof(GLFWgamepadstate::buttons));
static_assert(sizeof(GlfwGamepadState::axes) == sizeof(GLFWgamepadstate::axes));
static_assert(GlfwGamepads::joystick_count == GLFW_JOYSTICK_LAST + 1);
// Compiles only if a GLFW state converts as the glue's comment shows.
[[maybe_unused]] GlfwGamepadState fromGlfw(const GLFWgamepadstate& s) noexcept {
  // std::bit_cast itself demands equal sizes and trivially copyable types, but would accept
  // reordered members; the offset checks above rule that out.
  return std::bit_cast<GlfwGamepadState>(s);
}

static_assert(GlfwInput::cursor_normal == GLFW_CURSOR_NORMAL);
static_assert(GlfwInput::cursor_hidden == GLFW_CURSOR_HIDDEN);
static_assert(GlfwInput::cursor_disabled == GLFW_CURSOR_DISABLED);

}  // namespace
}  // namespace tovra_input
