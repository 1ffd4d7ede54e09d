// Sums, differences and tests of doubles that give the same bits in every
// build, -ffast-math included: the encoder, the reader and the text form
// agree on every value through them. Internal.
#pragma once

#include <bit>
#include <cstdint>

namespace tovra_input::codec {

constexpr bool sameBits(double a, double b) noexcept {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A frame's dt: finite and not negative (-0.0 is taken). By the bits, so
// that neither -ffast-math nor a subnormal flushed to zero changes the verdict.
constexpr bool isFrameTime(double dt) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(dt);
  return bits < 0x7FF0'0000'0000'0000 || bits == 0x8000'0000'0000'0000;
}

// A program linked with -ffast-math runs with subnormal operands and results
// flushed to zero (FTZ and DAZ). The codec's sums and differences must give
// the same bits in every build, so where one could be subnormal (both
// operands below 2^-959) they are taken scaled by 2^600 through the bits.
double tinySum(double a, double b) noexcept;
// a + b, rounded as IEEE-754 does in every build.
inline double exactSum(double a, double b) noexcept {
  // An exponent of 64 or more (2^-959 and up) in either operand, tested at once.
  constexpr std::uint64_t large_exponent = 0x7C00'0000'0000'0000;
  if (((std::bit_cast<std::uint64_t>(a) | std::bit_cast<std::uint64_t>(b)) & large_exponent) != 0)
    return a + b;  // a subnormal beside it is below half its last place either way
  return tinySum(a, b);
}
// a - b, likewise; the sign is flipped by its bit.
inline double exactDifference(double a, double b) noexcept {
  return exactSum(a, std::bit_cast<double>(std::bit_cast<std::uint64_t>(b) ^ 0x8000'0000'0000'0000));
}
// Neither zero nor normal: a value that flush makes zero.
constexpr bool isSubnormal(double v) noexcept {
  const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(v) << 1U;
  return magnitude != 0 && magnitude < std::uint64_t{1} << 53;
}

}  // namespace tovra_input::codec
