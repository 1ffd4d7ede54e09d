// What the encoder and the reader share about records: their kinds and
// flags, how numbers and pairs of doubles are coded, and the context both
// sides keep. docs/recording-format.md describes the bytes. Internal.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include <tovra_input/gamepad.hpp>
#include <tovra_input/input.hpp>

#include "exact_arithmetic.hpp"

namespace tovra_input::codec {

inline constexpr std::size_t record_size_max =
    40;  // longest record the encoder writes: a move of raw doubles

// Record kinds in the low four bits of a record's first byte; 0 to 7 are the
// event tags themselves.
inline constexpr std::uint8_t op_frame = 8;
inline constexpr std::uint8_t op_focus_loss = 9;
inline constexpr std::uint8_t op_max_events = 10;
inline constexpr std::uint8_t op_refused = 11;
inline constexpr std::uint8_t op_pad = 12;  // a gamepad event: version 2 on
inline constexpr std::uint8_t op_kind_mask = 0x0F;
// Flags in the high four bits.
inline constexpr std::uint8_t flag_a = 0x10;
inline constexpr std::uint8_t flag_b = 0x20;

// The flag bits each record kind may set, by kind.
// clang-format off
inline constexpr std::array<std::uint8_t, op_pad + 1> allowed_flags{
    flag_a | flag_b, flag_a | flag_b, flag_a | flag_b,  // key press, release, repeat
    flag_a,                                             // mouse move
    flag_a | flag_b, flag_a | flag_b,                   // mouse press, release
    flag_a,                                             // mouse scroll
    0,                                                  // char
    flag_a,                                             // frame
    0, 0, 0,                                            // focus loss, max_events, refused
    0};                                                 // gamepad event
// clang-format on

constexpr std::uint64_t zigzag(std::int64_t v) noexcept {
  const auto u = static_cast<std::uint64_t>(v);
  return (u << 1) ^ (0 - (u >> 63));
}
constexpr std::int64_t unzigzag(std::uint64_t v) noexcept {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// Whole numbers up to 2^53 (not -0.0) take the compact path.
inline constexpr double safe_integer_max = 9007199254740992.0;
inline constexpr std::int64_t safe_max = std::int64_t{1} << 53;
constexpr bool isSafeInteger(double v) noexcept {
  // One comparison of the magnitude guards the conversion, by the bits (the
  // sign shifted out) so that -ffast-math cannot let a NaN through. -0.0 is
  // refused by its bits: with SSE4.1, -ffast-math makes the round trip a
  // trunc(), which keeps its sign.
  const auto bits = std::bit_cast<std::uint64_t>(v);
  return bits << 1U <= std::bit_cast<std::uint64_t>(safe_integer_max) << 1U &&
         bits != 0x8000'0000'0000'0000 && sameBits(v, static_cast<double>(static_cast<std::int64_t>(v)));
}
// What a step starts from after a raw value: the value when it is whole.
constexpr std::int64_t integerBase(double v) noexcept {
  return isSafeInteger(v) ? static_cast<std::int64_t>(v) : 0;
}
// Larger steps cannot come from two safe integers, nor from a base of at
// most 2^53 scaled by up to 2^8 to a safe integer.
inline constexpr std::int64_t step_max = std::int64_t{1} << 54;
inline constexpr std::int64_t fraction_step_max = std::int64_t{1} << 62;

// Fractions of 1/2^k pixel, k from 1 to fraction_bits_max, take a compact
// path too: scaled by 2^k (exact for a power of two) they are safe integers.
// Steps of those start from a base scaled alike.
inline constexpr int fraction_bits_max = 8;
constexpr std::array<double, fraction_bits_max + 1> powersOf(double factor) noexcept {
  std::array<double, fraction_bits_max + 1> t{};
  double v = 1.0;
  for (double& p : t) {
    p = v;
    v *= factor;
  }
  return t;
}
inline constexpr std::array<double, fraction_bits_max + 1> fraction_scale = powersOf(2.0);
inline constexpr std::array<double, fraction_bits_max + 1> fraction_unscale = powersOf(0.5);

// What both sides remember between records, so a record can say "as before".
struct Context {
  double x = 0.0;  // position of the last mouse record
  double y = 0.0;
  // What the next position's steps start from: the last position when it
  // was whole, rounded down when it was a fraction, else 0.
  std::int64_t base_x = 0;
  std::int64_t base_y = 0;
  KeyMods mods{};                                       // mods of the last key or button record
  std::uint64_t dt_bits = 0;                            // bits of the last frame's dt
  std::array<std::uint32_t, KeySet::size> scancodes{};  // last scancode of each key code
  std::uint8_t pads = 0;                                // slots with a pad connected, bit i for slot i
};

// Why a gamepad record is refused; the state's handleEvent refuses all but
// a stale button event alike.
enum class PadFault : std::uint8_t {
  none = 0,
  slot = 1,         // slot past the last
  kind = 2,         // kind outside GamepadEventKind
  family = 3,       // connected: family outside GamepadFamily
  name_length = 4,  // connected: a name longer than a GamepadName
  button = 5,       // a button a button event may not carry
  axis = 6,         // axis outside GamepadAxis
  not_finite = 7,   // an axis value that is NaN or infinite
  stick_range = 8,  // a stick value outside -1 .. 1
  trigger_range = 9,
  taken = 10,      // connected for a slot a pad holds
  free = 11,       // any other kind for a slot no pad holds
  name_zero = 12,  // connected: a zero byte among the name's bytes
};

inline constexpr std::array<std::string_view, 13> pad_fault_text{
    "",
    "gamepad slot is above 3",
    "gamepad event kind is above 4",
    "gamepad family is above 3",
    "gamepad name is longer than 31 bytes",
    "gamepad button is above 14 (the trigger buttons come from the trigger axes)",
    "gamepad axis is above 5",
    "gamepad axis value is not finite",
    "gamepad stick value is outside -1 .. 1",
    "gamepad trigger value is outside 0 .. 1",
    "gamepad slot already holds a pad",
    "no gamepad is connected in that slot",
    "gamepad name holds a zero byte"};

// Whether an axis value is one the state takes, by its bits: comparisons
// would let -ffast-math (no NaN, subnormals as zero) decide otherwise.
constexpr PadFault padValueFault(GamepadAxis axis, float v) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const std::uint32_t magnitude = bits & 0x7FFF'FFFFU;
  constexpr std::uint32_t one = 0x3F80'0000U;  // 1.0F
  if (magnitude >= 0x7F80'0000U) return PadFault::not_finite;
  if (isTrigger(axis))
    return (bits <= one || bits == 0x8000'0000U) ? PadFault::none : PadFault::trigger_range;
  return magnitude <= one ? PadFault::none : PadFault::stick_range;
}

// Why Gamepads::handleEvent would refuse `e` with the pads of `connected`
// (bit i: slot i) in place; none when it applies it (or finds it stale).
constexpr PadFault padFault(const GamepadEvent& e, std::uint8_t connected) noexcept {
  if (e.slot >= gamepad_slots) return PadFault::slot;
  if (static_cast<std::uint8_t>(e.kind) > gamepad_event_kind_max) return PadFault::kind;
  const bool here = (connected >> e.slot & 1U) != 0;
  switch (e.kind) {
    case GamepadEventKind::connected:
      if (e.code > gamepad_family_max) return PadFault::family;
      return here ? PadFault::taken : PadFault::none;
    case GamepadEventKind::disconnected: break;
    case GamepadEventKind::button_down:
    case GamepadEventKind::button_up:
      if (e.code >= gamepad_event_button_count) return PadFault::button;
      break;
    case GamepadEventKind::axis_moved:
      if (e.code >= gamepad_axis_count) return PadFault::axis;
      if (const PadFault f = padValueFault(static_cast<GamepadAxis>(e.code), e.value); f != PadFault::none)
        return f;
      break;
  }
  return here ? PadFault::none : PadFault::free;
}

// The slots connected after `e` (one padFault passed).
constexpr std::uint8_t padsAfter(const GamepadEvent& e, std::uint8_t connected) noexcept {
  const auto bit = static_cast<std::uint8_t>(1U << (e.slot & 7U));
  if (e.kind == GamepadEventKind::connected) return connected | bit;
  if (e.kind == GamepadEventKind::disconnected) return connected & static_cast<std::uint8_t>(~bit);
  return connected;
}

// The bytes of a name the record carries: up to its last byte that is not 0.
constexpr std::size_t nameLength(const GamepadName& name) noexcept {
  std::size_t n = name.size();
  while (n > 0 && name[n - 1] == '\0') --n;
  return n;
}

// A frame's sums of mouse movement and scroll, kept as the state keeps them
// from one frame end to the next: handleEvent refuses a move or a scroll
// that would make one of them NaN or infinite.
struct FrameSums {
  double dx = 0.0;  // movement
  double dy = 0.0;
  double scroll_x = 0.0;
  double scroll_y = 0.0;

  // Adds a move's or a scroll's share; false, adding nothing, where a sum would not be finite.
  static bool add(double& a, double& b, double by_a, double by_b) noexcept {
    const double new_a = exactSum(a, by_a);
    const double new_b = exactSum(b, by_b);
    if (!isFinite(new_a) || !isFinite(new_b)) return false;
    a = new_a;
    b = new_b;
    return true;
  }
  // Empty when the event keeps the sums finite (adding its share); else why not.
  std::string_view add(const InputEvent& e) noexcept {
    if (const MouseMoveData* m = e.mouseMoveData())
      return add(dx, dy, m->dx, m->dy) ? "" : "mouse movement sum of the frame is not finite";
    if (const MouseScrollData* s = e.mouseScrollData())
      return add(scroll_x, scroll_y, s->x_offset, s->y_offset)
                 ? ""
                 : "mouse scroll sum of the frame is not finite";
    return "";
  }
};

}  // namespace tovra_input::codec
