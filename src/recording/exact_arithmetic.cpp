#include "exact_arithmetic.hpp"

namespace tovra_input::codec {
namespace {

constexpr std::uint64_t sign_bit = 0x8000'0000'0000'0000;
constexpr std::uint64_t exponent_600 = std::uint64_t{600} << 52;

// v * 2^600 for |v| below 2^-959, exact: a normal value by its exponent, a
// subnormal one (m * 2^-1074) as m * 2^-474, so no subnormal is ever an operand.
double scaledUp(double v) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t magnitude = bits & ~sign_bit;
  if (magnitude >= std::uint64_t{1} << 52) return std::bit_cast<double>(bits + exponent_600);
  const double up = static_cast<double>(magnitude) * 0x1p-474;
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(up) | (bits & sign_bit));
}

// v * 2^-600 for a sum of two scaled values: a multiple of 2^-474 below 2^-358.
double scaledDown(double v) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t magnitude = bits & ~sign_bit;
  if (magnitude >> 52 > 600) return std::bit_cast<double>(bits - exponent_600);
  // Subnormal at the unscaled size, where the sum was exact: its multiple of 2^-1074 is its bits.
  const auto units = static_cast<std::uint64_t>(std::bit_cast<double>(magnitude) * 0x1p474);
  return std::bit_cast<double>(units | (bits & sign_bit));
}

}  // namespace

// Scaling by a power of two commutes with rounding in the normal range, and
// a sum that lands below it is exact at either scale.
double tinySum(double a, double b) noexcept { return scaledDown(scaledUp(a) + scaledUp(b)); }

}  // namespace tovra_input::codec
