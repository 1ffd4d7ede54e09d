// The binary form's framing: the header, and blocks of records each with a
// length and a CRC-32. Internal: users go through recording.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <tovra_input/recording_format.hpp>

namespace tovra_input::codec {

inline constexpr std::size_t header_size = recording_magic.size() + 4;  // magic, version
inline constexpr std::size_t block_length_size = 2;                     // u16 payload length
inline constexpr std::size_t block_sum_size = 4;                        // CRC-32
inline constexpr std::size_t block_payload_max = 4096;  // the most the encoder writes and a reader takes

// zlib's CRC-32 of `size` bytes, as the blocks carry it (libdeflate's).
std::uint32_t checksum(const std::uint8_t* data, std::size_t size) noexcept;

// The header as the encoder writes it, of format `version`.
std::array<std::uint8_t, header_size> header(std::uint32_t version) noexcept;

// Finishes the block of `payload` bytes at the start of `block` (its length
// field left free before them): writes the length and, after the payload,
// the checksum. Returns the block's whole size.
std::size_t sealBlock(std::uint8_t* block, std::size_t payload) noexcept;

// What a pass over the header and the blocks found, before any record is read.
struct Framing {
  // Where the blocks that are sound end: the file's size, or the start of
  // the first block with a fault (or past the header's end where it has one).
  std::size_t sound_end = 0;
  // The fault at sound_end, if any; its frame is for the reader to count.
  std::optional<ReadError> fault;
  // The header's format version: 1 or 2 where it is sound, else 0.
  std::uint32_t version = 0;
};

// Checks the header, then every block's length and checksum, up to the first fault.
Framing checkFraming(std::span<const std::uint8_t> bytes);

// The payload length in a block's first two bytes.
constexpr std::size_t blockLength(const std::uint8_t* block) noexcept {
  return block[0] | static_cast<std::size_t>(block[1]) << 8;
}

}  // namespace tovra_input::codec
