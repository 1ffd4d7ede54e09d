// The binary form's encoder and decoder, shared by the recorder, the player
// and the text form. Internal: users go through recording.hpp.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <tovra_input/input.hpp>
#include <tovra_input/recording.hpp>
#include <tovra_input/recording_format.hpp>

namespace tovra_input::codec {

inline constexpr std::size_t header_size = recording_magic.size() + 4;  // magic, version
inline constexpr std::size_t block_length_size = 2;                     // u16 payload length
inline constexpr std::size_t block_sum_size = 4;                        // CRC-32
inline constexpr std::size_t block_payload_max = 4096;  // the most the encoder writes and a reader takes
inline constexpr std::size_t record_size_max = 40;      // longest record: a mouse move with raw doubles

// zlib's CRC-32 of `size` bytes, as the blocks carry it.
std::uint32_t checksum(const std::uint8_t* data, std::size_t size) noexcept;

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

// Whole numbers up to 2^53 (not -0.0) take the compact path.
inline constexpr double safe_integer_max = 9007199254740992.0;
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

// Fractions of 1/2^k pixel, k from 1 to fraction_bits_max, take a compact
// path too: scaled by 2^k (exact for a power of two) they are safe integers.
// Steps of those start from a base scaled alike.
inline constexpr int fraction_bits_max = 8;
// 2^k and 2^-k for k up to 15, the k a head's four bits can hold: an unchecked
// reader indexes with any of them.
constexpr std::array<double, 16> powersOf(double factor) noexcept {
  std::array<double, 16> t{};
  double v = 1.0;
  for (double& p : t) {
    p = v;
    v *= factor;
  }
  return t;
}
inline constexpr std::array<double, 16> fraction_scale = powersOf(2.0);
inline constexpr std::array<double, 16> fraction_unscale = powersOf(0.5);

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
  bool move(double by_x, double by_y) noexcept { return add(dx, dy, by_x, by_y); }
  bool scroll(double by_x, double by_y) noexcept { return add(scroll_x, scroll_y, by_x, by_y); }
  // Empty when the event keeps the sums finite (adding its share); else why not.
  std::string_view add(const InputEvent& e) noexcept {
    if (const MouseMoveData* m = e.mouseMoveData())
      return move(m->dx, m->dy) ? "" : "mouse movement sum of the frame is not finite";
    if (const MouseScrollData* s = e.mouseScrollData())
      return scroll(s->x_offset, s->y_offset) ? "" : "mouse scroll sum of the frame is not finite";
    return "";
  }
};

// Writes records into blocks and hands each finished block to the sink. The
// caller passes only events that handleEvent applies and finite dt >= 0.
class Encoder {
 public:
  // Writes the header at once.
  explicit Encoder(RecordingSink& sink) noexcept;
  // Takes back the blocks of a frame that did not end.
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  Encoder(Encoder&&) = delete;
  Encoder& operator=(Encoder&&) = delete;

  void event(const InputEvent& e) noexcept;
  void focusLoss() noexcept;
  void maxEvents(std::uint32_t value) noexcept;
  // `count` (1 or more) inputs were refused in this frame.
  void refused(std::uint32_t count) noexcept;
  // Ends the frame and writes its block.
  void frame(double dt) noexcept;
  // False once the sink failed; nothing is written after that.
  [[nodiscard]] bool ok() const noexcept { return ok_; }

 private:
  void reserve() noexcept;  // room for one more record, flushing a full block
  void counted(std::uint8_t op, std::uint32_t value) noexcept;  // a record of one number
  void flush() noexcept;
  void write(std::span<const std::uint8_t> bytes) noexcept;  // to the sink, unless it failed before

  RecordingSink* sink_;
  Context ctx_;
  std::array<std::uint8_t, block_length_size + block_payload_max + block_sum_size> block_{};
  std::size_t used_ = block_length_size;  // bytes of block_ filled, length field included
  std::uint64_t written_ = 0;             // bytes the sink took
  std::uint64_t kept_ = 0;                // of those, the ones up to the last frame end
  bool ok_ = true;
};

// Reads records one at a time from a whole binary recording.
class Decoder {
 public:
  // Checks the header. With `check_sums` false the blocks' checksums are
  // skipped (for bytes already checked).
  explicit Decoder(std::span<const std::uint8_t> bytes, bool check_sums = true);

  // The next record; false at the end or at a fault (then error() says which).
  bool next(Record& r);
  [[nodiscard]] const std::optional<ReadError>& error() const noexcept { return error_; }
  [[nodiscard]] std::uint64_t completeFrames() const noexcept { return frames_; }

 private:
  bool openBlock();
  bool fail(std::uint64_t offset, std::string what, bool truncated = false);
  bool getVarint(std::uint64_t& v) {
    if (at_ < block_end_ && bytes_[at_] < 0x80) {  // most numbers take one byte
      v = bytes_[at_++];
      return true;
    }
    return getLongVarint(v);
  }
  bool getLongVarint(std::uint64_t& v);
  bool getRaw(double& v);
  // A pair stepping from `base_a` and `base_b`, which it replaces with the bases for the next pair.
  bool getPair(double& a, double& b, std::int64_t& base_a, std::int64_t& base_b);
  bool getZeroBasedPair(double& a, double& b) {
    std::int64_t base_a = 0;
    std::int64_t base_b = 0;
    return getPair(a, b, base_a, base_b);
  }
  bool decodeEvent(std::uint8_t op, Record& r);

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;          // next byte to read
  std::size_t block_end_ = 0;   // end of the current block's payload
  std::size_t next_block_ = 0;  // where the next block begins
  std::size_t record_at_ = 0;   // start of the record being read, for errors
  bool check_sums_;
  bool in_frame_ = false;  // records seen since the last frame end
  std::uint64_t frames_ = 0;
  Context ctx_;
  FrameSums sums_;  // of the running frame
  std::optional<ReadError> error_;
};

// Where a walk through a recording's blocks stands.
struct Cursor {
  std::size_t at = header_size;          // next byte to read
  std::size_t block_end = header_size;   // end of the current block's payload
  std::size_t next_block = header_size;  // where the next block begins
  Context ctx;
};

// The check summarizeRecording makes, in one lean pass that builds no
// records and no text: a sound recording's summary, or for a damaged one the
// fault's offset, frame and truncated flag with an empty `what` (the Decoder
// names it).
RecordingSummary quickSummary(std::span<const std::uint8_t> bytes) noexcept;
// The same check through the Decoder, naming any fault.
RecordingSummary decodeSummary(std::span<const std::uint8_t> bytes);

// Plays the frames of a recording that has been checked whole, in one lean
// pass: it trusts that check for every field, but its reads still stay
// inside `bytes`, so bytes changed since then give wrong values, never a read
// out of bounds.
class Replay {
 public:
  explicit Replay(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  // Applies the next frame's events, focus losses and max_events changes to
  // `state` and returns its dt; empty where the bytes are not what the check
  // read, and from then on.
  std::optional<double> frame(InputState& state, const Bindings& bindings) noexcept;
  // Refused inputs of the frames played so far.
  [[nodiscard]] std::uint64_t refused() const noexcept { return refused_; }

 private:
  std::span<const std::uint8_t> bytes_;
  Cursor cursor_;
  std::uint64_t refused_ = 0;
};

}  // namespace tovra_input::codec
