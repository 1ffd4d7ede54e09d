/*
 * Seals blocks for the encoder and checks a whole recording's bytes before any record is decoded.
 * checkFraming tests the header front to back, then passes the same bytes to checkBlocks, which
 * steps from block to block by their length fields and stops at the first fault. Faults are
 * returned, not thrown, with sound_end equal to the fault's offset; truncated marks those where
 * the bytes just stop early, as against damaged ones.
 */
#include "blocks.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace tovra_input::codec {
namespace {

// Lowest byte first on any host, with no need for alignment. Each byte is widened before its
// shift, since a promoted int could not hold 0x80 << 24.
std::uint32_t load32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string hex32(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

// Every block's length and checksum, from the header's end up to the first fault.
Framing checkBlocks(std::span<const std::uint8_t> bytes);

}  // namespace

std::uint32_t checksum(const std::uint8_t* data, std::size_t size) noexcept {
  return libdeflate_crc32(0, data, size);
}

std::array<std::uint8_t, header_size> header(std::uint32_t version) noexcept {
  std::array<std::uint8_t, header_size> h{};
  std::copy(recording_magic.begin(), recording_magic.end(), h.begin());
  // Lowest byte first, as load32 reads it back: version 2 becomes 02 00 00 00.
  for (std::size_t i = 0; i < 4; ++i) h[recording_magic.size() + i] = (version >> (8 * i)) & 0xFF;
  return h;
}

// The sum covers the length field too, so the length must be stored first. A payload of 300
// (0x012C) stores 2C 01, puts the sum at offset 302 and returns 306; `block` needs room for those
// last four bytes.
std::size_t sealBlock(std::uint8_t* block, std::size_t payload) noexcept {
  block[0] = payload & 0xFF;
  block[1] = (payload >> 8) & 0xFF;
  const std::size_t end = block_length_size + payload;
  const std::uint32_t sum = checksum(block, end);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(block + end, &sum, sizeof sum);
  } else {
    for (std::size_t i = 0; i < block_sum_size; ++i) block[end + i] = (sum >> (8 * i)) & 0xFF;
  }
  return end + block_sum_size;
}

Framing checkFraming(std::span<const std::uint8_t> bytes) {
  const auto fault = [](std::size_t offset, std::string what, bool truncated = false) {
    return Framing{.sound_end = offset,
                   .fault = ReadError{.what = std::move(what), .offset = offset, .truncated = truncated}};
  };
  // A file cut at its first byte, as a recorder that could write nothing leaves it.
  if (bytes.empty()) return fault(0, "empty file", true);
  // Compares only the bytes present, so a file cut inside the magic passes here and is reported
  // below as truncated, not as wrong magic.
  const std::size_t head = std::min(bytes.size(), recording_magic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head), recording_magic.begin()))
    return fault(0, "not a tovra_input recording (wrong magic)");
  if (bytes.size() < header_size) return fault(bytes.size(), "file ends inside the header", true);
  const std::uint32_t version = load32(&bytes[recording_magic.size()]);
  if (version == 0)
    return fault(recording_magic.size(), "format version 0 does not exist (versions start at 1)");
  if (version > recording_version) {
    return fault(recording_magic.size(), "format version " + std::to_string(version) +
                                             " is newer than this reader, which reads up to version " +
                                             std::to_string(recording_version));
  }
  // checkBlocks leaves version at 0, so it is set here even when a block has a fault; only header
  // faults return with 0.
  Framing blocks = checkBlocks(bytes);
  blocks.version = version;
  return blocks;
}

namespace {

Framing checkBlocks(std::span<const std::uint8_t> bytes) {
  const auto fault = [](std::size_t offset, std::string what, bool truncated = false) {
    return Framing{.sound_end = offset,
                   .fault = ReadError{.what = std::move(what), .offset = offset, .truncated = truncated}};
  };
  const std::uint8_t* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t at = header_size;
  // `at` advances only by a `whole` that fits in `left`, so it lands on `size` at most and the
  // subtraction cannot wrap. A file with a header and no blocks is sound.
  while (at != size) {
    const std::size_t left = size - at;
    if (left < block_length_size) return fault(at, "file ends inside a block's length", true);
    const std::size_t length = blockLength(data + at);
    // Encoder::flush skips empty payloads, so a zero length does not come from it.
    if (length == 0) return fault(at, "empty block");
    // A writer never makes a longer block: such a length is damage, not a file cut short.
    if (length > block_payload_max) {
      return fault(at, "block length " + std::to_string(length) + " is above " +
                           std::to_string(block_payload_max) + ", the most a writer makes");
    }
    const std::size_t whole = block_length_size + length + block_sum_size;
    if (left < whole) {
      return fault(at,
                   "block of " + std::to_string(whole) + " bytes (payload " + std::to_string(length) +
                       ") runs past the end of the file: " + std::to_string(left) +
                       " bytes left from its start",
                   true);
    }
    // Read only now that the whole block is known to fit. For a length of 10 the sum covers 12
    // bytes and is stored in the next 4.
    const std::uint32_t stored = load32(data + at + block_length_size + length);
    const std::uint32_t computed = checksum(data + at, block_length_size + length);
    if (stored != computed)
      return fault(at, "checksum mismatch (stored " + hex32(stored) + ", computed " + hex32(computed) + ")");
    at += whole;
  }
  return Framing{.sound_end = size, .fault = std::nullopt};
}

}  // namespace

}  // namespace tovra_input::codec
