#include "recording_codec.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tovra_input {
namespace codec {
namespace {

constexpr std::uint64_t zigzag(std::int64_t v) noexcept {
  const auto u = static_cast<std::uint64_t>(v);
  return (u << 1) ^ (0 - (u >> 63));
}
constexpr std::int64_t unzigzag(std::uint64_t v) noexcept {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}
// Larger steps cannot come from two safe integers, nor from a base of at
// most 2^53 scaled by up to 2^8 to a safe integer.
constexpr std::int64_t step_max = std::int64_t{1} << 54;
constexpr std::int64_t fraction_step_max = std::int64_t{1} << 62;
constexpr std::int64_t safe_max = std::int64_t{1} << 53;

std::uint32_t load32(const std::uint8_t* p) noexcept {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string hex32(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

// Slicing-by-8 tables for zlib's CRC-32 (reflected polynomial 0xEDB88320).
constexpr auto crc_tables = [] {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t j = 1; j < 8; ++j) t[j][i] = (t[j - 1][i] >> 8) ^ t[0][t[j - 1][i] & 0xFF];
  }
  return t;
}();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOVRA_INPUT_CLMUL 1

// Folds 16-byte chunks with carry-less multiplies, 64 bytes a step while
// there are that many (Intel's "Fast CRC Computation Using PCLMULQDQ"; the
// constants are its reflected ones for this polynomial). `size` is a
// multiple of 16, at least 16; `c` is the running CRC, not inverted at
// either end.
[[gnu::target("pclmul,sse4.1")]] __m128i load(const std::uint8_t* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// x times the constants in k, plus the next 16 bytes.
[[gnu::target("pclmul,sse4.1")]] __m128i fold(__m128i x, __m128i k, __m128i next) noexcept {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
                       next);
}
[[gnu::target("pclmul,sse4.1")]] std::uint32_t foldClmul(const std::uint8_t* data, std::size_t size,
                                                         std::uint32_t c) noexcept {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(c)));
  if (size >= 64) {  // four lanes at a time
    __m128i x2 = load(data + 16);
    __m128i x3 = load(data + 32);
    __m128i x4 = load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; size -= 64, data += 64) {
      x1 = fold(x1, k1k2, load(data));
      x2 = fold(x2, k1k2, load(data + 16));
      x3 = fold(x3, k1k2, load(data + 32));
      x4 = fold(x4, k1k2, load(data + 48));
    }
    x1 = fold(fold(fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
  } else {
    data += 16;
    size -= 16;
  }
  for (; size >= 16; size -= 16, data += 16) x1 = fold(x1, k3k4, load(data));

  // 128 bits to 64, then Barrett reduction to 32.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool hasClmul() noexcept {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
}
#endif

}  // namespace

// Our own rather than zlib's crc32_z: small blocks cost less than a call and
// its setup, and the recording library needs no other library.
std::uint32_t checksum(const std::uint8_t* data, std::size_t size) noexcept {
  std::uint32_t c = 0xFFFFFFFFU;
#ifdef TOVRA_INPUT_CLMUL
  if (size >= 16 && hasClmul()) {
    const std::size_t folded = size & ~std::size_t{15};
    c = foldClmul(data, folded, c);
    data += folded;
    size -= folded;
  }
#endif
  for (; size >= 8; size -= 8, data += 8) {
    const std::uint32_t lo = c ^ load32(data);
    const std::uint32_t hi = load32(data + 4);
    c = crc_tables[7][lo & 0xFF] ^ crc_tables[6][(lo >> 8) & 0xFF] ^ crc_tables[5][(lo >> 16) & 0xFF] ^
        crc_tables[4][lo >> 24] ^ crc_tables[3][hi & 0xFF] ^ crc_tables[2][(hi >> 8) & 0xFF] ^
        crc_tables[1][(hi >> 16) & 0xFF] ^ crc_tables[0][hi >> 24];
  }
  if (size >= 4) {
    const std::uint32_t w = c ^ load32(data);
    c = crc_tables[3][w & 0xFF] ^ crc_tables[2][(w >> 8) & 0xFF] ^ crc_tables[1][(w >> 16) & 0xFF] ^
        crc_tables[0][w >> 24];
    data += 4;
    size -= 4;
  }
  for (; size > 0; --size) c = crc_tables[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
  return ~c;
}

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

Encoder::Encoder(RecordingSink& sink) noexcept : sink_(&sink) {
  std::array<std::uint8_t, header_size> header{};
  std::copy(recording_magic.begin(), recording_magic.end(), header.begin());
  for (std::size_t i = 0; i < 4; ++i)
    header[recording_magic.size() + i] = (recording_version >> (8 * i)) & 0xFF;
  write(header);
  kept_ = written_;
}

Encoder::~Encoder() {
  if (ok_ && written_ != kept_) sink_->truncate(kept_);
}

void Encoder::write(std::span<const std::uint8_t> bytes) noexcept {
  if (!ok_) return;
  ok_ = sink_->append(bytes);
  if (ok_) {
    written_ += bytes.size();
  } else {
    sink_->truncate(kept_);  // a failed write may have left part of its bytes
  }
}

void Encoder::reserve() noexcept {
  if (used_ + record_size_max > block_length_size + block_payload_max) flush();
}

void Encoder::flush() noexcept {
  const std::size_t payload = used_ - block_length_size;
  if (payload == 0) return;
  block_[0] = payload & 0xFF;
  block_[1] = (payload >> 8) & 0xFF;
  const std::uint32_t sum = checksum(block_.data(), used_);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&block_[used_], &sum, sizeof sum);
  } else {
    for (std::size_t i = 0; i < block_sum_size; ++i) block_[used_ + i] = (sum >> (8 * i)) & 0xFF;
  }
  write({block_.data(), used_ + block_sum_size});
  used_ = block_length_size;
}

namespace {

// Writes through a pointer held in a register: a store through a byte pointer
// may alias anything, so an index kept in the encoder would be reloaded after
// every byte.
class Writer {
 public:
  explicit Writer(std::uint8_t* at) noexcept : at_(at) {}
  [[nodiscard]] std::uint8_t* at() const noexcept { return at_; }

  void put(std::uint8_t b) noexcept { *at_++ = b; }
  void varint(std::uint64_t v) noexcept {
    while (v >= 0x80) {
      put(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    put(static_cast<std::uint8_t>(v));
  }
  void raw(double v) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at_, &bits, sizeof bits);  // one store
      at_ += sizeof bits;
    } else {
      for (std::size_t i = 0; i < 8; ++i) put(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  // A pair of whole numbers (`whole`: both are safe integers) is two
  // varints of their steps from the bases (the first shifted left, its low
  // bit 0). A pair of fractions of 1/2^k is the marker 2k + 1, then the
  // steps of both scaled by 2^k from the bases scaled alike. Anything else is
  // the marker 1 and both doubles raw. The bases become those for the next
  // pair.
  void pair(double a, double b, bool whole, std::int64_t& base_a, std::int64_t& base_b) noexcept {
    if (whole) {
      const auto whole_a = static_cast<std::int64_t>(a);
      const auto whole_b = static_cast<std::int64_t>(b);
      varint(zigzag(whole_a - base_a) << 1);
      varint(zigzag(whole_b - base_b));
      base_a = whole_a;
      base_b = whole_b;
      return;
    }
    fractionOrRaw(a, b, base_a, base_b);
  }
  void pair(double a, double b) noexcept {
    std::int64_t base_a = 0;
    std::int64_t base_b = 0;
    pair(a, b, isSafeInteger(a) && isSafeInteger(b), base_a, base_b);
  }

 private:
  // Values up to 2^45 in size take the fraction form when they are
  // multiples of 1/256: scaled by 256 they are safe integers, and the zero
  // bits they share at the bottom give the smallest k.
  void fractionOrRaw(double a, double b, std::int64_t& base_a, std::int64_t& base_b) noexcept {
    const double fine_a = a * fraction_scale[fraction_bits_max];
    const double fine_b = b * fraction_scale[fraction_bits_max];
    // A subnormal is no multiple of 1/256, and flushed to zero it would scale to one.
    if (!isSubnormal(a) && !isSubnormal(b) && isSafeInteger(fine_a) &&
        isSafeInteger(fine_b)) {  // also refuses -0.0
      const int coarser = std::countr_zero(
          static_cast<std::uint64_t>(static_cast<std::int64_t>(fine_a) | static_cast<std::int64_t>(fine_b)) |
          std::uint64_t{1} << fraction_bits_max);
      const int k = fraction_bits_max - coarser;  // at least 1: the pair is not whole
      const std::int64_t scaled_a = static_cast<std::int64_t>(fine_a) >> coarser;
      const std::int64_t scaled_b = static_cast<std::int64_t>(fine_b) >> coarser;
      put(static_cast<std::uint8_t>(k << 1 | 1));
      varint(zigzag(scaled_a - base_a * (std::int64_t{1} << k)));
      varint(zigzag(scaled_b - base_b * (std::int64_t{1} << k)));
      base_a = scaled_a >> k;  // rounded down
      base_b = scaled_b >> k;
      return;
    }
    put(1);
    raw(a);
    raw(b);
    base_a = integerBase(a);
    base_b = integerBase(b);
  }

  std::uint8_t* at_;
};

// A new position: its pair, predicted from the last one, and the context
// moved to it. Inlined, so that the writer's pointer stays in a register.
[[gnu::always_inline]] inline void placeAt(Writer& w, Context& ctx, double x, double y) noexcept {
  w.pair(x, y, isSafeInteger(x) && isSafeInteger(y), ctx.base_x, ctx.base_y);
  ctx.x = x;
  ctx.y = y;
}

}  // namespace

void Encoder::event(const InputEvent& e) noexcept {
  reserve();
  Writer w(block_.data() + used_);
  const auto tag = static_cast<std::uint8_t>(e.tag());
  // One switch on the tag: each accessor below is known to match.
  switch (e.tag()) {
    case InputEventTag::key_press:
    case InputEventTag::key_release:
    case InputEventTag::key_repeat: {
      const KeyEventData& k = *e.keyData();
      const auto code = static_cast<std::size_t>(k.key);
      const bool same_mods = k.mods == ctx_.mods;
      const bool same_scancode = k.scancode == ctx_.scancodes[code];
      ctx_.mods = k.mods;
      ctx_.scancodes[code] = k.scancode;
      w.put(tag | (same_mods ? flag_a : 0) | (same_scancode ? flag_b : 0));
      w.varint(code);
      if (!same_scancode) w.varint(k.scancode);
      if (!same_mods) w.put(static_cast<std::uint8_t>(k.mods));
      break;
    }
    case InputEventTag::mouse_move: {
      const MouseMoveData& m = *e.mouseMoveData();
      const bool predicted =
          sameBits(m.dx, exactDifference(m.x, ctx_.x)) && sameBits(m.dy, exactDifference(m.y, ctx_.y));
      w.put(tag | (predicted ? flag_a : 0));
      placeAt(w, ctx_, m.x, m.y);
      if (!predicted) w.pair(m.dx, m.dy);
      break;
    }
    case InputEventTag::mouse_press:
    case InputEventTag::mouse_release: {
      const MouseButtonData& b = *e.mouseButtonData();
      const bool same_place = sameBits(b.x, ctx_.x) && sameBits(b.y, ctx_.y);
      const bool same_mods = b.mods == ctx_.mods;
      w.put(tag | (same_place ? flag_a : 0) | (same_mods ? flag_b : 0));
      w.put(static_cast<std::uint8_t>(b.button));
      if (!same_mods) w.put(static_cast<std::uint8_t>(b.mods));
      ctx_.mods = b.mods;
      if (!same_place) placeAt(w, ctx_, b.x, b.y);
      break;
    }
    case InputEventTag::mouse_scroll: {
      const MouseScrollData& sc = *e.mouseScrollData();
      const bool same_place = sameBits(sc.x, ctx_.x) && sameBits(sc.y, ctx_.y);
      w.put(tag | (same_place ? flag_a : 0));
      w.pair(sc.x_offset, sc.y_offset);
      if (!same_place) placeAt(w, ctx_, sc.x, sc.y);
      break;
    }
    case InputEventTag::char_input:
      w.put(tag);
      w.varint(*e.codepoint());
      break;
  }
  used_ = static_cast<std::size_t>(w.at() - block_.data());
}

void Encoder::focusLoss() noexcept {
  reserve();
  block_[used_++] = op_focus_loss;
}

void Encoder::counted(std::uint8_t op, std::uint32_t value) noexcept {
  reserve();
  Writer w(block_.data() + used_);
  w.put(op);
  w.varint(value);
  used_ = static_cast<std::size_t>(w.at() - block_.data());
}

void Encoder::maxEvents(std::uint32_t value) noexcept { counted(op_max_events, value); }

void Encoder::refused(std::uint32_t count) noexcept { counted(op_refused, count); }

void Encoder::frame(double dt) noexcept {
  reserve();
  const auto bits = std::bit_cast<std::uint64_t>(dt);
  const bool same = bits == ctx_.dt_bits;
  ctx_.dt_bits = bits;
  Writer w(block_.data() + used_);
  w.put(op_frame | (same ? flag_a : 0));
  if (!same) w.raw(dt);
  used_ = static_cast<std::size_t>(w.at() - block_.data());
  flush();
  kept_ = written_;
}

Decoder::Decoder(std::span<const std::uint8_t> bytes, bool check_sums)
    : bytes_(bytes), check_sums_(check_sums) {
  // A file cut at its first byte, as a recorder that could write nothing leaves it.
  if (bytes.empty()) {
    fail(0, "empty file", true);
    return;
  }
  const std::size_t head = std::min(bytes.size(), recording_magic.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head),
                  recording_magic.begin())) {
    fail(0, "not a tovra_input recording (wrong magic)");
    return;
  }
  if (bytes.size() < header_size) {
    fail(bytes.size(), "file ends inside the header", true);
    return;
  }
  const std::uint32_t version = load32(&bytes[recording_magic.size()]);
  if (version == 0) {
    fail(recording_magic.size(), "format version 0 does not exist (versions start at 1)");
    return;
  }
  if (version > recording_version) {
    fail(recording_magic.size(), "format version " + std::to_string(version) +
                                     " is newer than this reader, which reads up to version " +
                                     std::to_string(recording_version));
    return;
  }
  at_ = header_size;
  block_end_ = header_size;
  next_block_ = header_size;
}

bool Decoder::fail(std::uint64_t offset, std::string what, bool truncated) {
  if (!error_) {
    error_ =
        ReadError{.what = std::move(what), .offset = offset, .frame = frames_ + 1, .truncated = truncated};
  }
  return false;
}

bool Decoder::openBlock() {
  at_ = next_block_;
  if (at_ == bytes_.size()) {
    if (in_frame_) return fail(at_, "file ends inside a frame", true);
    return false;
  }
  const std::size_t left = bytes_.size() - at_;
  if (left < block_length_size) return fail(at_, "file ends inside a block's length", true);
  const std::size_t length = bytes_[at_] | static_cast<std::size_t>(bytes_[at_ + 1]) << 8;
  if (length == 0) return fail(at_, "empty block");
  // A writer never makes a longer block: such a length is damage, not a file cut short.
  if (length > block_payload_max) {
    return fail(at_, "block length " + std::to_string(length) + " is above " +
                         std::to_string(block_payload_max) + ", the most a writer makes");
  }
  const std::size_t whole = block_length_size + length + block_sum_size;
  if (left < whole) {
    return fail(at_,
                "block of " + std::to_string(whole) + " bytes (payload " + std::to_string(length) +
                    ") runs past the end of the file: " + std::to_string(left) + " bytes left from its start",
                true);
  }
  if (check_sums_) {
    const std::uint32_t stored = load32(&bytes_[at_ + block_length_size + length]);
    const std::uint32_t computed = checksum(&bytes_[at_], block_length_size + length);
    if (stored != computed) {
      return fail(at_, "checksum mismatch (stored " + hex32(stored) + ", computed " + hex32(computed) + ")");
    }
  }
  at_ += block_length_size;
  block_end_ = at_ + length;
  next_block_ = block_end_ + block_sum_size;
  return true;
}

bool Decoder::getLongVarint(std::uint64_t& v) {
  v = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (at_ == block_end_) return fail(record_at_, "record runs past the end of its block");
    const std::uint8_t b = bytes_[at_++];
    if (shift == 63 && b > 1) return fail(record_at_, "number does not fit 64 bits");
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return fail(record_at_, "number does not fit 64 bits");
}

bool Decoder::getRaw(double& v) {
  if (block_end_ - at_ < 8) return fail(record_at_, "record runs past the end of its block");
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
  at_ += 8;
  v = std::bit_cast<double>(bits);
  return true;
}

// Mouse values are the only pairs: raw ones must be finite for handleEvent to apply them.
bool Decoder::getPair(double& a, double& b, std::int64_t& base_a, std::int64_t& base_b) {
  std::uint64_t head = 0;
  if (!getVarint(head)) return false;
  if (head == 1) {
    if (!getRaw(a) || !getRaw(b)) return false;
    if (!isFinite(a) || !isFinite(b)) return fail(record_at_, "mouse value is not finite");
    base_a = integerBase(a);
    base_b = integerBase(b);
    return true;
  }
  std::uint64_t bits = 0;           // after the binary point
  std::uint64_t first = head >> 1;  // the first step, zigzag-coded
  std::int64_t limit = step_max;
  if ((head & 1) != 0) {
    bits = head >> 1;
    if (bits > fraction_bits_max) {
      return fail(record_at_, "bad number marker " + std::to_string(head) +
                                  " (1 is raw doubles, 3 to 17 are fractions of 1/2 to 1/256)");
    }
    if (!getVarint(first)) return false;
    limit = fraction_step_max;
  }
  std::uint64_t second = 0;
  if (!getVarint(second)) return false;
  const std::int64_t step_a = unzigzag(first);
  const std::int64_t step_b = unzigzag(second);
  const char* const range = bits == 0 ? "whole number out of range" : "fraction out of range";
  // Bounded steps from bounded bases cannot overflow.
  if (step_a > limit || step_a < -limit || step_b > limit || step_b < -limit) return fail(record_at_, range);
  const std::int64_t va = base_a * (std::int64_t{1} << bits) + step_a;
  const std::int64_t vb = base_b * (std::int64_t{1} << bits) + step_b;
  if (va > safe_max || va < -safe_max || vb > safe_max || vb < -safe_max) return fail(record_at_, range);
  // Exact: a safe integer over a power of two.
  a = static_cast<double>(va) * fraction_unscale[bits];
  b = static_cast<double>(vb) * fraction_unscale[bits];
  base_a = va >> bits;  // rounded down
  base_b = vb >> bits;
  return true;
}

bool Decoder::next(Record& r) {
  if (error_) return false;
  if (at_ == block_end_ && !openBlock()) return false;
  record_at_ = at_;
  const std::uint8_t op = bytes_[at_++];
  const std::uint8_t kind = op & op_kind_mask;
  if (kind < op_frame) {
    in_frame_ = true;
    if (!decodeEvent(op, r)) return false;
    if (const std::string_view why = sums_.add(r.event); !why.empty())
      return fail(record_at_, std::string(why));
    return true;
  }
  switch (kind) {
    case op_frame: {
      if ((op & ~(op_kind_mask | flag_a)) != 0)
        return fail(record_at_, "reserved bits set in a frame record");
      std::uint64_t bits = ctx_.dt_bits;
      if ((op & flag_a) == 0) {
        double dt = 0.0;
        if (!getRaw(dt)) return false;
        bits = std::bit_cast<std::uint64_t>(dt);
      }
      const auto dt = std::bit_cast<double>(bits);
      if (!isFrameTime(dt)) return fail(record_at_, "frame time is negative or not finite");
      ctx_.dt_bits = bits;
      sums_ = {};
      r.kind = RecordKind::frame;
      r.dt = dt;
      ++frames_;
      in_frame_ = false;
      return true;
    }
    case op_focus_loss:
      if (op != op_focus_loss) return fail(record_at_, "reserved bits set in a focus loss record");
      r.kind = RecordKind::focus_loss;
      in_frame_ = true;
      return true;
    case op_max_events: {
      if (op != op_max_events) return fail(record_at_, "reserved bits set in a max_events record");
      std::uint64_t v = 0;
      if (!getVarint(v)) return false;
      if (v > std::numeric_limits<std::uint32_t>::max())
        return fail(record_at_, "max_events does not fit 32 bits");
      r.kind = RecordKind::max_events;
      r.max_events = static_cast<std::uint32_t>(v);
      in_frame_ = true;
      return true;
    }
    case op_refused: {
      if (op != op_refused) return fail(record_at_, "reserved bits set in a refused record");
      std::uint64_t v = 0;
      if (!getVarint(v)) return false;
      if (v == 0 || v > std::numeric_limits<std::uint32_t>::max())
        return fail(record_at_, "refused count " + std::to_string(v) + " is not from 1 to 4294967295");
      r.kind = RecordKind::refused;
      r.refused = static_cast<std::uint32_t>(v);
      in_frame_ = true;
      return true;
    }
    default: return fail(record_at_, "unknown record kind " + std::to_string(kind));
  }
}

bool Decoder::decodeEvent(std::uint8_t op, Record& r) {
  const auto tag = static_cast<InputEventTag>(op & op_kind_mask);
  r.kind = RecordKind::event;
  switch (tag) {
    case InputEventTag::key_press:
    case InputEventTag::key_release:
    case InputEventTag::key_repeat: {
      if ((op & ~(op_kind_mask | flag_a | flag_b)) != 0)
        return fail(record_at_, "reserved bits set in a key record");
      std::uint64_t code = 0;
      if (!getVarint(code)) return false;
      if (code >= KeySet::size)
        return fail(record_at_, "key code " + std::to_string(code) + " is 512 or more");
      KeyEventData d{.scancode = ctx_.scancodes[code], .key = static_cast<Key>(code), .mods = ctx_.mods};
      if ((op & flag_b) == 0) {
        std::uint64_t scancode = 0;
        if (!getVarint(scancode)) return false;
        if (scancode > std::numeric_limits<std::uint32_t>::max()) {
          return fail(record_at_, "scancode does not fit 32 bits");
        }
        d.scancode = static_cast<std::uint32_t>(scancode);
      }
      if ((op & flag_a) == 0) {
        if (at_ == block_end_) return fail(record_at_, "record runs past the end of its block");
        d.mods = static_cast<KeyMods>(bytes_[at_++]);
      }
      ctx_.mods = d.mods;
      ctx_.scancodes[code] = d.scancode;
      r.event = tag == InputEventTag::key_press     ? InputEvent::keyPress(d)
                : tag == InputEventTag::key_release ? InputEvent::keyRelease(d)
                                                    : InputEvent::keyRepeat(d);
      return true;
    }
    case InputEventTag::mouse_move: {
      if ((op & ~(op_kind_mask | flag_a)) != 0)
        return fail(record_at_, "reserved bits set in a mouse_move record");
      MouseMoveData d;
      std::int64_t base_x = ctx_.base_x;
      std::int64_t base_y = ctx_.base_y;
      if (!getPair(d.x, d.y, base_x, base_y)) return false;
      if ((op & flag_a) != 0) {
        d.dx = exactDifference(d.x, ctx_.x);
        d.dy = exactDifference(d.y, ctx_.y);
        // Two finite values can still be a whole range apart.
        if (!isFinite(d.dx) || !isFinite(d.dy)) return fail(record_at_, "mouse value is not finite");
      } else if (!getZeroBasedPair(d.dx, d.dy)) {
        return false;
      }
      ctx_.x = d.x;
      ctx_.y = d.y;
      ctx_.base_x = base_x;
      ctx_.base_y = base_y;
      r.event = InputEvent::mouseMove(d);
      return true;
    }
    case InputEventTag::mouse_press:
    case InputEventTag::mouse_release: {
      if ((op & ~(op_kind_mask | flag_a | flag_b)) != 0) {
        return fail(record_at_, "reserved bits set in a mouse button record");
      }
      if (at_ == block_end_) return fail(record_at_, "record runs past the end of its block");
      const std::uint8_t button = bytes_[at_++];
      if (button > mouse_button_max)
        return fail(record_at_, "mouse button " + std::to_string(button) + " is above 7");
      MouseButtonData d{
          .x = ctx_.x, .y = ctx_.y, .button = static_cast<MouseButton>(button), .mods = ctx_.mods};
      if ((op & flag_b) == 0) {
        if (at_ == block_end_) return fail(record_at_, "record runs past the end of its block");
        d.mods = static_cast<KeyMods>(bytes_[at_++]);
      }
      if ((op & flag_a) == 0) {
        if (!getPair(d.x, d.y, ctx_.base_x, ctx_.base_y)) return false;
        ctx_.x = d.x;
        ctx_.y = d.y;
      }
      ctx_.mods = d.mods;
      r.event = tag == InputEventTag::mouse_press ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d);
      return true;
    }
    case InputEventTag::mouse_scroll: {
      if ((op & ~(op_kind_mask | flag_a)) != 0)
        return fail(record_at_, "reserved bits set in a mouse_scroll record");
      MouseScrollData d{.x = ctx_.x, .y = ctx_.y};
      if (!getZeroBasedPair(d.x_offset, d.y_offset)) return false;
      if ((op & flag_a) == 0) {
        if (!getPair(d.x, d.y, ctx_.base_x, ctx_.base_y)) return false;
        ctx_.x = d.x;
        ctx_.y = d.y;
      }
      r.event = InputEvent::mouseScroll(d);
      return true;
    }
    case InputEventTag::char_input: {
      if (op != static_cast<std::uint8_t>(tag))
        return fail(record_at_, "reserved bits set in a char_input record");
      std::uint64_t cp = 0;
      if (!getVarint(cp)) return false;
      if (cp > 0xFFFFFFFF || !isScalarValue(static_cast<std::uint32_t>(cp))) {
        return fail(record_at_, "code point " + std::to_string(cp) + " is not a Unicode scalar value");
      }
      r.event = InputEvent::charInput(static_cast<char32_t>(cp));
      return true;
    }
  }
  return fail(record_at_, "unknown event kind");  // not reached: the tag has three bits
}

namespace {

// Reads a block's records through locals, away from the members that stores
// into the state could alias. A read past the block gives zeros and marks
// the reader bad; so does, where the caller checks, a value out of range.
class BlockReader {
 public:
  BlockReader(const std::uint8_t* data, std::size_t at, std::size_t end) noexcept
      : data_(data), at_(at), end_(end) {}
  [[nodiscard]] std::size_t at() const noexcept { return at_; }
  [[nodiscard]] bool bad() const noexcept { return bad_; }
  void fault() noexcept { bad_ = true; }

  [[gnu::always_inline]] std::uint8_t byte() noexcept {
    if (at_ < end_) return data_[at_++];
    bad_ = true;
    return 0;
  }
  [[gnu::always_inline]] std::uint64_t varint() noexcept {
    std::uint64_t v = byte();
    if (v < 0x80) return v;  // most numbers take one byte
    v &= 0x7F;
    for (unsigned shift = 7; shift < 64; shift += 7) {
      const std::uint8_t b = byte();
      if (shift == 63 && b > 1) bad_ = true;  // does not fit 64 bits
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (b < 0x80) return v;
    }
    bad_ = true;
    return v;
  }
  [[gnu::always_inline]] double raw() noexcept {
    if (end_ - at_ < 8) {
      at_ = end_;
      bad_ = true;
      return 0.0;
    }
    const std::uint8_t* p = data_ + at_;
    const std::uint64_t bits = load32(p) | static_cast<std::uint64_t>(load32(p + 4)) << 32;
    at_ += 8;
    return std::bit_cast<double>(bits);
  }
  // A pair as Writer::pair writes it, stepping from `base_a` and `base_b`,
  // which it replaces with the bases for the next pair. `checked` also
  // refuses what the encoder never writes and handleEvent would refuse.
  // Inlined, so that the reader's place stays in registers.
  template <bool checked>
  [[gnu::always_inline]] void pair(double& a, double& b, std::int64_t& base_a,
                                   std::int64_t& base_b) noexcept {
    const std::uint64_t head = varint();
    // Bases are within 2^53, so a step beyond 2^54 for whole numbers or
    // 2^62 for fractions (which the Decoder refuses) lands outside that range
    // too, also where the sum wraps.
    if ((head & 1) == 0) {
      base_a = step(base_a, 0, unzigzag(head >> 1));
      base_b = step(base_b, 0, unzigzag(varint()));
      if (checked && outOfRange(base_a, base_b)) bad_ = true;
      a = static_cast<double>(base_a);
      b = static_cast<double>(base_b);
      return;
    }
    if (head == 1) {
      a = raw();
      b = raw();
      if (checked && (!isFinite(a) || !isFinite(b))) bad_ = true;
      base_a = integerBase(a);
      base_b = integerBase(b);
      return;
    }
    if (checked && head >> 1 > fraction_bits_max) bad_ = true;
    // Unchecked, any four bits scale: wrong values, never a wrong read.
    const std::size_t k = (head >> 1) % fraction_scale.size();
    const std::int64_t scaled_a = step(base_a, k, unzigzag(varint()));
    const std::int64_t scaled_b = step(base_b, k, unzigzag(varint()));
    if (checked && outOfRange(scaled_a, scaled_b)) bad_ = true;
    a = static_cast<double>(scaled_a) * fraction_unscale[k];
    b = static_cast<double>(scaled_b) * fraction_unscale[k];
    base_a = scaled_a >> k;  // rounded down
    base_b = scaled_b >> k;
  }
  template <bool checked>
  [[gnu::always_inline]] void pair(double& a, double& b) noexcept {
    std::int64_t base_a = 0;
    std::int64_t base_b = 0;
    pair<checked>(a, b, base_a, base_b);
  }
  // A position, predicted from the last one, and the context moved to it.
  template <bool checked>
  [[gnu::always_inline]] void position(Context& ctx, double& x, double& y) noexcept {
    pair<checked>(x, y, ctx.base_x, ctx.base_y);
    ctx.x = x;
    ctx.y = y;
  }

 private:
  // base * 2^k + by, in unsigned arithmetic: unchecked bytes must not
  // overflow a signed sum.
  static std::int64_t step(std::int64_t base, std::size_t k, std::int64_t by) noexcept {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(base) << k) +
                                     static_cast<std::uint64_t>(by));
  }
  static bool outOfRange(std::int64_t a, std::int64_t b) noexcept {
    return a > safe_max || a < -safe_max || b > safe_max || b < -safe_max;
  }

  const std::uint8_t* data_;
  std::size_t at_;
  std::size_t end_;
  bool bad_ = false;
};

// The flag bits each record kind may set, by kind.
// clang-format off
constexpr std::array<std::uint8_t, op_refused + 1> allowed_flags{
    flag_a | flag_b, flag_a | flag_b, flag_a | flag_b,  // key press, release, repeat
    flag_a,                                             // mouse move
    flag_a | flag_b, flag_a | flag_b,                   // mouse press, release
    flag_a,                                             // mouse scroll
    0,                                                  // char
    flag_a,                                             // frame
    0, 0, 0};                                           // focus loss, max_events, refused
// clang-format on

// Which first bytes begin a record: a known kind with only its own flags.
constexpr bool validOp(std::size_t op) noexcept {
  const std::size_t kind = op & op_kind_mask;
  return allowed_flags.size() > kind && (op & ~(op_kind_mask | allowed_flags[kind])) == 0;
}
constexpr auto valid_op = [] {
  std::array<bool, 256> v{};
  for (std::size_t op = 0; op != v.size(); ++op) v[op] = validOp(op);
  return v;
}();

// Reads the event, focus loss or max_events record that `op` begins and hands
// it to `out`. Checked, a value the Decoder refuses, or a move or scroll
// that `sums` cannot take, marks `in` bad.
template <bool checked, class Out>
void record(BlockReader& in, Context& ctx, FrameSums& sums, std::uint8_t op, Out& out) noexcept {
  const auto tag = static_cast<InputEventTag>(op & op_kind_mask);
  switch (op & op_kind_mask) {
    case static_cast<std::uint8_t>(InputEventTag::key_press):
    case static_cast<std::uint8_t>(InputEventTag::key_release):
    case static_cast<std::uint8_t>(InputEventTag::key_repeat): {
      const std::uint64_t read = in.varint();
      if (checked && read >= KeySet::size) in.fault();
      const std::size_t code = read % KeySet::size;  // below 512 unless unchecked bytes changed
      KeyEventData d{.scancode = ctx.scancodes[code], .key = static_cast<Key>(code), .mods = ctx.mods};
      if ((op & flag_b) == 0) {
        const std::uint64_t scancode = in.varint();
        if (checked && scancode > std::numeric_limits<std::uint32_t>::max()) in.fault();
        d.scancode = static_cast<std::uint32_t>(scancode);
      }
      if ((op & flag_a) == 0) d.mods = static_cast<KeyMods>(in.byte());
      ctx.mods = d.mods;
      ctx.scancodes[code] = d.scancode;
      out.event(tag == InputEventTag::key_press     ? InputEvent::keyPress(d)
                : tag == InputEventTag::key_release ? InputEvent::keyRelease(d)
                                                    : InputEvent::keyRepeat(d));
      break;
    }
    case static_cast<std::uint8_t>(InputEventTag::mouse_move): {
      MouseMoveData d;
      const double last_x = ctx.x;
      const double last_y = ctx.y;
      in.position<checked>(ctx, d.x, d.y);
      if ((op & flag_a) != 0) {
        d.dx = exactDifference(d.x, last_x);
        d.dy = exactDifference(d.y, last_y);
        // Two finite values can still be a whole range apart.
        if (checked && (!isFinite(d.dx) || !isFinite(d.dy))) in.fault();
      } else {
        in.pair<checked>(d.dx, d.dy);
      }
      if (checked && !sums.move(d.dx, d.dy)) in.fault();
      out.event(InputEvent::mouseMove(d));
      break;
    }
    case static_cast<std::uint8_t>(InputEventTag::mouse_press):
    case static_cast<std::uint8_t>(InputEventTag::mouse_release): {
      const std::uint8_t button = in.byte();
      if (checked && button > mouse_button_max) in.fault();
      MouseButtonData d{.x = ctx.x, .y = ctx.y, .button = static_cast<MouseButton>(button), .mods = ctx.mods};
      if ((op & flag_b) == 0) d.mods = static_cast<KeyMods>(in.byte());
      if ((op & flag_a) == 0) in.position<checked>(ctx, d.x, d.y);
      ctx.mods = d.mods;
      out.event(tag == InputEventTag::mouse_press ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d));
      break;
    }
    case static_cast<std::uint8_t>(InputEventTag::mouse_scroll): {
      MouseScrollData d{.x = ctx.x, .y = ctx.y};
      in.pair<checked>(d.x_offset, d.y_offset);
      if ((op & flag_a) == 0) in.position<checked>(ctx, d.x, d.y);
      if (checked && !sums.scroll(d.x_offset, d.y_offset)) in.fault();
      out.event(InputEvent::mouseScroll(d));
      break;
    }
    case static_cast<std::uint8_t>(InputEventTag::char_input): {
      const std::uint64_t cp = in.varint();
      if (checked && (cp > 0xFFFFFFFF || !isScalarValue(static_cast<std::uint32_t>(cp)))) in.fault();
      out.event(InputEvent::charInput(static_cast<char32_t>(cp)));
      break;
    }
    case op_focus_loss: out.focusLoss(); break;
    case op_max_events: {
      const std::uint64_t v = in.varint();
      if (checked && v > std::numeric_limits<std::uint32_t>::max()) in.fault();
      out.maxEvents(static_cast<std::uint32_t>(v));
      break;
    }
    case op_refused: {
      const std::uint64_t v = in.varint();
      if (checked && (v == 0 || v > std::numeric_limits<std::uint32_t>::max())) in.fault();
      out.refusedInputs(v);
      break;
    }
    default: in.fault(); break;  // the caller passes no other kind
  }
}

// How reading one frame ended.
enum class Step : std::uint8_t {
  frame,      // a whole frame; its dt is in the cursor's context
  end,        // the end of the recording, between frames
  fault,      // damage at the cursor's fault offset (checked only)
  truncated,  // the data ends inside a frame (checked only)
};

// Reads the next frame from `cur` and hands its records to `out`. Checked,
// it finds every fault the Decoder finds, at the same offset (in
// `fault_at`); unchecked, it trusts an earlier check and stops at the first
// byte that does not parse. Either way its reads stay inside `bytes`.
template <bool checked, class Out>
Step readFrame(std::span<const std::uint8_t> bytes, Cursor& cur, Out& out, std::size_t& fault_at) noexcept {
  const std::uint8_t* const data = bytes.data();
  const std::size_t size = bytes.size();
  BlockReader in(data, cur.at, cur.block_end);
  bool in_frame = false;  // a record of this frame was read
  FrameSums sums;         // checked only
  for (;;) {
    if (in.at() == cur.block_end) {
      const std::size_t at = cur.next_block;
      fault_at = at;
      if (size - at < block_length_size) {
        if (!checked || (at == size && !in_frame)) return Step::end;
        return Step::truncated;
      }
      const std::size_t length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
      if (length == 0) return checked ? Step::fault : Step::end;
      if (checked && length > block_payload_max) return Step::fault;
      if (size - at - block_length_size < length + block_sum_size)
        return checked ? Step::truncated : Step::end;
      if (checked &&
          load32(data + at + block_length_size + length) != checksum(data + at, block_length_size + length))
        return Step::fault;
      cur.block_end = at + block_length_size + length;
      cur.next_block = cur.block_end + block_sum_size;
      in = BlockReader(data, at + block_length_size, cur.block_end);
    }
    fault_at = in.at();
    const std::uint8_t op = in.byte();
    const std::uint8_t kind = op & op_kind_mask;
    if (checked && !valid_op[op]) return Step::fault;
    if (kind == op_frame) {
      std::uint64_t bits = cur.ctx.dt_bits;
      if ((op & flag_a) == 0) bits = std::bit_cast<std::uint64_t>(in.raw());
      if constexpr (checked) {
        const auto dt = std::bit_cast<double>(bits);
        if (in.bad() || !isFrameTime(dt)) return Step::fault;
      }
      cur.ctx.dt_bits = bits;
      cur.at = in.at();
      return Step::frame;
    }
    if (!checked && kind >= allowed_flags.size()) {
      cur.at = cur.block_end = cur.next_block = size;  // nothing more plays
      return Step::end;
    }
    in_frame = true;
    record<checked>(in, cur.ctx, sums, op, out);
    if (checked && in.bad()) return Step::fault;
  }
}

// Counts records, for the check.
struct Counter {
  std::array<std::uint64_t, 8> events{};
  std::uint64_t focus_losses = 0;
  std::uint64_t max_events_changes = 0;
  std::uint64_t refused = 0;

  void event(const InputEvent& e) noexcept { ++events[static_cast<std::size_t>(e.tag())]; }
  void focusLoss() noexcept { ++focus_losses; }
  void maxEvents(std::uint32_t) noexcept { ++max_events_changes; }
  void refusedInputs(std::uint64_t count) noexcept { refused += count; }
};

// Applies records to a state, for the replay.
struct Apply {
  InputState& state;
  const Bindings& bindings;
  std::uint64_t& refused;

  void event(const InputEvent& e) noexcept { state.handleEvent(e, bindings); }
  void focusLoss() noexcept { state.releaseAll(); }
  void maxEvents(std::uint32_t v) noexcept { state.max_events = v; }
  void refusedInputs(std::uint64_t count) noexcept { refused += count; }
};

}  // namespace

RecordingSummary quickSummary(std::span<const std::uint8_t> bytes) noexcept {
  RecordingSummary s;
  s.bytes = bytes.size();
  const auto fault = [&](std::uint64_t offset, bool truncated) {
    s.error = ReadError{.what = {}, .offset = offset, .frame = s.frames + 1, .truncated = truncated};
    return s;
  };
  if (bytes.empty()) return fault(0, true);
  if (!std::equal(bytes.begin(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), recording_magic.size())),
                  recording_magic.begin()))
    return fault(0, false);
  if (bytes.size() < header_size) return fault(bytes.size(), true);
  const std::uint32_t version = load32(&bytes[recording_magic.size()]);
  if (version == 0 || version > recording_version) return fault(recording_magic.size(), false);

  Cursor cur;
  Counter counts;
  std::size_t fault_at = 0;
  for (;;) {
    switch (readFrame<true>(bytes, cur, counts, fault_at)) {
      case Step::frame:
        ++s.frames;
        s.duration = exactSum(s.duration, std::bit_cast<double>(cur.ctx.dt_bits));
        break;
      case Step::end:
        // Counted over the whole frames only: at a clean end, that is all of them.
        s.events = counts.events;
        s.focus_losses = counts.focus_losses;
        s.max_events_changes = counts.max_events_changes;
        s.refused = counts.refused;
        return s;
      case Step::fault: return fault(fault_at, false);
      case Step::truncated: return fault(fault_at, true);
    }
  }
}

std::optional<double> Replay::frame(InputState& state, const Bindings& bindings) noexcept {
  Apply apply{state, bindings, refused_};
  std::size_t fault_at = 0;
  if (readFrame<false>(bytes_, cursor_, apply, fault_at) != Step::frame) return std::nullopt;
  return std::bit_cast<double>(cursor_.ctx.dt_bits);
}

}  // namespace codec

std::string_view refusalReason(const InputEvent& event) noexcept {
  const auto finite = [](std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return isFinite(v); });
  };
  if (const KeyEventData* k = event.keyData()) {
    return KeySet::covers(k->key) ? "" : "key code is 512 or more";
  }
  if (const MouseButtonData* b = event.mouseButtonData()) {
    if (static_cast<unsigned>(b->button) > mouse_button_max) return "mouse button is above 7";
    return finite({b->x, b->y}) ? "" : "mouse position is not finite";
  }
  if (const MouseMoveData* m = event.mouseMoveData()) {
    return finite({m->x, m->y, m->dx, m->dy}) ? "" : "mouse movement is not finite";
  }
  if (const MouseScrollData* s = event.mouseScrollData()) {
    return finite({s->x_offset, s->y_offset, s->x, s->y}) ? "" : "mouse scroll is not finite";
  }
  const char32_t* cp = event.codepoint();
  if (cp == nullptr) return "unknown event kind";
  return isScalarValue(*cp) ? "" : "code point is not a Unicode scalar value";
}

std::uint64_t RecordingSummary::eventCount() const noexcept {
  return std::accumulate(events.begin(), events.end(), std::uint64_t{0});
}

RecordingSummary summarizeRecording(std::span<const std::uint8_t> bytes) {
  // The lean pass decides a sound recording; a damaged one is read again to
  // name its fault.
  if (RecordingSummary quick = codec::quickSummary(bytes); !quick.error) return quick;
  return codec::decodeSummary(bytes);
}

RecordingSummary codec::decodeSummary(std::span<const std::uint8_t> bytes) {
  RecordingSummary s;
  s.bytes = bytes.size();
  codec::Decoder decoder(bytes);
  // Counts of the running frame, added when it completes.
  std::array<std::uint64_t, 8> events{};
  std::uint64_t focus_losses = 0;
  std::uint64_t max_events_changes = 0;
  std::uint64_t refused = 0;
  Record r;
  while (decoder.next(r)) {
    switch (r.kind) {
      case RecordKind::event: ++events[static_cast<std::size_t>(r.event.tag())]; break;
      case RecordKind::focus_loss: ++focus_losses; break;
      case RecordKind::max_events: ++max_events_changes; break;
      case RecordKind::refused: refused += r.refused; break;
      case RecordKind::frame:
        for (std::size_t i = 0; i < events.size(); ++i) s.events[i] += std::exchange(events[i], 0);
        s.focus_losses += std::exchange(focus_losses, 0);
        s.max_events_changes += std::exchange(max_events_changes, 0);
        s.refused += std::exchange(refused, 0);
        s.duration = exactSum(s.duration, r.dt);
        ++s.frames;
        break;
    }
  }
  s.error = decoder.error();
  return s;
}

std::string describe(const ReadError& error, std::string_view file) {
  std::string line(file);
  if (error.line != 0) {
    line += ':' + std::to_string(error.line) + ':' + std::to_string(error.column) + ": ";
  } else {
    line += ": byte " + std::to_string(error.offset) + ", ";
  }
  line += "frame " + std::to_string(error.frame) + ": " + error.what;
  return line;
}

}  // namespace tovra_input
