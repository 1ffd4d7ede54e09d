#include "recording_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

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
// Larger steps cannot come from two safe integers.
constexpr std::int64_t step_max = std::int64_t{1} << 54;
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

}  // namespace

// Inline rather than zlib's crc32_z: blocks are a few dozen bytes, where a
// call and its setup cost more than the bytes.
std::uint32_t checksum(const std::uint8_t* data, std::size_t size) noexcept {
  std::uint32_t c = 0xFFFFFFFFU;
  for (; size >= 8; size -= 8, data += 8) {
    const std::uint32_t lo = c ^ load32(data);
    const std::uint32_t hi = load32(data + 4);
    c = crc_tables[7][lo & 0xFF] ^ crc_tables[6][(lo >> 8) & 0xFF] ^ crc_tables[5][(lo >> 16) & 0xFF] ^
        crc_tables[4][lo >> 24] ^ crc_tables[3][hi & 0xFF] ^ crc_tables[2][(hi >> 8) & 0xFF] ^
        crc_tables[1][(hi >> 16) & 0xFF] ^ crc_tables[0][hi >> 24];
  }
  for (; size > 0; --size) c = crc_tables[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
  return ~c;
}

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
  for (std::size_t i = 0; i < block_sum_size; ++i) block_[used_ + i] = (sum >> (8 * i)) & 0xFF;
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
    for (std::size_t i = 0; i < 8; ++i) put(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  // A pair of whole numbers is two varints of their steps from the
  // prediction (the first shifted left, its low bit 0); anything else is the
  // marker 1 and both doubles raw. True for whole numbers.
  bool pair(double a, double b, std::int64_t base_a, std::int64_t base_b) noexcept {
    if (isSafeInteger(a) && isSafeInteger(b)) {
      varint(zigzag(static_cast<std::int64_t>(a) - base_a) << 1);
      varint(zigzag(static_cast<std::int64_t>(b) - base_b));
      return true;
    }
    put(1);
    raw(a);
    raw(b);
    return false;
  }

 private:
  std::uint8_t* at_;
};

}  // namespace

void Encoder::event(const InputEvent& e) noexcept {
  reserve();
  Writer w(block_.data() + used_);
  const auto tag = static_cast<std::uint8_t>(e.tag());
  if (const KeyEventData* k = e.keyData()) {
    const auto code = static_cast<std::size_t>(k->key);
    const bool same_mods = k->mods == ctx_.mods;
    const bool same_scancode = k->scancode == ctx_.scancodes[code];
    ctx_.mods = k->mods;
    ctx_.scancodes[code] = k->scancode;
    w.put(tag | (same_mods ? flag_a : 0) | (same_scancode ? flag_b : 0));
    w.varint(code);
    if (!same_scancode) w.varint(k->scancode);
    if (!same_mods) w.put(static_cast<std::uint8_t>(k->mods));
  } else if (const MouseMoveData* m = e.mouseMoveData()) {
    const bool predicted = sameBits(m->dx, m->x - ctx_.x) && sameBits(m->dy, m->y - ctx_.y);
    w.put(tag | (predicted ? flag_a : 0));
    if (w.pair(m->x, m->y, ctx_.base_x, ctx_.base_y)) {
      ctx_.placeWhole(m->x, m->y);
    } else {
      ctx_.place(m->x, m->y);
    }
    if (!predicted) w.pair(m->dx, m->dy, 0, 0);
  } else if (const MouseButtonData* b = e.mouseButtonData()) {
    const bool same_place = sameBits(b->x, ctx_.x) && sameBits(b->y, ctx_.y);
    const bool same_mods = b->mods == ctx_.mods;
    const std::int64_t base_x = ctx_.base_x;
    const std::int64_t base_y = ctx_.base_y;
    ctx_.place(b->x, b->y);
    ctx_.mods = b->mods;
    w.put(tag | (same_place ? flag_a : 0) | (same_mods ? flag_b : 0));
    w.put(static_cast<std::uint8_t>(b->button));
    if (!same_mods) w.put(static_cast<std::uint8_t>(b->mods));
    if (!same_place) w.pair(b->x, b->y, base_x, base_y);
  } else if (const MouseScrollData* s = e.mouseScrollData()) {
    const bool same_place = sameBits(s->x, ctx_.x) && sameBits(s->y, ctx_.y);
    const std::int64_t base_x = ctx_.base_x;
    const std::int64_t base_y = ctx_.base_y;
    ctx_.place(s->x, s->y);
    w.put(tag | (same_place ? flag_a : 0));
    w.pair(s->x_offset, s->y_offset, 0, 0);
    if (!same_place) w.pair(s->x, s->y, base_x, base_y);
  } else {
    w.put(tag);
    w.varint(*e.codepoint());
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
  if (bytes.empty()) {
    fail(0, "empty file");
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
bool Decoder::getPair(double& a, double& b, std::int64_t base_a, std::int64_t base_b) {
  std::uint64_t head = 0;
  if (!getVarint(head)) return false;
  if ((head & 1) != 0) {
    if (head != 1) return fail(record_at_, "bad number marker");
    if (!getRaw(a) || !getRaw(b)) return false;
    if (!std::isfinite(a) || !std::isfinite(b)) return fail(record_at_, "mouse value is not finite");
    return true;
  }
  std::uint64_t second = 0;
  if (!getVarint(second)) return false;
  const std::int64_t step_a = unzigzag(head >> 1);
  const std::int64_t step_b = unzigzag(second);
  // Bounded steps from bounded bases cannot overflow.
  if (step_a > step_max || step_a < -step_max || step_b > step_max || step_b < -step_max) {
    return fail(record_at_, "whole number out of range");
  }
  const std::int64_t va = base_a + step_a;
  const std::int64_t vb = base_b + step_b;
  if (va > safe_max || va < -safe_max || vb > safe_max || vb < -safe_max) {
    return fail(record_at_, "whole number out of range");
  }
  a = static_cast<double>(va);
  b = static_cast<double>(vb);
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
    return decodeEvent(op, r);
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
      if (!std::isfinite(dt) || dt < 0.0) return fail(record_at_, "frame time is negative or not finite");
      ctx_.dt_bits = bits;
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
      if (!getPair(d.x, d.y, ctx_.base_x, ctx_.base_y)) return false;
      if ((op & flag_a) != 0) {
        d.dx = d.x - ctx_.x;
        d.dy = d.y - ctx_.y;
        // Two finite values can still be a whole range apart.
        if (!std::isfinite(d.dx) || !std::isfinite(d.dy))
          return fail(record_at_, "mouse value is not finite");
      } else if (!getPair(d.dx, d.dy, 0, 0)) {
        return false;
      }
      ctx_.place(d.x, d.y);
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
        ctx_.place(d.x, d.y);
      }
      ctx_.mods = d.mods;
      r.event = tag == InputEventTag::mouse_press ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d);
      return true;
    }
    case InputEventTag::mouse_scroll: {
      if ((op & ~(op_kind_mask | flag_a)) != 0)
        return fail(record_at_, "reserved bits set in a mouse_scroll record");
      MouseScrollData d{.x = ctx_.x, .y = ctx_.y};
      if (!getPair(d.x_offset, d.y_offset, 0, 0)) return false;
      if ((op & flag_a) == 0) {
        if (!getPair(d.x, d.y, ctx_.base_x, ctx_.base_y)) return false;
        ctx_.place(d.x, d.y);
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

// Reads a frame's records through locals, away from the members that stores
// into the state could alias. A read past the block gives zeros.
class TrustedReader {
 public:
  TrustedReader(const std::uint8_t* data, std::size_t at, std::size_t end) noexcept
      : data_(data), at_(at), end_(end) {}
  [[nodiscard]] std::size_t at() const noexcept { return at_; }

  std::uint8_t byte() noexcept { return at_ < end_ ? data_[at_++] : 0; }
  std::uint64_t varint() noexcept {
    std::uint64_t v = byte();
    if (v < 0x80) return v;  // most numbers take one byte
    v &= 0x7F;
    for (unsigned shift = 7; shift < 64; shift += 7) {
      const std::uint8_t b = byte();
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (b < 0x80) break;
    }
    return v;
  }
  double raw() noexcept {
    if (end_ - at_ < 8) {
      at_ = end_;
      return 0.0;
    }
    const std::uint8_t* p = data_ + at_;
    const std::uint64_t bits = load32(p) | static_cast<std::uint64_t>(load32(p + 4)) << 32;
    at_ += 8;
    return std::bit_cast<double>(bits);
  }
  void pair(double& a, double& b, std::int64_t base_a, std::int64_t base_b) noexcept {
    const std::uint64_t head = varint();
    if ((head & 1) != 0) {
      a = raw();
      b = raw();
      return;
    }
    a = step(base_a, head >> 1);
    b = step(base_b, varint());
  }

 private:
  // Summed unsigned: a changed byte must not overflow a signed sum.
  static double step(std::int64_t base, std::uint64_t zigzagged) noexcept {
    return static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(base) +
                                                         static_cast<std::uint64_t>(unzigzag(zigzagged))));
  }

  const std::uint8_t* data_;
  std::size_t at_;
  std::size_t end_;
};

}  // namespace

std::optional<double> Replay::frame(InputState& state, const Bindings& bindings) noexcept {
  const std::uint8_t* const data = bytes_.data();
  const std::size_t size = bytes_.size();
  TrustedReader in(data, at_, block_end_);
  for (;;) {
    if (in.at() == block_end_) {
      const std::size_t at = next_block_;
      if (size - at < block_length_size) return stop();
      const std::size_t length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
      if (length == 0 || size - at - block_length_size < length + block_sum_size) return stop();
      block_end_ = at + block_length_size + length;
      next_block_ = block_end_ + block_sum_size;
      in = TrustedReader(data, at + block_length_size, block_end_);
    }
    const std::uint8_t op = in.byte();
    const auto tag = static_cast<InputEventTag>(op & op_kind_mask);
    switch (op & op_kind_mask) {
      case static_cast<std::uint8_t>(InputEventTag::key_press):
      case static_cast<std::uint8_t>(InputEventTag::key_release):
      case static_cast<std::uint8_t>(InputEventTag::key_repeat): {
        const std::size_t code = in.varint() % KeySet::size;  // below 512 unless changed
        KeyEventData d{.scancode = ctx_.scancodes[code], .key = static_cast<Key>(code), .mods = ctx_.mods};
        if ((op & flag_b) == 0) d.scancode = static_cast<std::uint32_t>(in.varint());
        if ((op & flag_a) == 0) d.mods = static_cast<KeyMods>(in.byte());
        ctx_.mods = d.mods;
        ctx_.scancodes[code] = d.scancode;
        state.handleEvent(tag == InputEventTag::key_press     ? InputEvent::keyPress(d)
                          : tag == InputEventTag::key_release ? InputEvent::keyRelease(d)
                                                              : InputEvent::keyRepeat(d),
                          bindings);
        break;
      }
      case static_cast<std::uint8_t>(InputEventTag::mouse_move): {
        MouseMoveData d;
        in.pair(d.x, d.y, ctx_.base_x, ctx_.base_y);
        if ((op & flag_a) != 0) {
          d.dx = d.x - ctx_.x;
          d.dy = d.y - ctx_.y;
        } else {
          in.pair(d.dx, d.dy, 0, 0);
        }
        ctx_.place(d.x, d.y);
        state.handleEvent(InputEvent::mouseMove(d), bindings);
        break;
      }
      case static_cast<std::uint8_t>(InputEventTag::mouse_press):
      case static_cast<std::uint8_t>(InputEventTag::mouse_release): {
        MouseButtonData d{
            .x = ctx_.x, .y = ctx_.y, .button = static_cast<MouseButton>(in.byte()), .mods = ctx_.mods};
        if ((op & flag_b) == 0) d.mods = static_cast<KeyMods>(in.byte());
        if ((op & flag_a) == 0) {
          in.pair(d.x, d.y, ctx_.base_x, ctx_.base_y);
          ctx_.place(d.x, d.y);
        }
        ctx_.mods = d.mods;
        state.handleEvent(
            tag == InputEventTag::mouse_press ? InputEvent::mousePress(d) : InputEvent::mouseRelease(d),
            bindings);
        break;
      }
      case static_cast<std::uint8_t>(InputEventTag::mouse_scroll): {
        MouseScrollData d{.x = ctx_.x, .y = ctx_.y};
        in.pair(d.x_offset, d.y_offset, 0, 0);
        if ((op & flag_a) == 0) {
          in.pair(d.x, d.y, ctx_.base_x, ctx_.base_y);
          ctx_.place(d.x, d.y);
        }
        state.handleEvent(InputEvent::mouseScroll(d), bindings);
        break;
      }
      case static_cast<std::uint8_t>(InputEventTag::char_input):
        state.handleEvent(InputEvent::charInput(static_cast<char32_t>(in.varint())), bindings);
        break;
      case op_frame: {
        if ((op & flag_a) == 0) ctx_.dt_bits = std::bit_cast<std::uint64_t>(in.raw());
        at_ = in.at();
        return std::bit_cast<double>(ctx_.dt_bits);
      }
      case op_focus_loss: state.releaseAll(); break;
      case op_max_events: state.max_events = static_cast<std::uint32_t>(in.varint()); break;
      case op_refused: refused_ += in.varint(); break;
      default: return stop();
    }
  }
}

std::optional<double> Replay::stop() noexcept {
  at_ = block_end_ = next_block_ = bytes_.size();
  return std::nullopt;
}

}  // namespace codec

std::string_view refusalReason(const InputEvent& event) noexcept {
  const auto finite = [](std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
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
        s.duration += r.dt;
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
