// What the encoder and the reader share about records: their kinds and
// flags, how numbers and pairs of doubles are coded, and the context both
// sides keep. docs/recording-format.md describes the bytes. Internal.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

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
inline constexpr std::uint8_t op_kind_mask = 0x0F;
// Flags in the high four bits.
inline constexpr std::uint8_t flag_a = 0x10;
inline constexpr std::uint8_t flag_b = 0x20;

// The flag bits each record kind may set, by kind.
// clang-format off
inline constexpr std::array<std::uint8_t, op_refused + 1> allowed_flags{
    flag_a | flag_b, flag_a | flag_b, flag_a | flag_b,  // key press, release, repeat
    flag_a,                                             // mouse move
    flag_a | flag_b, flag_a | flag_b,                   // mouse press, release
    flag_a,                                             // mouse scroll
    0,                                                  // char
    flag_a,                                             // frame
    0, 0, 0};                                           // focus loss, max_events, refused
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
};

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
